// SPDX-License-Identifier: GPL-3.0-or-later
// Getting data in and results out in the windows: the import window, recent
// files, dropping a file, the chart and result context menus, cell copying
// and F1 per window.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

#include "core/data/data_file.h"
#include "core/linear/method_charts.h"
#include "support/test_data.h"
#include "ui/chart_view.h"
#include "ui/import_window.h"
#include "ui/marquardt_window.h"
#include "ui/results_export.h"
#include "ui/shell_fixture.h"

namespace nalvi::testing {
namespace {

// Turns a test data name into a full path through test_data and hands it to Qt; the tests use it
// both for scripted file-dialog answers and for direct loads.
QString data_path(const char* name) { return QString::fromStdString(test_data(name)); }

// Reads a whole file for byte comparisons; a file that cannot be opened gives an empty array, so
// the later startsWith or contains checks fail with the contents printed.
QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds to ShellTest the helpers for the import window and the status bar; each test calls makeMain
// first, since main, trigger and flush_deletes act on the main window it makes.
class ImportExport : public ShellTest {
 protected:
  // The path is queued before the menu item is triggered because the scripted platform answers
  // prompts in the order they come; the window is returned only when exactly one frmImport is
  // open, so none or two give null for the caller's ASSERT.
  ImportWindow* openImport(const char* file) {
    platform.answers.push_back(data_path(file));
    trigger("mnuFileImport");
    const auto windows = open_windows(ctx, "frmImport");
    return windows.size() == 1 ? static_cast<ImportWindow*>(windows[0]) : nullptr;
  }
  // Records a failure naming the missing widget but still returns null, so the failure message
  // points at the name when a caller goes on to use it.
  template <class T>
  T* child(QWidget* w, const char* name) {
    auto* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // The main window's status label, compared after each load to check the file name, the
  // observation count and whether frequencies were read.
  QString statusText() { return main->findChild<QLabel*>("sbStatusBarText")->text(); }
};

// A semicolon file with decimal commas: the importer must propose those settings, turn Aceptar off
// for impossible or unreadable choices, and on Aceptar load the same values that load_data_file
// reads from imp_plain.csv.
TEST_F(ImportExport, ImportWindowProposesTheSettingsAndAceptarLoadsAsAbrir) {
  makeMain();
  ImportWindow* w = openImport("imp_semicolon.csv");
  ASSERT_NE(w, nullptr);
  // The prompt records the filters it was shown, so this checks the file filter list of the import
  // menu item.
  EXPECT_EQ(platform.prompts.back().filters,
            (QStringList{"Datos (*.csv *.txt *.tsv *.dat)", "Todos los archivos (*)"}));
  EXPECT_EQ(child<QComboBox>(w, "cmbSeparador")->currentText(), "Punto y coma");
  EXPECT_EQ(child<QComboBox>(w, "cmbDecimal")->currentText(), "Coma");
  EXPECT_EQ(child<QSpinBox>(w, "spnEncabezado")->value(), 1);
  EXPECT_EQ(child<QComboBox>(w, "cmbEdad")->currentText(), "1: Edad");
  EXPECT_EQ(child<QComboBox>(w, "cmbFrecuencia")->currentText(), "(ninguna)");
  auto* preview = child<QTableWidget>(w, "grdVista");
  ASSERT_EQ(preview->rowCount(), 4);
  EXPECT_EQ(preview->item(0, 0)->text(), "2");  // the file's line
  EXPECT_EQ(preview->item(0, 2)->text(), "87.5");
  auto* accept = child<QPushButton>(w, "cmdAceptar");
  EXPECT_TRUE(accept->isEnabled());

  // A comma separator with a decimal comma is impossible, and said so.
  child<QComboBox>(w, "cmbSeparador")->setCurrentIndex(0);
  // Index 0 of cmbSeparador is the comma, as the message shows; with cmbDecimal still on Coma the
  // conflict is reported and Aceptar turns off.
  EXPECT_TRUE(child<QLabel>(w, "lblProblema")->text().startsWith("La coma no puede ser a la vez"));
  EXPECT_FALSE(accept->isEnabled());
  // With the point as decimal separator the rows are unreadable, marked and explained.
  child<QComboBox>(w, "cmbSeparador")->setCurrentIndex(1);
  child<QComboBox>(w, "cmbDecimal")->setCurrentIndex(0);
  // The marking is checked by comparing the backgrounds of two preview rows rather than against a
  // fixed colour.
  EXPECT_NE(preview->item(0, 0)->background().color(), preview->item(1, 0)->background().color());
  EXPECT_TRUE(child<QLabel>(w, "lblProblema")->text().contains("En la línea 2,"));
  EXPECT_FALSE(accept->isEnabled());
  // Setting the comma decimal back makes every row readable again, so the click below reaches the
  // load.
  child<QComboBox>(w, "cmbDecimal")->setCurrentIndex(1);

  accept->click();
  // The import window is deleted later, so pending deletes are flushed before checking that it has
  // gone.
  flush_deletes();
  EXPECT_TRUE(open_windows(ctx, "frmImport").isEmpty());
  // A separate Workspace read from the plain file serves as the reference; entries are indexed
  // from 1 to n_datos and compared one by one.
  Workspace opened;
  ASSERT_EQ(load_data_file(opened, test_data("imp_plain.csv")), LoadResult::Loaded);
  ASSERT_EQ(ctx.state.n_datos, opened.n_datos);
  for (int i = 1; i <= opened.n_datos; ++i) {
    EXPECT_EQ(ctx.state.edad(i).num, opened.edad(i).num);
    EXPECT_EQ(ctx.state.talla(i).num, opened.talla(i).num);
  }
  EXPECT_EQ(open_windows(ctx, "frmdata").size(), 1);
  // The title and status carry the imported file's name, not that of the reference file.
  EXPECT_EQ(main->windowTitle(), "imp_semicolon.csv - Nalvi");
  EXPECT_EQ(statusText(), "Estado : imp_semicolon.csv, 4 observaciones, sin frecuencias");
  EXPECT_TRUE(platform.messages.empty());
}

// Cancel changes nothing, and a file with too few rows is refused on accept while the four loaded
// rows and their frequencies stay.
TEST_F(ImportExport, CancelAndAFailedImportChangeNothing) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("imp_plain_frec.csv")));
  EXPECT_EQ(statusText(), "Estado : imp_plain_frec.csv, 4 observaciones, con frecuencias");

