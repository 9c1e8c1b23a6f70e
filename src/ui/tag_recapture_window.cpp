// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/tag_recapture_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>
#include <functional>

#include "core/data/numtext.h"
#include "core/tags/grotag.h"
#include "core/tags/tag_charts.h"
#include "render/chart_export.h"
#include "render/painter_canvas.h"
#include "ui/app_context.h"
#include "ui/platform/help_key.h"
#include "ui/results_export.h"
#include "ui/tag_import_window.h"
#include "ui/windows.h"

namespace nalvi {

// One tag-recapture plot, redrawn at the widget's size; its context menu
// copies it and saves it as PNG or SVG at the same size.
class TagPlotView : public QWidget {
 public:
  // The minimum size keeps the plot large enough to draw in a splitter or tab.
  TagPlotView(Platform& platform, tags::TagPlot plot, QWidget* parent)
      : QWidget(parent), platform_(platform), plot_(plot) {
    setMinimumSize(320, 240);
  }
  // Keeps only pointers into the window's data; nothing is copied. The window passes new ones in
  // showFit after each change, and null for both leaves the plot blank.
  void setFit(const std::vector<tags::TagRecord>* records, const tags::TagFit* fit) {
    records_ = records, fit_ = fit;
    update();
  }
  // The records, fit and plot kind are copied into the closure, so a recipe taken for the
  // clipboard or a file stays valid after the window reloads. Without data it returns an empty
  // recipe, and callers test for that.
  ChartRecipe recipe(int w, int h) const {
    if (!records_ || !fit_) return {};
    const std::vector<tags::TagRecord> records = *records_;
    const tags::TagFit fit = *fit_;
    const tags::TagPlot plot = plot_;
    return [records, fit, plot, w, h](Canvas& c) { tags::draw_tag_plot(c, plot, records, fit, w, h); };
  }

 protected:
  // The background is filled even with no data. A drawing failure is replaced by a centred
  // message, so an exception never leaves paintEvent.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const ChartRecipe draw = recipe(width(), height());
    if (!draw) return;
    try {
      PainterCanvas canvas(painter, width(), height());
      draw(canvas);
      canvas.flush();
    } catch (const std::exception&) {
      painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8("No se puede dibujar el gráfico."));
    }
  }
  // No menu appears without a fit. The actions capture `draw` by reference, which holds because
  // exec() blocks until the menu closes, all inside this call.
  void contextMenuEvent(QContextMenuEvent* event) override {
    const ChartRecipe draw = recipe(width(), height());
    if (!draw) return;
    QMenu menu(this);
    menu.addAction(QString::fromUtf8("Copiar imagen"),
                   [&] { QApplication::clipboard()->setImage(chart_image(draw, width(), height(), 1)); });
    menu.addAction(QString::fromUtf8("Guardar como PNG..."), [&] { save(draw, true); });
    menu.addAction(QString::fromUtf8("Guardar como SVG..."), [&] { save(draw, false); });
    menu.exec(event->globalPos());
  }

 public:
  // Public so that the window's PNG and SVG buttons can reuse it. The image takes the widget's
  // current size. Cancel does nothing, and a failure becomes a warning.
  void save(const ChartRecipe& draw, bool png) {
    const QString path = platform_.savePath(this, QString::fromUtf8("Guardar gráfico"),
                                            {png ? "Imagen PNG (*.png)" : "Imagen SVG (*.svg)"});
    if (path.isEmpty()) return;
    try {
      if (png) save_chart_png(draw, width(), height(), 1, path);
      else save_chart_svg(draw, width(), height(), path);
    } catch (const std::exception& e) {
      platform_.message(this, QString::fromUtf8(e.what()), MsgIcon::Warning);
    }
  }

 private:
  Platform& platform_;
  tags::TagPlot plot_;
  const std::vector<tags::TagRecord>* records_ = nullptr;
  const tags::TagFit* fit_ = nullptr;
};

namespace {

// `num` goes through round4_text, and `end` shows a missing interval bound as "sin límite".
QString text(const std::string& s) { return QString::fromStdString(s); }
QString num(double v) { return text(round4_text(v)); }
QString end(const std::optional<double>& v) { return v ? num(*v) : QString::fromUtf8("sin límite"); }

}  // namespace

