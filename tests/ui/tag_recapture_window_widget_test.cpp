// SPDX-License-Identifier: GPL-3.0-or-later
// The tag-recapture window: a file read into its table, every method giving
// the core's numbers in the results table, the runaway Fabens case saying so
// with nothing estimated, the plots drawn, and the menu items that open it.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <memory>

#include "core/data/numtext.h"
#include "core/tags/grotag.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/main_window.h"
#include "ui/tag_recapture_window.h"

namespace nalvi {
namespace {

// Gives the path of a test file as a QString, the form the window's prompts take.
QString data(const char* name) { return QString::fromStdString(test_data(name)); }

// Reads the file through the core with its detected settings, the same records a default import
// puts in the window.
std::vector<tags::TagRecord> records(const char* name) {
  const std::string bytes = read_import_file(test_data(name));
  return tags::read_tag_data(bytes, tags::detect_tag_settings(bytes)).records;
}

// Used as the platform's modal hook, it presses Aceptar in the import dialog as soon as that
// dialog opens.
void accept_import(QWidget* dialog) { dialog->findChild<QPushButton*>("cmdAceptar")->click(); }

struct TagWindowTest : ::testing::Test {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  std::unique_ptr<TagRecaptureWindow> w;

  void SetUp() override {
    w = std::make_unique<TagRecaptureWindow>(ctx);
    // The unique_ptr owns the window. If closing also deleted it, the pointer would be deleted
    // twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
  }
  template <class T>
  T* child(const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Reads a results-table cell. A missing item would be dereferenced, so this is used only where
  // the row exists.
  QString cell(int row, int column) { return child<QTableWidget>("tbl_resultados")->item(row, column)->text(); }
  // "Abrir..." and "Aceptar" in the import dialog.
  void open(const char* name) {
    // The hook and the path are queued before the click, so the open prompt gets the file and the
    // dialog is accepted during the click.
    platform.onModal = accept_import;
    platform.answers.push_back(data(name));
    child<QPushButton>("cmd_abrir")->click();
  }
};

TEST_F(TagWindowTest, ReadsTheFileAndNamesWhatWasLeftOut) {
  open("tag_fechas.tsv");
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_EQ(child<QTableWidget>("tbl_datos")->rowCount(), 61);
  const QString summary = child<QLabel>("lbl_resumen")->text();
  EXPECT_TRUE(
      summary.contains(QString::fromUtf8("61 recapturas; 1 incrementos negativos; 1 omitidas por valores "
                                         "ausentes; omitidas por tiempo en libertad no positivo: líneas 64")))
      << summary.toStdString();
  // Dates: the unit of a time at liberty does not apply.
  EXPECT_FALSE(child<QComboBox>("cbo_unidad")->isEnabled());
}

TEST_F(TagWindowTest, EveryMethodShowsTheCoreNumbers) {
  open("tag_dias.csv");
  const std::vector<tags::TagRecord> r = records("tag_dias.csv");
  // The order follows the method box's indices 0 to 3. GROTAG is given default options, `{}`.
  const tags::TagFit expected[] = {tags::gulland_holt(r), tags::munro(r), tags::fabens(r), tags::grotag(r, {})};
  for (int m = 0; m < 4; ++m) {
    SCOPED_TRACE(m);
    child<QComboBox>("cbo_metodo")->setCurrentIndex(m);
    child<QPushButton>("cmd_calcular")->click();
    ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
    EXPECT_EQ(cell(0, 0), "L_inf");
    // Cells are compared as the four-decimal text of the core's values.
    EXPECT_EQ(cell(0, 1).toStdString(), round4_text(expected[m].linf.value));
    EXPECT_EQ(cell(1, 1).toStdString(), round4_text(expected[m].k.value));
    // K's standard error is dereferenced, so every one of the four methods must give one for this
    // file.
    EXPECT_EQ(cell(1, 2).toStdString(), round4_text(*expected[m].k.se));
  }
  // GROTAG lists its own parameters after L_inf and K.
  EXPECT_EQ(cell(2, 0), "g_alfa");
  // The loop ends on GROTAG, so the table now holds its rows, with its own parameters after L_inf
  // and K.
  EXPECT_EQ(cell(4, 0), "s");
  EXPECT_TRUE(w->resultsText().contains("AIC = "));
}

TEST_F(TagWindowTest, RunawayFabensSaysSoAndShowsNoEstimate) {
  open("tag_lineal.csv");
  // Index 2 is Fabens, in the same order as the expected fits above.
  child<QComboBox>("cbo_metodo")->setCurrentIndex(2);
  child<QPushButton>("cmd_calcular")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.lastMessage().contains(QString::fromUtf8("no tienen óptimo finito")));
  // No estimate rows are shown when there is no finite optimum.
  EXPECT_EQ(child<QTableWidget>("tbl_resultados")->rowCount(), 0);
  EXPECT_TRUE(w->resultsText().contains(QString::fromUtf8("no tienen óptimo finito")));
}

TEST_F(TagWindowTest, PlotsAreDrawnAtTheWidgetsSize) {
  open("tag_fechas.tsv");
  child<QComboBox>("cbo_metodo")->setCurrentIndex(3);
  // Alfa below beta is accepted. The reverse order is refused in the test below.
  child<QLineEdit>("txt_alfa")->setText("30");
  child<QLineEdit>("txt_beta")->setText("50");
  child<QCheckBox>("chk_variabilidad")->setChecked(true);
  child<QCheckBox>("chk_estacional")->setChecked(true);
  child<QPushButton>("cmd_calcular")->click();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  auto* tabs = child<QTabWidget>("tab_graficos");
  // The second tab holds the plot checked here.
  tabs->setCurrentIndex(1);
  QWidget* view = tabs->currentWidget();
  const QImage image = view->grab().toImage();
  // The grabbed image is in device pixels, so its size is the widget's size scaled by the pixel
  // ratio.
  EXPECT_EQ(image.size(), view->size() * view->devicePixelRatioF());
  int red = 0, blue = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Pixels are counted by loose colour thresholds, strong red or strong blue, so anti-aliasing
      // and exact shades do not matter.
      red += c.red() > 150 && c.green() < 90 && c.blue() < 90;
      blue += c.blue() > 110 && c.red() < 90;
    }
  }
  EXPECT_GT(red, 50);   // the fitted curves
  EXPECT_GT(blue, 50);  // the recaptures
}

