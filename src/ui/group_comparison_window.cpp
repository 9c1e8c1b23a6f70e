#include "ui/group_comparison_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "core/data/data_file.h"
#include "ui/results_export.h"
#include "render/group_chart.h"
#include "ui/app_context.h"
#include "ui/copy_table.h"
#include "ui/platform/help_key.h"
#include "ui/plot_view.h"
#include "ui/windows.h"

namespace nalvi {
namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// Digits the table shows; copying copies what is shown, saving writes full
// precision.
constexpr int kShownDigits = 6;

QString group_letter(int g) { return g == 0 ? QStringLiteral("A") : QStringLiteral("B"); }

}  // namespace

GroupComparisonWindow::GroupComparisonWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(ctx) {
  setObjectName("frmgrupos");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Comparar grupos"));

  auto* top = new QHBoxLayout;
  for (int g = 0; g < 2; ++g) {
    const QString suffix = g == 0 ? QStringLiteral("_a") : QStringLiteral("_b");
    auto* box = new QGroupBox(QString::fromUtf8("Grupo ") + group_letter(g), this);
    box->setObjectName("fra_grupo" + suffix);
    auto* form = new QFormLayout(box);
    file_[g] = new QLineEdit(box);
    file_[g]->setObjectName("txt_archivo" + suffix);
    file_[g]->setReadOnly(true);
    choose_[g] = new QPushButton(QString::fromUtf8("&Elegir archivo..."), box);
    if (g == 1) choose_[g]->setText(QString::fromUtf8("Elegir a&rchivo..."));
    choose_[g]->setObjectName("cmd_archivo" + suffix);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_[g], 1);
    fileRow->addWidget(choose_[g]);
    form->addRow(QString::fromUtf8("Archivo:"), fileRow);
    name_[g] = new QLineEdit(box);
    name_[g]->setObjectName("txt_nombre" + suffix);
    form->addRow(QString::fromUtf8("Nombre:"), name_[g]);
    count_[g] = new QLabel(QString::fromUtf8("Sin datos"), box);
    count_[g]->setObjectName("lbl_n" + suffix);
    form->addRow(QString::fromUtf8("Observaciones:"), count_[g]);
    top->addWidget(box, 1);
    connect(choose_[g], &QPushButton::clicked, this, [this, g] { chooseGroup(g); });
    // A renamed group changes the texts of the shown results: they go.
    connect(name_[g], &QLineEdit::textEdited, this, &GroupComparisonWindow::clearResults);
  }

  auto* options = new QGroupBox(QString::fromUtf8("Opciones"), this);
  options->setObjectName("fra_opciones");
  auto* optForm = new QFormLayout(options);
  weighted_ = new QCheckBox(QString::fromUtf8("&Ponderado por la frecuencia"), options);
  weighted_->setObjectName("chk_ponderado");
  weighted_->setToolTip(QString::fromUtf8("Solo cuando los dos archivos tienen frecuencias (tres columnas)."));
  optForm->addRow(weighted_);
  level_ = new QLineEdit(QStringLiteral("0.95"), options);
  level_->setObjectName("txt_nivel");
  optForm->addRow(QString::fromUtf8("&Nivel de confianza:"), level_);
  compare_ = new QPushButton(QString::fromUtf8("&Comparar"), options);
  compare_->setObjectName("cmd_comparar");
  compare_->setDefault(true);
  optForm->addRow(compare_);
  top->addWidget(options);
  connect(weighted_, &QCheckBox::toggled, this, &GroupComparisonWindow::clearResults);
  connect(compare_, &QPushButton::clicked, this, &GroupComparisonWindow::compare);

  table_ = new CopyTable(this);
  table_->setObjectName("tbl_resultados");
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  table_->verticalHeader()->setVisible(false);
  connect(table_, &QWidget::customContextMenuRequested, this, &GroupComparisonWindow::showTableMenu);

  reading_ = new QPlainTextEdit(this);
  reading_->setObjectName("txt_lectura");
  reading_->setReadOnly(true);

  chart_ = new PlotView(ctx_.platform, this);
  chart_->setObjectName("pic_grupos");

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(table_);
  split->addWidget(reading_);
  split->addWidget(chart_);
  // The table shows every row, the reading a few lines, the chart the rest.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 0);
  split->setStretchFactor(2, 1);
  const int line = fontMetrics().height();
  split->setSizes({(line + 8) * 12, line * 5, 400});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(split, 1);

  updateWeighting();
  resize(1000, 860);
  install_help_key(this, ctx_.platform, QStringLiteral("grupos.html"));
  ctx_.onQuitCheck(this, [this] {
    return result_ && !saved_ ? QString::fromUtf8("la comparación de grupos") : QString();
  });
  ctx_.track(this);
}

