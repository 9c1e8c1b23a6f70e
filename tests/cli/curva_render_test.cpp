// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli curva, called in-process: the saved chart, and nothing written
// when the data or the drawing is rejected.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "render/bmp_file.h"
#include "core/charts/growth_chart.h"
#include "render/image_canvas.h"
#include "cli/commands.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

struct Result {
  int status;
  std::string out, err;
};

Result run(std::vector<std::string> args) {
  args.insert(args.begin(), "nalvi-cli");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  const int status = cli::run(static_cast<int>(args.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CurvaCli, SavesTheGrowthChartForTheGivenParameters) {
  const std::string file = test_data("gc_croaker2_agg.csv");
  QTemporaryDir dir;
  const QString out = dir.filePath("curva.bmp");
  // Values are read as the windows read typed boxes: whole, a decimal comma
  // or point, blanks around and an exponent allowed.
  const Result r =
      run({"curva", file, "--linf", " 452,1234", "--k", "0.2817", "--t0", "-9.351e-1", "--bmp", out.toStdString()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  Workspace s;
  ASSERT_EQ(load_data_file(s, file), LoadResult::Loaded);
  ImageCanvas canvas(kGrowthChartWidth, kGrowthChartHeight);
  draw_growth_chart(canvas, s, 452.1234, 0.2817, -0.9351);
  EXPECT_TRUE(read_all(out) == bmp_bytes(canvas.Image()));
}

TEST(CurvaCli, RejectionsWriteNothing) {
  const struct {
    const char* name;
    std::string file;
    const char* linf;
    const char* k;
    const char* t0;
    std::string message;
  } cases[] = {
      {"exp overflow", test_data("gc_croaker2_agg.csv"), "450", "-300", "0", fail::kExpOverflow},
      {"too few records", test_data("gc_corto.csv"), "450", "0.3", "0", kTooFewText},
      {"K beyond any double", test_data("gc_croaker2_agg.csv"), "450", "1e999", "0", "K: «1e999» es demasiado grande."},
      {"K typed with letters", test_data("gc_croaker2_agg.csv"), "450", "0,3x", "0", "K: «0,3x» no es un número."},
      // Coordinates a double holds but single precision does not: before, an
      // all-white picture was saved and the exit status was 0.
      {"L_inf beyond single precision", test_data("gc_croaker2_agg.csv"), "1e39", "0.3", "0", fail::kOverflow},
      {"curve beyond single precision", test_data("gc_croaker2_agg.csv"), "450", "0.3", "500", fail::kOverflow},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    QTemporaryDir dir;
    const QString out = dir.filePath("curva.bmp");
    {
      QFile old(out);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("earlier file");
    }
    const Result r = run({"curva", tc.file, "--linf", tc.linf, "--k", tc.k, "--t0", tc.t0, "--bmp", out.toStdString()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, tc.message + "\n");
    EXPECT_EQ(read_all(out), "earlier file");
  }
}

}  // namespace
}  // namespace nalvi
