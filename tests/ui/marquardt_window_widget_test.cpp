// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QShortcut>
#include <memory>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/windows.h"
#include "core/data/data_file.h"
#include "core/nonlinear/fit_statistics.h"
#include "ui/marquardt_window.h"
#include "ui/report_view.h"
#include "core/nonlinear/marquardt.h"
#include "support/scripted_platform.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Eight ages shared by the tests, each paired with the mean length below.
const std::vector<double> kAges = {1, 2, 3, 4, 5, 6, 7, 8};
const std::vector<double> kLengths = {51.7, 69.7, 82.6, 90.1, 92, 94.8, 97.4, 97.4};

// With no frequencies this gives two-column data. Eight frequencies make it three-column, which
// allows a weighted fit.
void load(Workspace& s, const std::vector<double>& freqs = {}) { testing::fill_state(s, kAges, kLengths, freqs); }

// Swallows the grid and R² output, so expected_report captures only the report text.
class NoView : public StatsView {
 public:
  void set_cell(int, int, int, const std::string&) override {}
  void set_r2(const std::string&) override {}
};

// What one run appends, from the core directly.
QString expected_report(Workspace s, Modo modo, double l, double k, double t0) {
  // s is a copy, so whatever the fit writes into it never reaches the caller's workspace.
  StringSink sink;
  const ResultadoMarquardt fit = ajuste_marquardt(s, modo, l, k, t0, sink);
  NoView view;
  // The results are appended to the same sink after the fit's text, so the string is exactly what
  // one Realizar adds to the box.
  escribir_resultados(s, fit, view, sink);
  return QString::fromStdString(sink.text());
}

// Each test opens at most one window at a time through open. TearDown closes it only if w is still
// set.
struct Fixture : ::testing::Test {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  MarquardtWindow* w = nullptr;

  void open() {
    w = static_cast<MarquardtWindow*>(create_frmMarq(ctx));
    w->show();
  }
  void TearDown() override {
    if (w) w->close();
    QApplication::processEvents();
  }
  template <class T>
  T* get(const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Reads the text of the item at that cell, so the cell must have an item already.
  QString cell(const char* grid, int row, int col) { return get<QTableWidget>(grid)->item(row, col)->text(); }
};

TEST_F(Fixture, LoadRulesFollowTheData) {
  struct Case {
    const char* what;
    int data;  // 0 none, 2 two columns, 3 three columns
    bool npn, pn, realizar;
    const char* l;
  };
  // With no data, both options and Realizar are off and the boxes are empty. Two columns allow
  // only unweighted fits, three allow both. Whenever data exists, the starts are 500, 1 and 0.1.
  const Case cases[] = {
      {"sin datos", 0, false, false, false, ""},
      {"dos columnas", 2, true, false, true, "500"},
      {"tres columnas", 3, true, true, true, "500"},
  };
  for (const Case& c : cases) {
    // A fresh workspace for each pass, so the previous case's frequencies do not carry over.
    ctx.state = Workspace{};
    if (c.data == 2) load(ctx.state);
    if (c.data == 3) load(ctx.state, {1, 2, 3, 4, 5, 6, 7, 8});
    open();
    EXPECT_EQ(w->objectName(), "frmMarq");
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Regresión No Lineal por el Método de Marquardt-Levenberg"));
    EXPECT_EQ(get<QRadioButton>("opt_npn")->isEnabled(), c.npn) << c.what;
    EXPECT_EQ(get<QRadioButton>("opt_pn")->isEnabled(), c.pn) << c.what;
    EXPECT_FALSE(get<QRadioButton>("opt_npn")->isChecked()) << c.what;
    EXPECT_FALSE(get<QRadioButton>("opt_pn")->isChecked()) << c.what;
    EXPECT_EQ(get<QPushButton>("Command1")->isEnabled(), c.realizar) << c.what;
    EXPECT_FALSE(get<QPushButton>("Command2")->isEnabled()) << c.what;
    EXPECT_EQ(get<QLineEdit>("Text2")->text(), c.l) << c.what;
    EXPECT_EQ(get<QLineEdit>("Text3")->text(), c.data ? "1" : "") << c.what;
    EXPECT_EQ(get<QLineEdit>("Text4")->text(), c.data ? "0.1" : "") << c.what;
    EXPECT_EQ(cell("MSHFlexGrid1", 0, 0), "");
    EXPECT_EQ(cell("MSHFlexGrid1", 0, 1), QString::fromUtf8("Parámetros"));
    EXPECT_EQ(cell("MSHFlexGrid1", 0, 2), "Error Estandar");
    EXPECT_EQ(cell("MSHFlexGrid1", 1, 0), "L_inf");
    EXPECT_EQ(cell("MSHFlexGrid1", 2, 0), "k");
    EXPECT_EQ(cell("MSHFlexGrid1", 3, 0), "t0");
    EXPECT_EQ(get<QTableWidget>("MSHFlexGrid2")->rowCount(), 3);
    EXPECT_EQ(get<QTableWidget>("MSHFlexGrid3")->columnCount(), 3);
    // w is reset after close so TearDown does not close the same window again.
    w->close();
    w = nullptr;
  }
}

// Realizar without a mode used to grey itself out without a word; it now says
// which option to choose and stays enabled.
TEST_F(Fixture, RealizarWithoutAnOptionSaysWhichToChoose) {
  // Unweighted data is loaded but no option is chosen before Realizar is clicked.
  load(ctx.state);
  open();
  auto* realizar = get<QPushButton>("Command1");
  realizar->click();
  EXPECT_TRUE(realizar->isEnabled());
  EXPECT_EQ(get<ReportView>("Text1")->text(), "");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, QString::fromUtf8("Elija «Datos Ponderados» o «Datos no Ponderados»."));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
  // peso stays empty, which shows the fit never began.
  EXPECT_TRUE(ctx.state.peso.empty());
  get<QRadioButton>("opt_npn")->click();
  EXPECT_TRUE(realizar->isEnabled());
}

