// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli modelos --png/--svg: the models window's chart, every fitted
// curve in its own colour with the legend, at the export size and scale.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/data_file.h"
#include "core/models/comparison.h"
#include "render/models_chart.h"
#include "support/cli_run.h"
#include "support/image_probe.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

namespace fs = std::filesystem;

using testing::pixels_near;

TEST(ModelosCli, DrawsTheDataAndEveryCurve) {
  // Each test gets its own folder from the support helper and removes it at the end.
  const fs::path dir = testing::temp_dir("modelos_cli");
  const fs::path png = dir / "m.png", svg = dir / "m.svg";
  const std::string file = test_data("nl_perca.csv");
  const testing::CliResult r =
      testing::run_cli({"modelos", file, "--png", png.string(), "--escala", "2", "--svg", svg.string()});
  ASSERT_EQ(r.status, 0) << r.err;

  const QImage img(QString::fromStdString(png.string()));
  ASSERT_FALSE(img.isNull());
  // --escala 2 doubles each side of the export size, so 1600 × 1200 is 800 × 600 drawn at scale 2.
  EXPECT_EQ(img.size(), QSize(1600, 1200));
  // Each curve's colour is drawn, over the length of a curve, not a swatch.
  Workspace s;
  ASSERT_EQ(load_data_file(s, file), LoadResult::Loaded);
  const analysis::Sample sample = analysis::make_sample(s, false);
  // Rebuilds the same four-model comparison in-process only to learn each curve's colour and name;
  // the four models give the four lines checked below.
  const models::Comparison c =
      models::compare_models(sample, {"vb", "gompertz", "logistico", "richards"}, {}, models::FitOptions{});
  const plot::Plot p = models_plot(c, sample);
  ASSERT_EQ(p.lines.size(), 4u);
  for (const plot::LineSeries& l : p.lines) {
    // More than 400 pixels within tolerance 24 of a line's colour: more than a small legend swatch
    // would supply.
    EXPECT_GT(pixels_near(img, l.colour, 24), 400) << l.name.toStdString();
  }

  const std::string text = testing::slurp(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  // Legend names and axis labels must appear as text in the SVG.
  for (const char* name : {"Observaciones", "von Bertalanffy", "Gompertz", "Richards", "Edad", "Talla"}) {
    EXPECT_NE(text.find(name), std::string::npos) << name;
  }
  fs::remove_all(dir);
}

TEST(ModelosCli, HelpNamesTheChartOptions) {
  const testing::CliResult help = testing::run_cli({"modelos", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("[--png SALIDA [--escala 1|2|4]] [--svg SALIDA]"), std::string::npos) << help.out;
}

TEST(ModelosCli, RefusesAScaleItCannotDraw) {
  const fs::path dir = testing::temp_dir("modelos_cli_scale");
  const fs::path png = dir / "m.png";
  const testing::CliResult r =
      testing::run_cli({"modelos", test_data("nl_perca.csv"), "--png", png.string(), "--escala", "3"});
  // A scale outside 1, 2 or 4 is a usage error (status 2), named in the message and refused before
  // the PNG is written.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--escala"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(png));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nalvi