  ImportWindow* w = openImport("imp_header.csv");
  ASSERT_NE(w, nullptr);
  child<QPushButton>(w, "cmdCancelar")->click();
  flush_deletes();
  EXPECT_EQ(ctx.state.n_frec, 4);

  // Two readable rows: too few, reported, and the loaded data stay.
  QTemporaryDir dir;
  const QString two = dir.filePath("dos.csv");
  QFile f(two);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A header and only two data rows, which the importer refuses with kTooFewText.
  f.write("edad;talla\n1;2,5\n2;3,5\n");
  f.close();
  platform.answers.push_back(two);
  trigger("mnuFileImport");
  // value(0) gives null when no import window opened, which the ASSERT below catches.
  auto* again = static_cast<ImportWindow*>(open_windows(ctx, "frmImport").value(0));
  ASSERT_NE(again, nullptr);
  // accept() is called directly rather than through cmdAceptar, so the refusal comes from the
  // accept path itself.
  again->accept();
  EXPECT_EQ(platform.lastMessage(), QString::fromUtf8(kTooFewText));
  EXPECT_EQ(ctx.state.n_datos, 4);
  EXPECT_EQ(ctx.state.n_frec, 4);
  EXPECT_TRUE(open_windows(ctx, "frmImport").size() == 1) << "the window stays for another choice";
}

