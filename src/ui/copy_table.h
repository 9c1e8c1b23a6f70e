// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTableWidget>

namespace nalvi {

// The selected cells as tab-separated lines: the rectangle around the
// selection, cells outside it left empty.
QString selection_text(const QTableWidget* table);

// A result table whose Ctrl+C copies the whole selection, not only the
// current cell as a plain item view does.
class CopyTable : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace nalvi
