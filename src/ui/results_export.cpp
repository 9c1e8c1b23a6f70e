#include "ui/results_export.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTableWidget>
#include <algorithm>
#include <exception>
#include <set>

#include "render/chart_export.h"
#include "ui/platform/platform.h"

namespace nalvi {
namespace {

void report(Platform& platform, QWidget* owner, const std::exception& e) {
  platform.message(owner, QString::fromUtf8(e.what()), MsgIcon::None, QString());
}

// Takes Ctrl+C before the view, which would copy only the current cell.
class CellCopy : public QObject {
 public:
  explicit CellCopy(QTableWidget* table) : QObject(table), table_(table) {}

 protected:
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
  QTableWidget* table_;
};

}  // namespace

void save_csv_dialog(Platform& platform, QWidget* owner, const std::function<std::string(char)>& csv_text) {
  int chosen = 0;
  QString path = platform.saveChoice(owner, QString::fromUtf8("Guardar resultados"),
                                     {QString::fromUtf8(kCsvSemicolonFilter), QString::fromUtf8(kCsvCommaFilter)}, chosen);
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += ".csv";
  save_text(csv_text(chosen == 1 ? ',' : ';'), path, "los resultados");
}

void save_results_dialog(Platform& platform, QWidget* owner, const ResultsTable& table) {
  try {
    save_csv_dialog(platform, owner, [&](char separator) { return results_csv(table, separator); });
  } catch (const std::exception& e) {
    report(platform, owner, e);
  }
}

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

QAction* add_save_results_action(QWidget* area) {
  auto* action = new QAction(QString::fromUtf8("Guardar resultados..."), area);
  action->setObjectName("mnuGuardarResultados");
  action->setEnabled(false);
  area->setContextMenuPolicy(Qt::ActionsContextMenu);
  area->addAction(action);
  return action;
}

QString selected_cells_text(const QTableWidget* table) {
  const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
  if (ranges.isEmpty()) return {};
  std::set<int> rows, cols;
  for (const auto& r : ranges) {
    for (int i = r.topRow(); i <= r.bottomRow(); ++i) rows.insert(i);
    for (int j = r.leftColumn(); j <= r.rightColumn(); ++j) cols.insert(j);
  }
  const auto selected = [&](int row, int col) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const QTableWidgetSelectionRange& r) {
      return row >= r.topRow() && row <= r.bottomRow() && col >= r.leftColumn() && col <= r.rightColumn();
    });
  };
  QStringList lines;
  const bool whole_columns = static_cast<int>(rows.size()) == table->rowCount() &&
                             std::all_of(cols.begin(), cols.end(), [&](int c) {
                               for (int r = 0; r < table->rowCount(); ++r) {
                                 if (!selected(r, c)) return false;
                               }
                               return true;
                             });
  if (whole_columns && table->horizontalHeaderItem(*cols.begin()) != nullptr) {
    QStringList head;
    for (int c : cols) {
      const QTableWidgetItem* h = table->horizontalHeaderItem(c);
      head << (h ? h->text() : QString());
    }
    lines << head.join('\t');
  }
  for (int r : rows) {
    QStringList cells;
    for (int c : cols) {
      const QTableWidgetItem* item = table->item(r, c);
      cells << (selected(r, c) && item ? item->text() : QString());
    }
    lines << cells.join('\t');
  }
  return lines.join('\n') + '\n';
}

void install_cell_copy(QTableWidget* table) { table->installEventFilter(new CellCopy(table)); }

}  // namespace nalvi
