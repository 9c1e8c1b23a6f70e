// SPDX-License-Identifier: GPL-3.0-or-later
// Charts of large files draw each distinct (x, y) pair once, as dark as the
// rows it stands for; charts of files within the old size limit draw every
// row as they always did.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QXmlStreamReader>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/charts/distinct_pairs.h"
#include "core/groups/group_analysis.h"
#include "core/groups/group_model.h"
#include "render/analysis_plots.h"
#include "render/group_chart.h"
#include "render/image_canvas.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

// Circles in an SVG drawing, less the legend's one when it has a legend
// (more than one named series).
int svg_markers(const plot::Plot& p) {
  QXmlStreamReader xml(plot::svg_bytes(p, analysis_plots::kExportSize));
  int circles = 0;
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("circle")) ++circles;
  }
  EXPECT_FALSE(xml.hasError());
  int named = 0;
  for (const auto& s : p.points) named += s.name.isEmpty() ? 0 : 1;
  for (const auto& s : p.lines) named += s.name.isEmpty() ? 0 : 1;
  for (const auto& s : p.bands) named += s.name.isEmpty() ? 0 : 1;
  return circles - (named > 1 ? 1 : 0);
}

double rows(const plot::PointSeries& s) { return std::accumulate(s.count.begin(), s.count.end(), 0.0); }

// 20 000 fish of ages 1..8, each age with three lengths around
// 100 (1 - e^(-0.3 (t + 0.5))): 24 distinct pairs.
Workspace repeated_fish(int n) {
  std::vector<double> ages, lengths;
  for (int i = 0; i < n; ++i) {
    const int t = 1 + i % 8;
    ages.push_back(t);
    lengths.push_back(std::round(100 * (1 - std::exp(-0.3 * (t + 0.5)))) + (i / 8) % 3 - 1);
  }
  return testing::make_state(ages, lengths);
}

TEST(ObservationPiles, AnalysisChartsOfManyRowsMarkEachDistinctPairOnce) {
  ensure_gui_application();
  analysis::AnalysisOptions o;
  o.bootstrap = 0;
  const analysis::AnalysisResult r = analysis::analyse(repeated_fish(20000), o);
  for (const plot::Plot& p : {analysis_plots::growth_with_bands(r), analysis_plots::residuals_by_age(r),
                              analysis_plots::residuals_by_fitted(r)}) {
    const plot::PointSeries& fish = p.points.at(0);
    ASSERT_EQ(fish.x.size(), 24u) << p.x_title.toStdString();
    ASSERT_EQ(fish.count.size(), 24u);
    EXPECT_EQ(rows(fish), 20000.0);
    // One circle per pair (the mean residuals by age are diamonds).
    EXPECT_EQ(svg_markers(p), 24);
  }
}

TEST(ObservationPiles, GroupChartCountsEachGroupOnItsOwn) {
  ensure_gui_application();
  const Workspace fish = repeated_fish(20000);
  std::vector<groups::GroupData> data(2);
  data[0].name = "Hembras";
  data[1].name = "Machos";
  for (int i = 1; i <= fish.n_datos; ++i) {
    // All but the last thousand rows are females: only their series is past
    // the old limit.
    auto& g = data[i <= 19000 ? 0 : 1];
    g.age.push_back(fish.edad(i));
    g.length.push_back(fish.talla(i));
    g.weight.push_back(1.0);
  }
  const plot::Plot p = strata_plot(data, {}, groups::von_bertalanffy());
  EXPECT_EQ(p.points.at(0).x.size(), 24u);
  EXPECT_EQ(rows(p.points.at(0)), 19000.0);
  EXPECT_EQ(p.points.at(1).x.size(), 1000u);
  EXPECT_TRUE(p.points.at(1).count.empty());
}

// A pile drawn once with its count looks as the same number of markers drawn
// one on another, and a series within the old limit is left as it is.
TEST(ObservationPiles, APileIsAsDarkAsItsRows) {
  ensure_gui_application();
  const auto chart = [](std::vector<double> x, std::vector<double> y, std::vector<double> count) {
    plot::Plot p;
    plot::PointSeries s;
    s.x = std::move(x);
    s.y = std::move(y);
    s.count = std::move(count);
    p.points.push_back(s);
    return p;
  };
  // Corner points fix the axes so that (5, 5) lands on a whole pixel in both.
  const plot::Plot six = chart({0, 10, 5, 5, 5, 5, 5, 5}, {0, 10, 5, 5, 5, 5, 5, 5}, {});
  const plot::Plot one = chart({0, 10, 5}, {0, 10, 5}, {1, 1, 6});
  const QImage a = plot::image(six, QSize(400, 300)), b = plot::image(one, QSize(400, 300));
  QImage probe(400, 300, QImage::Format_ARGB32);
  QPainter painter(&probe);
  const plot::Layout L = plot::layout(six, QRectF(0, 0, 400, 300), painter);
  painter.end();
  const QPoint centre(static_cast<int>(L.px(5)), static_cast<int>(L.py(5)));
  const QRgb piled = a.pixel(centre), counted = b.pixel(centre);
  EXPECT_NEAR(qRed(piled), qRed(counted), 3);
  EXPECT_NEAR(qGreen(piled), qGreen(counted), 3);
  EXPECT_NEAR(qBlue(piled), qBlue(counted), 3);
  EXPECT_LT(qGray(counted), qGray(a.pixel(static_cast<int>(L.px(10)), static_cast<int>(L.py(10)))));

  plot::Plot within = chart(std::vector<double>(kEveryRowUpTo, 5.0), std::vector<double>(kEveryRowUpTo, 5.0), {});
  plot::keep_distinct(within);
  EXPECT_EQ(within.points[0].x.size(), kEveryRowUpTo);
  EXPECT_TRUE(within.points[0].count.empty());
}

}  // namespace
}  // namespace nalvi
