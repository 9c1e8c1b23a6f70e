// SPDX-License-Identifier: GPL-3.0-or-later
// The group-comparison window: files or the groups of one column read into
// the window's own state, the comparison shown as the core computes it, a
// failed load that leaves the groups as they were, copying and saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "core/export/results_csv.h"
#include "core/data/data_file.h"
#include "core/import/importer.h"
#include "core/groups/group_comparison.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/group_comparison_window.h"
#include "ui/plot_view.h"

namespace nalvi {
namespace {

QString data(const char* name) { return QString::fromStdString(test_data(name)); }

// Loads the file into a throwaway Workspace and turns it into GroupData under the name `as`, so a
// test can run analyse_groups on the same inputs the window read and compare the two results.
groups::GroupData from_file(const char* name, const std::string& as) {
  Workspace s;
  load_data_file(s, test_data(name));
  return groups::group_from(s, as, false);
}

// Each test gets a fresh scripted platform, a context over it and a shown window. Members are
// built in declaration order, so platform exists before ctx takes it. They are destroyed in
// reverse, so the window goes before the context it refers to.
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
    // A missing child records a failure with its name but does not stop the test; the pointer is
    // returned as found.
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // Chooses a file through a button of the window and the open dialog.
  void choose(const char* button, const QString& path) {
    // The path is queued before the click because the open dialog is answered while the click is
    // handled.
    platform.answers.push_back(path);
    child<QPushButton>(button)->click();
  }
};

TEST_F(GroupWindowTest, ComparesThreeFilesAsTheCoreDoes) {
  choose("cmd_archivo", data("grp_linf_a.csv"));
  choose("cmd_archivo", data("grp_linf_b.csv"));
  choose("cmd_archivo", data("grp_tres_c.csv"));
  // If a load was refused, the last message names the reason in the failure output.
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_EQ(platform.prompts.front().title, "Abrir");
  auto* names = child<QTableWidget>("tbl_grupos");
  ASSERT_EQ(names->rowCount(), 3);
  EXPECT_EQ(names->item(0, 0)->text(), "grp_linf_a");
  // Renaming the cell renames the group that is compared: the expected analysis below uses
  // "machos" for the second file, and the chart's second series must carry that name.
  names->item(1, 0)->setText("machos");
  // Two-column files: no weighting to offer.
  EXPECT_FALSE(child<QCheckBox>("chk_ponderado")->isEnabled());
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();

  // The core's comparison of the same three files with default options ({}), using the name typed
  // into the table.
  const groups::GroupAnalysis want =
      groups::analyse_groups({from_file("grp_linf_a.csv", "grp_linf_a"), from_file("grp_linf_b.csv", "machos"),
                              from_file("grp_tres_c.csv", "grp_tres_c")},
                             {});
  EXPECT_EQ(child<QPlainTextEdit>("txt_lectura")->toPlainText().toStdString(), want.reading);
  // Each shown table is paired with the core's rows for it, built with the same argument 6. Row 0
  // of every core table is its header, which the widget does not hold as a row.
  const struct {
    const char* table;
    std::vector<std::vector<std::string>> rows;
  } tables[] = {{"tbl_resultados", groups::model_table(want, 6)},
                {"tbl_anidados", groups::nested_table(want, 6)},
                {"tbl_pares", groups::pair_table(want, 6)},
                {"tbl_estimaciones", groups::estimate_table(want, 6)},
                {"tbl_estratos", groups::strata_table(want.strata, groups::von_bertalanffy(), 6)}};
  for (const auto& t : tables) {
    SCOPED_TRACE(t.table);
    auto* table = child<QTableWidget>(t.table);
    // The widget has one row fewer than the core table: a core table of 10 rows gives 9 widget
    // rows, compared with core rows 1 to 9.
    ASSERT_EQ(table->rowCount(), static_cast<int>(t.rows.size()) - 1);
    for (int r = 0; r < table->rowCount(); ++r) {
      for (int c = 0; c < table->columnCount(); ++c) {
        EXPECT_EQ(table->item(r, c)->text().toStdString(), t.rows[r + 1][c]) << r << "," << c;
      }
    }
  }
  EXPECT_EQ(child<QTableWidget>("tbl_pares")->rowCount(), 9);  // 3 pairs × 3 parameters
  // The chart: every group by name, every observation, the common curve.
  PlotView* chart = w->chart();
  ASSERT_TRUE(chart->hasPlot());
  ASSERT_EQ(chart->plot().points.size(), 3u);
  // Series follow the order of the groups, so index 1 is the renamed second file and index 2 is
  // grp_tres_c with its 24 observations.
  EXPECT_EQ(chart->plot().points[1].name, "machos");
  EXPECT_EQ(chart->plot().points[2].x.size(), 24u);
  EXPECT_EQ(chart->plot().lines.back().name, QString::fromUtf8("Curva común"));
  // The main window's data are not touched.
  EXPECT_EQ(ctx.state.n_datos, 0);

  // Ctrl+C copies the selection, tab-separated, numbers with the decimal
  // comma of the tests' Spanish locale.
  auto* table = child<QTableWidget>("tbl_resultados");
  // The current cell and a three-cell range on row 0 make up the selection that Ctrl+C copies. The
  // expected text is the three cells joined by tabs, with a newline at the end, and the number
  // converted to a decimal comma.
  table->setCurrentCell(0, 0);
  table->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 2), true);
  QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
  QApplication::sendEvent(table, &copy);
  const auto rows = groups::model_table(want, 6);
  EXPECT_EQ(QApplication::clipboard()->text(),
            QString::fromStdString("General\tgrp_linf_a\t" + decimal_comma_field(rows[1][2]) + "\n"));

  // Saved with ';' by default, in full precision, ".csv" added.
  QTemporaryDir dir;
  // One answer replaces the queue; the window adds ".csv" to the path without an extension, so the
  // file read back is r.csv.
  platform.answers = {dir.filePath("r")};
  w->saveResults();
  QFile saved(dir.filePath("r.csv"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), groups::comparison_text(want, ';', 0));
  // The first filter of the last save dialog is the one offered by default.
  EXPECT_EQ(platform.prompts.back().filters.front(), "CSV separado por punto y coma (*.csv)");
}

