// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/length_frequency_import_window.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <exception>

#include "core/data/numtext.h"
#include "ui/app_context.h"
#include "ui/import_parts.h"
#include "ui/platform/help_key.h"

namespace nalvi {

using namespace import_parts;

namespace {

// Names the layout that the reader detected, for the summary line.
const char* layout_text(lfq::Layout layout) {
  switch (layout) {
    case lfq::Layout::Long:
      return "formato largo (fecha, talla, número)";
    case lfq::Layout::Wide:
      return "formato ancho (una columna por fecha)";
    case lfq::Layout::Individual:
      return "tallas individuales (fecha, talla)";
  }
  // Used only for a value outside the three cases.
  return "";
}

}  // namespace

LengthFrequencyImportWindow::LengthFrequencyImportWindow(AppContext& ctx, const QString& path, std::string bytes,
                                                         double class_width,
                                                         std::function<void(const lfq::ReadOptions&)> loaded)
    : QDialog(nullptr), bytes_(std::move(bytes)), loaded_(std::move(loaded)) {
  setObjectName("frmImportarFrecuencias");
  setAttribute(Qt::WA_DeleteOnClose);
  setSizeGripEnabled(true);
  setWindowTitle(QString::fromUtf8("Abrir frecuencias de tallas - ") + QFileInfo(path).fileName());

  separator_ = separator_combo(this);
  decimal_ = decimal_combo(this);
  // The width field starts at the class width passed in, written the shortest way.
  width_ = new QLineEdit(QString::fromStdString(shortest_text(class_width)), this);
  width_->setObjectName("txtAncho");
  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("&Separador de campos:"), separator_);
  form->addRow(QString::fromUtf8("Separador &decimal:"), decimal_);
  form->addRow(QString::fromUtf8("&Ancho de clase (tallas individuales):"), width_);

  const Frame f = frame(this, form);
  preview_ = f.preview, result_ = f.result, accept_ = f.accept;
  connect(accept_, &QPushButton::clicked, this, &LengthFrequencyImportWindow::aceptar);
  resize(600, 560);

  // Only the separator and the decimal separator are taken from detection; this reader needs none
  // of the other settings.
  const ImportSettings detected = detect_settings(bytes_);
  separator_->setCurrentIndex(static_cast<int>(detected.separator));
  decimal_->setCurrentIndex(detected.decimal_comma ? 1 : 0);
  connect(separator_, &QComboBox::currentIndexChanged, this, &LengthFrequencyImportWindow::refresh);
  connect(decimal_, &QComboBox::currentIndexChanged, this, &LengthFrequencyImportWindow::refresh);
  connect(width_, &QLineEdit::textChanged, this, &LengthFrequencyImportWindow::refresh);
  refresh();
  install_help_key(this, ctx.platform, QStringLiteral("frecuencias.html"));
}

lfq::ReadOptions LengthFrequencyImportWindow::options() const {
  lfq::ReadOptions o;
  o.separator = static_cast<Separator>(separator_->currentIndex());
  o.decimal_comma = decimal_->currentIndex() == 1;
  // read_typed_number throws when the width cannot be read; refresh() and aceptar() both catch
  // that.
  o.class_width = read_typed_number(width_->text().toStdString(), "Ancho de clase");
  return o;
}

// The raw preview is drawn before the trial read, so the lines are still shown when the read
// fails.
void LengthFrequencyImportWindow::refresh() {
  // The lines as the separator splits them, the header line among them.
  ImportSettings split;
  split.separator = static_cast<Separator>(separator_->currentIndex());
  split.decimal_comma = decimal_->currentIndex() == 1;
  const SplitTable table = split_table(bytes_, split);
  // The preview has as many columns as the widest line, with kPreviewRows rows at most.
  show_lines(preview_, table, widest(table), kPreviewRows);

  try {
    // A trial read of the whole file with the current options; its counts feed the summary, and
    // its success is what enables Aceptar.
    const lfq::ReadResult r = lfq::read_length_frequency(bytes_, options());
    QString s = QString::fromUtf8("Se leerán en %1: %2 muestras, %3 clases, %4 filas.")
                    .arg(QString::fromUtf8(layout_text(r.layout)))
                    .arg(r.data.samples())
                    .arg(r.data.classes())
                    .arg(r.rows);
    // The note on omitted rows is added only when the reader omitted any.
    if (const std::string omitted = omitted_text(r); !omitted.empty()) s += " " + text_of(omitted);
    result_->setText(s);
    accept_->setEnabled(true);
  } catch (const std::exception& e) {
    // The failure message is shown as it stands, and Aceptar stays disabled until the next change
    // reads.
    result_->setText(QString::fromUtf8(e.what()));
    accept_->setEnabled(false);
  }
}

void LengthFrequencyImportWindow::aceptar() {
  lfq::ReadOptions chosen;
  try {
    chosen = options();
  } catch (const std::exception&) {
    return;  // Aceptar is off while the width cannot be read
  }
  // The callback is copied before close(), so it runs from a local rather than from a member of a
  // window that is closing.
  const auto loaded = loaded_;
  close();
  if (loaded) loaded(chosen);
}

}  // namespace nalvi
