// SPDX-License-Identifier: GPL-3.0-or-later
// The tag-recapture import dialog: opened on "Abrir..." with the detected
// settings, its result line following the controls, "Aceptar" loading what
// the core reads with the chosen settings, "Cancelar" keeping the records,
// and a file the core refuses explained with "Aceptar" off.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include "core/data/numtext.h"
#include "ui/import_dialog_fixture.h"
#include "ui/tag_import_window.h"
#include "ui/tag_recapture_window.h"

namespace nalvi {
namespace {

using TagImportTest = testing::ImportDialogTest<TagRecaptureWindow, TagImportWindow>;

TEST_F(TagImportTest, ProposesTheDetectedSettingsAndAceptarReadsAsOpenFile) {
  // open() goes through "Abrir..." and returns the import dialog still on screen, with the
  // settings detected from the file.
  TagImportWindow* d = open(data("tag_dias.csv"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(child<QComboBox>(d, "cmbSeparador")->currentText(), "Coma");
  EXPECT_EQ(child<QComboBox>(d, "cmbDecimal")->currentText(), "Punto");
  EXPECT_EQ(child<QSpinBox>(d, "spnEncabezado")->value(), 1);
  EXPECT_EQ(child<QComboBox>(d, "cmbL1")->currentText(), "1: talla_marcado");
  EXPECT_EQ(child<QComboBox>(d, "cmbL2")->currentText(), "2: talla_recaptura");
  EXPECT_EQ(child<QComboBox>(d, "cmbForma")->currentText(), "Tiempo en libertad");
  EXPECT_EQ(child<QComboBox>(d, "cmbLibertad")->currentText(), "3: dias_libertad");
  EXPECT_EQ(child<QComboBox>(d, "cmbUnidad")->currentText(), QString::fromUtf8("días"));
  // The start-date column only applies to the "Dos fechas" form, so it is off while the time at
  // liberty is read from one column.
  EXPECT_FALSE(child<QComboBox>(d, "cmbInicio")->isEnabled());
  auto* preview = child<QTableWidget>(d, "grdVista");
  // The preview shows all 16 records, matching the count in the result line.
  EXPECT_EQ(preview->rowCount(), 16);
  EXPECT_EQ(preview->horizontalHeaderItem(3)->text(), "3: dias_libertad");
  EXPECT_EQ(preview->item(0, 0)->text(), "2");  // the file's line
  EXPECT_EQ(preview->item(0, 1)->text(), "40.8");
  EXPECT_EQ(result(d), QString::fromUtf8("Se leerán 16 recapturas."));

  const std::string bytes = read_import_file(test_data("tag_dias.csv"));
  // The dialog's table settings equal what the core detects from the same bytes, so accepting
  // unchanged reads the file exactly as a direct open would.
  EXPECT_TRUE(d->settings().table == tags::detect_tag_settings(bytes).table);
  child<QPushButton>(d, "cmdAceptar")->click();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_EQ(rows(), 16);
  EXPECT_EQ(w->findChild<QLabel*>("lbl_archivo")->text(), "tag_dias.csv");
}

TEST_F(TagImportTest, ChosenColumnsAndUnitAreWhatIsLoaded) {
  TagImportWindow* d = open(data("tag_dias.csv"));
  ASSERT_NE(d, nullptr);
  // L1 and L2 swapped, the time in weeks.
  child<QComboBox>(d, "cmbL1")->setCurrentIndex(1);
  child<QComboBox>(d, "cmbL2")->setCurrentIndex(0);
  child<QComboBox>(d, "cmbUnidad")->setCurrentIndex(1);
  // The settings are taken before Aceptar so the expected records below are read by the core with
  // the very same choices.
  const tags::TagSettings chosen = d->settings();
  // Columns count from 1, as the combo texts show ("1: talla_marcado"). Index 1 in cmbL1 is
  // therefore column 2.
  EXPECT_EQ(chosen.columns.l1, 2);
  EXPECT_EQ(chosen.columns.l2, 1);
  EXPECT_EQ(chosen.unit, tags::TimeUnit::Weeks);
  child<QPushButton>(d, "cmdAceptar")->click();

  // The expected records come from the core itself, so the test checks that the table shows what
  // the core read and not a number fixed here.
  const tags::TagData expected = tags::read_tag_data(read_import_file(test_data("tag_dias.csv")), chosen);
  auto* table = w->findChild<QTableWidget*>("tbl_datos");
  ASSERT_EQ(table->rowCount(), static_cast<int>(expected.records.size()));
  for (int i = 0; i < table->rowCount(); ++i) {
    const tags::TagRecord& r = expected.records[static_cast<std::size_t>(i)];
    // Table column 1 holds L1 in its shortest text and column 3 the time at liberty rounded to
    // four decimals.
    EXPECT_EQ(table->item(i, 1)->text().toStdString(), shortest_text(r.l1));
    EXPECT_EQ(table->item(i, 3)->text().toStdString(), round4_text(r.dt));
  }
  // The unit chosen in the dialog is carried into the window's own unit box.
  EXPECT_EQ(w->findChild<QComboBox*>("cbo_unidad")->currentText(), "semanas");
  // Another unit in the window reads the same columns again.
  w->findChild<QComboBox*>("cbo_unidad")->setCurrentIndex(0);
  // Changing the unit leaves the swapped length columns in place, so the first L1 cell still holds
  // a length read from the file.
  EXPECT_EQ(table->item(0, 1)->text(), "53.3");
}

TEST_F(TagImportTest, TheResultLineFollowsTheControls) {
  TagImportWindow* d = open(data("tag_fechas.tsv"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(child<QComboBox>(d, "cmbForma")->currentText(), "Dos fechas");
  EXPECT_EQ(child<QComboBox>(d, "cmbInicio")->currentText(), "3: fecha_marcado");
  EXPECT_FALSE(child<QComboBox>(d, "cmbUnidad")->isEnabled());
  // With the detected settings, 61 of the file's records are read. The other two are skipped, one
  // for a missing value and one for a time at liberty that is not positive.
  const QString read = QString::fromUtf8(
      "Se leerán 61 recapturas. Se omitirán 1 por valores ausentes. Se omitirán 1 sin tiempo en libertad positivo.");
  EXPECT_EQ(result(d), read);
  auto* accept = child<QPushButton>(d, "cmdAceptar");

  // Each change is read at once; a refusal turns "Aceptar" off until undone.
  struct Case {
    // Each case names a combo box, the index to set in it, and a fragment the result line must
    // then contain.
    const char* box;
    int index;
    const char* says;
  } const cases[] = {
      {"cmbL2", 0, "Cada dato de marcado debe estar en una columna distinta."},
      {"cmbForma", 2, "no es un número."},                                              // dates are no decimal years
      {"cmbSeparador", 0, "Cada dato de marcado debe estar en una columna distinta."},  // one column left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    auto* box = child<QComboBox>(d, c.box);
    // The index is kept so each case can undo its change before the next.
    const int before = box->currentIndex();
    box->setCurrentIndex(c.index);
    EXPECT_TRUE(result(d).contains(QString::fromUtf8(c.says))) << result(d).toStdString();
    EXPECT_FALSE(accept->isEnabled());
    // Undoing the change brings back the same result line and re-enables Aceptar, so a refusal
    // does not persist.
    box->setCurrentIndex(before);
    EXPECT_EQ(result(d), read);
    EXPECT_TRUE(accept->isEnabled());
  }
  // The header line read as data: its names are no lengths.
  child<QSpinBox>(d, "spnEncabezado")->setValue(0);
  EXPECT_TRUE(result(d).startsWith(QString::fromUtf8("En la línea 1,"))) << result(d).toStdString();
  EXPECT_FALSE(accept->isEnabled());
  d->close();
}

TEST_F(TagImportTest, CancelarKeepsTheRecordsShown) {
  // Records are loaded first so Cancelar can be seen to keep them.
  ASSERT_TRUE(w->openFile(data("tag_dias.csv")));
  TagImportWindow* d = open(data("tag_fechas.tsv"));
  ASSERT_NE(d, nullptr);
  child<QPushButton>(d, "cmdCancelar")->click();
  // The 16 records of the first file are still shown.
  EXPECT_EQ(rows(), 16);
  EXPECT_EQ(w->findChild<QLabel*>("lbl_archivo")->text(), "tag_dias.csv");
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(TagImportTest, AFileTheCoreRefusesIsExplainedAndCannotBeAccepted) {
  const QString path = file("malo.csv", "L1,L2,dias_libertad\n40,50,300\n41,abc,200\n");
  ASSERT_TRUE(w->openFile(data("tag_dias.csv")));
  TagImportWindow* d = open(path);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(result(d), QString::fromUtf8("En la línea 3, el campo «abc» de la columna 2 no es un número."));
  EXPECT_FALSE(child<QPushButton>(d, "cmdAceptar")->isEnabled());
  d->close();
  // Closing the refused dialog leaves the 16 records loaded before.
  EXPECT_EQ(rows(), 16);
}

}  // namespace
}  // namespace nalvi