// The window has no parent, deletes itself on close, and is registered through ctx_.track.
TagRecaptureWindow::TagRecaptureWindow(AppContext& ctx) : QWidget(nullptr), ctx_(ctx) {
  setObjectName("frmMarcado");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Marcado y recaptura"));
  ctx_.track(this);
  install_help_key(this, ctx_.platform, QStringLiteral("marcado.html"));

  abrir_ = new QPushButton(QString::fromUtf8("Abrir..."), this);
  abrir_->setObjectName("cmd_abrir");
  file_ = new QLabel(QString::fromUtf8("Sin datos"), this);
  file_->setObjectName("lbl_archivo");
  unit_ = new QComboBox(this);
  unit_->setObjectName("cbo_unidad");
  unit_->addItems({QString::fromUtf8("días"), "semanas", "meses", QString::fromUtf8("años")});
  data_ = new QTableWidget(0, 5, this);
  data_->setObjectName("tbl_datos");
  data_->setHorizontalHeaderLabels(
      {QString::fromUtf8("Línea"), "L1", "L2", QString::fromUtf8("Δt (años)"), QString::fromUtf8("ΔL")});
  data_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  data_->verticalHeader()->hide();
  summary_ = new QLabel(this);
  summary_->setObjectName("lbl_resumen");
  summary_->setWordWrap(true);
  // Three text lines are reserved, so the wrapped summary does not make the layout jump.
  summary_->setMinimumHeight(3 * summary_->fontMetrics().height());

  method_ = new QComboBox(this);
  method_->setObjectName("cbo_metodo");
  method_->addItems({"Gulland-Holt", "Munro", "Fabens", "GROTAG"});
  // Fabens is the default. calcular switches on this index and updateOptions treats index 3 as
  // GROTAG, so the item order must not change.
  method_->setCurrentIndex(2);
  alpha_ = new QLineEdit(this);
  alpha_->setObjectName("txt_alfa");
  beta_ = new QLineEdit(this);
  beta_->setObjectName("txt_beta");
  level_ = new QLineEdit("0.95", this);
  level_->setObjectName("txt_nivel");
  nu_ = new QCheckBox(QString::fromUtf8("Variabilidad del crecimiento (ν)"), this);
  nu_->setObjectName("chk_variabilidad");
  s_ = new QCheckBox(QString::fromUtf8("Error de medida (s)"), this);
  s_->setObjectName("chk_error_medida");
  m_ = new QCheckBox(QString::fromUtf8("Media del error de medida (m)"), this);
  m_->setObjectName("chk_error_medio");
  p_ = new QCheckBox(QString::fromUtf8("Atípicos (p)"), this);
  p_->setObjectName("chk_atipicos");
  seasonal_ = new QCheckBox(QString::fromUtf8("Estacional (u, w)"), this);
  seasonal_->setObjectName("chk_estacional");
  calcular_ = new QPushButton(QString::fromUtf8("Calcular"), this);
  calcular_->setObjectName("cmd_calcular");

  results_ = new QTableWidget(0, 6, this);
  results_->setObjectName("tbl_resultados");
  results_->setHorizontalHeaderLabels(
      {QString::fromUtf8("Parámetro"), "Estimado", "EE", "IC inferior", "IC superior", QString::fromUtf8("IC perfil")});
  results_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  results_->verticalHeader()->hide();
  results_->horizontalHeader()->setStretchLastSection(true);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("txt_resultados");
  text_->setReadOnly(true);
  copy_ = new QPushButton(QString::fromUtf8("Copiar"), this);
  copy_->setObjectName("cmd_copiar");
  csv_ = new QPushButton(QString::fromUtf8("Guardar CSV..."), this);
  csv_->setObjectName("cmd_csv");

  plots_ = new QTabWidget(this);
  plots_->setObjectName("tab_graficos");
  // One tab per plot kind, named pic_marcado1 to pic_marcado5 in this order.
  const std::pair<tags::TagPlot, const char*> kinds[] = {{tags::TagPlot::RateVsMeanLength, "ΔL/Δt y talla media"},
                                                         {tags::TagPlot::IncrementVsTime, "ΔL y tiempo en libertad"},
                                                         {tags::TagPlot::ResidualsVsTime, "Residuos y Δt"},
                                                         {tags::TagPlot::ResidualsVsLength, "Residuos y L1"},
                                                         {tags::TagPlot::MunroCv, "CV de Munro"}};
  for (const auto& [kind, caption] : kinds) {
    auto* v = new TagPlotView(ctx_.platform, kind, plots_);
    v->setObjectName(QString("pic_marcado%1").arg(views_.size() + 1));
    views_.push_back(v);
    plots_->addTab(v, QString::fromUtf8(caption));
  }
  auto* savePng = new QPushButton("PNG...", this);
  savePng->setObjectName("cmd_png");
  auto* saveSvg = new QPushButton("SVG...", this);
  saveSvg->setObjectName("cmd_svg");

  // Layout: data and options on the left, results and plots on the right.
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(abrir_);
  fileRow->addWidget(file_, 1);
  auto* unitRow = new QFormLayout;
  unitRow->addRow(QString::fromUtf8("Unidad del tiempo en libertad:"), unit_);
  auto* options = new QGroupBox(QString::fromUtf8("Método"), this);
  auto* form = new QFormLayout(options);
  form->addRow(QString::fromUtf8("Método:"), method_);
  form->addRow(QString::fromUtf8("Talla alfa:"), alpha_);
  form->addRow(QString::fromUtf8("Talla beta:"), beta_);
  form->addRow(nu_);
  form->addRow(s_);
  form->addRow(m_);
  form->addRow(p_);
  form->addRow(seasonal_);
  form->addRow(QString::fromUtf8("Nivel de confianza:"), level_);
  form->addRow(calcular_);
  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->addLayout(fileRow);
  leftLayout->addLayout(unitRow);
  leftLayout->addWidget(data_, 1);
  leftLayout->addWidget(summary_);
  leftLayout->addWidget(options);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy_);
  buttons->addWidget(csv_);
  buttons->addStretch(1);
  buttons->addWidget(new QLabel(QString::fromUtf8("Gráfico:"), this));
  buttons->addWidget(savePng);
  buttons->addWidget(saveSvg);
  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->addWidget(results_);
  rightLayout->addWidget(text_);
  rightLayout->addLayout(buttons);
  rightLayout->addWidget(plots_, 2);
  auto* split = new QSplitter(this);
  split->addWidget(left);
  split->addWidget(right);
  split->setStretchFactor(1, 2);
  auto* top = new QVBoxLayout(this);
  top->addWidget(split);
  resize(1100, 760);

  connect(abrir_, &QPushButton::clicked, this, &TagRecaptureWindow::abrir);
  connect(calcular_, &QPushButton::clicked, this, &TagRecaptureWindow::calcular);
  connect(method_, &QComboBox::currentIndexChanged, this, &TagRecaptureWindow::updateOptions);
  // Another unit reads the same lines again, in the columns chosen before.
  connect(unit_, &QComboBox::currentIndexChanged, this, [this] {
    if (path_.isEmpty()) return;
    tags::TagSettings st = settings_;
    st.unit = static_cast<tags::TimeUnit>(unit_->currentIndex());
    load(path_, bytes_, st);
  });
  connect(copy_, &QPushButton::clicked, this, &TagRecaptureWindow::copyResults);
  connect(csv_, &QPushButton::clicked, this, &TagRecaptureWindow::saveCsv);
  // Every tab is a TagPlotView, which makes the cast hold. Without a fit the recipe is empty and
  // nothing is saved.
  const auto savePlot = [this](bool png) {
    auto* v = static_cast<TagPlotView*>(plots_->currentWidget());
    if (const ChartRecipe draw = v->recipe(v->width(), v->height())) v->save(draw, png);
  };
  connect(savePng, &QPushButton::clicked, this, [savePlot] { savePlot(true); });
  connect(saveSvg, &QPushButton::clicked, this, [savePlot] { savePlot(false); });
  // With no records yet, this disables Calcular and sets the GROTAG-only options for the default
  // method.
  updateOptions();
}