TEST_F(GroupWindowTest, OneTableSplitByItsGroupColumn) {
  choose("cmd_tabla", data("grp_columna.csv"));
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  // The column splits the table into three groups, kept in the order norte, sur, este.
  ASSERT_EQ(w->groupCount(), 3);
  EXPECT_EQ(w->group(0).name, "norte");
  EXPECT_EQ(w->group(2).name, "este");
  auto* column = child<QComboBox>("cbo_columna");
  EXPECT_TRUE(column->isEnabled());
  EXPECT_EQ(column->currentText(), "Zona");
  // Index 1 of the variance box selects Variance::PerGroup, as the result confirms below.
  child<QComboBox>("cbo_varianza")->setCurrentIndex(1);
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value()) << platform.lastMessage().toStdString();
  groups::GroupsOptions o;
  o.variance = groups::Variance::PerGroup;
  // The expectation treats the table's three groups as the same data as the three separate files,
  // under the table's group names.
  const groups::GroupAnalysis want = groups::analyse_groups(
      {from_file("grp_linf_a.csv", "norte"), from_file("grp_linf_b.csv", "sur"), from_file("grp_tres_c.csv", "este")},
      o);
  EXPECT_EQ(w->result()->variance, groups::Variance::PerGroup);
  // All 8 models of the comparison are checked through their totals.
  for (std::size_t m = 0; m < 8; ++m) EXPECT_EQ(w->result()->models[m].total, want.models[m].total);
  EXPECT_EQ(w->result()->reading, want.reading);

  // A file added afterwards starts a list of files: the table's groups go.
  choose("cmd_archivo", data("grp_linf_a.csv"));
  // The file replaces the table's three groups with itself alone, disables the column box and
  // clears the earlier result.
  EXPECT_EQ(w->groupCount(), 1);
  EXPECT_FALSE(column->isEnabled());
  EXPECT_FALSE(w->result().has_value());
}

