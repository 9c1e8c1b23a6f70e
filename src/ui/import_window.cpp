// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/import_window.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "ui/app_context.h"
#include "ui/import_parts.h"
#include "ui/platform/help_key.h"

namespace nalvi {
namespace {

// Background for preview rows that the current settings cannot read at all.
const QColor kUnreadable(255, 205, 205);
// Background for rows that are read but not used: rows the filter leaves out, and rows without age
// or length.
const QColor kOmitted(225, 225, 225);

using import_parts::combo;
using import_parts::text_of;

// A blank value gives an empty cell; any other value is written by shortest_text, the same text
// the rest of the program uses for numbers.
QString value_text(const Value& v) { return v.blank ? QString() : text_of(shortest_text(v.num)); }

}  // namespace

ImportWindow::ImportWindow(AppContext& ctx, const QString& path, std::string bytes,
                           std::function<void(const ImportSettings&)> loaded, const QString& note,
                           const std::optional<ImportSettings>& initial)
    : QWidget(nullptr, Qt::Window), ctx_(ctx), bytes_(std::move(bytes)), loaded_(std::move(loaded)) {
  setObjectName("frmImport");
  // With WA_DeleteOnClose, close() schedules the window's deletion through deleteLater, so
  // accept() can still call loaded_ right after close().
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Importar - ") + QFileInfo(path).fileName());

  separator_ = import_parts::separator_combo(this);
  decimal_ = import_parts::decimal_combo(this);
  header_ = new QSpinBox(this);
  header_->setObjectName("spnEncabezado");
  // Zero means the file has no header lines; the spin box allows up to 100000.
  header_->setRange(0, 100000);
  encoding_ = combo(this, "cmbCodificacion", {"UTF-8", "Latin-1"});
  age_ = combo(this, "cmbEdad", {});
  length_ = combo(this, "cmbTalla", {});
  frequency_ = combo(this, "cmbFrecuencia", {});
  group_ = combo(this, "cmbGrupo", {});
  filterColumn_ = combo(this, "cmbFiltroColumna", {});
  filterValue_ = new QLineEdit(this);
  filterValue_->setObjectName("txtFiltroValor");
  filterValue_->setPlaceholderText(QString::fromUtf8("valor (p. ej. H)"));

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("&Separador de campos:"), separator_);
  form->addRow(QString::fromUtf8("Separador &decimal:"), decimal_);
  form->addRow(QString::fromUtf8("&Líneas de encabezado:"), header_);
  form->addRow(QString::fromUtf8("C&odificación:"), encoding_);
  form->addRow(QString::fromUtf8("Columna de &edad:"), age_);
  form->addRow(QString::fromUtf8("Columna de &talla:"), length_);
  form->addRow(QString::fromUtf8("Columna de &frecuencia:"), frequency_);
  form->addRow(QString::fromUtf8("Columna de &grupo:"), group_);
  auto* filter = new QHBoxLayout;
  filter->addWidget(filterColumn_, 1);
  filter->addWidget(new QLabel(QString::fromUtf8("="), this));
  filter->addWidget(filterValue_, 1);
  form->addRow(QString::fromUtf8("Usar solo filas con:"), filter);

  preview_ = import_parts::preview_table(this);

  problem_ = new QLabel(this);
  problem_->setObjectName("lblProblema");
  problem_->setWordWrap(true);
  problem_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  QHBoxLayout* buttons = import_parts::accept_cancel(this, accept_);
  connect(accept_, &QPushButton::clicked, this, &ImportWindow::accept);
  auto* layout = new QVBoxLayout(this);
  if (!note.isEmpty()) {
    auto* why = new QLabel(note, this);
    why->setObjectName("lblMotivo");
    why->setWordWrap(true);
    layout->addWidget(why);
  }
  layout->addLayout(form);
  layout->addWidget(new QLabel(QString::fromUtf8("Vista previa (primeras filas, tal como se leerán):"), this));
  layout->addWidget(preview_, 1);
  layout->addWidget(problem_);
  layout->addLayout(buttons);
  resize(560, 560);