// The reference lengths and model options apply only to GROTAG. Calcular needs at least one
// record.
void TagRecaptureWindow::updateOptions() {
  const bool grotag = method_->currentIndex() == 3;
  for (QWidget* w : std::initializer_list<QWidget*>{alpha_, beta_, nu_, s_, m_, p_, seasonal_}) w->setEnabled(grotag);
  calcular_->setEnabled(!records_.records.empty());
}

void TagRecaptureWindow::abrir() {
  const QString path = ctx_.platform.openPath(this, QString::fromUtf8("Abrir marcado y recaptura"),
                                              {"Datos de marcado (*.csv *.txt *.tsv)", "Todos los archivos (*)"});
  // An empty path is a cancelled dialog.
  if (!path.isEmpty()) chooseSettings(path);
}

namespace {

// The file and the settings proposed for it. The unit follows the file's
// header when it names one; when the same file is read again the window's
// unit, the user's choice, holds.
std::pair<std::string, tags::TagSettings> detected(const QString& path, const QString& shown_path,
                                                   tags::TimeUnit shown_unit) {
  // Read errors propagate from here; both callers catch them and warn.
  std::string bytes = read_import_file(path.toStdString());
  tags::TagSettings st = tags::detect_tag_settings(bytes);
  // Reopening the file already shown keeps the unit the user picked instead of the one detected
  // from its header.
  if (path == shown_path) st.unit = shown_unit;
  return {std::move(bytes), st};
}

}  // namespace

