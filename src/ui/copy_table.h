// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTableWidget>

namespace nalvi {

// Whether the system locale writes numbers with a decimal comma: then a copy
// gives its numbers one, so a spreadsheet in that locale reads them.
bool locale_decimal_comma();

// A cell as a copy writes it: a number in point notation given a decimal
// comma when `decimal_comma`.
QString copied_cell(const QString& text, bool decimal_comma);

// The selected cells as tab-separated lines: the rectangle around the
// selection, cells outside it left empty.
QString selection_text(const QTableWidget* table, bool decimal_comma = locale_decimal_comma());

// A result table whose Ctrl+C copies the whole selection, not only the
// current cell as a plain item view does.
class CopyTable : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace nalvi
