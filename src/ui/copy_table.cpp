// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/copy_table.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLocale>
#include <algorithm>

#include "core/export/results_csv.h"

namespace nalvi {

// QLocale() is the system locale unless the program sets another.
bool locale_decimal_comma() { return QLocale().decimalPoint() == QStringLiteral(","); }

QString copied_cell(const QString& text, bool decimal_comma) {
  return decimal_comma ? QString::fromStdString(decimal_comma_field(text.toStdString())) : text;
}

QString selection_text(const QTableWidget* table, bool decimal_comma) {
  const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
  if (ranges.isEmpty()) return {};
  // The bounds start inverted (top at rowCount, bottom at -1, and the same for columns), so the
  // first range always narrows them; ranges over rows 2–3 and 5–6 give top 2 and bottom 6.
  int top = table->rowCount(), bottom = -1, left = table->columnCount(), right = -1;
  for (const auto& r : ranges) {
    top = std::min(top, r.topRow());
    bottom = std::max(bottom, r.bottomRow());
    left = std::min(left, r.leftColumn());
    right = std::max(right, r.rightColumn());
  }
  QStringList lines;
  for (int row = top; row <= bottom; ++row) {
    QStringList cells;
    for (int col = left; col <= right; ++col) {
      const QTableWidgetItem* item = table->item(row, col);
      // A cell inside the rectangle that has no item or is not selected is written empty, so every
      // line has the same number of tab-separated fields.
      cells << (item && item->isSelected() ? copied_cell(item->text(), decimal_comma) : QString());
    }
    lines << cells.join('\t');
  }
  // Every line ends with a newline, the last one included.
  return lines.join('\n') + '\n';
}

void CopyTable::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    // Uses the locale default for the decimal comma.
    QApplication::clipboard()->setText(selection_text(this));
    event->accept();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

}  // namespace nalvi