// A failed read warns and opens no dialog. The bytes are copied before being moved into the dialog
// because the callback needs its own copy to hand to load().
void TagRecaptureWindow::chooseSettings(const QString& path) {
  std::pair<std::string, tags::TagSettings> file;
  try {
    file = detected(path, path_, static_cast<tags::TimeUnit>(unit_->currentIndex()));
  } catch (const std::exception& e) {
    ctx_.platform.message(this, QString::fromUtf8(e.what()), MsgIcon::Warning);
    return;
  }
  const std::string bytes = file.first;
  auto* dialog = new TagImportWindow(ctx_, path, std::move(file.first), file.second,
                                     [this, path, bytes](const tags::TagSettings& st) { load(path, bytes, st); });
  ctx_.platform.showModal(dialog, this);
}

// Reads the file with the detected settings, with no import dialog. A read or parse failure warns
// and returns false, and the window keeps its previous data.
bool TagRecaptureWindow::openFile(const QString& path) {
  try {
    auto [bytes, st] = detected(path, path_, static_cast<tags::TimeUnit>(unit_->currentIndex()));
    return load(path, std::move(bytes), st);
  } catch (const std::exception& e) {
    ctx_.platform.message(this, QString::fromUtf8(e.what()), MsgIcon::Warning);
    return false;
  }
}

// The file is parsed before any member changes, so a failure leaves the previous data, settings
// and fit in place.
bool TagRecaptureWindow::load(const QString& path, std::string bytes, const tags::TagSettings& st) {
  try {
    tags::TagData data = tags::read_tag_data(bytes, st);
    path_ = path, bytes_ = std::move(bytes), settings_ = st, records_ = std::move(data);
  } catch (const std::exception& e) {
    ctx_.platform.message(this, QString::fromUtf8(e.what()), MsgIcon::Warning);
    return false;
  }
  {
    // Blocked so that showing the loaded unit does not fire the unit handler, which would call
    // load() again.
    const QSignalBlocker block(unit_);
    unit_->setCurrentIndex(static_cast<int>(settings_.unit));
  }
  file_->setText(QFileInfo(path).fileName());
  // Only a time given as time at liberty has a unit; dates and decimal years do not use this box.
  unit_->setEnabled(settings_.form == tags::TimeForm::Liberty);
  // The old fit is dropped first. Its estimates do not belong to the new records, and showFit then
  // hands the plots null pointers.
  fit_.reset();
  fillData();
  showFit();
  // The default alpha and beta come from the records; with none, both are 0.
  const auto [a, b] =
      records_.records.empty() ? std::pair{0.0, 0.0} : tags::default_reference_lengths(records_.records);
  alpha_->setText(num(a));
  beta_->setText(num(b));
  seasonal_->setEnabled(method_->currentIndex() == 3);
  updateOptions();
  return true;
}