  // Settings passed in by the caller replace the detected ones.
  const ImportSettings st = initial ? *initial : detect_settings(bytes_);
  filling_ = true;
  // The separator combo lists its items in the order of the Separator enum, so the enum value is
  // the index.
  separator_->setCurrentIndex(static_cast<int>(st.separator));
  decimal_->setCurrentIndex(st.decimal_comma ? 1 : 0);
  header_->setValue(st.header_lines);
  encoding_->setCurrentIndex(st.encoding == Encoding::Latin1 ? 1 : 0);
  // No rows are asked for here; only the column count and the header names are used, to size the
  // column choices.
  const ImportPreview p = preview_import(bytes_, st, 0);
  // The lists must hold every column the settings name, even past the file's width, or the
  // setCurrentIndex calls below would find no entry; for example, age in column 5 of a 3-column
  // file gives 5 choices.
  int widest = std::max({p.columns, st.age_column, st.length_column, st.frequency_column, st.group_column});
  for (const ImportSettings::Filter& f : st.filters) widest = std::max(widest, f.column);
  fillColumnChoices(widest, p.header);
  // Age and length have no "(ninguna)" entry, so column c sits at index c-1.
  age_->setCurrentIndex(st.age_column - 1);
  length_->setCurrentIndex(st.length_column - 1);
  // Frequency and group start with "(ninguna)", so column c sits at index c, and index 0 means no
  // column.
  frequency_->setCurrentIndex(st.frequency_column);
  group_->setCurrentIndex(st.group_column);
  // Only the first filter is shown, and settings() builds at most one filter.
  if (!st.filters.empty()) {
    filterColumn_->setCurrentIndex(st.filters.front().column);
    filterValue_->setText(QString::fromStdString(st.filters.front().value));
  }
  filling_ = false;

  // The signals are connected only after the controls are filled, so the initial values start no
  // refresh; the single refresh() below draws the first preview.
  for (QComboBox* c : {separator_, decimal_, encoding_, age_, length_, frequency_, group_, filterColumn_}) {
    connect(c, &QComboBox::currentIndexChanged, this, &ImportWindow::refresh);
  }
  connect(filterValue_, &QLineEdit::textChanged, this, &ImportWindow::refresh);
  connect(header_, &QSpinBox::valueChanged, this, &ImportWindow::refresh);
  refresh();
  install_help_key(this, ctx_.platform);
  ctx_.track(this);
}

// Reverses the index mapping of the constructor. A filter is added only when a column is chosen
// (index above 0), and its value is trimmed, so " H " matches like "H".
ImportSettings ImportWindow::settings() const {
  ImportSettings st;
  st.separator = static_cast<Separator>(separator_->currentIndex());
  st.decimal_comma = decimal_->currentIndex() == 1;
  st.header_lines = header_->value();
  st.encoding = encoding_->currentIndex() == 1 ? Encoding::Latin1 : Encoding::Utf8;
  st.age_column = age_->currentIndex() + 1;
  st.length_column = length_->currentIndex() + 1;
  st.frequency_column = frequency_->currentIndex();
  st.group_column = group_->currentIndex();
  if (filterColumn_->currentIndex() > 0) {
    st.filters.push_back({filterColumn_->currentIndex(), filterValue_->text().trimmed().toStdString()});
  }
  return st;
}

// Column choices "1: edad", "2: talla", ... (names from the header line);
// the current choices are kept where they still exist.
void ImportWindow::fillColumnChoices(int columns, const std::vector<std::string>& header) {
  // The previous flag is saved because the constructor calls this while filling_ is already true,
  // and that state has to survive the call.
  const bool was_filling = filling_;
  filling_ = true;
  // The current indices are read before clear(), which resets them.
  const int age = age_->currentIndex(), length = length_->currentIndex(), frequency = frequency_->currentIndex();
  const int group = group_->currentIndex(), filter = filterColumn_->currentIndex();
  // There are at least two columns, and at least enough for every current choice, so no selection
  // falls off the list. Frequency, group and filter indices already equal their column numbers, so
  // they take no +1.
  columns = std::max({columns, 2, age + 1, length + 1, frequency, group, filter});
  QStringList items;
  for (int c = 1; c <= columns; ++c) {
    const auto i = static_cast<std::size_t>(c - 1);
    items << (i < header.size() && !header[i].empty() ? QString::number(c) + ": " + text_of(header[i])
                                                      : QString::number(c));
  }
  for (QComboBox* box : {age_, length_, frequency_, group_, filterColumn_}) {
    box->clear();
    if (box == frequency_ || box == group_) box->addItem(QString::fromUtf8("(ninguna)"));
    if (box == filterColumn_) box->addItem(QString::fromUtf8("(todas las filas)"));
    box->addItems(items);
  }
  // On the first fill the combos were empty and currentIndex() was -1, so max(…, 0) selects the
  // first entry instead.
  age_->setCurrentIndex(std::max(age, 0));
  length_->setCurrentIndex(std::max(length, 0));
  frequency_->setCurrentIndex(std::max(frequency, 0));
  group_->setCurrentIndex(std::max(group, 0));
  filterColumn_->setCurrentIndex(std::max(filter, 0));
  filling_ = was_filling;
}

