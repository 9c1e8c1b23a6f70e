// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/group_comparison_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "core/groups/group_comparison.h"
#include "core/groups/group_table.h"
#include "core/import/importer.h"
#include "render/group_chart.h"
#include "ui/app_context.h"
#include "ui/copy_table.h"
#include "ui/platform/help_key.h"
#include "ui/plot_view.h"
#include "ui/results_export.h"
#include "ui/windows.h"

namespace nalvi {
namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }

// Digits the tables show; copying copies what is shown, saving writes full
// precision.
constexpr int kShownDigits = 6;

void fill(QTableWidget* table, const std::vector<std::vector<std::string>>& rows) {
  table->clear();
  table->setColumnCount(rows.empty() ? 0 : static_cast<int>(rows.front().size()));
  table->setRowCount(rows.empty() ? 0 : static_cast<int>(rows.size()) - 1);
  if (rows.empty()) return;
  QStringList header;
  for (const auto& h : rows.front()) header << qtext(h);
  table->setHorizontalHeaderLabels(header);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(qtext(rows[r][c]));
      if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(static_cast<int>(r) - 1, static_cast<int>(c), item);
    }
  }
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
}

}  // namespace

// Builds the group list with its buttons, the options, five result tabs, the reading text and the
// chart, which are stacked in a vertical splitter. If the loaded data already hold two or more
// groups, they are taken as the groups to compare. The quit check names the comparison only while
// a result exists that "Guardar resultados..." has not written.
GroupComparisonWindow::GroupComparisonWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window), ctx_(ctx) {
  setObjectName("frmgrupos");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Comparar grupos"));

  auto* groupsBox = new QGroupBox(QString::fromUtf8("Grupos"), this);
  groupsBox->setObjectName("fra_grupos");
  groupTable_ = new QTableWidget(0, 3, groupsBox);
  groupTable_->setObjectName("tbl_grupos");
  groupTable_->setHorizontalHeaderLabels(
      {QString::fromUtf8("Nombre"), QString::fromUtf8("Origen"), QString::fromUtf8("Observaciones")});
  groupTable_->horizontalHeader()->setStretchLastSection(true);
  groupTable_->verticalHeader()->setVisible(false);
  groupTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  addFile_ = new QPushButton(QString::fromUtf8("&Agregar archivo..."), groupsBox);
  addFile_->setObjectName("cmd_archivo");
  addTable_ = new QPushButton(QString::fromUtf8("Archivo con columna de &grupo..."), groupsBox);
  addTable_->setObjectName("cmd_tabla");
  addLoaded_ = new QPushButton(QString::fromUtf8("&Datos cargados por grupo"), groupsBox);
  addLoaded_->setObjectName("cmd_cargados");
  // This is checked once, against the groups in the loaded data when the window opens.
  addLoaded_->setEnabled(ctx_.state.grupos.size() >= 2);
  column_ = new QComboBox(groupsBox);
  column_->setObjectName("cbo_columna");
  column_->setEnabled(false);
  remove_ = new QPushButton(QString::fromUtf8("&Quitar"), groupsBox);
  remove_->setObjectName("cmd_quitar");
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(addFile_);
  buttons->addWidget(addTable_);
  buttons->addWidget(addLoaded_);
  auto* columnRow = new QHBoxLayout;
  columnRow->addWidget(new QLabel(QString::fromUtf8("Columna:"), groupsBox));
  columnRow->addWidget(column_, 1);
  buttons->addLayout(columnRow);
  buttons->addWidget(remove_);
  buttons->addStretch(1);
  auto* groupsLayout = new QHBoxLayout(groupsBox);
  groupsLayout->addWidget(groupTable_, 1);
  groupsLayout->addLayout(buttons);
  connect(addFile_, &QPushButton::clicked, this, &GroupComparisonWindow::chooseFile);
  connect(addTable_, &QPushButton::clicked, this, &GroupComparisonWindow::chooseTable);
  connect(addLoaded_, &QPushButton::clicked, this, &GroupComparisonWindow::useLoaded);
  // activated fires only on a user's choice, so the setCurrentIndex call in loadByColumn does not
  // start a second read.
  connect(column_, &QComboBox::activated, this, &GroupComparisonWindow::splitTable);
  connect(remove_, &QPushButton::clicked, this, &GroupComparisonWindow::removeGroup);
  // A renamed group changes the texts of the shown results: they go.
  connect(groupTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (item->column() == 0) clearResults();
  });

  auto* options = new QGroupBox(QString::fromUtf8("Opciones"), this);
  options->setObjectName("fra_opciones");
  auto* optForm = new QFormLayout(options);
  model_ = new QComboBox(options);
  model_->setObjectName("cbo_modelo");
  // The growth models of "Modelos de crecimiento", von Bertalanffy first.
  const std::pair<const char*, const char*> kModels[] = {{"vb", "von Bertalanffy"},
                                                         {"vb-l0", "von Bertalanffy con L0"},
                                                         {"vb-l0-fija", "von Bertalanffy con L0 fija"},
                                                         {"francis", "von Bertalanffy de Francis"},
                                                         {"gompertz", "Gompertz"},
                                                         {"logistico", "logístico"},
                                                         {"richards", "Richards"},
                                                         {"estacional", "von Bertalanffy estacional"}};
  // The shown text is the title, and the item data is the id. compare passes the id to
  // group_curve, and the lambda below tests it to enable L0.
  for (const auto& [id, title] : kModels) model_->addItem(QString::fromUtf8(title), QString::fromUtf8(id));
  optForm->addRow(QString::fromUtf8("&Modelo:"), model_);
  l0_ = new QLineEdit(options);
  l0_->setObjectName("txt_l0");
  l0_->setEnabled(false);
  optForm->addRow(QString::fromUtf8("L&0 (vb-l0-fija):"), l0_);
  variance_ = new QComboBox(options);
  variance_->setObjectName("cbo_varianza");
  variance_->addItem(QString::fromUtf8("Una para todos los grupos"));
  variance_->addItem(QString::fromUtf8("Una por grupo"));
  optForm->addRow(QString::fromUtf8("&Varianza:"), variance_);
  weighted_ = new QCheckBox(QString::fromUtf8("&Ponderado por la frecuencia"), options);
  weighted_->setObjectName("chk_ponderado");
  weighted_->setToolTip(QString::fromUtf8("Solo cuando todos los grupos tienen frecuencias."));
  optForm->addRow(weighted_);
  level_ = new QLineEdit(QStringLiteral("0.95"), options);
  level_->setObjectName("txt_nivel");
  optForm->addRow(QString::fromUtf8("&Nivel de confianza:"), level_);
  compare_ = new QPushButton(QString::fromUtf8("&Comparar"), options);
  compare_->setObjectName("cmd_comparar");
  compare_->setDefault(true);
  optForm->addRow(compare_);
  // Changing the weighting or the variance drops the shown results, so they never describe options
  // other than the ones on screen.
  connect(weighted_, &QCheckBox::toggled, this, &GroupComparisonWindow::clearResults);
  connect(variance_, &QComboBox::currentIndexChanged, this, &GroupComparisonWindow::clearResults);
  // The L0 field is enabled only for "vb-l0-fija". compare reads it only while it is enabled.
  connect(model_, &QComboBox::currentIndexChanged, this, [this] {
    l0_->setEnabled(model_->currentData().toString() == QStringLiteral("vb-l0-fija"));
    clearResults();
  });
  connect(compare_, &QPushButton::clicked, this, &GroupComparisonWindow::compare);

  auto* top = new QHBoxLayout;
  top->addWidget(groupsBox, 1);
  top->addWidget(options);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tab_resultados");
  models_ = makeTable("tbl_resultados");
  nested_ = makeTable("tbl_anidados");
  pairs_ = makeTable("tbl_pares");
  estimates_ = makeTable("tbl_estimaciones");
  strata_ = makeTable("tbl_estratos");
  tabs_->addTab(models_, QString::fromUtf8("Modelos"));
  tabs_->addTab(nested_, QString::fromUtf8("Modelos anidados"));
  tabs_->addTab(pairs_, QString::fromUtf8("Por pares"));
  tabs_->addTab(estimates_, QString::fromUtf8("Por grupo"));
  tabs_->addTab(strata_, QString::fromUtf8("Por estrato"));

  reading_ = new QPlainTextEdit(this);
  reading_->setObjectName("txt_lectura");
  reading_->setReadOnly(true);

  chart_ = new PlotView(ctx_.platform, this);
  chart_->setObjectName("pic_grupos");

  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(tabs_);
  split->addWidget(reading_);
  split->addWidget(chart_);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setStretchFactor(2, 1);
  // The tables get about ten text lines, each padded by 8 px, and the reading gets six lines. With
  // a 16 px line that is 240, 96 and 380 px.
  const int line = fontMetrics().height();
  split->setSizes({(line + 8) * 10, line * 6, 380});

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(split, 1);

  // With no groups yet, this unchecks and disables the weighting box.
  updateWeighting();
  // Data loaded with a group column are the groups to compare from the start.
  if (ctx_.state.grupos.size() >= 2) useLoaded();
  resize(1100, 900);
  install_help_key(this, ctx_.platform, QStringLiteral("grupos.html"));
  ctx_.onQuitCheck(this,
                   [this] { return result_ && !saved_ ? QString::fromUtf8("la comparación de grupos") : QString(); });
  ctx_.track(this);
}

