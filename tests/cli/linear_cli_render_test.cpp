// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli ford-walford | gulland | gulland-holt | beverton-holt, run as the
// user runs it: the real executable, its output, standard error and status.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <vector>

#include "core/data/data_file.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/linear/methods.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

struct CliRun {
  int status = -1;
  std::string out, err;
};

// Starts the executable named by NALVI_CLI_EXE and waits up to 60 seconds; both streams are read
// only after it ends.
CliRun run_cli(const QStringList& args) {
  QProcess p;
  p.start(QString::fromUtf8(NALVI_CLI_EXE), args);
  p.waitForFinished(60000);
  // The status stays -1 when the process did not end normally, so a crash never matches an
  // expected exit code.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
          p.readAllStandardError().toStdString()};
}

QString data(const char* name) { return QString::fromStdString(test_data(name)); }

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LinearCli, PrintsTheResultsAsTheWindowsLabelThem) {
  struct Case {
    QStringList args;
    const char* out;
  };
  // The expected values fit the straight lines: for Ford-Walford, intercept 50 and slope 0.5 give
  // L_inf = 50 / (1 − 0.5) = 100 and k = −ln 0.5 = 0.6931; for Gulland-Holt, k is minus the slope,
  // 0.6667, and L_inf = 66.6667 / 0.6667 = 100.
  const Case cases[] = {
      {{"ford-walford", data("lin_worked.csv")},
       "k: 0.6931\nL_inf: 100\nIntercepto: 50\nPendiente: 0.5\nR-Cuadrada: 1\n"},
      {{"gulland", data("lin_worked.csv")}, "k: 0.6931\nL_inf: 100\nIntercepto: 50\nPendiente: -0.5\nR-Cuadrada: 1\n"},
      {{"gulland-holt", data("lin_worked.csv")},
       "k: 0.6667\nL_inf: 100\nIntercepto: 66.6667\nPendiente: -0.6667\nR-Cuadrada: 1\n"},
      // Without --linf: the window's proposal, the Gulland-Holt L_inf.
      {{"beverton-holt", data("lin_worked.csv")},
       "t0: 0\nk: 0.6931\nL_Inf: 100\nIntercepto: 4.6052\nPendiente: -0.6931\nR-Cuadrada: 1\n"},
      {{"beverton-holt", data("lin_worked.csv"), "--linf", "90"},
       "t0: 0.5125\nk: 1.3863\nL_Inf: 90\nIntercepto: 5.2103\nPendiente: -1.3863\nR-Cuadrada: 0.9723\n"},
      {{"beverton-holt", data("lin_croaker2_agg.csv")},
       "t0: -5.2618\nk: 0.1091\nL_Inf: 501.2054\nIntercepto: 5.6432\nPendiente: -0.1091\nR-Cuadrada: 0.9269\n"},
  };
  // Beverton-Holt fits too: with --linf 90, k is minus the slope, 1.3863, and t0 = (5.2103 − ln
  // 90) / 1.3863 = (5.2103 − 4.4998) / 1.3863 = 0.5125; with the proposed 100, the intercept
  // 4.6052 is ln 100, so t0 = 0. Each case must succeed with exactly that text and an empty
  // standard error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CliRun r = run_cli(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(LinearCli, JsonHasFullNumbersAndTheShownTexts) {
  // The reference numbers come from the core's Ford-Walford on a workspace loaded from the same
  // file; shortest_text gives the JSON's full-precision spelling, while "texto" holds the rounded
  // strings the window shows.
  Workspace s;
  ASSERT_EQ(load_data_file(s, test_data("lin_worked.csv")), LoadResult::Loaded);
  metodo_fordw(s);
  const CliRun fw = run_cli({"ford-walford", data("lin_worked.csv"), "--json"});
  EXPECT_EQ(fw.status, 0);
  EXPECT_EQ(fw.out, "{\"metodo\": \"ford-walford\", \"n_pares\": 3, \"k\": " + shortest_text(s.k_vb) +
                        ", \"linf\": " + shortest_text(s.linf_vb) + ", \"a\": " + shortest_text(s.a_reg) +
                        ", \"b\": " + shortest_text(s.b_reg) + ", \"r2\": " + shortest_text(s.r2_reg) +
                        ", \"texto\": {\"k\": \"0.6931\", \"linf\": \"100\", \"a\": \"50\", \"b\": \"0.5\", "
                        "\"r2\": \"1\"}, \"medias\": false, \"comprobaciones\": [], \"omitidas\": []}\n");
  // (The last three fields were added with --medias, the data checks and the missing values.)

  // Beverton-Holt: "linf" is the L_inf used, its text what the box holds.
  const CliRun bh = run_cli({"beverton-holt", data("lin_worked.csv"), "--linf", "95,5", "--json"});
  EXPECT_EQ(bh.status, 0);
  // The same file yields 3 pairs for Ford-Walford and 4 for Beverton-Holt.
  EXPECT_NE(bh.out.find("\"metodo\": \"beverton-holt\", \"n_pares\": 4, "), std::string::npos) << bh.out;
  // --linf "95,5" is read with a decimal comma: the number is 95.5, while its "texto" keeps the
  // characters as typed.
  EXPECT_NE(bh.out.find("\"linf\": 95.5, \"t0\": "), std::string::npos) << bh.out;
  EXPECT_NE(bh.out.find("\"texto\": {\"k\": \"1.0715\", \"linf\": \"95,5\", \"t0\": \"0.4563\", "), std::string::npos)
      << bh.out;
}