// The centred R² under R-Cuadrada. Reference: scipy.optimize.curve_fit of the
// same data (xtol = ftol = 1e-14), 1 − SSQ / Σ w·(l − l̄_w)²: 0.99763398674413
// unweighted, 0.9983409171904809 with the weights 2 1 3 1 1 2 1 1.
TEST_F(Fixture, CentredRSquaredFollowsRCuadrada) {
  const struct {
    std::vector<double> freqs;
    const char* option;
    double r2;
  } cases[] = {{{}, "opt_npn", 0.99763398674413}, {{2, 1, 3, 1, 1, 2, 1, 1}, "opt_pn", 0.9983409171904809}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    load(ctx.state, c.freqs);
    open();
    auto* centred = get<QLabel>("lbl_r2_centrada");
    EXPECT_EQ(centred->text(), "");
    get<QRadioButton>(c.option)->click();
    get<QPushButton>("Command1")->click();
    const QString prefix = QString::fromUtf8("R-Cuadrada centrada: ");
    ASSERT_TRUE(centred->text().startsWith(prefix)) << centred->text().toStdString();
    // The number after the prefix must match the reference within 1e-9.
    EXPECT_NEAR(centred->text().mid(prefix.size()).toDouble(), c.r2, 1e-9);
    // Below the uncentred R-Cuadrada, above the next grid's title.
    EXPECT_GE(centred->y(), get<QLineEdit>("txt_r2")->geometry().bottom());
    EXPECT_LE(centred->geometry().bottom(), get<QLabel>("Label2")->y());
    // txt_r2 holds a different value from the centred one, so the two labels are not copies of
    // each other.
    EXPECT_NE(get<QLineEdit>("txt_r2")->text(), centred->text().mid(prefix.size()));
    w->close();
    w = nullptr;
    // Processes events after close so the next case starts with only its own window.
    QApplication::processEvents();
  }
}

