// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/data_window.h"

#include <QAbstractTableModel>
#include <QFontMetricsF>
#include <QHash>
#include <QBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/results_export.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"

namespace nalvi {

// The observations as read, column by column; a column may hold fewer
// values than there are rows when filling stopped at a failure, and its
// remaining cells stay empty as unwritten cells.
class ObservationsModel : public QAbstractTableModel {
 public:
  struct Column {
    QString header;
    std::vector<double> num;
    std::vector<bool> blank;
    void add(const Value& v) {
      num.push_back(v.num);
      blank.push_back(v.blank);
    }
  };

  using QAbstractTableModel::QAbstractTableModel;

  // `group` (may be empty) is each row's index into `names`, shown as a last column.
  void show(std::vector<Column> columns, int rows, std::vector<std::uint32_t> group = {}, QStringList names = {}) {
    beginResetModel();
    columns_ = std::move(columns);
    rows_ = rows;
    group_ = std::move(group);
    names_ = std::move(names);
    endResetModel();
  }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size()) + (group_.empty() ? 0 : 1);
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (static_cast<std::size_t>(index.column()) == columns_.size()) {
      return row < group_.size() && group_[row] < static_cast<std::uint32_t>(names_.size()) ? names_[group_[row]]
                                                                                            : QVariant();
    }
    const Column& c = columns_[static_cast<std::size_t>(index.column())];
    if (row >= c.num.size()) return {};
    return c.blank[row] ? QString() : QString::fromStdString(shortest_text(c.num[row]));
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
      if (static_cast<std::size_t>(section) == columns_.size()) return QString::fromUtf8("Grupo");
      return columns_[static_cast<std::size_t>(section)].header;
    }
    return QAbstractTableModel::headerData(section, orientation, role);
  }

  Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

 private:
  std::vector<Column> columns_;
  int rows_ = 0;
  std::vector<std::uint32_t> group_;
  QStringList names_;
};

namespace {

// QTableView sizes a column to its contents by asking the delegate to lay out
// every cell of the first resizeContentsPrecision rows, some 3000 text
// layouts for a large file. A cell's width grows with its text's advance, so
// asking only for the texts of the widest advances gives the same width.
class ObservationsView : public QTableView {
 public:
  using QTableView::QTableView;

 protected:
  int sizeHintForColumn(int column) const override {
    const QAbstractItemModel* m = model();
    const int precision = horizontalHeader()->resizeContentsPrecision();
    // Shown, the view measures the rows in sight first: leave that to it.
    if (m == nullptr || isVisible() || precision < 1) return QTableView::sizeHintForColumn(column);
    ensurePolished();
    const int rows = std::min(m->rowCount(), precision);
    const QFontMetricsF fm(font());
    QHash<QString, qreal> advance;             // of each distinct text
    std::vector<std::pair<qreal, int>> cells;  // advance, row of its first cell
    qreal widest = 0;
    for (int r = 0; r < rows; ++r) {
      const QString text = m->data(m->index(r, column)).toString();
      if (advance.contains(text)) continue;
      const qreal a = fm.horizontalAdvance(text);
      advance.insert(text, a);
      cells.emplace_back(a, r);
      widest = std::max(widest, a);
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int hint = 0;
    for (const auto& [a, r] : cells) {
      // Two pixels of room for the rounding of the layout.
      if (a < widest - 2) continue;
      const QModelIndex index = m->index(r, column);
      hint = std::max(hint, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return showGrid() ? hint + 1 : hint;
  }
};

}  // namespace

DataWindow::DataWindow(AppContext& ctx)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
  setObjectName("frmdata");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Tabla de Datos"));

  model_ = new ObservationsModel(this);
  grddat_ = new ObservationsView(this);
  grddat_->setObjectName("grddat");
  grddat_->setModel(model_);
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
  // The table takes the whole width, Cerrar under it at the right, so that
  // the window's default size shows every column; the window then resizes
  // freely, the table with it.
  const QSize initial = size();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 4, 4);
  layout->setSpacing(4);
  layout->addWidget(grddat_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cmdclose_);
  layout->addLayout(buttons);
  cmdclose_->setFixedSize(cmdclose_->size());
  setMinimumSize(120, 80);
  resize(initial);
  move(px(10740), px(7545));
  install_help_key(this, ctx_.platform);
  ctx_.track(this);

  load();
}

void DataWindow::load() {
  const Workspace& s = ctx_.state;
  const int n = s.n_datos > 0 ? s.n_datos : 0;
  std::vector<ObservationsModel::Column> columns(2);
  columns[0].header = "Edad";
  columns[1].header = "Talla";
  // What was read before a failure is shown; the window stays open.
  const auto publish = [&] {
    QStringList names;
    for (const std::string& g : s.grupos) names << QString::fromStdString(g);
    model_->show(std::move(columns), n, s.grupos.empty() ? std::vector<std::uint32_t>{} : s.grupo, names);
    fitColumns();
  };
  try {
    if (s.n_frec != 0) {
      ObservationsModel::Column& frec = columns.emplace_back();
      frec.header = "Frecuencia";
      frec.num.reserve(static_cast<std::size_t>(n));
      for (int i = 1; i <= n; ++i) frec.add(s.frecuencia(i));
    }
    for (ObservationsModel::Column& c : columns) c.num.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
      columns[0].add(s.edad(i));
      columns[1].add(s.talla(i));
    }
  } catch (const std::exception& e) {
    publish();
    ctx_.reportFailure(this, e);
    return;
  }
  publish();
}

// Shortest texts can run to 17 digits: widen a column to its longest text
// rather than cut the number short; the grid scrolls sideways instead.
void DataWindow::fitColumns() {
  const int standard = grddat_->horizontalHeader()->defaultSectionSize();
  grddat_->resizeColumnsToContents();
  for (int c = 0; c < model_->columnCount(); ++c) {
    if (grddat_->columnWidth(c) < standard) grddat_->setColumnWidth(c, standard);
  }
}

}  // namespace nalvi
