// SPDX-License-Identifier: GPL-3.0-or-later
// The length-frequency import dialog: opened on "Abrir..." with the detected
// separator and decimal comma, its result line following the controls,
// "Aceptar" loading what the core reads with those options, "Cancelar"
// keeping the samples, and a file the core refuses explained with "Aceptar" off.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/lfq/length_frequency.h"
#include "ui/import_dialog_fixture.h"
#include "ui/length_frequency_import_window.h"
#include "ui/length_frequency_window.h"

namespace nalvi {
namespace {

using LfqImportTest = testing::ImportDialogTest<LengthFrequencyWindow, LengthFrequencyImportWindow>;

// The expected result line is built from the core's own load of the same file (samples, classes
// and rows), so no counts are written into the test. After Aceptar the table has one row per class
// plus a totals row.
TEST_F(LfqImportTest, ProposesTheDetectedSettingsAndAceptarReadsAsLoadFile) {
  LengthFrequencyImportWindow* d = open(data("lfq_largo.csv"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(child<QComboBox>(d, "cmbSeparador")->currentText(), "Punto y coma");
  EXPECT_EQ(child<QComboBox>(d, "cmbDecimal")->currentText(), "Coma");
  EXPECT_EQ(child<QLineEdit>(d, "txtAncho")->text(), "1");
  auto* preview = child<QTableWidget>(d, "grdVista");
  EXPECT_EQ(preview->rowCount(), 41);  // every line, the header first
  EXPECT_EQ(preview->item(0, 1)->text(), "fecha");
  // The preview shows the raw text, so the decimal comma stays as written.
  EXPECT_EQ(preview->item(1, 2)->text(), "5,5");
  const lfq::ReadResult core = lfq::load_length_frequency(test_data("lfq_largo.csv"));
  EXPECT_EQ(result(d), QString::fromUtf8("Se leerán en formato largo (fecha, talla, número): %1 muestras, %2 clases, "
                                         "%3 filas.")
                           .arg(core.data.samples())
                           .arg(core.data.classes())
                           .arg(core.rows));
  child<QPushButton>(d, "cmdAceptar")->click();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_TRUE(w->hasData());
  EXPECT_EQ(rows(), static_cast<int>(core.data.classes()) + 1);
}

TEST_F(LfqImportTest, TheResultLineFollowsTheSeparatorAndTheWidth) {
  // Individual lengths: the class width decides the classes.
  const QString path = file("tallas.csv",
                            "fecha;talla\n2021-01-15;10,2\n2021-01-15;11,7\n2021-01-15;13,1\n"
                            "2021-03-15;12,4\n2021-03-15;;\n2021-03-15;14,9\n");
  // One line has an empty length, so the result line must include the core's omitted_text for
  // those bytes.
  LengthFrequencyImportWindow* d = open(path);
  ASSERT_NE(d, nullptr);
  // The bytes are read with read_import_file, as the dialog reads them, so each expectation comes
  // from the core with the same options.
  const std::string bytes = read_import_file(path.toStdString());
  const QString at_one = result(d);
  EXPECT_TRUE(at_one.startsWith(QString::fromUtf8("Se leerán en tallas individuales"))) << at_one.toStdString();
  EXPECT_TRUE(at_one.contains(QString::fromStdString(omitted_text(lfq::read_length_frequency(bytes)))));

  // A width of 2 must give the class count the core reports with class_width 2.0.
  child<QLineEdit>(d, "txtAncho")->setText("2");
  lfq::ReadOptions two;
  two.class_width = 2.0;
  const lfq::ReadResult core = lfq::read_length_frequency(bytes, two);
  EXPECT_TRUE(result(d).contains(QString::fromUtf8("%1 clases").arg(core.data.classes()))) << result(d).toStdString();
  EXPECT_NE(result(d), at_one);

  auto* accept = child<QPushButton>(d, "cmdAceptar");
  // A comma would split "10,2"; a point does not read it.
  for (const auto& [box, index] : {std::pair{"cmbSeparador", 0}, std::pair{"cmbDecimal", 0}}) {
    SCOPED_TRACE(box);
    auto* c = child<QComboBox>(d, box);
    const int before = c->currentIndex();
    const QString read = result(d);
    c->setCurrentIndex(index);
    EXPECT_NE(result(d), read);
    EXPECT_FALSE(accept->isEnabled()) << result(d).toStdString();
    c->setCurrentIndex(before);
    EXPECT_TRUE(accept->isEnabled());
  }
  // A width that is not a number also turns Aceptar off.
  child<QLineEdit>(d, "txtAncho")->setText("ancho");
  EXPECT_FALSE(accept->isEnabled());
  child<QLineEdit>(d, "txtAncho")->setText("2");
  accept->click();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_EQ(rows(), static_cast<int>(core.data.classes()) + 1);
  EXPECT_EQ(w->findChild<QLineEdit*>("txt_ancho")->text(), "2");  // the window's width follows
}

TEST_F(LfqImportTest, CancelarKeepsTheSamplesShown) {
  ASSERT_TRUE(w->loadFile(data("lfq_ancho.csv")));
  LengthFrequencyImportWindow* d = open(data("lfq_largo.csv"));
  ASSERT_NE(d, nullptr);
  child<QPushButton>(d, "cmdCancelar")->click();
  EXPECT_EQ(rows(), 13);  // lfq_ancho.csv: 12 classes and the totals
  EXPECT_TRUE(platform.messages.empty());
}

// The core's exception text is shown word for word in the result line; if the core reads the file,
// the test fails through ADD_FAILURE.
TEST_F(LfqImportTest, AFileTheCoreRefusesIsExplainedAndCannotBeAccepted) {
  ASSERT_TRUE(w->loadFile(data("lfq_ancho.csv")));
  LengthFrequencyImportWindow* d = open(file("malo.csv", "talla,2021-01-15\n10,3\n10,4\n"));
  ASSERT_NE(d, nullptr);
  try {
    lfq::read_length_frequency(read_import_file(dir.filePath("malo.csv").toStdString()));
    ADD_FAILURE() << "the core reads it";
  } catch (const std::exception& e) {
    EXPECT_EQ(result(d), QString::fromUtf8(e.what()));
  }
  EXPECT_FALSE(child<QPushButton>(d, "cmdAceptar")->isEnabled());
  // The dialog is closed rather than cancelled, and the 13 rows loaded earlier must remain.
  d->close();
  EXPECT_EQ(rows(), 13);
}

}  // namespace
}  // namespace nalvi