// The list is kept in the settings store, newest first, four at most, and a
// new main window reads it back.
TEST_F(ImportExport, RecentFilesRoundTripThroughTheSettingsStore) {
  makeMain();
  QTemporaryDir dir;
  QStringList paths;
  // Five copies of the same data under different names, each loaded in turn, so each one goes to
  // the front of the list.
  for (int i = 1; i <= 5; ++i) {
    paths << dir.filePath(QString("d%1.csv").arg(i));
    QFile::copy(data_path("imp_plain.csv"), paths.back());
    ASSERT_TRUE(main->loadDataFile(paths.back()));
  }
  // Reloading d3 moves it to the front without a second entry: the order becomes d3, d5, d4, d2,
  // and d1 drops out because the list holds four.
  ASSERT_TRUE(main->loadDataFile(paths[2]));
  const QStringList expected = {paths[2], paths[4], paths[3], paths[1]};
  EXPECT_EQ(main->recentFiles(), expected);
  // Recent/File1 holds the newest entry.
  EXPECT_EQ(platform.settings.value("Recent/File1"), paths[2]);

  // The old window is destroyed before a new one is made, so the list it shows can only come from
  // platform.settings.
  main.reset();
  makeMain();
  EXPECT_EQ(main->recentFiles(), expected);
  auto* first = main->findChild<QAction*>("mnuFileRecent1");
  EXPECT_TRUE(first->isVisible());
  // The action text is the "&1 " accelerator prefix followed by the file name without its folder.
  EXPECT_EQ(first->text(), "&1 d3.csv");

  // A file that has gone is taken off the list, with a message.
  QFile::remove(paths[4]);
  trigger("mnuFileRecent2");
  EXPECT_TRUE(platform.lastMessage().contains("ya no existe"));
  // Three entries are left, so the fourth action is hidden and mnuFileRecent3 now opens d2.
  EXPECT_EQ(main->recentFiles(), (QStringList{paths[2], paths[3], paths[1]}));
  EXPECT_FALSE(main->findChild<QAction*>("mnuFileRecent4")->isVisible());
  trigger("mnuFileRecent3");
  EXPECT_EQ(main->windowTitle(), "d2.csv - Nalvi");
}

// The drag-enter event is sent first and must be accepted; the drop then loads the file as Abrir
// does: four rows, four frequencies and one data window.
TEST_F(ImportExport, DroppingAFileLoadsItAsAbrir) {
  makeMain();
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(data_path("imp_plain_frec.csv"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main.get(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main.get(), &drop);
  EXPECT_EQ(ctx.state.n_datos, 4);
  EXPECT_EQ(ctx.state.n_frec, 4);
  EXPECT_EQ(open_windows(ctx, "frmdata").size(), 1);

  // Text that is not a file is refused at the door.
  QMimeData text;
  text.setText("1,2");
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  // The event is set to not-accepted before it is sent, so the check below shows that the window
  // did not accept it.
  refused.setAccepted(false);
  QApplication::sendEvent(main.get(), &refused);
  EXPECT_FALSE(refused.isAccepted());
}

// The export actions stay off until the method has drawn. Then the PNG has the method chart size,
// the SVG holds an svg element, and the results CSV is written with each of two filters.
TEST_F(ImportExport, MethodWindowExportsItsChartAndResults) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("lin_worked.csv")));
  trigger("mnumetodosfordw");
  QWidget* w = open_windows(ctx, "frmfordw").value(0);
  ASSERT_NE(w, nullptr);
  auto* chart = w->findChild<ChartView*>("Picture1");
  auto* png = chart->findChild<QAction*>("mnuExportarPng");
  auto* results = w->findChild<QAction*>("mnuGuardarResultados");
  EXPECT_FALSE(png->isEnabled()) << "nothing drawn yet";
  EXPECT_FALSE(results->isEnabled());
  child<QPushButton>(w, "cmdfordw")->click();
  ASSERT_TRUE(png->isEnabled());

  QTemporaryDir dir;
  // The three prompts below take these answers in order: PNG, SVG, then CSV.
  platform.answers = {dir.filePath("g.png"), dir.filePath("g.svg"), dir.filePath("r.csv")};
  png->trigger();
  EXPECT_EQ(QImage(dir.filePath("g.png")).size(), QSize(kMethodChartWidth, kMethodChartHeight));
  chart->findChild<QAction*>("mnuExportarSvg")->trigger();
  EXPECT_TRUE(read_all(dir.filePath("g.svg")).contains("<svg"));
  results->trigger();
  // Under the first filter the CSV has CRLF line ends, semicolon separators and decimal points.
  EXPECT_EQ(platform.prompts.back().filters.value(0), QString::fromUtf8(kCsvSemicolonFilter));
  const QByteArray csv = read_all(dir.filePath("r.csv"));
  EXPECT_TRUE(csv.startsWith("nombre;valor;error_estandar;texto\r\nk;0.693147")) << csv.toStdString();
  EXPECT_TRUE(csv.contains("\r\nL_inf;")) << csv.toStdString();
  EXPECT_TRUE(platform.messages.empty());

  // The third filter: semicolons and decimal commas, as --csv-excel writes.
  platform.answers = {dir.filePath("excel.csv")};
  // filterAnswers makes the prompt report filter index 2 as chosen, which writes the same header
  // with decimal commas.
  platform.filterAnswers = {2};
  results->trigger();
  EXPECT_EQ(platform.prompts.back().filters.value(2), QString::fromUtf8(kCsvSpreadsheetFilter));
  const QByteArray excel = read_all(dir.filePath("excel.csv"));
  EXPECT_TRUE(excel.startsWith("nombre;valor;error_estandar;texto\r\nk;0,693147")) << excel.toStdString();
}

