// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "support/test_data.h"
#include "ui/copy_table.h"
#include "ui/fit_analysis_window.h"
#include "ui/plot_view.h"
#include "ui/shell_fixture.h"

namespace nalvi {
namespace {

// Every test starts the main window, loads a fixture file through it and opens the analysis window
// from its menu item. Results are read back from the window's named child widgets.
class FitAnalysisTest : public testing::ShellTest {
 protected:
  FitAnalysisWindow* open() {
    trigger("mnu_analisis");
    const QList<QWidget*> found = testing::open_windows(ctx, "frmAnalisis");
    EXPECT_EQ(found.size(), 1);
    // The cast relies on the frmAnalisis window being a FitAnalysisWindow. When the count is not
    // one, the failure is reported but the first window found is still returned.
    return found.isEmpty() ? nullptr : static_cast<FitAnalysisWindow*>(found.front());
  }
  // This returns loadDataFile's result, which is false for a failed open such as the two-row file
  // below.
  bool load(const char* name) { return main->loadDataFile(QString::fromStdString(test_data(name))); }

  template <class T>
  T* get(QWidget* w, const char* name) {
    T* child = w->findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // The "Valor" cell of the result row named `name`, or "" when absent.
  static QString value(const QTableWidget* t, const QString& name) {
    for (int r = 0; r < t->rowCount(); ++r) {
      if (t->item(r, 0)->text() == name) return t->item(r, 1)->text();
    }
    return {};
  }
  // The run continues after the click (running() is true right after it), so waitForRun blocks
  // until it ends and the results can be read.
  void run(FitAnalysisWindow* w, const char* resamples) {
    get<QLineEdit>(w, "txt_bootstrap")->setText(resamples);
    get<QPushButton>(w, "cmd_calcular")->click();
    w->waitForRun();
  }
};

TEST_F(FitAnalysisTest, MenuItemOnlyWithDataAndSingleWindow) {
  makeMain();
  auto* item = main->findChild<QAction*>("mnu_analisis");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), QString::fromUtf8("Análisis del ajuste..."));
  EXPECT_FALSE(item->isEnabled());
  ASSERT_TRUE(load("nl_perca.csv"));
  EXPECT_TRUE(item->isEnabled());
  FitAnalysisWindow* w = open();
  ASSERT_NE(w, nullptr);
  open();  // a second click raises the same window
  EXPECT_EQ(testing::open_windows(ctx, "frmAnalisis").size(), 1);