void TagRecaptureWindow::fillData() {
  const auto& r = records_.records;
  data_->setRowCount(static_cast<int>(r.size()));
  for (int i = 0; i < static_cast<int>(r.size()); ++i) {
    const tags::TagRecord& x = r[static_cast<std::size_t>(i)];
    const QString cells[] = {QString::number(x.line), text(shortest_text(x.l1)), text(shortest_text(x.l2)), num(x.dt),
                             text(shortest_text(Round(x.increment(), 6)))};
    for (int c = 0; c < 5; ++c) data_->setItem(i, c, new QTableWidgetItem(cells[c]));
  }
  // Example: "12 recapturas; 0 incrementos negativos; omitidas por tiempo en libertad no positivo:
  // líneas 4, 9.", where the omitted lines are listed by number and the missing ones only counted.
  QString s =
      QString::fromUtf8("%1 recapturas; %2 incrementos negativos").arg(r.size()).arg(records_.negative_increments);
  if (!records_.missing_lines.empty())
    s += QString::fromUtf8("; %1 omitidas por valores ausentes").arg(records_.missing_lines.size());
  if (!records_.not_at_liberty.empty()) {
    QStringList lines;
    for (long l : records_.not_at_liberty) lines << QString::number(l);
    s += QString::fromUtf8("; omitidas por tiempo en libertad no positivo: líneas ") + lines.join(", ");
  }
  summary_->setText(s + ".");
}

// The level must lie strictly between 0 and 1, so "0.95" passes while "1" and "95" fail. Any
// failure, in reading the numbers or in fitting, clears the previous fit before the warning.
void TagRecaptureWindow::calcular() {
  try {
    const double level = read_typed_number(level_->text().toStdString(), "Nivel de confianza");
    if (!(level > 0.0 && level < 1.0)) throw Failure("El nivel de confianza debe estar entre 0 y 1.");
    const auto& r = records_.records;
    switch (method_->currentIndex()) {
      case 0:
        fit_ = tags::gulland_holt(r, level);
        break;
      case 1:
        fit_ = tags::munro(r, {}, level);
        break;
      case 2:
        fit_ = tags::fabens(r, level);
        break;
      // Index 3, GROTAG, reads its reference lengths and options only here.
      default: {
        tags::GrotagOptions o;
        o.alpha = read_typed_number(alpha_->text().toStdString(), "Talla alfa");
        o.beta = read_typed_number(beta_->text().toStdString(), "Talla beta");
        o.variability = nu_->isChecked();
        o.measurement = s_->isChecked();
        o.measurement_mean = m_->isChecked();
        o.outliers = p_->isChecked();
        o.seasonal = seasonal_->isChecked();
        fit_ = tags::grotag(r, o, level);
      }
    }
  } catch (const std::exception& e) {
    fit_.reset();
    showFit();
    ctx_.platform.message(this, QString::fromUtf8(e.what()), MsgIcon::Warning);
    return;
  }
  showFit();
  // A fit that returns without estimates, or with a message, is shown and also reported as a
  // warning.
  if (!fit_->estimated || !fit_->message.empty()) ctx_.platform.message(this, text(fit_->message), MsgIcon::Warning);
}

