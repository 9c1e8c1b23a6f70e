// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli's import options, importar, --csv, --png and --svg, called in-process.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "core/charts/growth_chart.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Exit status and captured output of one in-process call.
struct Result {
  int status;
  std::string out, err;
};

// Puts a program name in front as argv[0] and builds a null-terminated argv whose pointers point
// into the strings of args, which live until cli::run returns; both streams are captured in
// memory.
Result run(std::vector<std::string> args) {
  args.insert(args.begin(), "nalvi-cli");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  const int status = cli::run(static_cast<int>(args.size()), argv.data(), out, err);
  return {status, out.str(), err.str()};
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// A CSV of sections (an empty line between them), each a list of rows of fields;
// no quoting is needed by the values of these fixtures.
using Section = std::vector<std::vector<std::string>>;
// Starts with one empty section and opens another at each blank line, so two blank lines in a row
// give an empty section. Every line must end in CR, which is removed. For example
// "a,b\r\n\r\nc\r\n" gives [[a,b]] and [[c]].
std::vector<Section> parse_csv(const std::string& text, char separator) {
  std::vector<Section> sections(1);
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "lines end in CR LF";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      sections.emplace_back();
      continue;
    }
    std::vector<std::string> fields;
    std::string field;
    std::istringstream cells(line);
    while (std::getline(cells, field, separator)) fields.push_back(field);
    // getline does not return an empty field after a trailing separator, so "x," would give only
    // "x"; this adds the empty last field.
    if (line.back() == separator) fields.emplace_back();
    sections.back().push_back(fields);
  }
  return sections;
}

// The value of a top-level JSON number "key": the text after it up to , or }.
std::string json_number(const std::string& json, const std::string& key) {
  const std::size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return {};
  // Skips the two quotes, the colon and the space: for key "k" the value starts 5 characters after
  // the match.
  const std::size_t start = at + key.size() + 4;
  return json.substr(start, json.find_first_of(",}", start) - start);
}

TEST(ImportCli, ImportOptionsReadWhatAbrirRefuses) {
  const std::string semicolon = test_data("imp_semicolon.csv");
  // The plain file's JSON is the reference that each way of reading the other fixtures must match.
  const Result plain = run({"datos", test_data("imp_plain.csv"), "--json"});
  ASSERT_EQ(plain.status, 0);
  // Without options: "Abrir..." refuses it, and the importer's detection reads it.
  const Result detected = run({"datos", semicolon, "--json"});
  EXPECT_EQ(detected.status, 0);
  EXPECT_EQ(detected.out, plain.out);
  EXPECT_NE(detected.err.find("Leído con el importador"), std::string::npos);
  // Any option turns the importer on; the rest is detected.
  EXPECT_EQ(run({"datos", semicolon, "--json", "--decimal", "coma"}).out, plain.out);
  EXPECT_EQ(run({"datos", test_data("imp_columns.csv"), "--json", "--columnas", "3,2", "--encabezado", "1"}).out,
            plain.out);
  EXPECT_EQ(run({"datos", test_data("imp_latin1.csv"), "--json", "--codificacion", "latin-1"}).out, plain.out);
  EXPECT_EQ(run({"datos", test_data("imp_tab.tsv"), "--json", "--separador", "tab"}).out, plain.out);

  const Result bad = run({"datos", test_data("imp_bad.csv"), "--separador", "punto-y-coma"});
  EXPECT_EQ(bad.status, 1);
  // The importer's message gives both the line and the column, which is a different wording from
  // the plain reader's.
  EXPECT_EQ(bad.err, "En la línea 3, el campo \"7x5\" de la columna 2 no es un número.\n");
  // Forcing the wrong separator on the semicolon file is a rejection with 1, not a usage error.
  EXPECT_EQ(run({"datos", semicolon, "--separador", "coma", "--decimal", "coma"}).status, 1);

  for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{{"--separador", "pipe"},
                                                                                     {"--decimal", "x"},
                                                                                     {"--encabezado", "-1"},
                                                                                     {"--columnas", "1"},
                                                                                     {"--columnas", "0,2"},
                                                                                     {"--codificacion", "ascii"}}) {
    std::vector<std::string> args = {"datos", semicolon};
    args.insert(args.end(), wrong.begin(), wrong.end());
    // A bad option value exits with 2, the usage status, rather than 1.
    EXPECT_EQ(run(args).status, 2) << wrong[0] << " " << wrong[1];
  }
}