  // A file too short to load is a failed open: the loaded data stay, and so
  // do the item and the open window's button.
  QTemporaryDir dir;
  const QString shortFile = dir.filePath("corto.csv");
  QFile f(shortFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Two records are too few to load, so loadDataFile returns false and the previously loaded file
  // stays in effect.
  f.write("1,10\n2,20\n");
  f.close();
  EXPECT_FALSE(main->loadDataFile(shortFile));
  EXPECT_TRUE(item->isEnabled());
  EXPECT_TRUE(get<QPushButton>(w, "cmd_calcular")->isEnabled());
}

TEST_F(FitAnalysisTest, RunsOnTheLoadedFileAndANewLoadDropsTheResults) {
  makeMain();
  ASSERT_TRUE(load("nl_perca.csv"));
  FitAnalysisWindow* w = open();
  ASSERT_NE(w, nullptr);
  // No frequencies in this file: the weighted fit cannot be chosen.
  EXPECT_FALSE(get<QRadioButton>(w, "opt_pn")->isEnabled());
  EXPECT_EQ(get<QLineEdit>(w, "txt_linf")->text(), "500");
  EXPECT_EQ(get<QLineEdit>(w, "txt_k")->text(), "1");
  EXPECT_EQ(get<QLineEdit>(w, "txt_t0")->text(), "0.1");
  EXPECT_EQ(get<QLineEdit>(w, "txt_nivel")->text(), "0.95");
  EXPECT_EQ(get<QLineEdit>(w, "txt_semilla")->text(), "1");

  // With 50 resamples the table gets its bootstrap rows, and the "hechas" row shows how many were
  // done.
  run(w, "50");
  ASSERT_TRUE(w->hasResults());
  auto* table = get<QTableWidget>(w, "tbl_resultados");
  auto* data = get<QLabel>(w, "lbl_datos");
  EXPECT_TRUE(data->text().contains("nl_perca.csv")) << data->text().toStdString();
  EXPECT_TRUE(data->text().contains("68 observaciones")) << data->text().toStdString();
  EXPECT_EQ(value(table, "N (observaciones)"), "68");
  EXPECT_EQ(value(table, "Remuestras bootstrap (hechas)"), "50");
  EXPECT_FALSE(value(table, "L_inf").isEmpty());
  EXPECT_TRUE(get<PlotView>(w, "graf_crecimiento")->hasPlot());
  EXPECT_GT(get<QTableWidget>(w, "tbl_residuos_edad")->rowCount(), 3);
  EXPECT_TRUE(w->summaryText().contains("nl_perca.csv"));
  const QString linf_first = value(table, "L_inf");

  // A new file: everything shown so far belonged to the old data.
  ASSERT_TRUE(load("real/cabezon_agg.csv"));
  EXPECT_FALSE(w->hasResults());
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_EQ(get<QTableWidget>(w, "tbl_residuos_edad")->rowCount(), 0);
  EXPECT_TRUE(w->summaryText().isEmpty());
  EXPECT_FALSE(get<PlotView>(w, "graf_crecimiento")->hasPlot());
  EXPECT_FALSE(get<PlotView>(w, "graf_residuos_edad")->hasPlot());
  EXPECT_TRUE(data->text().contains("cabezon_agg.csv"));
  EXPECT_TRUE(get<QRadioButton>(w, "opt_pn")->isEnabled());

  // The next run reads the new file: weighted, N is the total frequency.
  get<QRadioButton>(w, "opt_pn")->setChecked(true);
  // With 0 resamples, the "hechas" row comes back empty through value(), which also returns "" for
  // a missing row.
  run(w, "0");
  ASSERT_TRUE(w->hasResults());
  EXPECT_TRUE(data->text().contains("cabezon_agg.csv"));
  // In a weighted fit, N is the sum of the frequencies, 299, rather than the number of rows.
  EXPECT_TRUE(data->text().contains("frecuencia total 299")) << data->text().toStdString();
  EXPECT_EQ(value(table, "N (observaciones, frecuencia total)"), "299");
  EXPECT_EQ(value(table, "Remuestras bootstrap (hechas)"), "");
  EXPECT_NE(value(table, "L_inf"), linf_first);
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
}

TEST_F(FitAnalysisTest, LoadDuringTheBootstrapStopsItAndCancelKeepsTheRest) {
  makeMain();
  ASSERT_TRUE(load("nl_perca.csv"));
  FitAnalysisWindow* w = open();
  ASSERT_NE(w, nullptr);
  // 100000 is the largest count accepted, so the run is still in progress when the file is
  // reloaded.
  get<QLineEdit>(w, "txt_bootstrap")->setText("100000");
  get<QPushButton>(w, "cmd_calcular")->click();
  EXPECT_TRUE(w->running());
  EXPECT_TRUE(get<QPushButton>(w, "cmd_cancelar")->isEnabled());
  EXPECT_FALSE(get<QPushButton>(w, "cmd_calcular")->isEnabled());
  // Reloading the same file still counts as a new load: it stops the run and drops its results.
  ASSERT_TRUE(load("nl_perca.csv"));
  EXPECT_FALSE(w->running());
  EXPECT_FALSE(w->hasResults());
  EXPECT_TRUE(get<QPushButton>(w, "cmd_calcular")->isEnabled());

  // Cancelled: the analysis is shown without bootstrap intervals.
  get<QPushButton>(w, "cmd_calcular")->click();
  // Cancelling right after starting still ends with results, but without the bootstrap rows.
  get<QPushButton>(w, "cmd_cancelar")->click();
  w->waitForRun();
  ASSERT_TRUE(w->hasResults());
  auto* table = get<QTableWidget>(w, "tbl_resultados");
  bool bootstrap_rows = false;
  // The rows are matched on "bootstrap 95", the label produced by the default level 0.95.
  for (int r = 0; r < table->rowCount(); ++r) bootstrap_rows |= table->item(r, 0)->text().contains("bootstrap 95");
  EXPECT_FALSE(bootstrap_rows);
  EXPECT_TRUE(get<QLabel>(w, "lbl_estado")->text().contains("cancelado"));
}

TEST_F(FitAnalysisTest, BadOptionsAreRefusedByName) {
  makeMain();
  ASSERT_TRUE(load("nl_perca.csv"));
  FitAnalysisWindow* w = open();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* box;
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"txt_k", "uno", "K inicial: «uno» no es un número."},
      {"txt_nivel", "95", "El nivel de confianza debe estar entre 0 y 1 (por ejemplo 0.95)."},
      {"txt_bootstrap", "-3", "El número de remuestras debe ser un número entero entre 0 y 100000, no «-3»."},
  };
  // Only one box holds a bad value in each case, and its text is restored afterwards, so each
  // message names just that box and the run never starts.
  for (const Case& c : cases) {
    auto* box = get<QLineEdit>(w, c.box);
    const QString before = box->text();
    box->setText(c.text);
    get<QPushButton>(w, "cmd_calcular")->click();
    EXPECT_FALSE(w->running());
    EXPECT_EQ(platform.lastMessage(), QString::fromUtf8(c.message));
    box->setText(before);
  }
  // A decimal comma is read as a point.
  get<QLineEdit>(w, "txt_t0")->setText(" 0,1 ");
  // The text " 0,1 " is trimmed and its comma read as a point; the run then produces results.
  run(w, "0");
  EXPECT_TRUE(w->hasResults());
}

