// SPDX-License-Identifier: GPL-3.0-or-later
#include <QScreen>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "ui/data_window.h"
#include "ui/shell_fixture.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi::testing {
namespace {

// The grid as the user reads it: the header row, then one row per observation;
// "<none>" for a cell never written.
std::vector<std::vector<std::string>> grid_text(QWidget* table) {
  auto* g = table->findChild<QTableView*>("grddat");
  const QAbstractItemModel* m = g->model();
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> header;
  for (int c = 0; c < m->columnCount(); ++c) {
    const QVariant h = m->headerData(c, Qt::Horizontal);
    header.push_back(h.isValid() ? h.toString().toStdString() : "?");
  }
  out.push_back(header);
  for (int r = 0; r < m->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < m->columnCount(); ++c) {
      const QVariant v = m->data(m->index(r, c));
      row.push_back(v.isValid() ? v.toString().toStdString() : "<none>");
    }
    out.push_back(row);
  }
  return out;
}

using Grid = std::vector<std::vector<std::string>>;

class DataWindowTest : public ShellTest {};

TEST_F(DataWindowTest, WindowLayoutAndCloseButton) {
  DataWindow* w = new DataWindow(ctx);
  QPointer<QWidget> guard(w);
  w->show();
  EXPECT_EQ(w->objectName(), "frmdata");
  EXPECT_EQ(w->windowTitle(), "Tabla de Datos");
  // Its place, unless that would leave it partly off the screen (the test's
  // offscreen screen is smaller than the desktops it was laid out for): then
  // moved inside. It used to keep a fixed border; it is resizable now.
  const QRect area = w->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(w->frameGeometry()))
      << w->frameGeometry().x() << "," << w->frameGeometry().y() << " " << w->frameGeometry().width() << "x"
      << w->frameGeometry().height() << " in " << area.width() << "x" << area.height();
  // Moved, if at all, only back toward the screen.
  EXPECT_LE(w->pos().x(), 10740 / 15);
  EXPECT_LE(w->pos().y(), 7545 / 15);
  if (area.contains(QRect(QPoint(10740 / 15, 7545 / 15), w->frameGeometry().size() + QSize(0, 30)))) {
    EXPECT_EQ(w->pos(), QPoint(10740 / 15, 7545 / 15));
  }
  EXPECT_LT(w->minimumSize().width(), w->maximumSize().width());
  EXPECT_FALSE(w->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(w->parentWidget(), nullptr);
  auto* close = w->findChild<QPushButton*>("cmdclose");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->text(), "Cerrar");
  // Before any load: the header row only.
  EXPECT_EQ(grid_text(w), (Grid{{"Edad", "Talla"}}));
  close->click();
  flush_deletes();
  EXPECT_TRUE(guard.isNull());
}

TEST_F(DataWindowTest, ShowsTwoOrThreeColumnsWithShortestTextAndBlanks) {
  fill_state(ctx.state, {1, 2, 3.25, 4, 1e-7}, {12.5, Value::Blank(), 26, -0.1, 1e15});
  auto* two = new DataWindow(ctx);
  EXPECT_EQ(grid_text(two),
            (Grid{{"Edad", "Talla"}, {"1", "12.5"}, {"2", ""}, {"3.25", "26"}, {"4", "-0.1"}, {"1E-07", "1E+15"}}));

  fill_state(ctx.state, {1, 2, 3}, {10, 20, 30}, {5, Value::Blank(), 0.5});
  auto* three = new DataWindow(ctx);
  EXPECT_EQ(grid_text(three),
            (Grid{{"Edad", "Talla", "Frecuencia"}, {"1", "10", "5"}, {"2", "20", ""}, {"3", "30", "0.5"}}));
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(DataWindowTest, FailureWhileFillingIsReportedAndKeepsTheCellsSoFar) {
  // A frequency count that does not match the arrays: the third row is out of
  // range. The frequencies are written first, so rows 1-2 of column 2 are.
  fill_state(ctx.state, {1, 2, 3}, {10, 20, 30}, {5, 6, 7});
  ctx.state.frecuencia.resize(2);
  ctx.state.frecuencia(1) = 5;
  ctx.state.frecuencia(2) = 6;
  auto* w = new DataWindow(ctx);
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(fail::kIndexOutOfRange));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_TRUE(platform.messages[0].caption.isEmpty());
  EXPECT_EQ(grid_text(w), (Grid{{"Edad", "Talla", "Frecuencia"},
                                {"<none>", "<none>", "5"},
                                {"<none>", "<none>", "6"},
                                {"<none>", "<none>", "<none>"}}));
  w->show();
  EXPECT_TRUE(w->isVisible());
}