TEST(ImportCli, ImportarWritesThePlainFileThatAbrirReads) {
  QTemporaryDir dir;
  const QString out = dir.filePath("plano.csv");
  const Result r = run({"importar", test_data("imp_frec.csv"), "--salida", out.toStdString()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Rows keep the input order (ages 3, 1, 4, 2), are separated by commas, use a decimal point, and
  // end in LF.
  EXPECT_EQ(read_all(out), "3,87.5,2\n1,50,1\n4,93.75,5\n2,75,3\n");
  // The written file must read back as the same table as the ready-made plain fixture.
  EXPECT_EQ(run({"datos", out.toStdString(), "--json"}).out,
            run({"datos", test_data("imp_plain_frec.csv"), "--json"}).out);
  // A refused import writes nothing.
  const QString none = dir.filePath("nada.csv");
  EXPECT_EQ(run({"importar", test_data("imp_bad.csv"), "--salida", none.toStdString()}).status, 1);
  EXPECT_FALSE(QFile::exists(none));
}

TEST(ExportCli, MarquardtCsvHoldsTheValuesTheMatricesAndTheResiduals) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("m.csv");
  const std::string file = test_data("nl_perca.csv");
  const Result json = run({"marquardt", file, "--json"});
  ASSERT_EQ(json.status, 0);
  ASSERT_EQ(run({"marquardt", file, "--csv", csv.toStdString()}).status, 0);
  const std::vector<Section> sections = parse_csv(read_all(csv), ',');
  // Four sections: the parameter values, two matrices, and the residuals.
  ASSERT_EQ(sections.size(), 4u);

  const Section& values = sections[0];
  ASSERT_GE(values.size(), 4u);
  EXPECT_EQ(values[0], (std::vector<std::string>{"nombre", "valor", "error_estandar", "texto"}));
  EXPECT_EQ(values[1][0], "L_inf");
  EXPECT_EQ(values[1][1], json_number(json.out, "linf"));
  EXPECT_EQ(values[2][1], json_number(json.out, "k"));
  EXPECT_EQ(values[3][1], json_number(json.out, "t0"));
  // The text must match the JSON and also read back as the same double.
  EXPECT_EQ(std::stod(values[1][1]), std::stod(json_number(json.out, "linf")));  // full precision
  EXPECT_FALSE(values[1][2].empty());
  // Exactly four digits after the point: for "12.3456", find('.') is 2 and 2 + 5 is the size 7.
  EXPECT_EQ(values[1][3].size(), values[1][3].find('.') + 5) << "the grid's text, 4 decimals";

  EXPECT_EQ(sections[1][0], (std::vector<std::string>{"matriz", "fila", "L_inf", "k", "t0"}));
  EXPECT_EQ(sections[1][1][0], "varcov");
  // Row 3 is t0 and field 4 is the t0 column, after the matrix name and the row name in fields 0
  // and 1.
  EXPECT_EQ(sections[2][3][4], "1") << "the correlation of t0 with itself";

  const Section& residuals = sections[3];
  EXPECT_EQ(residuals[0], (std::vector<std::string>{"edad", "talla", "talla_estimada", "residuo"}));
  const double linf = std::stod(values[1][1]), k = std::stod(values[2][1]), t0 = std::stod(values[3][1]);
  const Result datos = run({"datos", file, "--json"});
  // One residual row per data point, the header row aside.
  EXPECT_EQ(residuals.size() - 1, static_cast<std::size_t>(std::stoi(json_number(datos.out, "n_datos"))));
  for (std::size_t i = 1; i < residuals.size(); ++i) {
    const double age = std::stod(residuals[i][0]), length = std::stod(residuals[i][1]);
    const double fitted = std::stod(residuals[i][2]);
    // The fitted length comes from the parameters as printed in this CSV; the residual must equal
    // length minus fitted exactly.
    EXPECT_NEAR(fitted, von_bertalanffy(age, linf, k, t0), 1e-9);
    EXPECT_EQ(std::stod(residuals[i][3]), length - fitted);
  }
}

TEST(ExportCli, LinearCsvHoldsTheShownResults) {
  QTemporaryDir dir;
  const QString csv = dir.filePath("f.csv");
  ASSERT_EQ(run({"beverton-holt", test_data("lin_worked.csv"), "--linf", "100", "--csv", csv.toStdString()}).status, 0);
  const std::vector<Section> sections = parse_csv(read_all(csv), ',');
  ASSERT_EQ(sections.size(), 1u);
  std::vector<std::string> names;
  for (std::size_t i = 1; i < sections[0].size(); ++i) names.push_back(sections[0][i][0]);
  EXPECT_EQ(names, (std::vector<std::string>{"t0", "k", "L_Inf", "Intercepto", "Pendiente", "R-Cuadrada"}));
  // In the L_Inf row, the fourth field shows the 100 given with --linf.
  EXPECT_EQ(sections[0][3][3], "100");
}

// The PNG is the chart's size times the scale; the SVG is vectors, its curve
// one polyline through every grid point.
TEST(ExportCli, PngAtEachScaleAndSvgWithTheCurvePoints) {
  QTemporaryDir dir;
  const std::string file = test_data("nl_perca.csv");
  // The PNG is written alongside the BMP that curva needs; each scale multiplies both sides of the
  // chart, and the corner stays white background.
  for (int scale : {1, 2, 4}) {
    const QString png = dir.filePath(QString("c%1.png").arg(scale));
    const Result r =
        run({"curva", file, "--linf", "40", "--k", "0.37", "--t0", "-0.17", "--bmp",
             dir.filePath("c.bmp").toStdString(), "--png", png.toStdString(), "--escala", std::to_string(scale)});
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(kGrowthChartWidth * scale, kGrowthChartHeight * scale));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
  }
  // A scale of 3 is not among those accepted and is a usage error.
  EXPECT_EQ(
      run({"curva", file, "--linf", "40", "--k", "0.37", "--t0", "-0.17", "--bmp", "x.bmp", "--escala", "3"}).status,
      2);

  const QString svg = dir.filePath("m.svg");
  ASSERT_EQ(run({"marquardt", file, "--svg", svg.toStdString()}).status, 0);
  QXmlStreamReader xml(QString::fromStdString(read_all(svg)));
  int longest = 0, circles = 0;
  bool root = false;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("svg")) {
      root = true;
      // The viewBox is in chart units, whatever the scale.
      EXPECT_EQ(xml.attributes().value("viewBox").toString(),
                QString("0 0 %1 %2").arg(kGrowthChartWidth).arg(kGrowthChartHeight));
    }
    if (xml.name() == QLatin1String("polyline")) {
      // The points attribute is spaces between coordinate pairs; after whitespace is simplified,
      // the pieces count the points, and the curve is taken to be the longest polyline.
      const int points = static_cast<int>(xml.attributes().value("points").toString().simplified().split(' ').size());
      longest = std::max(longest, points);
    }
    // Data markers may be written as either ellipses or circles.
    if (xml.name() == QLatin1String("ellipse") || xml.name() == QLatin1String("circle")) ++circles;
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_TRUE(root);
  // Ages 1 to 8: the curve at t = 1, 2, ..., 8.
  EXPECT_EQ(longest, 8);
  EXPECT_GT(circles, 0);
}

}  // namespace
}  // namespace nalvi