TEST_F(TagWindowTest, BadTypedValuesAreRefused) {
  open("tag_dias.csv");
  child<QComboBox>("cbo_metodo")->setCurrentIndex(3);
  // Alfa 50 above beta 30 must be refused before any estimation.
  child<QLineEdit>("txt_alfa")->setText("50");
  child<QLineEdit>("txt_beta")->setText("30");
  child<QPushButton>("cmd_calcular")->click();
  EXPECT_EQ(platform.lastMessage(), QString::fromUtf8("La talla de referencia alfa debe ser menor que beta."));
  // No fit is kept after a refused input.
  EXPECT_FALSE(w->fit().has_value());
}

TEST(TagWindowMenus, EstimationAndFileMenusOpenIt) {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  MainWindow main(ctx);
  ctx.mainWindow = &main;
  // The estimation menu opens the window, which is then found by its objectName.
  main.findChild<QAction*>("mnu_marcado")->trigger();
  QWidget* w = ctx.find("frmMarcado");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), "Marcado y recaptura");
  // The first window is closed so the file-menu route has to open one of its own.
  w->close();
  platform.answers.push_back(data("tag_dias.csv"));
  platform.onModal = accept_import;
  main.findChild<QAction*>("mnuFileMarcado")->trigger();
  // One modal only, the import dialog, which the hook accepts.
  ASSERT_EQ(platform.modals.size(), 1u);  // through the import dialog
  TagRecaptureWindow* opened = nullptr;
  for (QWidget* x : ctx.loadedWindows()) {
    // Only a visible window counts, so the window closed above cannot be taken for the new one.
    if (auto* t = dynamic_cast<TagRecaptureWindow*>(x); t && t->isVisible()) opened = t;
  }
  ASSERT_NE(opened, nullptr);
  // The new window holds the file's 16 records.
  EXPECT_EQ(opened->findChild<QTableWidget*>("tbl_datos")->rowCount(), 16);
  opened->close();
}

}  // namespace
}  // namespace nalvi