// Always clears the table and text first. Without a fit, the views get null pointers and stay
// blank. With one, they point at `records_` and at the fit inside `fit_`.
void TagRecaptureWindow::showFit() {
  results_->setRowCount(0);
  text_->clear();
  for (TagPlotView* v : views_) v->setFit(fit_ ? &records_.records : nullptr, fit_ ? &*fit_ : nullptr);
  if (!fit_) return;
  const tags::TagFit& f = *fit_;
  const auto row = [&](const QString& name, const tags::Estimate& e) {
    const int i = results_->rowCount();
    results_->insertRow(i);
    // The profile column shows "lo a hi" when either bound exists. For example, 1.2 with no upper
    // bound gives "1.2 a sin límite", and it is empty when both are missing.
    const QString profile = e.profile.lo || e.profile.hi ? end(e.profile.lo) + " a " + end(e.profile.hi) : QString();
    const QString cells[] = {name,
                             num(e.value),
                             e.se ? num(*e.se) : QString(),
                             e.wald.lo ? num(*e.wald.lo) : QString(),
                             e.wald.hi ? num(*e.wald.hi) : QString(),
                             profile};
    for (int c = 0; c < 6; ++c) results_->setItem(i, c, new QTableWidgetItem(cells[c]));
  };
  QString t = QString::fromUtf8("Método: %1\nRecapturas: %2\n").arg(tags::method_name(f.method)).arg(f.n);
  if (f.estimated) {
    // L_inf and K appear only when the fit produced estimates.
    row("L_inf", f.linf);
    row("K", f.k);
  }
  if (f.grotag) {
    for (const auto& p : f.grotag->parameters) row(p.name, p.estimate);
    t += QString::fromUtf8("alfa = %1, beta = %2\n-log L = %3\nAIC = %4\n")
             .arg(num(f.grotag->alpha), num(f.grotag->beta), num(f.grotag->neg_log_likelihood), num(f.grotag->aic));
  }
  if (f.line)
    t += QString::fromUtf8("Recta: ΔL/Δt = %1 + %2·L, R² = %3\n")
             .arg(num(f.line->intercept), num(f.line->slope), num(f.line->r2));
  if (f.munro && f.estimated) t += QString::fromUtf8("CV mínimo: %1\n").arg(num(f.munro->cv));
  if (f.method == tags::Method::Fabens && f.estimated)
    t += QString::fromUtf8("Suma de cuadrados: %1\n").arg(num(f.ssq));
  // The level is shown as a percentage, so 0.95 gives "Intervalos al 95 %".
  t += QString::fromUtf8("Intervalos al %1 %\n").arg(num(100.0 * f.level));
  if (!f.message.empty()) t += text(f.message) + "\n";
  text_->setPlainText(t);
  results_->resizeColumnsToContents();
}

QString TagRecaptureWindow::resultsText() const { return text_->toPlainText(); }

// Rows are tab-separated lines, then one line break and the whole text pane; empty cells give
// empty fields.
void TagRecaptureWindow::copyResults() {
  QStringList lines;
  for (int i = 0; i < results_->rowCount(); ++i) {
    QStringList cells;
    for (int c = 0; c < results_->columnCount(); ++c)
      cells << (results_->item(i, c) ? results_->item(i, c)->text() : QString());
    lines << cells.join('\t');
  }
  QApplication::clipboard()->setText(lines.join('\n') + "\n" + text_->toPlainText());
}

// Nothing is saved without a fit. The lambda builds the file for whichever separator the dialog's
// filter chooses. Lines end in CR LF, and a missing standard error or bound leaves its field
// empty. Example with ';': "k;0.3;;0.25;0.35". Errors from the dialog or the write become a
// warning.
void TagRecaptureWindow::saveCsv() {
  if (!fit_) return;
  const auto csv_text = [this](char sep) {
    const std::string c(1, sep);
    std::string csv = "parametro" + c + "estimado" + c + "ee" + c + "ic_inferior" + c + "ic_superior\r\n";
    const auto line = [&](const std::string& name, const tags::Estimate& e) {
      const auto opt = [](const std::optional<double>& v) { return v ? shortest_text(*v) : std::string(); };
      csv += name + c + shortest_text(e.value) + c + opt(e.se) + c + opt(e.wald.lo) + c + opt(e.wald.hi) + "\r\n";
    };
    if (fit_->estimated) line("linf", fit_->linf), line("k", fit_->k);
    if (fit_->grotag) {
      for (const auto& p : fit_->grotag->parameters) line(p.name, p.estimate);
    }
    return csv;
  };
  try {
    save_csv_dialog(ctx_.platform, this, csv_text);
  } catch (const std::exception& e) {
    ctx_.platform.message(this, QString::fromUtf8(e.what()), MsgIcon::Warning);
  }
}

// The new window has no parent and deletes itself on close.
QWidget* create_frmMarcado(AppContext& ctx) { return new TagRecaptureWindow(ctx); }

}  // namespace nalvi