QTableWidget* GroupComparisonWindow::makeTable(const char* name) {
  auto* table = new CopyTable(this);
  table->setObjectName(name);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setContextMenuPolicy(Qt::CustomContextMenu);
  table->verticalHeader()->setVisible(false);
  connect(table, &QWidget::customContextMenuRequested, this,
          [this, table](const QPoint& pos) { showTableMenu(table, pos); });
  return table;
}

void GroupComparisonWindow::chooseFile() {
  const QString path = ctx_.platform.openPath(this, QString::fromUtf8(kOpenTitle),
                                              {QString::fromUtf8(kFilterCsv), QString::fromUtf8(kFilterTxt)});
  if (path.isEmpty()) return;
  addFile(path);
}

// Returns true once a group is added. The file is first read as a data file. If that throws
// Failure, it is read again through the importer with the settings the importer detects, and "
// (importador)" is added to the source. Any other exception is reported and nothing changes. The
// group is named after the file's complete base name, so "lago.2020.csv" becomes "lago.2020".
bool GroupComparisonWindow::addFile(const QString& path) {
  // Read into a scratch state: the reader leaves its target half-changed on a
  // failure, and the groups must keep what they had.
  Workspace loaded;
  LoadResult result;
  QString how;
  const std::string file = QFile::encodeName(path).toStdString();
  try {
    try {
      result = load_data_file(loaded, file);
    } catch (const Failure&) {
      // A table that "Abrir..." refuses (a header, semicolons, a decimal
      // comma) is read with the importer's detected settings, if it can.
      const std::string bytes = read_import_file(file);
      // The failed read may have left part of its data here, so the importer starts from an empty
      // workspace.
      loaded = Workspace{};
      result = import_into(loaded, bytes, detect_settings(bytes));
      how = QString::fromUtf8(" (importador)");
    }
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return false;
  }
  // A file the loader reports as having too few rows adds no group.
  if (result == LoadResult::TooFew) {
    ctx_.platform.message(this, QString::fromUtf8(kTooFewText), MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
    return false;
  }
  // After a table's groups are dropped, only the new file remains, so a comparison needs at least
  // one more file.
  if (!tablePath_.isEmpty()) {
    // Files and the groups of one table do not mix: the table's groups go.
    groups_.clear();
    tablePath_.clear();
    column_->clear();
    column_->setEnabled(false);
  }
  Group g;
  const std::string name = QFileInfo(path).completeBaseName().toStdString();
  g.plain = groups::group_from(loaded, name, false);
  // A counted version exists only when the file has frequencies. Weighting stays disabled unless
  // every group has one.
  if (loaded.n_frec > 0) g.counted = groups::group_from(loaded, name, true);
  g.source = QDir::toNativeSeparators(path) + how;
  groups_.push_back(std::move(g));
  showGroups();
  return true;
}

// Lists the table's columns by 1-based position, counting up to whichever is larger: the number of
// data columns or the header's length. The age and length columns are skipped. A column is named
// by its header text, or by its number when the header cell is missing or empty. For example,
// headers "edad", "talla", "", "zona" with age in column 1 and length in column 2 give "3" and
// "zona".
void GroupComparisonWindow::chooseTable() {
  const QString path = ctx_.platform.openPath(this, QString::fromUtf8(kOpenTitle),
                                              {QString::fromUtf8(kFilterCsv), QString::fromUtf8(kFilterTxt)});
  if (path.isEmpty()) return;
  // The columns to choose from: every column that is not the age, length or
  // frequency the importer detects, by its header name when it has one.
  try {
    const std::string bytes = read_import_file(QFile::encodeName(path).toStdString());
    const ImportSettings st = detect_settings(bytes);
    const ImportPreview p = preview_import(bytes, st, 0);
    QStringList names;
    for (int c = 1; c <= std::max<int>(p.columns, static_cast<int>(p.header.size())); ++c) {
      if (c == st.age_column || c == st.length_column) continue;
      names << (c <= static_cast<int>(p.header.size()) && !p.header[static_cast<std::size_t>(c - 1)].empty()
                    ? qtext(p.header[static_cast<std::size_t>(c - 1)])
                    : QString::number(c));
    }
    if (names.isEmpty()) {
      ctx_.platform.message(this, QString::fromUtf8("La tabla no tiene otra columna que la edad y la talla."));
      return;
    }
    const QString first = names.front();
    // The first column is loaded before the combo box is refilled. If the read fails, the combo
    // box and the groups stay as they were.
    if (!loadByColumn(path, first)) return;
    column_->clear();
    column_->addItems(names);
    column_->setEnabled(true);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

// Reads the file again and splits its rows into one group per value of the named column. All
// current groups are replaced, and tablePath_ is set so that splitTable and addFile know the
// groups came from one table. Each source reads "file · column = value". On any exception the
// groups stay as they were and the call returns false.
bool GroupComparisonWindow::loadByColumn(const QString& path, const QString& column) {
  try {
    const std::string bytes = read_import_file(QFile::encodeName(path).toStdString());
    const ImportSettings st = detect_settings(bytes);
    const std::string which = column.toStdString();
    groups::GroupTable plain = groups::read_group_table(bytes, st, which, false);
    std::optional<groups::GroupTable> counted;
    // A counted split is read only when the table has a frequency column and that column is not
    // the one being grouped on. The counted groups are then paired with the plain ones by
    // position.
    if (st.frequency_column > 0 && plain.column != st.frequency_column) {
      counted = groups::read_group_table(bytes, st, which, true);
    }
    std::vector<Group> read;
    for (std::size_t g = 0; g < plain.groups.size(); ++g) {
      Group x;
      x.plain = plain.groups[g];
      if (counted) x.counted = counted->groups[g];
      x.source = QDir::toNativeSeparators(QFileInfo(path).fileName()) + QString::fromUtf8(" · ") + column +
                 QString::fromUtf8(" = ") + qtext(x.plain.name);
      read.push_back(std::move(x));
    }
    groups_ = std::move(read);
    tablePath_ = path;
    if (column_->findText(column) >= 0) column_->setCurrentIndex(column_->findText(column));
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return false;
  }
  showGroups();
  return true;
}

// Re-splits the same table when the user picks another column. It does nothing unless the groups
// came from a table.
void GroupComparisonWindow::splitTable() {
  if (tablePath_.isEmpty()) return;
  loadByColumn(tablePath_, column_->currentText());
}

// Takes the groups from the loaded data. Fewer than two returns without changing anything.
// Clearing tablePath_ means a later addFile appends to these groups rather than replacing them.
void GroupComparisonWindow::useLoaded() {
  try {
    const std::vector<groups::GroupData> plain = groups::groups_from_loaded(ctx_.state, false);
    if (plain.size() < 2) return;
    std::vector<groups::GroupData> counted;
    // Counted versions are built only when the loaded data have frequencies.
    if (ctx_.state.n_frec != 0) counted = groups::groups_from_loaded(ctx_.state, true);
    const QString file = QFileInfo(ctx_.dataPath).fileName();
    std::vector<Group> read;
    for (std::size_t g = 0; g < plain.size(); ++g) {
      Group x;
      x.plain = plain[g];
      if (!counted.empty()) x.counted = counted[g];
      x.source = file + QString::fromUtf8(" · grupo = ") + qtext(x.plain.name);
      read.push_back(std::move(x));
    }
    groups_ = std::move(read);
    tablePath_.clear();
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return;
  }
  showGroups();
}

// currentRow is -1 when no row is current. The bounds check also guards a table that is out of
// step with groups_.
void GroupComparisonWindow::removeGroup() {
  const int row = groupTable_->currentRow();
  if (row < 0 || row >= groupCount()) return;
  groups_.erase(groups_.begin() + row);
  showGroups();
}

// Rebuilds the list from groups_, and groups_ stays the source of truth. The signal blocker stops
// each setItem from firing itemChanged. The count column shows the number of plain rows and notes
// when frequencies exist. Any change to the group set refreshes the weighting box and drops the
// results.
void GroupComparisonWindow::showGroups() {
  const QSignalBlocker block(groupTable_);
  groupTable_->setRowCount(groupCount());
  for (int g = 0; g < groupCount(); ++g) {
    const Group& x = groups_[static_cast<std::size_t>(g)];
    groupTable_->setItem(g, 0, new QTableWidgetItem(qtext(x.plain.name)));
    auto* source = new QTableWidgetItem(x.source);
    source->setFlags(source->flags() & ~Qt::ItemIsEditable);
    groupTable_->setItem(g, 1, source);
    QString count = QString::number(x.plain.age.size());
    if (x.counted) count += QString::fromUtf8(" filas con frecuencias");
    auto* n = new QTableWidgetItem(count);
    n->setFlags(n->flags() & ~Qt::ItemIsEditable);
    groupTable_->setItem(g, 2, n);
  }
  groupTable_->resizeColumnsToContents();
  updateWeighting();
  clearResults();
}

// Weighting is allowed only when there is at least one group and every group has a counted
// version. For example, three groups with one lacking frequencies leave the box unchecked and
// disabled, so compare never asks for counts that do not exist.
void GroupComparisonWindow::updateWeighting() {
  bool all = !groups_.empty();
  for (const Group& g : groups_) all = all && g.counted.has_value();
  if (!all) weighted_->setChecked(false);
  weighted_->setEnabled(all);
}

// With result_ reset, the table menu and saving do nothing, and the quit check stays silent. Each
// table returns to 0 by 0.
void GroupComparisonWindow::clearResults() {
  result_.reset();
  for (QTableWidget* t : {models_, nested_, pairs_, estimates_, strata_}) {
    t->clear();
    t->setRowCount(0);
    t->setColumnCount(0);
  }
  reading_->clear();
  chart_->clear();
}

// Needs two or more groups. The level text goes through read_level and may throw. A variance index
// of 1 means one variance per group. Each group uses its counted data when weighting is checked
// and counts exist, and its plain data otherwise. A name edited in column 0 is trimmed and
// overrides the read name, while a blank cell keeps the read one. A blank L0 field leaves
// settings.l0 unset. Any exception is reported and leaves the results cleared or as they were.
void GroupComparisonWindow::compare() {
  try {
    if (groupCount() < 2) {
      ctx_.platform.message(this, QString::fromUtf8("Elija primero al menos dos grupos: varios archivos, o un "
                                                    "archivo con una columna de grupo."));
      return;
    }
    groups::GroupsOptions options;
    options.level = groups::read_level(level_->text().toStdString());
    options.variance = variance_->currentIndex() == 1 ? groups::Variance::PerGroup : groups::Variance::Common;
    std::vector<groups::GroupData> data;
    for (int g = 0; g < groupCount(); ++g) {
      const Group& x = groups_[static_cast<std::size_t>(g)];
      groups::GroupData d = weighted_->isChecked() && x.counted ? *x.counted : x.plain;
      const QString name = groupTable_->item(g, 0) ? groupTable_->item(g, 0)->text().trimmed() : QString();
      if (!name.isEmpty()) d.name = name.toStdString();
      data.push_back(std::move(d));
    }
    models::CurveSettings settings;
    if (l0_->isEnabled() && !l0_->text().trimmed().isEmpty()) {
      settings.l0 = read_typed_number(l0_->text().toStdString(), "L0");
    }
    options.model = groups::group_curve(model_->currentData().toString().toStdString(), settings, data);
    // Results are cleared before the analysis runs. result_ is set only if analyse_groups returns,
    // so a failure leaves nothing shown, not stale tables.
    clearResults();
    result_ = groups::analyse_groups(data, options);
    // A new result has not been saved yet, so the quit check asks about it again.
    saved_ = false;
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return;
  }
  const groups::GroupAnalysis& a = *result_;
  // The tables show kShownDigits digits, and copying copies that same text.
  fill(models_, groups::model_table(a, kShownDigits));
  fill(nested_, groups::nested_table(a, kShownDigits));
  fill(pairs_, groups::pair_table(a, kShownDigits));
  fill(estimates_, groups::estimate_table(a, kShownDigits));
  fill(strata_, groups::strata_table(a.strata, *a.curve, kShownDigits));
  // Tab 2 is "Por pares". It is disabled when the analysis produced no pairs.
  tabs_->setTabEnabled(2, !a.pairs.empty());
  reading_->setPlainText(qtext(a.reading));
  chart_->setPlot(group_plot(a));
}

// Without a result the menu is not shown at all. "Copiar" copies the selected cells as they are
// shown.
void GroupComparisonWindow::showTableMenu(QTableWidget* table, const QPoint& pos) {
  if (!result_) return;
  QMenu menu(this);
  menu.addAction(QString::fromUtf8("Copiar"), this,
                 [table] { QApplication::clipboard()->setText(selection_text(table)); });
  menu.addAction(QString::fromUtf8("Guardar resultados..."), this, &GroupComparisonWindow::saveResults);
  menu.exec(table->viewport()->mapToGlobal(pos));
}

void GroupComparisonWindow::saveResults() {
  if (!result_) return;
  try {
    // The filter chosen decides the separator; numbers keep the point.
    saved_ = save_csv_dialog(ctx_.platform, this,
                             [this](char separator) { return groups::comparison_text(*result_, separator, 0); }) ||
             saved_;
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

// The main window keeps it to one instance, as for every menu window.
QWidget* create_frmgrupos(AppContext& ctx) { return new GroupComparisonWindow(ctx); }

}  // namespace nalvi
