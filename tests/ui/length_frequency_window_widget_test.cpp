// SPDX-License-Identifier: GPL-3.0-or-later
// The length-frequency window: a file read into the window's own samples
// (the age-length data untouched), ELEFAN computed as the core computes it,
// the charts, Powell-Wetherall, cancelling a bootstrap, and refusals shown
// through the seam.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <memory>

#include "core/data/numtext.h"
#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"
#include "core/lfq/powell_wetherall.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/length_frequency_window.h"
#include "ui/plot_view.h"

namespace nalvi {
namespace {

QString data(const char* name) { return QString::fromStdString(test_data(name)); }

// Builds the window directly on its own context, with no main window.
struct LfqWindowTest : ::testing::Test {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  std::unique_ptr<LengthFrequencyWindow> w;

  void SetUp() override {
    w = std::make_unique<LengthFrequencyWindow>(ctx);
    w->show();
  }
  template <class T>
  T* child(const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // "Abrir..." and "Aceptar" in the import dialog.
  void open(const char* file) {
    // onModal clicks Aceptar as soon as the import dialog is shown, so open goes through Abrir all
    // the way to the load.
    platform.onModal = [](QWidget* d) { d->findChild<QPushButton*>("cmdAceptar")->click(); };
    platform.answers.push_back(data(file));
    child<QPushButton>("cmd_abrir")->click();
  }
};

TEST_F(LfqWindowTest, ReadsTheSamplesIntoItsOwnTableAndHistograms) {
  open("lfq_ancho.csv");
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_TRUE(w->hasData());
  EXPECT_EQ(ctx.state.n_datos, 0);  // the age-length data are another thing
  auto* table = child<QTableWidget>("tbl_datos");
  EXPECT_EQ(table->rowCount(), 13);  // 12 classes and the totals
  EXPECT_EQ(table->columnCount(), 4);
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "2021-03-15");
  EXPECT_EQ(table->item(3, 1)->text(), "14");
  EXPECT_EQ(table->item(12, 1)->text(), "49");
  EXPECT_TRUE(child<PlotView>("plt_histogramas")->hasPlot());
  EXPECT_EQ(child<QLineEdit>("txt_desde")->text(), "17");  // lower limit of the mode of the summed catch
  EXPECT_TRUE(child<QPushButton>("cmd_calcular")->isEnabled());
}

// Both "0,3" and "1.2" must be read as numbers. The reference search repeats the window's settings
// in the core, and the table cells are compared with round4_text of the best L_inf, the best k,
// the first region bound and rn.
TEST_F(LfqWindowTest, SurfaceSearchAsTheCoreComputesIt) {
  open("lfq_ancho.csv");
  child<QComboBox>("cbo_busqueda")->setCurrentIndex(0);
  child<QLineEdit>("txt_linf_min")->setText("30");
  child<QLineEdit>("txt_linf_max")->setText("50");
  child<QLineEdit>("txt_k_min")->setText("0,3");
  child<QLineEdit>("txt_k_max")->setText("1.2");
  child<QPushButton>("cmd_calcular")->click();
  // The search runs apart from the caller; waitForRun blocks until it ends, before the results are
  // read.
  w->waitForRun();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  ASSERT_TRUE(w->hasResults());

  const lfq::LengthFrequency d = lfq::load_length_frequency(test_data("lfq_ancho.csv")).data;
  const lfq::Restructured r = lfq::restructure(d, 5);
  lfq::SearchSettings st;
  st.method = lfq::SearchMethod::Surface;
  st.linf_min = 30;
  st.linf_max = 50;
  st.k_min = 0.3;
  st.k_max = 1.2;
  const lfq::SearchResult res = lfq::search(d, r, st);
  auto* results = child<QTableWidget>("tbl_resultados");
  EXPECT_EQ(results->item(0, 1)->text().toStdString(), round4_text(res.best.linf));
  EXPECT_EQ(results->item(1, 1)->text().toStdString(), round4_text(res.best.k));
  EXPECT_EQ(results->item(0, 2)->text().toStdString(), round4_text(res.region.linf[0]));
  EXPECT_EQ(results->item(6, 1)->text().toStdString(), round4_text(res.rn));
  EXPECT_TRUE(child<PlotView>("plt_reestructuradas")->hasPlot());
  EXPECT_TRUE(child<PlotView>("plt_superficie")->hasPlot());
  EXPECT_TRUE(child<QPushButton>("cmd_guardar")->isEnabled());
}

// Powell-Wetherall over 17 to 29 puts its value in lbl_estado; 17 to 19 is refused. A seasonal
// search with index 0 is refused, and so is a missing file, with each refusal adding one message.
TEST_F(LfqWindowTest, PowellWetherallAndRefusals) {
  open("lfq_ancho.csv");
  child<QLineEdit>("txt_desde")->setText("17");
  child<QLineEdit>("txt_hasta")->setText("29");
  child<QPushButton>("cmd_pw")->click();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_TRUE(child<PlotView>("plt_pw")->hasPlot());
  EXPECT_NE(child<QLabel>("lbl_estado")->text().indexOf(QString::fromStdString(round4_text(32.337576089261496))), -1);

  child<QLineEdit>("txt_hasta")->setText("19");
  child<QPushButton>("cmd_pw")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_NE(platform.lastMessage().indexOf("al menos tres"), -1);

  child<QComboBox>("cbo_busqueda")->setCurrentIndex(0);
  child<QCheckBox>("chk_estacional")->setChecked(true);
  child<QPushButton>("cmd_calcular")->click();
  // running is already false right after the click, so the refusal comes before any run starts.
  EXPECT_FALSE(w->running());
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_NE(platform.lastMessage().indexOf("no estacional"), -1);

  platform.answers.push_back(data("lfq_malo_no_existe.csv"));
  child<QPushButton>("cmd_abrir")->click();
  EXPECT_EQ(platform.messages.size(), 3u);
  // The failed open keeps the samples read before.
  EXPECT_TRUE(w->hasData());  // the samples read before stay
}

TEST_F(LfqWindowTest, BootstrapCanBeCancelled) {
  open("lfq_sintetico.csv");
  child<QLineEdit>("txt_bootstrap")->setText("500");
  child<QPushButton>("cmd_calcular")->click();
  // This must be an ASSERT: cancelling only means anything while the run is still going.
  ASSERT_TRUE(w->running());
  EXPECT_TRUE(child<QPushButton>("cmd_cancelar")->isEnabled());
  child<QPushButton>("cmd_cancelar")->click();
  w->waitForRun();
  EXPECT_FALSE(w->running());
  // Cancelling shows no message.
  EXPECT_TRUE(platform.messages.empty());
  // The search finished before the bootstrap started or was cancelled with it.
  EXPECT_FALSE(child<QPushButton>("cmd_cancelar")->isEnabled());
}

}  // namespace
}  // namespace nalvi