TEST(LinearCli, RejectionsSayExactlyWhatTheMessageBoxSays) {
  QTemporaryDir dir;
  // A file already at the --bmp path must come through every refusal unchanged, so no refused run
  // writes or truncates the chart.
  const QString out = dir.filePath("grafico.bmp");
  QFile earlier(out);
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.write("earlier");
  earlier.close();
  struct Case {
    QStringList args;
    std::string err;
  };
  const Case cases[] = {
      {{"ford-walford", data("lin_steep.csv")}, "Error, la pendiente es igual o mayor a 1\n"},
      {{"gulland", data("lin_steep.csv")}, "Error, la pendiente es igual o mayor a 0\n"},
      {{"ford-walford", data("lin_zigzag.csv")}, std::string(fail::kLogDomain) + "\n"},
      {{"gulland-holt", data("lin_repeated.csv")},
       "Hay dos observaciones con la misma edad (1): Gulland-Holt divide cada incremento de talla entre la "
       "diferencia de edades, que aquí es 0; necesita una observación por edad (datos agrupados). "
       "División por cero.\n"},
      // Growth that speeds up: K would be 0 or below.
      {{"gulland-holt", data("lin_steep.csv")}, "Error, la pendiente es igual o mayor a 0\n"},
      {{"beverton-holt", data("lin_worked.csv"), "--linf", ""}, "Error, ingrese un valor para L_Inf\n"},
      {{"beverton-holt", data("lin_worked.csv"), "--linf", "0"},
       "Ninguna talla es menor que L_Inf = 0: Beverton-Holt usa ln(L_Inf − talla) y necesita al menos dos tallas "
       "menores, de edades distintas. " +
           std::string(fail::kEmptyRange) + "\n"},
      {{"beverton-holt", data("lin_worked.csv"), "--linf", "95,5x"}, "L_Inf: «95,5x» no es un número.\n"},
      {{"beverton-holt", data("lin_worked.csv"), "--linf", "12abc"}, "L_Inf: «12abc» no es un número.\n"},
      // The proposal fails on repeated ages: as with an empty L_inf box.
      {{"beverton-holt", data("lin_repeated.csv")}, "Error, ingrese un valor para L_Inf\n"},
      {{"gulland", data("no-existe.csv")}, ""},  // the reader's own failure text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Each case gets --bmp appended, so every refusal is also checked against the earlier file.
    const CliRun r = run_cli(c.args + QStringList{"--bmp", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // An empty expected text, used for the missing file, leaves the wording to the reader and
    // checks only status, empty output and a single line.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    // Every refusal, the long ones included, holds exactly one newline, so it is one line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(read_all(out), QByteArray("earlier"));
  }
}

TEST(LinearCli, WritesTheChartOrExplainsWhyNot) {
  QTemporaryDir dir;
  // A path with no extension still gets a BMP, as loading it with the "BMP" format shows, at 569 ×
  // 385.
  const QString out = dir.filePath("sin-extension");
  const CliRun ok = run_cli({"gulland-holt", data("lin_worked.csv"), "--bmp", out});
  EXPECT_EQ(ok.status, 0);
  QImage img;
  ASSERT_TRUE(img.loadFromData(read_all(out), "BMP"));
  EXPECT_EQ(img.size(), QSize(569, 385));

  // A folder that does not exist makes the save fail: status 1, nothing on standard output, and a
  // message starting with the fixed text.
  const CliRun bad = run_cli({"gulland-holt", data("lin_worked.csv"), "--bmp", dir.filePath("no-existe/x.bmp")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.rfind("No se pudo guardar la imagen en «", 0), 0u) << bad.err;
}

// croaker2.csv holds 317 fish with repeated ages: the checks come before the
// results, and --medias gives what the per-age means of lin_croaker2_agg.csv
// give (the agreement to all digits is checked in means_by_age_test).
TEST(LinearCli, DataChecksAndMeansPerAge) {
  const CliRun rows = run_cli({"ford-walford", data("real/croaker2.csv")});
  EXPECT_EQ(rows.status, 0);
  EXPECT_EQ(rows.out.rfind("Comprobación: Hay edades repetidas (filas 1-317): Ford-Walford", 0), 0u) << rows.out;
  // The output opens with the repeated-ages check and still gives the results after it, with L_inf
  // beginning 346.
  EXPECT_NE(rows.out.find("\nL_inf: 346."), std::string::npos) << rows.out;

  for (const char* verb : {"ford-walford", "gulland", "gulland-holt", "beverton-holt"}) {
    SCOPED_TRACE(verb);
    // Beverton-Holt gets the L_inf the aggregated file proposes, 501.2054 as expected above, so
    // both runs fit with the same value.
    const QStringList linf = QString(verb) == "beverton-holt" ? QStringList{"--linf", "501.2054"} : QStringList{};
    const CliRun means = run_cli(QStringList{verb, data("real/croaker2.csv"), "--medias"} + linf);
    const CliRun agg = run_cli(QStringList{verb, data("lin_croaker2_agg.csv")} + linf);
    EXPECT_EQ(means.status, 0);
    EXPECT_EQ(means.err, "");
    // --medias on the 317 rows must print exactly what the aggregated file prints, and nothing on
    // standard error.
    EXPECT_EQ(means.out, agg.out);
  }
  // Without --linf, Beverton-Holt proposes L_inf from the means too.
  const CliRun proposed = run_cli({"beverton-holt", data("real/croaker2.csv"), "--medias"});
  EXPECT_EQ(proposed.status, 0) << proposed.err;
  EXPECT_EQ(proposed.out, run_cli({"beverton-holt", data("lin_croaker2_agg.csv")}).out);
  const CliRun json = run_cli({"gulland", data("real/croaker2.csv"), "--json"});
  // Without --medias the JSON lists the repeated-ages check under "comprobaciones"; with it, the
  // list is empty and 9 pairs are fitted.
  EXPECT_NE(json.out.find("\"medias\": false, \"comprobaciones\": [{\"codigo\": \"edades_repetidas\", "),
            std::string::npos)
      << json.out;
  const CliRun json_means = run_cli({"gulland", data("real/croaker2.csv"), "--json", "--medias"});
  EXPECT_NE(json_means.out.find("\"n_pares\": 9, "), std::string::npos) << json_means.out;
  EXPECT_NE(json_means.out.find("\"medias\": true, \"comprobaciones\": [], \"omitidas\": []}"), std::string::npos)
      << json_means.out;
}

}  // namespace
}  // namespace nalvi