void ImportWindow::refresh() {
  // Skipped while the controls are being filled, so that fillColumnChoices(), called below, does
  // not trigger a nested refresh.
  if (filling_) return;
  const ImportSettings st = settings();
  const ImportPreview p = preview_import(bytes_, st, kPreviewRows);
  // frequency_ holds columns+1 entries, so a different count means the column count changed, for
  // example after a change of separator. The lists are also rebuilt whenever the header supplies
  // names.
  if (p.columns + 1 != frequency_->count() || !p.header.empty()) fillColumnChoices(p.columns, p.header);

  // The Frecuencia and Grupo columns of the preview appear only when those columns are chosen.
  const bool freq = st.frequency_column > 0;
  const bool grouped = st.group_column > 0;
  QStringList head = {QString::fromUtf8("Línea"), "Edad", "Talla"};
  if (freq) head << "Frecuencia";
  if (grouped) head << "Grupo";
  head << "Estado";
  preview_->clear();
  preview_->setColumnCount(static_cast<int>(head.size()));
  preview_->setHorizontalHeaderLabels(head);
  preview_->setRowCount(static_cast<int>(p.rows.size()));
  for (int r = 0; r < static_cast<int>(p.rows.size()); ++r) {
    const PreviewRow& row = p.rows[static_cast<std::size_t>(r)];
    QStringList cells = {QString::number(row.line)};
    if (row.row) {
      cells << value_text(row.row->age) << value_text(row.row->length);
      if (freq) cells << value_text(row.row->frequency);
      if (grouped) cells << text_of(row.row->group);
    } else {
      // The fields as they stand in the file, so the user sees what is wrong.
      for (int column : {st.age_column, st.length_column, st.frequency_column, st.group_column}) {
        if (column == 0) continue;
        const auto i = static_cast<std::size_t>(column - 1);
        cells << (i < row.fields.size() ? text_of(row.fields[i]) : QString());
      }
    }
    // An unreadable row is reported first, then a filtered one, then an omitted one.
    cells << (!row.readable      ? QString::fromUtf8("no se puede leer")
              : row.filtered_out ? QString::fromUtf8("filtrada")
              : row.omitted()    ? QString::fromUtf8("omitida")
                                 : QString());
    // Every cell of a marked row is coloured, so the whole line stands out.
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      if (!row.readable) {
        item->setBackground(kUnreadable);
        item->setToolTip(QString::fromUtf8("Esta fila no se puede leer."));
      } else if (row.omitted() || row.filtered_out) {
        item->setBackground(kOmitted);
        item->setToolTip(row.filtered_out ? QString::fromUtf8("El filtro deja fuera esta fila.")
                                          : QString::fromUtf8("Sin edad o sin talla: esta fila se omite."));
      }
      preview_->setItem(r, c, item);
    }
  }
  preview_->resizeColumnsToContents();

  QString summary;
  if (p.problem.empty()) {
    // Only rows neither filtered nor omitted are counted; for example 120 data rows with 5
    // filtered and 3 omitted gives 112.
    const long used = p.data_rows - p.filtered_rows - p.omitted_rows;
    summary = QString::fromUtf8("Se leerán %1 filas de datos.").arg(used);
    if (p.omitted_rows > 0) {
      summary += QString::fromUtf8(" Se omitirán %1 sin edad o sin talla.").arg(p.omitted_rows);
    }
    if (p.filtered_rows > 0) summary += QString::fromUtf8(" El filtro deja fuera %1.").arg(p.filtered_rows);
    if (st.header_lines > 0) {
      summary += QString::fromUtf8(st.header_lines == 1 ? " 1 línea de encabezado." : " %1 líneas de encabezado.")
                     .arg(st.header_lines);
    }
  } else if (p.bad_rows == 0) {
    summary = text_of(p.problem);
  } else {
    summary = QString::fromUtf8("%1 de %2 filas no se pueden leer. Primer problema: %3")
                  .arg(p.bad_rows)
                  .arg(p.data_rows)
                  .arg(text_of(p.problem));
  }
  problem_->setText(summary);
  // Loading needs a clean preview and at least one data row.
  accept_->setEnabled(p.problem.empty() && p.data_rows > 0);
}

void ImportWindow::accept() {
  ImportSettings used;
  try {
    // Loaded into a copy first, so that a failure leaves the program's data as they were.
    Workspace next = ctx_.state;
    used = settings();
    // With too few rows, a warning is shown and the window stays open; neither the program's data
    // nor `loaded` is touched.
    if (import_into(next, bytes_, used) == LoadResult::TooFew) {
      ctx_.platform.message(this, QString::fromUtf8(kTooFewText), MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
      return;
    }
    // The program's data are replaced only after the import succeeds.
    ctx_.state = std::move(next);
  } catch (const std::exception& e) {
    // Any failure is reported, and the window stays open with the same settings.
    ctx_.reportFailure(this, e);
    return;
  }
  close();
  // The caller receives exactly the settings that loaded the data.
  if (loaded_) loaded_(used);
}

}  // namespace nalvi
