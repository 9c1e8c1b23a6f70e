// The group-comparison window: two files read into the window's own state,
// the comparison shown as the core computes it, a failed load that leaves
// the other group (and the failed one) as they were, copying and saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <memory>

#include "core/data/data_file.h"
#include "core/groups/group_comparison.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/group_comparison_window.h"
#include "ui/plot_view.h"

namespace nalvi {
namespace {

QString data(const char* name) { return QString::fromStdString(test_data(name)); }

struct GroupWindowTest : ::testing::Test {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  std::unique_ptr<GroupComparisonWindow> w;

  void SetUp() override {
    w = std::make_unique<GroupComparisonWindow>(ctx);
    w->show();
  }
  template <class T>
  T* child(const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Chooses a file for a group through the window's button and open dialog.
  void choose(const char* button, const QString& path) {
    platform.answers.push_back(path);
    child<QPushButton>(button)->click();
  }
};

TEST_F(GroupWindowTest, ComparesTwoFilesAsTheCoreDoes) {
  choose("cmd_archivo_a", data("grp_linf_a.csv"));
  choose("cmd_archivo_b", data("grp_linf_b.csv"));
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_EQ(platform.prompts.front().title, "Abrir");
  EXPECT_EQ(child<QLineEdit>("txt_nombre_a")->text(), "grp_linf_a");
  child<QLineEdit>("txt_nombre_b")->setText("machos");
  // Two-column files: no weighting to offer.
  EXPECT_FALSE(child<QCheckBox>("chk_ponderado")->isEnabled());
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();

  Workspace a, b;
  load_data_file(a, test_data("grp_linf_a.csv"));
  load_data_file(b, test_data("grp_linf_b.csv"));
  groups::CompareOptions o;
  o.names = {"grp_linf_a", "machos"};
  const groups::GroupComparison want = groups::compare_groups(a, b, o);
  EXPECT_EQ(child<QPlainTextEdit>("txt_lectura")->toPlainText().toStdString(), want.reading);
  auto* table = child<QTableWidget>("tbl_resultados");
  const auto rows = groups::result_table(want, 6);
  ASSERT_EQ(table->rowCount(), static_cast<int>(rows.size()) - 1);
  for (int r = 0; r < table->rowCount(); ++r) {
    for (int c = 0; c < table->columnCount(); ++c) {
      EXPECT_EQ(table->item(r, c)->text().toStdString(), rows[r + 1][c]) << r << "," << c;
    }
  }
  // The chart: both groups by name, every observation.
  PlotView* chart = w->chart();
  ASSERT_TRUE(chart->hasPlot());
  ASSERT_EQ(chart->plot().points.size(), 2u);
  EXPECT_EQ(chart->plot().points[0].name, "grp_linf_a");
  EXPECT_EQ(chart->plot().points[1].name, "machos");
  EXPECT_EQ(chart->plot().points[1].x.size(), 20u);
  // The main window's data are not touched.
  EXPECT_EQ(ctx.state.n_datos, 0);

  // Ctrl+C copies the selection, tab-separated.
  table->setCurrentCell(0, 0);
  table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 2), true);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(table, &copy);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromStdString("General\tgrp_linf_a\t" + rows[1][2] + "\n"));

  // Saved with ';' by default, in full precision, ".csv" added.
  QTemporaryDir dir;
  platform.answers = {dir.filePath("r")};
  w->saveResults();
  QFile saved(dir.filePath("r.csv"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), groups::delimited_text(groups::result_table(want, 0), ';'));
  EXPECT_EQ(platform.prompts.back().filters.front(), "CSV separado por punto y coma (*.csv)");
}

TEST_F(GroupWindowTest, AFileThatFailsToLoadLeavesBothGroupsAsTheyWere) {
  choose("cmd_archivo_a", data("grp_pond_a.csv"));
  choose("cmd_archivo_b", data("grp_pond_b.csv"));
  EXPECT_TRUE(child<QCheckBox>("chk_ponderado")->isEnabled());
  const struct {
    const char* file;
    const char* message;
  } failures[] = {{"data_corto.csv", "No hay datos suficientes"}, {"no_existe.csv", nullptr}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.file);
    platform.messages.clear();
    choose("cmd_archivo_b", data(f.file));
    ASSERT_EQ(platform.messages.size(), 1u);
    if (f.message) {
      EXPECT_EQ(platform.lastMessage(), f.message);
    }
    EXPECT_EQ(w->group(0).n_datos, 8);
    EXPECT_EQ(w->group(1).n_datos, 8);
    EXPECT_EQ(w->group(1).n_frec, 8);
    EXPECT_EQ(w->group(1).talla(1).num, 16.57);
    EXPECT_EQ(child<QLineEdit>("txt_nombre_b")->text(), "grp_pond_b");
    EXPECT_TRUE(child<QLineEdit>("txt_archivo_b")->text().endsWith("grp_pond_b.csv"));
  }
  // Both groups still compare, weighted.
  platform.messages.clear();
  child<QCheckBox>("chk_ponderado")->setChecked(true);
  child<QPushButton>("cmd_comparar")->click();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  ASSERT_TRUE(w->result().has_value());
  EXPECT_EQ(w->result()->n[1], 43.0);

  // A two-column file for one group withdraws the weighting and the results.
  choose("cmd_archivo_b", data("grp_linf_b.csv"));
  EXPECT_FALSE(child<QCheckBox>("chk_ponderado")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("chk_ponderado")->isChecked());
  EXPECT_FALSE(w->result().has_value());
  EXPECT_FALSE(w->chart()->hasPlot());
}

TEST_F(GroupWindowTest, RefusalsGoThroughTheMessageBox) {
  child<QPushButton>("cmd_comparar")->click();
  EXPECT_EQ(platform.lastMessage(), QString::fromUtf8("Elija primero los archivos de los dos grupos."));
  choose("cmd_archivo_a", data("grp_linf_a.csv"));
  choose("cmd_archivo_b", data("grp_linf_b.csv"));
  child<QLineEdit>("txt_nivel")->setText("95");
  child<QPushButton>("cmd_comparar")->click();
  EXPECT_TRUE(platform.lastMessage().startsWith(QString::fromUtf8("El nivel de confianza «95»")));
  EXPECT_FALSE(w->result().has_value());
  child<QLineEdit>("txt_nivel")->setText("0,99");
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value());
  EXPECT_EQ(w->result()->level, 0.99);
}

}  // namespace
}  // namespace nalvi
