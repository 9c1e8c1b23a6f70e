// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tag_import_window.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <exception>

#include "ui/app_context.h"
#include "ui/import_parts.h"
#include "ui/platform/help_key.h"

namespace nalvi {

using namespace import_parts;

// The file's bytes are kept so that every change of separator, decimal or header lines can split
// them again. The dialog has no parent and deletes itself once closed.
TagImportWindow::TagImportWindow(AppContext& ctx, const QString& path, std::string bytes,
                                 const tags::TagSettings& initial, std::function<void(const tags::TagSettings&)> loaded)
    : QDialog(nullptr), bytes_(std::move(bytes)), initial_(initial), loaded_(std::move(loaded)) {
  setObjectName("frmImportarMarcado");
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  setWindowTitle(QString::fromUtf8("Abrir marcado y recaptura - ") + QFileInfo(path).fileName());

  separator_ = separator_combo(this);
  decimal_ = decimal_combo(this);
  header_ = new QSpinBox(this);
  header_->setObjectName("spnEncabezado");
  header_->setRange(0, 100000);
  l1_ = combo(this, "cmbL1", {});
  l2_ = combo(this, "cmbL2", {});
  form_ = combo(this, "cmbForma",
                {QString::fromUtf8("Tiempo en libertad"), QString::fromUtf8("Dos fechas"),
                 QString::fromUtf8("Dos años decimales")});
  liberty_ = combo(this, "cmbLibertad", {});
  start_ = combo(this, "cmbInicio", {});
  end_ = combo(this, "cmbFin", {});
  unit_ = combo(this, "cmbUnidad", {QString::fromUtf8("días"), "semanas", "meses", QString::fromUtf8("años")});

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("&Separador de campos:"), separator_);
  form->addRow(QString::fromUtf8("Separador &decimal:"), decimal_);
  form->addRow(QString::fromUtf8("&Líneas de encabezado:"), header_);
  form->addRow(QString::fromUtf8("L&1, talla al marcar:"), l1_);
  form->addRow(QString::fromUtf8("L&2, talla a la recaptura:"), l2_);
  form->addRow(QString::fromUtf8("&Tiempo dado como:"), form_);
  form->addRow(QString::fromUtf8("Columna del tiempo en li&bertad:"), liberty_);
  form->addRow(QString::fromUtf8("&Unidad del tiempo en libertad:"), unit_);
  form->addRow(QString::fromUtf8("Columna al &marcar (fecha o año):"), start_);
  form->addRow(QString::fromUtf8("Columna a la &recaptura (fecha o año):"), end_);

  const Frame f = frame(this, form);
  preview_ = f.preview, result_ = f.result, accept_ = f.accept;
  connect(accept_, &QPushButton::clicked, this, &TagImportWindow::aceptar);
  resize(600, 640);

  // Without columns of their own, the times are proposed in the columns
  // after L1 and L2.
  const tags::TagColumns& c = initial.columns;
  // The initial columns are 1-based and the boxes 0-based. Example: l1=1, l2=2 and no time columns
  // give {0, 1, 2, 2, 3}, so liberty and start propose the third column and end the fourth. An l1
  // of 0 gives -1, which fillColumns clamps to 0.
  wanted_ = {c.l1 - 1, c.l2 - 1, (c.liberty > 0 ? c.liberty : 3) - 1, (c.start > 0 ? c.start : 3) - 1,
             (c.end > 0 ? c.end : 4) - 1};
  // -1 matches no index, so the first fill counts as a change for every box.
  shown_ = {-1, -1, -1, -1, -1};
  // The index signals are connected only afterwards, so these settings trigger no refresh. The
  // single refresh() at the end fills the columns, the preview and the count.
  filling_ = true;
  separator_->setCurrentIndex(static_cast<int>(initial.table.separator));
  decimal_->setCurrentIndex(initial.table.decimal_comma ? 1 : 0);
  header_->setValue(initial.table.header_lines);
  form_->setCurrentIndex(static_cast<int>(initial.form));
  unit_->setCurrentIndex(static_cast<int>(initial.unit));
  filling_ = false;
  for (QComboBox* c : {separator_, decimal_, l1_, l2_, form_, liberty_, start_, end_, unit_}) {
    connect(c, &QComboBox::currentIndexChanged, this, &TagImportWindow::refresh);
  }
  connect(header_, &QSpinBox::valueChanged, this, &TagImportWindow::refresh);
  refresh();
  install_help_key(this, ctx.platform, QStringLiteral("marcado.html"));
}