// The columns are as wide as a plain table sizes them to their contents (the
// first 1000 rows measured, never narrower than the standard 64 pixels),
// wherever the widest text lies.
TEST_F(DataWindowTest, ColumnsAreAsWideAsTheirContentsMakeThem) {
  struct Case {
    const char* what;
    int rows;
    int wide_row;  // -1: none
    Value wide;
    bool frequencies;
  };
  const Case cases[] = {
      {"short numbers only", 40, -1, 0, false},
      {"17 digits first", 40, 0, 0.1 + 0.2, true},
      {"exponent in the last row measured", 1200, 999, 1e-7, false},
      {"17 digits past the rows measured", 1200, 1000, 0.1 + 0.2, true},
      {"blank and long frequency", 300, 150, Value::Blank(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Column ages, lengths, freqs;
    for (int i = 0; i < c.rows; ++i) {
      ages.values.push_back(1 + i % 15);
      lengths.values.push_back(i == c.wide_row ? c.wide : Value(20 + (i * 37 % 900) / 10.0));
      freqs.values.push_back(i == c.wide_row ? Value(123456789.25) : Value(1 + i % 7));
    }
    fill_state(ctx.state, ages, lengths, c.frequencies ? freqs : Column{});
    auto* w = new DataWindow(ctx);
    auto* g = w->findChild<QTableView*>("grddat");
    QTableView plain;
    plain.setModel(g->model());
    plain.verticalHeader()->hide();
    plain.resizeColumnsToContents();
    ASSERT_EQ(g->model()->columnCount(), c.frequencies ? 3 : 2);
    for (int col = 0; col < g->model()->columnCount(); ++col) {
      EXPECT_EQ(g->columnWidth(col), std::max(64, plain.columnWidth(col))) << col;
    }
    w->close();
    flush_deletes();
  }
}

// Through the menu, with the data file reader ---------------------------------

QWidget* the_table(AppContext& ctx) {
  const QList<QWidget*> tables = open_windows(ctx, "frmdata");
  return tables.size() == 1 ? tables.front() : nullptr;
}

TEST_F(DataWindowTest, CancelledOpenDialogChangesNothing) {
  makeMain();
  fill_state(ctx.state, {1, 2, 3}, {10, 20, 30});
  platform.answers.push_back("");
  trigger("mnuFileOpen");
  ASSERT_EQ(platform.prompts.size(), 1u);
  EXPECT_EQ(platform.prompts[0].kind, "open");
  EXPECT_EQ(platform.prompts[0].title, "Abrir");
  EXPECT_EQ(platform.prompts[0].filters, (QStringList{"Archivos CSV(*.csv)", "Archivos de Texto(*.txt)"}));
  EXPECT_EQ(ctx.state.n_datos, 3);
  EXPECT_EQ(the_table(ctx), nullptr);
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(DataWindowTest, EachLoadReopensTheTableWithTwoOrThreeColumns) {
  makeMain();
  platform.answers.push_back(QString::fromStdString(test_data("shell_three.csv")));
  trigger("mnuFileOpen");
  // The row without length is left out, and the load says so once.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.lastMessage(), QString::fromUtf8("Se omitió 1 fila sin edad o sin talla (línea 1)."));
  platform.messages.clear();
  QPointer<QWidget> first = the_table(ctx);
  ASSERT_NE(first, nullptr);
  // Sorted by age.
  EXPECT_EQ(grid_text(first), (Grid{{"Edad", "Talla", "Frecuencia"},
                                    {"1", "12.5", "30"},
                                    {"2", "20.1", "25"},
                                    {"4", "30.25", "7"},
                                    {"5", "33", "2"}}));

  platform.answers.push_back(QString::fromStdString(test_data("shell_two.csv")));
  trigger("mnuFileOpen");
  ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  QWidget* second = the_table(ctx);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first.isNull());  // the old table is gone, not hidden
  EXPECT_EQ(grid_text(second),
            (Grid{{"Edad", "Talla"}, {"0.5", "8"}, {"1.5", "14.75"}, {"2.5", "19"}, {"3.5", "22.5"}, {"4.5", "25"}}));
  EXPECT_EQ(second->parentWidget(), nullptr);
}

// Too few records is a failed open: warned, and the loaded data and their
// table stay as they were.
TEST_F(DataWindowTest, TooFewRecordsWarnsAndKeepsTheLoadedData) {
  makeMain();
  platform.answers.push_back(QString::fromStdString(test_data("shell_two.csv")));
  trigger("mnuFileOpen");
  QPointer<QWidget> table = the_table(ctx);
  ASSERT_NE(table, nullptr);
  const Grid before = grid_text(table);
  platform.answers.push_back(QString::fromStdString(test_data("shell_short.csv")));
  trigger("mnuFileOpen");
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, "No hay datos suficientes");
  EXPECT_EQ(platform.messages[0].caption, "Archivo de datos");
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
  flush_deletes();
  ASSERT_FALSE(table.isNull());
  EXPECT_EQ(grid_text(table), before);
  EXPECT_EQ(ctx.state.n_datos, 5);
}

TEST_F(DataWindowTest, FailedLoadIsReportedAndLeavesTheTableUntouched) {
  makeMain();
  platform.answers.push_back(QString::fromStdString(test_data("shell_two.csv")));
  trigger("mnuFileOpen");
  QPointer<QWidget> table = the_table(ctx);
  ASSERT_NE(table, nullptr);
  const Grid before = grid_text(table);

  for (const char* bad : {"imp_bad.csv", "shell_missing.csv"}) {
    SCOPED_TRACE(bad);
    platform.messages.clear();
    platform.answers.push_back(QString::fromStdString(test_data(bad)));
    trigger("mnuFileOpen");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_FALSE(platform.messages[0].text.isEmpty());
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
    EXPECT_TRUE(platform.messages[0].caption.isEmpty());  // the application title
    EXPECT_EQ(ctx.state.n_datos, 5);                      // the loaded data stay
    flush_deletes();
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(the_table(ctx), table.data());
    EXPECT_EQ(grid_text(table), before);
  }
}

}  // namespace
}  // namespace nalvi::testing