// A weighted fit of one mean length per age counts each age's fish as if all
// had the mean length: the analysis's warning stands beside the standard
// errors. Unweighted, or on individual fish, there is none.
TEST_F(Fixture, WeightedMeansPerAgeWarnAboutTheStandardErrors) {
  std::string expected;
  // The expected wording comes from check_data on the same file with weighting on. The label's
  // tooltip must match it word for word.
  for (const auto& c : analysis::check_data(
           [] {
             Workspace s;
             load_data_file(s, test_data("gc_croaker2_agg.csv"));
             return s;
           }(),
           true)) {
    // Only the entry coded medias_por_edad is kept. If it appeared more than once, the last one
    // would win.
    if (c.code == "medias_por_edad") expected = c.text;
  }
  ASSERT_FALSE(expected.empty());
  const struct {
    const char* file;
    const char* option;
    bool warned;
  } cases[] = {{"gc_croaker2_agg.csv", "opt_pn", true},
               {"gc_croaker2_agg.csv", "opt_npn", false},
               {"nl_perca.csv", "opt_npn", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.option);
    ctx.state = Workspace{};
    ASSERT_EQ(load_data_file(ctx.state, test_data(c.file)), LoadResult::Loaded);
    open();
    get<QRadioButton>(c.option)->click();
    get<QPushButton>("Command1")->click();
    auto* warning = get<QLabel>("lbl_aviso_ee");
    // isHidden is used rather than isVisible, so the check does not depend on the parent being
    // shown.
    EXPECT_EQ(!warning->isHidden(), c.warned);
    if (c.warned) {
      EXPECT_EQ(warning->toolTip().toStdString(), expected);
      EXPECT_TRUE(warning->text().contains(QString::fromUtf8("Errores estándar")));
    }
    // Messages from one case are cleared so they are not counted in the next.
    platform.messages.clear();
    w->close();
    w = nullptr;
    QApplication::processEvents();
  }
}

// A new load empties the grids and R-squared, and the report says which file
// it belongs to.
TEST_F(Fixture, ANewLoadClearsTheResultsOfThePreviousFile) {
  load(ctx.state);
  ctx.dataPath = "antes.csv";
  open();
  get<QRadioButton>("opt_npn")->click();
  get<QPushButton>("Command1")->click();
  ASSERT_NE(cell("MSHFlexGrid1", 1, 1), "");
  ASSERT_TRUE(get<QPushButton>("Command2")->isEnabled());
  // Changing the workspace alone updates nothing on screen. notifyDataLoaded is what makes the
  // window clear its results.
  load(ctx.state, {1, 1, 1, 1, 1, 1, 1, 1});
  ctx.dataPath = "despues.csv";
  ctx.notifyDataLoaded();
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(cell("MSHFlexGrid1", r, 1), "");
    EXPECT_EQ(cell("MSHFlexGrid1", r, 2), "");
  }
  EXPECT_EQ(cell("MSHFlexGrid2", 0, 0), "");
  EXPECT_EQ(cell("MSHFlexGrid3", 2, 2), "");
  EXPECT_EQ(get<QLineEdit>("txt_r2")->text(), "");
  EXPECT_EQ(get<QLabel>("lbl_r2_centrada")->text(), "");
  EXPECT_FALSE(get<QPushButton>("Command2")->isEnabled());
  EXPECT_TRUE(get<QRadioButton>("opt_pn")->isEnabled());  // the new file has frequencies
  // The earlier report stays in the box, and a line naming the old and new paths is added.
  EXPECT_TRUE(
      w->reportText().contains(QString::fromUtf8("El informe anterior es de «antes.csv»; se cargó «despues.csv».")))
      << w->reportText().toStdString();
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(Fixture, TwoRunsLeaveTwoReportsAndFillTheGrids) {
  load(ctx.state, {2, 1, 3, 1, 1, 2, 1, 1});
  open();
  get<QRadioButton>("opt_pn")->click();
  get<QPushButton>("Command1")->click();
  get<QPushButton>("Command1")->click();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  // Both runs start from the same values, so the box must hold the same report twice in a row.
  const QString one = expected_report(ctx.state, Modo::Ponderado, 500, 1, 0.1);
  // The box shows one line break per CR LF; read back, it is the very text.
  EXPECT_EQ(w->reportText(), one + one);
  // reportText gives the text with CR LF endings, while the box itself must contain no CR
  // characters.
  EXPECT_FALSE(get<ReportView>("Text1")->text().contains('\r'));
  EXPECT_TRUE(get<QPushButton>("Command2")->isEnabled());
  // The busy cursor must be restored once the run ends.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The grids show the estimates, standard errors and the lower triangles.
  StringSink sink;
  Workspace copy = ctx.state;
  const ResultadoMarquardt fit = ajuste_marquardt(copy, Modo::Ponderado, 500, 1, 0.1, sink);
  // Row 2 is k and column 1 is its estimate, shown with four decimals as format_fixed(b[1], 4).
  EXPECT_EQ(cell("MSHFlexGrid1", 2, 1).toStdString(), format_fixed(fit.b[1], 4));
  EXPECT_FALSE(cell("MSHFlexGrid1", 3, 2).isEmpty());
  EXPECT_FALSE(cell("MSHFlexGrid2", 2, 2).isEmpty());
  EXPECT_EQ(cell("MSHFlexGrid2", 0, 1), "");  // above the diagonal: never written
  // The diagonal cell reads 1.0000, while cells above the diagonal stay empty.
  EXPECT_EQ(cell("MSHFlexGrid3", 1, 1), "1.0000");
  EXPECT_EQ(cell("MSHFlexGrid3", 0, 2), "");
  EXPECT_TRUE(get<QLineEdit>("txt_r2")->text().startsWith("0.99"));
  // The box shows the end of the report.
  auto* box = get<ReportView>("Text1");
  // After two reports the box scrolls, and it must be scrolled to the very bottom.
  EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(box->verticalScrollBar()->value(), box->verticalScrollBar()->maximum());
}