// The model chosen is the one compared: Gompertz's parameters in the tables,
// its 8 models as the core fits them; von Bertalanffy again gives the tables
// of the default.
TEST_F(GroupWindowTest, TheChosenModelIsTheOneCompared) {
  choose("cmd_archivo", data("grp_linf_a.csv"));
  choose("cmd_archivo", data("grp_linf_b.csv"));
  auto* model = child<QComboBox>("cbo_modelo");
  EXPECT_EQ(model->currentData().toString(), "vb");
  auto* table = child<QTableWidget>("tbl_resultados");
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value()) << platform.lastMessage().toStdString();
  // Column 4's header names a parameter of the model: K for von Bertalanffy, g for Gompertz.
  const QString vb_header = table->horizontalHeaderItem(4)->text();
  EXPECT_EQ(vb_header, "K");
  const std::vector<std::vector<std::string>> vb_rows = groups::model_table(*w->result(), 6);

  // Choosing another model drops the shown result and empties the table. The L0 box stays disabled
  // because only vb-l0-fija reads it.
  model->setCurrentIndex(model->findData("gompertz"));
  EXPECT_FALSE(w->result().has_value());  // the shown results were the other model's
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_FALSE(child<QLineEdit>("txt_l0")->isEnabled());
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value()) << platform.lastMessage().toStdString();
  EXPECT_EQ(w->result()->model, "gompertz");
  EXPECT_EQ(table->horizontalHeaderItem(4)->text(), "g");
  const std::vector<groups::GroupData> data{from_file("grp_linf_a.csv", "grp_linf_a"),
                                            from_file("grp_linf_b.csv", "grp_linf_b")};
  groups::GroupsOptions o;
  // The expected options carry the Gompertz curve built by group_curve from its id, an empty
  // second argument and the same two groups.
  o.model = groups::group_curve("gompertz", {}, data);
  const groups::GroupAnalysis want = groups::analyse_groups(data, o);
  const auto rows = groups::model_table(want, 6);
  ASSERT_EQ(table->rowCount(), static_cast<int>(rows.size()) - 1);
  for (int r = 0; r < table->rowCount(); ++r) {
    for (int c = 0; c < table->columnCount(); ++c) EXPECT_EQ(table->item(r, c)->text().toStdString(), rows[r + 1][c]);
  }
  // The model change must have changed the numbers, not just the header.
  EXPECT_NE(rows, vb_rows);

  // vb-l0-fija takes L0 from its box; an empty box is refused with the reason.
  model->setCurrentIndex(model->findData("vb-l0-fija"));
  EXPECT_TRUE(child<QLineEdit>("txt_l0")->isEnabled());
  child<QPushButton>("cmd_comparar")->click();
  EXPECT_FALSE(w->result().has_value());
  EXPECT_TRUE(platform.lastMessage().contains("L0")) << platform.lastMessage().toStdString();

  // Going back to von Bertalanffy reproduces the first run's table exactly.
  model->setCurrentIndex(model->findData("vb"));
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value());
  EXPECT_EQ(groups::model_table(*w->result(), 6), vb_rows);
}

// Data loaded through the importer with a group column are the groups as the
// window opens, and compare as the same table split by that column does.
TEST(GroupWindowLoaded, TheLoadedGroupColumnGivesTheGroups) {
  // There is no fixture: the state must hold imported groups before the window is built, because
  // the window takes its groups as it opens.
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  const std::string bytes = read_import_file(test_data("grp_columna.csv"));
  // detect_settings infers the import settings from the file's bytes.
  ASSERT_EQ(import_into(ctx.state, bytes, detect_settings(bytes)), LoadResult::Loaded);
  ASSERT_EQ(ctx.state.grupos.size(), 3u);
  GroupComparisonWindow w(ctx);
  w.show();
  ASSERT_EQ(w.groupCount(), 3);
  EXPECT_EQ(w.group(0).name, "norte");
  EXPECT_EQ(w.group(2).name, "este");
  w.findChild<QPushButton*>("cmd_comparar")->click();
  ASSERT_TRUE(w.result().has_value()) << platform.lastMessage().toStdString();
  const groups::GroupAnalysis want = groups::analyse_groups(
      {from_file("grp_linf_a.csv", "norte"), from_file("grp_linf_b.csv", "sur"), from_file("grp_tres_c.csv", "este")},
      groups::GroupsOptions{});
  // EXPECT_DOUBLE_EQ accepts a difference of a few units in the last place, where the fixture test
  // above asks for exact equality.
  for (std::size_t m = 0; m < 8; ++m) EXPECT_DOUBLE_EQ(w.result()->models[m].total, want.models[m].total);
}