// Starts from `initial_` so that fields with no control keep their value. Combo indices are cast
// straight to enums, so the item order must match each enum. The time columns the form does not
// use are written as 0, and the others are converted back to 1-based.
tags::TagSettings TagImportWindow::settings() const {
  tags::TagSettings st = initial_;
  st.table.separator = static_cast<Separator>(separator_->currentIndex());
  st.table.decimal_comma = decimal_->currentIndex() == 1;
  st.table.header_lines = header_->value();
  st.form = static_cast<tags::TimeForm>(form_->currentIndex());
  st.unit = static_cast<tags::TimeUnit>(unit_->currentIndex());
  const bool liberty = st.form == tags::TimeForm::Liberty;
  st.columns = {l1_->currentIndex() + 1, l2_->currentIndex() + 1, liberty ? liberty_->currentIndex() + 1 : 0,
                liberty ? 0 : start_->currentIndex() + 1, liberty ? 0 : end_->currentIndex() + 1};
  return st;
}

// The order here is the order of `wanted_` and `shown_`.
std::array<QComboBox*, 5> TagImportWindow::columnBoxes() const { return {l1_, l2_, liberty_, start_, end_}; }

// The column boxes list the file's columns, each at its choice where it exists.
void TagImportWindow::fillColumns(const QStringList& names) {
  // Each box shows its wanted column when the file has it, else the nearest one. Example: wanted 3
  // with two names gives index 1. With no names, setCurrentIndex(0) on the empty box leaves it at
  // -1, and that is what `shown_` records.
  const std::array<QComboBox*, 5> boxes = columnBoxes();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    boxes[i]->clear();
    boxes[i]->addItems(names);
    boxes[i]->setCurrentIndex(std::max(0, std::min(wanted_[i], static_cast<int>(names.size()) - 1)));
    shown_[i] = boxes[i]->currentIndex();
  }
}

// Runs on every control change; `filling_` makes it ignore the changes it causes itself.
void TagImportWindow::refresh() {
  if (filling_) return;
  const std::array<QComboBox*, 5> boxes = columnBoxes();
  // A box whose index differs from the one last shown was moved by the user, so that index becomes
  // its wanted column. A box the fill had to clamp keeps its earlier wish.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i]->currentIndex() != shown_[i]) wanted_[i] = shown_[i] = boxes[i]->currentIndex();
  }
  // Refilling the boxes and setting their indices fires currentIndexChanged. This flag stops those
  // signals from re-entering refresh().
  filling_ = true;
  const bool liberty = form_->currentIndex() == static_cast<int>(tags::TimeForm::Liberty);
  liberty_->setEnabled(liberty);
  unit_->setEnabled(liberty);
  start_->setEnabled(!liberty);
  end_->setEnabled(!liberty);
  ImportSettings table = initial_.table;
  table.separator = static_cast<Separator>(separator_->currentIndex());
  table.decimal_comma = decimal_->currentIndex() == 1;
  table.header_lines = header_->value();
  const SplitTable split = split_table(bytes_, table);
  const int columns = widest(split);
  const QStringList names = column_names(split, columns);
  QStringList shown;
  // The boxes are refilled only when the column names change. Refilling on every refresh would
  // reset the user's choices.
  for (int i = 0; i < l1_->count(); ++i) shown << l1_->itemText(i);
  if (shown != names) fillColumns(names);
  show_lines(preview_, split, columns, kPreviewRows);
  filling_ = false;

  // A trial read with the current settings gives the count line. A failure shows its text instead
  // and disables Aceptar, so unreadable settings cannot be accepted.
  try {
    const tags::TagData d = tags::read_tag_data(bytes_, settings());
    QString s = QString::fromUtf8("Se leerán %1 recapturas.").arg(d.records.size());
    if (!d.missing_lines.empty()) {
      s += QString::fromUtf8(" Se omitirán %1 por valores ausentes.").arg(d.missing_lines.size());
    }
    if (!d.not_at_liberty.empty()) {
      s += QString::fromUtf8(" Se omitirán %1 sin tiempo en libertad positivo.").arg(d.not_at_liberty.size());
    }
    result_->setText(s);
    accept_->setEnabled(true);
  } catch (const std::exception& e) {
    result_->setText(QString::fromUtf8(e.what()));
    accept_->setEnabled(false);
  }
}

// The settings and the callback are copied before close(), which with WA_DeleteOnClose schedules
// the dialog's deletion. The callback then runs from these copies and not from members.
void TagImportWindow::aceptar() {
  const tags::TagSettings chosen = settings();
  const auto loaded = loaded_;
  close();
  if (loaded) loaded(chosen);
}

}  // namespace nalvi