// After fitting, the results CSV holds the parameter table, then after a blank line the var-cov
// matrix, then after another blank line the data with fitted lengths and residuals; the report
// file equals reportText in UTF-8.
TEST_F(ImportExport, MarquardtWindowSavesItsResultsAndItsReport) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("nl_perca.csv")));
  trigger("dnrp");
  auto* w = static_cast<MarquardtWindow*>(open_windows(ctx, "frmMarq").value(0));
  ASSERT_NE(w, nullptr);
  child<QRadioButton>(w, "opt_npn")->click();
  child<QPushButton>(w, "Command1")->click();

  QTemporaryDir dir;
  // Taken in order by mnuGuardarResultados and then mnuGuardarInforme.
  platform.answers = {dir.filePath("r.csv"), dir.filePath("informe.txt")};
  w->findChild<QAction*>("mnuGuardarResultados")->trigger();
  const QByteArray csv = read_all(dir.filePath("r.csv"));
  EXPECT_TRUE(csv.startsWith("nombre;valor;error_estandar;texto\r\nL_inf;39.70508575021154;2.13136470595750"))
      << csv.toStdString();
  EXPECT_TRUE(csv.contains("\r\n\r\nmatriz;fila;L_inf;k;t0\r\nvarcov;L_inf;"));
  EXPECT_TRUE(csv.contains("\r\n\r\nedad;talla;talla_estimada;residuo\r\n1;13.4;"));

  w->findChild<QAction*>("mnuGuardarInforme")->trigger();
  EXPECT_EQ(platform.prompts.back().filters, QStringList{"Texto (*.txt)"});
  EXPECT_EQ(read_all(dir.filePath("informe.txt")), w->reportText().toUtf8());
  // The non-empty check keeps the equality above from passing on two empty texts.
  EXPECT_FALSE(w->reportText().isEmpty());
}

// The true argument of selected_cells_text gives decimal commas. A whole selected column starts
// with its header, "Talla". A cell block from (0,0) to (1,1) has no header, separates columns with
// tabs and ends each row with a newline.
TEST_F(ImportExport, CtrlCCopiesTheSelectedCellsWithTheHeaderOfWholeColumns) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("imp_plain_frec.csv")));
  auto* table = open_windows(ctx, "frmdata").value(0)->findChild<QTableView*>("grddat");
  ASSERT_NE(table, nullptr);
  table->selectColumn(1);
  EXPECT_EQ(selected_cells_text(table, false), "Talla\n50\n75\n87.5\n93.75\n");
  EXPECT_EQ(selected_cells_text(table, true), "Talla\n50\n75\n87,5\n93,75\n");
  table->clearSelection();
  table->selectionModel()->select(QItemSelection(table->model()->index(0, 0), table->model()->index(1, 1)),
                                  QItemSelectionModel::Select);
  EXPECT_EQ(selected_cells_text(table, false), "1\t50\n2\t75\n");

  // Ctrl+C sent to the table copies the current block selection to the clipboard in the same text.
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  QApplication::sendEvent(table, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(), "1\t50\n2\t75\n");

  // Ctrl+C follows the locale's decimal separator.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
  table->clearSelection();
  table->selectColumn(1);
  QApplication::sendEvent(table, &copy);
  QLocale::setDefault(before);
  EXPECT_EQ(QApplication::clipboard()->text(), "Talla\n50\n75\n87,5\n93,75\n");
}