TEST_F(FitAnalysisTest, TableCopiesTabSeparatedAndSavesCsv) {
  makeMain();
  ASSERT_TRUE(load("nl_perca.csv"));
  FitAnalysisWindow* w = open();
  ASSERT_NE(w, nullptr);
  run(w, "0");
  auto* table = get<QTableWidget>(w, "tbl_resultados");
  table->setCurrentCell(0, 0);
  // The selection covers rows 0 to 1 and columns 0 to 2. Ctrl+C on the focused table copies it as
  // two tab-separated lines, each ending in "\n".
  table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 2), true);
  table->setFocus();
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(table, &copy);
  // The tests run in a Spanish locale: the numbers are copied with a decimal
  // comma, as a spreadsheet there reads them.
  const auto cell = [&](int r, int c) { return copied_cell(table->item(r, c)->text(), true); };
  const QString expected =
      QString("%1\t%2\t%3\n%4\t%5\t%6\n").arg(cell(0, 0), cell(0, 1), cell(0, 2), cell(1, 0), cell(1, 1), cell(1, 2));
  // Checking for a comma confirms that copied_cell really switched to a decimal comma under the
  // Spanish locale.
  EXPECT_TRUE(expected.contains(',')) << expected.toStdString();
  EXPECT_EQ(QApplication::clipboard()->text(), expected);

  // The CSV: the header, then the rows as shown; ';' by default, fields
  // holding the separator quoted.
  const QString semicolon = results_csv(table, ';');
  EXPECT_TRUE(
      semicolon.startsWith(QString::fromUtf8("Resultado;Valor;Error estándar;Límite inferior;Límite superior\r\n")));
  // In the L_inf row, after a run with 0 resamples, the value and standard error are filled and
  // both limit fields are empty.
  EXPECT_TRUE(semicolon.contains("L_inf;" + table->item(0, 1)->text() + ";" + table->item(0, 2)->text() + ";;\r\n"));
  // Each line ends in "\r\n", so the count is the header plus one per table row.
  EXPECT_EQ(semicolon.count("\r\n"), table->rowCount() + 1);
  EXPECT_TRUE(results_csv(table, ',').startsWith("Resultado,Valor,"));
  QTableWidget quoted(1, 2);
  quoted.setHorizontalHeaderLabels({"a,b", "c"});
  quoted.setItem(0, 0, new QTableWidgetItem("x \"y\""));
  quoted.setItem(0, 1, new QTableWidgetItem("1;2"));
  // Fields holding the separator or a quote are quoted, with inner quotes doubled. "1;2" stays
  // bare because ',' is the separator here.
  EXPECT_EQ(results_csv(&quoted, ','), "\"a,b\",c\r\n\"x \"\"y\"\"\",1;2\r\n");

  QTemporaryDir dir;
  // The answer has no extension, yet the file is then opened as "resultados.csv", so saving adds
  // ".csv".
  platform.answers = {dir.filePath("resultados")};
  // Through the table's context menu.
  emit table->customContextMenuRequested(QPoint(5, 5));
  QMenu* menu = nullptr;
  // The context menu is looked for among the visible top-level widgets. For this search to run,
  // the menu must be shown without blocking.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (auto* m = qobject_cast<QMenu*>(top); m && m->isVisible()) menu = m;
  }
  ASSERT_NE(menu, nullptr);
  QAction* save = nullptr;
  for (QAction* a : menu->actions()) {
    if (a->text() == QString::fromUtf8("Guardar resultados...")) save = a;
  }
  ASSERT_NE(save, nullptr);
  save->trigger();
  menu->close();
  QFile csv(dir.filePath("resultados.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // The saved file matches the ';' CSV exactly, and the dialog's first filter is the semicolon
  // one, so saving uses ';' by default.
  EXPECT_EQ(QString::fromUtf8(csv.readAll()), semicolon);
  EXPECT_EQ(platform.prompts.back().filters.front(), QString::fromUtf8("CSV separado por punto y coma (*.csv)"));
}

}  // namespace
}  // namespace nalvi
