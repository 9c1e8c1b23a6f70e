// SPDX-License-Identifier: GPL-3.0-or-later
// The fit analysis charts: the growth curve with its bands as the window and
// nalvi-cli analisis --png/--svg draw it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "render/analysis_plots.h"
#include "render/image_canvas.h"
#include "support/cli_run.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

class GrowthBands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ensure_gui_application();
    Workspace s;
    ASSERT_EQ(load_data_file(s, test_data("nl_perca.csv")), LoadResult::Loaded);
    analysis::AnalysisOptions o;
    o.bootstrap = 0;
    result = new analysis::AnalysisResult(analysis::analyse(s, o));
  }
  static void TearDownTestSuite() { delete result; }
  static analysis::AnalysisResult* result;
};
analysis::AnalysisResult* GrowthBands::result = nullptr;

TEST_F(GrowthBands, SolidOverTheAgesDashedBeyondAndEveryPointInside) {
  const analysis::AnalysisResult& r = *result;
  const plot::Plot p = analysis_plots::growth_with_bands(r);
  EXPECT_EQ(p.x_title, "Edad");
  EXPECT_EQ(p.y_title, "Talla");
  ASSERT_EQ(p.lines.size(), 3u);
  const plot::LineSeries &solid = p.lines[0], &before = p.lines[1], &beyond = p.lines[2];
  EXPECT_EQ(solid.stroke, plot::Stroke::Solid);
  EXPECT_EQ(solid.x.front(), r.min_age);
  EXPECT_EQ(solid.x.back(), r.max_age);
  EXPECT_EQ(before.stroke, plot::Stroke::Dashed);
  EXPECT_EQ(beyond.stroke, plot::Stroke::Dashed);
  ASSERT_LT(r.b(2), r.min_age);
  EXPECT_DOUBLE_EQ(before.x.front(), r.b(2));  // down to t0, where the curve is 0
  EXPECT_NEAR(before.y.front(), 0.0, 1e-9);
  EXPECT_EQ(before.x.back(), r.min_age);
  EXPECT_EQ(beyond.x.front(), r.max_age);
  EXPECT_DOUBLE_EQ(beyond.x.back(), 1.2 * r.max_age);
  // The bands hold the curve, the prediction band the confidence band; near
  // t0 they stop at zero length.
  ASSERT_EQ(p.bands.size(), 2u);
  const plot::Band &pred = p.bands[0], &conf = p.bands[1];
  for (std::size_t i = 0; i < conf.x.size(); ++i) {
    const double l = analysis::vb_length(conf.x[i], r.b);
    EXPECT_LE(conf.lower[i], std::max(l, 0.0));
    EXPECT_GE(pred.lower[i], 0.0);
    EXPECT_GT(conf.upper[i], l);
    EXPECT_LE(pred.lower[i], conf.lower[i]);
    EXPECT_GT(pred.upper[i], conf.upper[i]);
  }
  EXPECT_EQ(p.points.at(0).x.size(), r.sample.size());

  // Drawn: every observation inside the axes; the curve's pixel is dark blue
  // at a middle age; above the prediction band there is only background.
  QImage img = plot::image(p, analysis_plots::kExportSize);
  QPainter painter(&img);
  const plot::Layout L = plot::layout(p, QRectF(QPointF(0, 0), QSizeF(analysis_plots::kExportSize)), painter);
  painter.end();
  for (const analysis::Point& pt : r.sample) {
    EXPECT_TRUE(L.frame.adjusted(3, 3, -3, -3).contains(L.px(pt.t), L.py(pt.l))) << pt.t << " " << pt.l;
  }
  const double t = (r.min_age + r.max_age) / 2 + 0.37;
  const QRgb curve = img.pixel(static_cast<int>(L.px(t)), static_cast<int>(L.py(analysis::vb_length(t, r.b))));
  EXPECT_LT(qRed(curve), 90);
  EXPECT_GT(qBlue(curve), qRed(curve));
  const analysis::BandPoint b = r.band_model.at(t);
  const int above = static_cast<int>(L.py(b.pi_hi + (b.pi_hi - b.l)));
  if (above > L.frame.top() + 2) {
    const QRgb bg = img.pixel(static_cast<int>(L.px(t)) + 1, above);
    EXPECT_GE(qGray(bg), 225);
  }
}

TEST_F(GrowthBands, ResidualChartsShowEveryCountedRow) {
  const analysis::AnalysisResult& r = *result;
  const plot::Plot by_age = analysis_plots::residuals_by_age(r);
  const plot::Plot by_fitted = analysis_plots::residuals_by_fitted(r);
  EXPECT_EQ(by_age.points.at(0).x.size(), r.sample.size());
  EXPECT_EQ(by_age.points.at(1).x.size(), r.age_residuals.size());
  EXPECT_EQ(by_fitted.points.at(0).x.size(), r.sample.size());
  EXPECT_EQ(by_fitted.x_title, "Talla ajustada");
  // The zero line spans the fitted lengths.
  EXPECT_EQ(by_fitted.lines.at(0).y, (std::vector<double>{0.0, 0.0}));
}

TEST_F(GrowthBands, CliWritesThePngAtItsScaleAndTheSvg) {
  QTemporaryDir dir;
  const std::string png = dir.filePath("curva.png").toStdString(), svg = dir.filePath("curva.svg").toStdString();
  const testing::CliResult ok = testing::run_cli(
      {"analisis", test_data("nl_perca.csv"), "--bootstrap", "0", "--png", png, "--escala", "2", "--svg", svg});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(QImage(QString::fromStdString(png)).size(), QSize(1600, 1200));

  // The SVG: one marker per observation (and one in the legend), and the
  // three curve pieces with the points the chart holds.
  QFile f(QString::fromStdString(svg));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(f.readAll());
  int circles = 0;
  std::vector<int> polylines;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("circle")) ++circles;
    if (xml.name() == QLatin1String("polyline")) {
      polylines.push_back(
          static_cast<int>(xml.attributes().value("points").toString().split(' ', Qt::SkipEmptyParts).size()));
    }
  }
  ASSERT_FALSE(xml.hasError());
  EXPECT_EQ(circles, static_cast<int>(result->sample.size()) + 1);
  const plot::Plot p = analysis_plots::growth_with_bands(*result);
  std::vector<int> pieces;
  for (const plot::LineSeries& line : p.lines) pieces.push_back(static_cast<int>(line.x.size()));
  // Grid lines, ticks and legend swatches have two points; the curve more.
  std::erase_if(polylines, [](int n) { return n <= 2; });
  std::sort(pieces.begin(), pieces.end());
  std::sort(polylines.begin(), polylines.end());
  EXPECT_EQ(polylines, pieces);

  // A scale other than 1, 2 or 4 is a wrong command line, refused before
  // anything is written.
  const std::string other = dir.filePath("otra.png").toStdString();
  const testing::CliResult bad =
      testing::run_cli({"analisis", test_data("nl_perca.csv"), "--png", other, "--escala", "3"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("nalvi-cli: --escala debe ser 1, 2 o 4: 3\n", 0), 0u) << bad.err;
  EXPECT_FALSE(QFile::exists(QString::fromStdString(other)));
}

}  // namespace
}  // namespace nalvi
