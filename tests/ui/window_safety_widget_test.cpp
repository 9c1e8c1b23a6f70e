// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start panel, quitting with results not saved, the data
// table reopened from the menu, and windows kept on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>

#include "support/test_data.h"
#include "ui/data_window.h"
#include "ui/group_comparison_window.h"
#include "ui/on_screen.h"
#include "ui/windows.h"
#include "core/data/data_file.h"
#include "shell_fixture.h"

namespace nalvi {
namespace {

using testing::flush_deletes;
using testing::open_windows;
using testing::ShellTest;

QString data(const char* name) { return QString::fromStdString(test_data(name)); }

template <class T>
T* child(QWidget* w, const char* name) {
  T* c = w->findChild<T*>(name);
  EXPECT_NE(c, nullptr) << name;
  return c;
}

TEST_F(ShellTest, StartPanelWhileNothingIsLoaded) {
  platform.settings["Recent/File1"] = data("lin_worked.csv");
  MainWindow& w = makeMain();
  QWidget* panel = child<QWidget>(&w, "pnl_inicio");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(child<QPushButton>(panel, "cmd_inicio_abrir")->text(), "Abrir archivo...");
  EXPECT_EQ(child<QPushButton>(panel, "cmd_inicio_importar")->text(), "Importar...");
  EXPECT_EQ(child<QPushButton>(panel, "cmd_inicio_ayuda")->text(), "Ayuda");
  auto* recent = child<QPushButton>(panel, "cmd_inicio_reciente1");
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(recent->text(), "lin_worked.csv");
  EXPECT_EQ(panel->findChild<QPushButton*>("cmd_inicio_reciente2"), nullptr);

  child<QPushButton>(panel, "cmd_inicio_ayuda")->click();
  EXPECT_EQ(platform.helpCalls, 1);
  // Abrir cancelled: still nothing loaded, the panel stays.
  platform.answers = {""};
  child<QPushButton>(panel, "cmd_inicio_abrir")->click();
  EXPECT_EQ(platform.prompts.back().kind, "open");
  EXPECT_TRUE(panel->isVisible());
  // A recent file loads: the panel goes.
  recent->click();
  EXPECT_EQ(ctx.state.n_datos, 4);
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
}

TEST_F(ShellTest, StartPanelOpensAndImports) {
  MainWindow& w = makeMain();
  QWidget* panel = child<QWidget>(&w, "pnl_inicio");
  EXPECT_TRUE(child<QWidget>(panel, "lbl_inicio_recientes")->isHidden());  // no recent files yet
  platform.answers = {data("imp_semicolon.csv")};
  child<QPushButton>(panel, "cmd_inicio_importar")->click();
  EXPECT_EQ(platform.prompts.back().title, "Importar");
  EXPECT_EQ(open_windows(ctx, "frmImport").size(), 1);
  platform.answers = {data("lin_worked.csv")};
  child<QPushButton>(panel, "cmd_inicio_abrir")->click();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_EQ(child<QPushButton>(panel, "cmd_inicio_reciente1")->text(), "lin_worked.csv");
}

TEST_F(ShellTest, QuittingAsksOnceOnlyWhenResultsWereNotSaved) {
  MainWindow& w = makeMain();
  auto* grupos = new GroupComparisonWindow(ctx);
  grupos->show();
  ASSERT_TRUE(grupos->addFile(data("grp_linf_a.csv")));
  ASSERT_TRUE(grupos->addFile(data("grp_linf_b.csv")));
  child<QPushButton>(grupos, "cmd_comparar")->click();
  ASSERT_TRUE(grupos->result().has_value());

  // No: everything stays open.
  platform.askAnswers = {false};
  trigger("mnuFileExit");
  ASSERT_EQ(platform.prompts.size(), 1u);
  EXPECT_EQ(platform.prompts[0].kind, "ask");
  EXPECT_EQ(platform.prompts[0].prompt,
            QString::fromUtf8("Hay resultados sin guardar (la comparación de grupos). ¿Salir de todos modos?"));
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(grupos->isVisible());

  // Once saved, nothing more is asked.
  QTemporaryDir dir;
  platform.answers = {dir.filePath("r.csv")};
  grupos->saveResults();
  EXPECT_TRUE(ctx.unsavedResults().isEmpty());
  // A new comparison is unsaved again.
  child<QPushButton>(grupos, "cmd_comparar")->click();
  EXPECT_EQ(ctx.unsavedResults(), QStringList{QString::fromUtf8("la comparación de grupos")});

  // Sí: one question, then everything closes.
  platform.askAnswers = {true};
  trigger("mnuFileExit");
  EXPECT_EQ(platform.prompts.size(), 3u);  // the save, then this question
  EXPECT_FALSE(w.isVisible());
  flush_deletes();
  EXPECT_TRUE(open_windows(ctx, "frmgrupos").isEmpty());
  EXPECT_TRUE(platform.askAnswers.empty());
}

TEST_F(ShellTest, WithNothingToLoseSalirQuitsAtOnce) {
  MainWindow& w = makeMain();
  ASSERT_TRUE(w.loadDataFile(data("lin_worked.csv")));
  auto* grupos = new GroupComparisonWindow(ctx);
  grupos->show();
  trigger("mnuFileExit");
  EXPECT_TRUE(platform.prompts.empty());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(ShellTest, TheDataTableReopensFromTheMenuAndShowsEveryColumn) {
  MainWindow& w = makeMain();
  ASSERT_TRUE(w.loadDataFile(data("imp_plain_frec.csv")));
  QList<QWidget*> tables = open_windows(ctx, "frmdata");
  ASSERT_EQ(tables.size(), 1);
  QWidget* table = tables.front();
  // Its default size, resizable, and at that size no column is behind a bar.
  EXPECT_LT(table->minimumSize().width(), table->maximumSize().width());
  auto* view = child<QTableView>(table, "grddat");
  ASSERT_EQ(view->model()->columnCount(), 3);
  int columns = 0;
  for (int c = 0; c < 3; ++c) columns += view->columnWidth(c);
  EXPECT_LE(columns, view->viewport()->width());
  table->resize(table->width() + 100, table->height() + 100);
  QApplication::processEvents();
  EXPECT_GT(view->width(), columns + 50);

  table->close();
  flush_deletes();
  EXPECT_TRUE(open_windows(ctx, "frmdata").isEmpty());
  trigger("mnuFileData");
  ASSERT_EQ(open_windows(ctx, "frmdata").size(), 1);
  // Once: the menu raises the open table instead of a second one.
  trigger("mnuFileData");
  EXPECT_EQ(open_windows(ctx, "frmdata").size(), 1);
}

TEST(OnScreen, FitMovesByAsLittleAsItTakes) {
  const QRect area(0, 0, 1280, 1000);
  const struct {
    QRect frame, fitted;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: untouched
      {{1000, 800, 400, 300}, {880, 700, 400, 300}},  // off the bottom right
      {{-50, -20, 400, 300}, {0, 0, 400, 300}},       // off the top left
      {{200, 900, 900, 1200}, {200, 0, 900, 1200}},   // taller than the screen: its top shows
      {{500, 600, 884, 442}, {396, 558, 884, 442}},   // Beverton-Holt cascaded down
  };
  for (const auto& c : cases) EXPECT_EQ(fit_on_screen(c.frame, area), c.fitted) << c.frame.x() << "," << c.frame.y();
  EXPECT_EQ(fit_on_screen(QRect(10, 10, 5, 5), QRect()), QRect(10, 10, 5, 5));
}

// A method window and its "Gráfico VB" placed off the bottom right come back
// inside the screen's available area when shown.
TEST_F(ShellTest, WindowsOpenInsideTheScreen) {
  ASSERT_EQ(load_data_file(ctx.state, test_data("lin_worked.csv")), LoadResult::Loaded);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget* bevh = create_frmbevh(ctx);
  bevh->move(area.right() - 100, area.bottom() - 100);
  bevh->show();
  // Unframed offscreen: the frame is taken as 4 px borders and a 26 px title.
  const auto inside = [&](QWidget* win) {
    const QRect frame(win->pos(), win->size().grownBy(QMargins(4, 26, 4, 4)));
    return area.contains(frame) || (frame.left() == area.left() && frame.width() > area.width()) ||
           (frame.top() == area.top() && frame.height() > area.height());
  };
  EXPECT_TRUE(inside(bevh)) << bevh->pos().x() << "," << bevh->pos().y();

  child<QPushButton>(bevh, "cmdbevh")->click();
  platform.onModal = [&](QWidget* graph) {
    EXPECT_EQ(graph->objectName(), "frmgraph");
    EXPECT_TRUE(inside(graph)) << graph->pos().x() << "," << graph->pos().y();
  };
  child<QPushButton>(bevh, "cmd_graph")->click();
  EXPECT_EQ(platform.modals.size(), 1u);
  for (QWidget* m : platform.modals) m->close();
  flush_deletes();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  delete bevh;
}

}  // namespace
}  // namespace nalvi