// Each window's first QShortcut child is fired directly: in the Gulland-Holt window it asks for
// gulland-holt.html, and in the main window it asks for an empty topic.
TEST_F(ImportExport, F1OpensThePageOfTheWindow) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("lin_worked.csv")));
  trigger("mnumetodosgulh");
  QWidget* w = open_windows(ctx, "frmgulh").value(0);
  ASSERT_NE(w, nullptr);
  emit w->findChildren<QShortcut*>().value(0)->activated();
  EXPECT_EQ(platform.lastHelpTopic, "gulland-holt.html");
  emit main->findChildren<QShortcut*>().value(0)->activated();
  EXPECT_EQ(platform.lastHelpTopic, "");
}

// "Abrir..." on a spreadsheet export opens the importer with what it detected
// and says why; Aceptar loads it, the rows without age or length said once;
// the recent file reopens with the same settings; Cancelar keeps what was
// loaded.
TEST_F(ImportExport, AbrirOpensTheImporterOnASpreadsheetExport) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("imp_plain_frec.csv")));
  // Messages from the first load are cleared, so the check below only concerns opening the
  // spreadsheet export.
  platform.messages.clear();

  platform.answers.push_back(data_path("excel_croaker2.csv"));
  trigger("mnuFileOpen");
  auto* w = static_cast<ImportWindow*>(open_windows(ctx, "frmImport").value(0));
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(platform.messages.empty()) << "no error: the importer reads the file";
  // lblMotivo gives the reason the importer opened, with the separator, decimal and header it
  // detected.
  EXPECT_TRUE(child<QLabel>(w, "lblMotivo")->text().contains("separador «;», coma decimal, 1 línea de encabezado"));
  EXPECT_EQ(child<QComboBox>(w, "cmbGrupo")->currentText(), "4: Sexo");
  auto* preview = child<QTableWidget>(w, "grdVista");
  // The last preview column of row 9 reads "omitida"; that row becomes the single omitted row
  // reported after Aceptar.
  EXPECT_EQ(preview->item(9, preview->columnCount() - 1)->text(), "omitida");
  EXPECT_TRUE(child<QPushButton>(w, "cmdAceptar")->isEnabled());
  EXPECT_EQ(ctx.state.n_datos, 4) << "nothing loaded before Aceptar";

  child<QPushButton>(w, "cmdCancelar")->click();
  flush_deletes();
  EXPECT_EQ(ctx.state.n_datos, 4);

  platform.answers.push_back(data_path("excel_croaker2.csv"));
  trigger("mnuFileOpen");
  w = static_cast<ImportWindow*>(open_windows(ctx, "frmImport").value(0));
  ASSERT_NE(w, nullptr);
  // Filter column index 4 with value H keeps only the rows whose Sexo is H; the row count is only
  // checked to lie between 100 and 315.
  child<QComboBox>(w, "cmbFiltroColumna")->setCurrentIndex(4);  // Sexo
  w->findChild<QLineEdit*>("txtFiltroValor")->setText("H");
  child<QPushButton>(w, "cmdAceptar")->click();
  flush_deletes();
  const int h_rows = ctx.state.n_datos;
  EXPECT_GT(h_rows, 100);
  EXPECT_LT(h_rows, 315);
  EXPECT_EQ(ctx.state.grupos, (std::vector<std::string>{"H"}));
  // Only one message is shown: the skipped row is reported once.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.lastMessage().startsWith("Se omitió 1 fila sin edad o sin talla"))
      << platform.lastMessage().toStdString();
  EXPECT_TRUE(statusText().contains("1 grupo"));

  // Reopened from the recent files: the same settings, filter included, no window.
  ASSERT_TRUE(main->loadDataFile(data_path("imp_plain_frec.csv")));
  trigger("mnuFileRecent2");
  EXPECT_TRUE(open_windows(ctx, "frmImport").isEmpty());
  EXPECT_EQ(ctx.state.n_datos, h_rows);
}

// A failed open keeps the loaded data and is not added to the recent files.
TEST_F(ImportExport, AFailedOpenKeepsTheData) {
  makeMain();
  ASSERT_TRUE(main->loadDataFile(data_path("imp_plain_frec.csv")));
  const QStringList before = main->recentFiles();
  // The loader returns false and shows a message; the rows and the recent list keep their earlier
  // values.
  EXPECT_FALSE(main->loadDataFile(data_path("imp_bad.csv")));
  EXPECT_FALSE(platform.messages.empty());
  EXPECT_EQ(ctx.state.n_datos, 4);
  EXPECT_EQ(main->recentFiles(), before);
}

}  // namespace
}  // namespace nalvi::testing
