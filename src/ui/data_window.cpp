#include "ui/data_window.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <exception>

#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/results_export.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"

namespace nalvi {

namespace {
QString value_text(const Value& v) {
  return v.blank ? QString() : QString::fromStdString(shortest_text(v.num));
}
}  // namespace

DataWindow::DataWindow(AppContext& ctx)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx) {
  setObjectName("frmdata");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Tabla de Datos"));

  // Design settings: 3 rows (header + 2), 2 columns, no fixed column.
  grddat_ = new QTableWidget(2, 2, this);
  grddat_->setObjectName("grddat");
  grddat_->verticalHeader()->hide();
  grddat_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  install_cell_copy(grddat_);
  grddat_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grddat_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  grddat_->horizontalHeader()->setDefaultSectionSize(64);
  grddat_->verticalHeader()->setDefaultSectionSize(20);
  place(grddat_, 0, 0, 2415, 2055);

  cmdclose_ = new QPushButton(QString::fromUtf8("Cerrar"), this);
  cmdclose_->setObjectName("cmdclose");
  place(cmdclose_, 2640, 1680, 975, 375);
  connect(cmdclose_, &QPushButton::clicked, this, &QWidget::close);

  set_form_size(this, 3810, 2340);
  setFixedSize(size());
  move(px(10740), px(7545));
  install_help_key(this, ctx_.platform);
  ctx_.track(this);

  load();
}

void DataWindow::setCell(int row, int col, const QString& text) {
  // Row 0 is the header row; observation i is table row i - 1.
  if (row == 0) {
    grddat_->setHorizontalHeaderItem(col, new QTableWidgetItem(text));
    return;
  }
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  grddat_->setItem(row - 1, col, item);
}

void DataWindow::load() {
  const Module1& s = ctx_.state;
  try {
    setCell(0, 0, "Edad");
    setCell(0, 1, "Talla");
    const int n = s.n_datos > 0 ? s.n_datos : 0;
    if (s.n_frec != 0) {
      grddat_->setColumnCount(3);
      grddat_->setRowCount(n);
      setCell(0, 2, "Frecuencia");
      for (int i = 1; i <= n; ++i) setCell(i, 2, value_text(s.frecuencia(i)));
    } else {
      grddat_->setRowCount(n);
    }
    for (int i = 1; i <= n; ++i) {
      setCell(i, 0, value_text(s.edad(i)));
      setCell(i, 1, value_text(s.talla(i)));
    }
  } catch (const std::exception& e) {
    // The cells filled so far stay; the window stays open.
    ctx_.reportFailure(this, e);
  }
  fitColumns();
}

// Shortest texts can run to 17 digits: widen a column to its longest text
// rather than cut the number short; the grid scrolls sideways instead.
void DataWindow::fitColumns() {
  const int standard = grddat_->horizontalHeader()->defaultSectionSize();
  grddat_->resizeColumnsToContents();
  for (int c = 0; c < grddat_->columnCount(); ++c) {
    if (grddat_->columnWidth(c) < standard) grddat_->setColumnWidth(c, standard);
  }
}

}  // namespace nalvi