TEST_F(GroupWindowTest, AFileThatFailsToLoadLeavesTheGroupsAsTheyWere) {
  choose("cmd_archivo", data("grp_pond_a.csv"));
  choose("cmd_archivo", data("grp_pond_b.csv"));
  // These files enable the weighting check, which the two-column files leave disabled.
  EXPECT_TRUE(child<QCheckBox>("chk_ponderado")->isEnabled());
  const struct {
    const char* file;
    const char* message;
  } failures[] = {{"data_corto.csv", "No hay datos suficientes"}, {"no_existe.csv", nullptr}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.file);
    // Cleared so that the size check counts only this load's message.
    platform.messages.clear();
    choose("cmd_archivo", data(f.file));
    ASSERT_EQ(platform.messages.size(), 1u);
    if (f.message) {
      EXPECT_EQ(platform.lastMessage(), f.message);
    }
    ASSERT_EQ(w->groupCount(), 2);
    EXPECT_EQ(w->group(1).name, "grp_pond_b");
    // The first length of the second group is unchanged, showing that its data were not touched by
    // the failed load.
    EXPECT_EQ(w->group(1).length.front(), 16.57);
  }
  // Both groups still compare, weighted.
  platform.messages.clear();
  child<QCheckBox>("chk_ponderado")->setChecked(true);
  child<QPushButton>("cmd_comparar")->click();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  ASSERT_TRUE(w->result().has_value());
  // Weighting is on, so the second group's n is 43.0.
  EXPECT_EQ(w->result()->n[1], 43.0);

  // A two-column file withdraws the weighting and the results.
  choose("cmd_archivo", data("grp_linf_b.csv"));
  EXPECT_FALSE(child<QCheckBox>("chk_ponderado")->isEnabled());
  EXPECT_FALSE(child<QCheckBox>("chk_ponderado")->isChecked());
  EXPECT_FALSE(w->result().has_value());
  EXPECT_FALSE(w->chart()->hasPlot());
  // Quitar removes the selected group.
  child<QTableWidget>("tbl_grupos")->setCurrentCell(0, 0);
  // Removes the current row's group: of grp_pond_a, grp_pond_b and grp_linf_b, the first goes and
  // grp_pond_b becomes group 0.
  child<QPushButton>("cmd_quitar")->click();
  ASSERT_EQ(w->groupCount(), 2);
  EXPECT_EQ(w->group(0).name, "grp_pond_b");
}

TEST_F(GroupWindowTest, RefusalsGoThroughTheMessageBox) {
  child<QPushButton>("cmd_comparar")->click();
  // With no groups at all, the comparison is refused through the message box before anything is
  // computed.
  EXPECT_TRUE(platform.lastMessage().startsWith(QString::fromUtf8("Elija primero al menos dos grupos")));
  choose("cmd_archivo", data("grp_linf_a.csv"));
  choose("cmd_archivo", data("grp_linf_b.csv"));
  child<QLineEdit>("txt_nivel")->setText("95");
  child<QPushButton>("cmd_comparar")->click();
  // "95" is refused as a confidence level, and no result is set.
  EXPECT_TRUE(platform.lastMessage().startsWith(QString::fromUtf8("El nivel de confianza «95»")));
  EXPECT_FALSE(w->result().has_value());
  // "0,99" with a decimal comma is read as 0.99.
  child<QLineEdit>("txt_nivel")->setText("0,99");
  child<QPushButton>("cmd_comparar")->click();
  ASSERT_TRUE(w->result().has_value());
  EXPECT_EQ(w->result()->level, 0.99);
}

}  // namespace
}  // namespace nalvi
