// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/results_export.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <exception>
#include <set>

#include "render/chart_export.h"
#include "ui/platform/platform.h"

namespace nalvi {
namespace {

// Shows the exception's text through the platform's message call with no icon. Both dialogs below
// send their failures here, so a failed write ends as a message and does not leave the slot that
// started it.
void report(Platform& platform, QWidget* owner, const std::exception& e) {
  platform.message(owner, QString::fromUtf8(e.what()), MsgIcon::None, QString());
}

// Takes Ctrl+C before the view, which would copy only the current cell.
class CellCopy : public QObject {
 public:
  // Parented to the table, so the filter is deleted with it. It keeps the table so that the copy
  // can read that table's model and selection.
  explicit CellCopy(QTableView* table) : QObject(table), table_(table) {}

 protected:
  // Both event types must be caught. Accepting the ShortcutOverride claims Ctrl+C before any
  // shortcut can take it. The clipboard is written only on the KeyPress, so one press copies once.
  // Returning true keeps the view's own one-cell copy from running. Every other event passes on
  // untouched.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy)) {
        if (event->type() == QEvent::KeyPress) QApplication::clipboard()->setText(selected_cells_text(table_));
        event->accept();
        return true;
      }
    }
    return false;
  }

 private:
  QTableView* table_;
};

}  // namespace

// `chosen` receives the index of the chosen filter. Index 0 gives csv_text(';'), index 1 gives
// csv_text(','), and index 2 passes csv_text(',') through spreadsheet_csv. An empty path means
// cancel and returns false. A path with no suffix gains one: "datos" becomes "datos.csv", while
// "datos.txt" stays as it is. Errors from save_text are not caught here.
bool save_csv_dialog(Platform& platform, QWidget* owner, const std::function<std::string(char)>& csv_text) {
  int chosen = 0;
  QString path = platform.saveChoice(owner, QString::fromUtf8("Guardar resultados"),
                                     {QString::fromUtf8(kCsvSemicolonFilter), QString::fromUtf8(kCsvCommaFilter),
                                      QString::fromUtf8(kCsvSpreadsheetFilter)},
                                     chosen);
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
  save_text(chosen == 2 ? spreadsheet_csv(csv_text(',')) : csv_text(chosen == 1 ? ',' : ';'), path, "los resultados");
  return true;
}

// The only difference from save_csv_dialog is that its exceptions are caught and shown.
void save_results_dialog(Platform& platform, QWidget* owner, const ResultsTable& table) {
  try {
    save_csv_dialog(platform, owner, [&](char separator) { return results_csv(table, separator); });
  } catch (const std::exception& e) {
    report(platform, owner, e);
  }
}

// No suffix is added here, and the text is written as its UTF-8 bytes.
void save_report_dialog(Platform& platform, QWidget* owner, const QString& text) {
  const QString path =
      platform.savePath(owner, QString::fromUtf8("Guardar informe"), {QString::fromUtf8("Texto (*.txt)")});
  if (path.isEmpty()) return;
  try {
    save_bytes(text.toUtf8(), path, "el informe");
  } catch (const std::exception& e) {
    report(platform, owner, e);
  }
}

// With ActionsContextMenu, a right click on `area` lists its actions, so the one added here is the
// whole menu. The action is owned by `area`, and the caller must enable it.
QAction* add_save_results_action(QWidget* area) {
  auto* action = new QAction(QString::fromUtf8("Guardar resultados..."), area);
  action->setObjectName("mnuGuardarResultados");
  action->setEnabled(false);
  area->setContextMenuPolicy(Qt::ActionsContextMenu);
  area->addAction(action);
  return action;
}

// Rows and columns are the unions over all selection ranges, and the output is their grid. A cell
// outside every range gives an empty field, so the columns stay aligned. Example: selecting only
// (0,0) and (2,2) gives rows {0,2} and columns {0,2}, and the lines "a\t" and "\tc", where a and c
// are those two cells. No selection model, or an empty selection, gives an empty string.
QString selected_cells_text(const QTableView* table, bool decimal_comma) {
  const QAbstractItemModel* model = table->model();
  const QItemSelection ranges = table->selectionModel() ? table->selectionModel()->selection() : QItemSelection();
  if (ranges.isEmpty()) return {};
  std::set<int> rows, cols;
  for (const QItemSelectionRange& r : ranges) {
    for (int i = r.top(); i <= r.bottom(); ++i) rows.insert(i);
    for (int j = r.left(); j <= r.right(); ++j) cols.insert(j);
  }
  const auto selected = [&](int row, int col) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const QItemSelectionRange& r) {
      return row >= r.top() && row <= r.bottom() && col >= r.left() && col <= r.right();
    });
  };
  QStringList lines;
  // Whole columns means every model row is in the union and each chosen column has every row
  // selected. Checking row counts alone would let scattered cells pass.
  const int row_count = model->rowCount();
  const bool whole_columns =
      static_cast<int>(rows.size()) == row_count && std::all_of(cols.begin(), cols.end(), [&](int c) {
        for (int r = 0; r < row_count; ++r) {
          if (!selected(r, c)) return false;
        }
        return true;
      });
  if (whole_columns && !table->horizontalHeader()->isHidden()) {
    QStringList head;
    for (int c : cols) head << model->headerData(c, Qt::Horizontal).toString();
    lines << head.join('\t');
  }
  for (int r : rows) {
    QStringList cells;
    for (int c : cols) {
      cells << (selected(r, c) ? copied_cell(model->data(model->index(r, c)).toString(), decimal_comma) : QString());
    }
    lines << cells.join('\t');
  }
  // Every line, the last included, ends in a line break.
  return lines.join('\n') + '\n';
}

// The filter is parented to the table, so the table owns it.
void install_cell_copy(QTableView* table) { table->installEventFilter(new CellCopy(table)); }

}  // namespace nalvi