TEST_F(Fixture, AFailedRunKeepsItsReportAndTheEarlierResults) {
  // Only the first three weights are nonzero, so a weighted fit has N = 3 observations for three
  // parameters.
  load(ctx.state, {1, 1, 1, 0, 0, 0, 0, 0});
  open();
  get<QRadioButton>("opt_npn")->click();
  get<QPushButton>("Command1")->click();
  const QString l_inf = cell("MSHFlexGrid1", 1, 1);
  const QString r2 = get<QLineEdit>("txt_r2")->text();
  const QString first = w->reportText();

  // Three weighted observations for three parameters: the convergence
  // measure divides by N - 3 = 0 once the first step is accepted.
  get<QRadioButton>("opt_pn")->click();
  get<QPushButton>("Command1")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(fail::kDivisionByZero));
  // The division-by-zero message is shown with no icon and no caption.
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_EQ(platform.messages[0].caption, "");
  EXPECT_TRUE(get<QPushButton>("Command2")->isEnabled());
  // The failed run leaves the estimates and R² from the earlier successful run in place.
  EXPECT_EQ(cell("MSHFlexGrid1", 1, 1), l_inf);
  EXPECT_EQ(get<QLineEdit>("txt_r2")->text(), r2);
  const QString now = w->reportText();
  ASSERT_TRUE(now.startsWith(first));
  // The failed run adds only its opening lines, starting with the initial sum of squares and
  // without any results table.
  EXPECT_TRUE(now.mid(first.size()).startsWith("Suma de Cuadrados Inicial ="));
  EXPECT_FALSE(now.mid(first.size()).contains("Tabla"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// An L_inf start of 0 makes the first run fail, so Grafico is never enabled.
TEST_F(Fixture, FirstRunFailingLeavesGraficoDisabled) {
  load(ctx.state);
  open();
  get<QLineEdit>("Text2")->setText("0");
  get<QRadioButton>("opt_npn")->click();
  get<QPushButton>("Command1")->click();
  EXPECT_EQ(platform.messages.size(), 1u);
  EXPECT_FALSE(get<QPushButton>("Command2")->isEnabled());
}

TEST_F(Fixture, GraficoOpensTheGrowthCurveWithTheValuesAsShown) {
  load(ctx.state);
  open();
  get<QRadioButton>("opt_npn")->click();
  get<QPushButton>("Command1")->click();
  // The grid's texts are what is passed: an edited cell shows it.
  get<QTableWidget>("MSHFlexGrid1")->item(2, 1)->setText("0.1235");
  QWidget* chart = nullptr;
  // onModal captures the window that the platform is asked to show modally.
  platform.onModal = [&](QWidget* window) { chart = window; };
  get<QPushButton>("Command2")->click();
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->objectName(), "frmgraph");
  EXPECT_EQ(chart->parentWidget(), w);
  EXPECT_EQ(chart->findChild<QLineEdit*>("Text1")->text(), cell("MSHFlexGrid1", 1, 1));
  EXPECT_EQ(chart->findChild<QLineEdit*>("Text2")->text(), "0.1235");
  // t0 is compared through Val, so the chart may format it differently from the grid as long as
  // the number is the same.
  EXPECT_EQ(Val(chart->findChild<QLineEdit*>("Text3")->text().toStdString()),
            Val(cell("MSHFlexGrid1", 3, 1).toStdString()));
  chart->close();
}

// Everything the window shows, to see that a refusal changes none of it.
struct Shown {
  QStringList boxes, cells;
  QString report;
  bool operator==(const Shown&) const = default;
};
// Collects every box, every grid cell and the report. Each grid cell must already have an item.
Shown shown(QWidget* w) {
  Shown out;
  for (const char* name : {"Text2", "Text3", "Text4", "txt_r2"}) out.boxes << w->findChild<QLineEdit*>(name)->text();
  for (const char* name : {"MSHFlexGrid1", "MSHFlexGrid2", "MSHFlexGrid3"}) {
    const auto* g = w->findChild<QTableWidget*>(name);
    for (int r = 0; r < g->rowCount(); ++r) {
      for (int c = 0; c < g->columnCount(); ++c) out.cells << g->item(r, c)->text();
    }
  }
  out.report = w->findChild<ReportView*>("Text1")->text();
  return out;
}

// Each typed start is parsed as a whole or refused before the fit begins. A refusal leaves
// everything on screen unchanged.
TEST_F(Fixture, TypedInitialValuesAreReadWholeOrRefusedBeforeTheRun) {
  load(ctx.state);
  open();
  get<QRadioButton>("opt_npn")->click();
  get<QPushButton>("Command1")->click();
  ASSERT_TRUE(platform.messages.empty());
  const struct {
    const char* box;
    const char* typed;
    const char* message;
  } cases[] = {
      {"Text3", "0,3x", "K: «0,3x» no es un número."},
      {"Text2", "12abc", "L_inf: «12abc» no es un número."},
      {"Text4", "", "t0: «» no es un número."},
      {"Text2", "4,5,6", "L_inf: «4,5,6» no es un número."},
      {"Text4", "0",
       "El valor inicial de t0 no puede ser 0: el ajuste usa un paso proporcional a cada parámetro. "
       "Pruebe -0.1 o 0.1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    platform.messages.clear();
    auto* box = get<QLineEdit>(c.box);
    const QString kept = box->text();
    box->setText(QString::fromUtf8(c.typed));
    const Shown before = shown(w);
    // peso is emptied so that any fit that started would show up as a non-empty peso.
    ctx.state.peso.clear();
    get<QPushButton>("Command1")->click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(shown(w) == before);
    EXPECT_TRUE(ctx.state.peso.empty());  // the fit never started
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The box is restored so the next case changes only one value.
    box->setText(kept);
  }

  // A decimal comma, blanks and an exponent: the run of 450, 0.3, -0.1.
  platform.messages.clear();
  // A comma counts as the decimal point and blanks are trimmed: " 4,5e2" reads as 450, "0,3" as
  // 0.3 and "-0,1 " as -0.1.
  get<QLineEdit>("Text2")->setText(" 4,5e2");
  get<QLineEdit>("Text3")->setText("0,3");
  get<QLineEdit>("Text4")->setText("-0,1 ");
  const QString before = w->reportText();
  get<QPushButton>("Command1")->click();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  Workspace copy = ctx.state;
  // The report must grow by exactly one unweighted run from 450, 0.3 and -0.1.
  EXPECT_EQ(w->reportText(), before + expected_report(copy, Modo::NoPonderado, 450, 0.3, -0.1));
}

TEST_F(Fixture, WeightedRunWithoutFrequenciesSaysWhatToChoose) {
  load(ctx.state, {1, 2, 1, 1, 1, 1, 1, 1});
  open();
  get<QRadioButton>("opt_pn")->click();
  // The state loses its frequencies without notifyDataLoaded, so opt_pn stays chosen and enabled
  // when Realizar runs.
  load(ctx.state);  // a two-column file loaded since the window opened
  get<QPushButton>("Command1")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            QString::fromUtf8("Los datos cargados no tienen frecuencias: elija «Datos no Ponderados»."));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(w->reportText(), "");
  EXPECT_FALSE(get<QPushButton>("Command2")->isEnabled());
}

// A run that cannot be trusted shows its results exactly as any other run,
// then one warning.
TEST_F(Fixture, UntrustworthyFitsShowTheirResultsThenOneWarning) {
  const struct {
    const char* name;
    std::vector<double> ages, lengths;
    const char *linf, *k, *t0;
    const char* warning_start;
  } cases[] = {
      {"interrupted", {1, 2, 3, 4}, {50, 75, 87.5, 93.75}, "500", "1", "0.1", "El ajuste no convergió: "},
      // The croaker means (below) from 100, 0.1, -1 end at K = -6.61 with R-squared 0.976.
      {"no growth", {}, {}, "100", "0,1", "-1", "Las estimaciones no describen crecimiento (L_inf = "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform.messages.clear();
    // The no-growth case loads the croaker means file. The interrupted case fills four ages
    // directly.
    if (c.ages.empty()) {
      ASSERT_EQ(load_data_file(ctx.state, test_data("gc_croaker2_agg.csv")), LoadResult::Loaded);
    } else {
      testing::fill_state(ctx.state, c.ages, c.lengths);
    }
    open();
    get<QLineEdit>("Text2")->setText(c.linf);
    get<QLineEdit>("Text3")->setText(c.k);
    get<QLineEdit>("Text4")->setText(c.t0);
    get<QRadioButton>("opt_npn")->click();
    get<QPushButton>("Command1")->click();
    Workspace copy = ctx.state;
    // read_typed_number turns the typed texts into the numbers the window used, so "0,1" becomes
    // 0.1.
    EXPECT_EQ(w->reportText(), expected_report(copy, Modo::NoPonderado, read_typed_number(c.linf, "L_inf"),
                                               read_typed_number(c.k, "K"), read_typed_number(c.t0, "t0")));
    EXPECT_FALSE(cell("MSHFlexGrid1", 1, 1).isEmpty());
    EXPECT_FALSE(get<QLineEdit>("txt_r2")->text().isEmpty());
    // Grafico stays available even though the fit came with a warning.
    EXPECT_TRUE(get<QPushButton>("Command2")->isEnabled());
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_TRUE(platform.messages[0].text.startsWith(QString::fromUtf8(c.warning_start)))
        << platform.messages[0].text.toStdString();
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(platform.messages[0].caption, QString::fromUtf8("Ajuste no fiable"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    w->close();
    w = nullptr;
  }
}

// The report box starts at the top edge, 272 pixels from the left, and must fit inside the
// window's width.
TEST_F(Fixture, TheWholeReportBoxIsInsideTheClientArea) {
  open();
  const QRect box = get<ReportView>("Text1")->geometry();
  EXPECT_EQ(box.top(), 0);
  EXPECT_EQ(box.top() + box.height(), 457);  // 6855 twips, where its bottom edge always was
  EXPECT_EQ(box.left(), 272);
  EXPECT_LE(box.right(), w->width());
}

TEST_F(Fixture, F1OpensTheHelp) {
  open();
  QShortcut* f1 = nullptr;
  // The F1 shortcut is found by its key sequence, whatever its objectName.
  for (auto* sc : w->findChildren<QShortcut*>()) {
    if (sc->key() == QKeySequence(Qt::Key_F1)) f1 = sc;
  }
  ASSERT_NE(f1, nullptr);
  // Emitting activated directly skips key delivery, so focus and window activation do not matter.
  emit f1->activated();
  EXPECT_EQ(platform.helpCalls, 1);
}

}  // namespace
}  // namespace nalvi