void GroupComparisonWindow::chooseGroup(int g) {
  const QString path = ctx_.platform.openPath(this, QString::fromUtf8(kOpenTitle),
                                              {QString::fromUtf8(kFilterCsv), QString::fromUtf8(kFilterTxt)});
  if (path.isEmpty()) return;
  loadGroup(g, path);
}

bool GroupComparisonWindow::loadGroup(int g, const QString& path) {
  // Read into a scratch state: the reader leaves its target half-changed on a
  // failure, and the group must keep what it had.
  Workspace loaded;
  LoadResult result;
  try {
    result = load_data_file(loaded, QFile::encodeName(path).toStdString());
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return false;
  }
  if (result == LoadResult::TooFew) {
    ctx_.platform.message(this, QString::fromUtf8(kTooFewText), MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
    return false;
  }
  groups_[g] = std::move(loaded);
  file_[g]->setText(QDir::toNativeSeparators(path));
  const QString stem = QFileInfo(path).completeBaseName();
  // A name the user typed stays; the previous file's name follows the file.
  if (name_[g]->text().trimmed().isEmpty() || name_[g]->text() == defaultNames_[g]) name_[g]->setText(stem);
  defaultNames_[g] = stem;
  const Workspace& s = groups_[g];
  QString count = QString::number(s.n_datos);
  if (s.n_frec > 0) count += QString::fromUtf8(" filas con frecuencias");
  count_[g]->setText(count);
  updateWeighting();
  clearResults();
  return true;
}

void GroupComparisonWindow::updateWeighting() {
  const bool both = groups_[0].n_frec > 0 && groups_[1].n_frec > 0;
  if (!both) weighted_->setChecked(false);
  weighted_->setEnabled(both);
}

void GroupComparisonWindow::clearResults() {
  result_.reset();
  table_->clear();
  table_->setRowCount(0);
  table_->setColumnCount(0);
  reading_->clear();
  chart_->clear();
}

void GroupComparisonWindow::compare() {
  try {
    if (!hasGroup(0) || !hasGroup(1)) {
      ctx_.platform.message(this, QString::fromUtf8("Elija primero los archivos de los dos grupos."));
      return;
    }
    groups::CompareOptions options;
    for (int g = 0; g < 2; ++g) {
      const QString name = name_[g]->text().trimmed();
      options.names[g] = (name.isEmpty() ? defaultNames_[g] : name).toStdString();
    }
    options.weighted = weighted_->isChecked();
    options.level = groups::read_level(level_->text().toStdString());
    clearResults();
    result_ = groups::compare_groups(groups_[0], groups_[1], options);
    saved_ = false;
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return;
  }
  const auto rows = groups::result_table(*result_, kShownDigits);
  table_->setColumnCount(static_cast<int>(rows.front().size()));
  table_->setRowCount(static_cast<int>(rows.size()) - 1);
  QStringList header;
  for (const auto& h : rows.front()) header << qtext(h);
  table_->setHorizontalHeaderLabels(header);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(qtext(rows[r][c]));
      if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(static_cast<int>(r) - 1, static_cast<int>(c), item);
    }
  }
  table_->resizeColumnsToContents();
  table_->resizeRowsToContents();
  reading_->setPlainText(qtext(result_->reading));
  chart_->setPlot(group_plot(*result_));
}

void GroupComparisonWindow::showTableMenu(const QPoint& pos) {
  if (!result_) return;
  QMenu menu(this);
  menu.addAction(QString::fromUtf8("Copiar"), this,
                 [this] { QApplication::clipboard()->setText(selection_text(table_)); });
  menu.addAction(QString::fromUtf8("Guardar resultados..."), this, &GroupComparisonWindow::saveResults);
  menu.exec(table_->viewport()->mapToGlobal(pos));
}

void GroupComparisonWindow::saveResults() {
  if (!result_) return;
  try {
    // The filter chosen decides the separator; numbers keep the point.
    saved_ = save_csv_dialog(ctx_.platform, this, [this](char separator) {
               return groups::delimited_text(groups::result_table(*result_, 0), separator);
             }) || saved_;
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

// The main window keeps it to one instance, as for every menu window.
QWidget* create_frmgrupos(AppContext& ctx) { return new GroupComparisonWindow(ctx); }

}  // namespace nalvi
