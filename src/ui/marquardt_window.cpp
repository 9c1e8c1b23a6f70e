// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/marquardt_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/report_view.h"
#include "ui/results_export.h"
#include "ui/windows.h"
#include "core/data/failure.h"
#include "core/nonlinear/fit_statistics.h"
#include "core/nonlinear/fit_verdict.h"
#include "core/nonlinear/marquardt.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"
#include "ui/typed_input.h"

namespace nalvi {
namespace {

// The layout's widths were measured for a narrower font: let a caption that
// does not fit grow to the right instead of being cut.
void fit_text(QWidget* w) { w->resize(std::max(w->width(), w->sizeHint().width()), w->height()); }

QLabel* label(QWidget* parent, const char* name, const char* caption, int l, int t, int w, int h) {
  auto* lbl = new QLabel(QString::fromUtf8(caption), parent);
  lbl->setObjectName(name);
  place(lbl, l, t, w, h);
  fit_text(lbl);
  return lbl;
}

QLineEdit* textBox(QWidget* parent, const char* name, int l, int t, int w, int h) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  place(box, l, t, w, h);
  return box;
}

// A grid of plain cells: fixed rows and columns are ordinary cells painted
// grey, so that cell (row, col) is the grid's own (row, col).
QTableWidget* grid(QWidget* parent, const char* name, int rows, int cols, int fixedRows, int fixedCols, int l, int t,
                   int w, int h) {
  auto* g = new QTableWidget(rows, cols, parent);
  g->setObjectName(name);
  place(g, l, t, w, h);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  g->verticalHeader()->setMinimumSectionSize(1);
  const int rowHeight = px(240);
  for (int r = 0; r < rows; ++r) g->setRowHeight(r, rowHeight);
  // Three columns across the grid's width, the label column narrower.
  const int width = px(w) - 4;
  for (int c = 0; c < cols; ++c) {
    g->setColumnWidth(c, fixedCols ? (c == 0 ? width / 4 : (width - width / 4) / 2) : width / 3);
  }
  const QBrush fixed = parent->palette().button();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      auto* item = new QTableWidgetItem();
      if (r < fixedRows || c < fixedCols) item->setBackground(fixed);
      g->setItem(r, c, item);
    }
  }
  return g;
}

// Columns as wide as their header texts under this machine's fonts, the grid
// widened to hold them (never past `max_twips`), so "Error Estandar" and
// "L_inf" are read whole.
void fit_header_columns(QTableWidget* g, int max_twips) {
  const QFontMetrics fm(g->font());
  int total = 0;
  for (int c = 0; c < g->columnCount(); ++c) {
    int want = g->columnWidth(c);
    for (int r = 0; r < g->rowCount(); ++r) {
      if (const QTableWidgetItem* item = g->item(r, c)) want = std::max(want, fm.horizontalAdvance(item->text()) + 10);
    }
    g->setColumnWidth(c, want);
    total += want;
  }
  const int width = std::min(std::max(g->width(), total + 2 * g->frameWidth()), px(max_twips) - 8);
  g->resize(width, g->height());
}

// The report box as a sink: the text is collected during the click (the
// window does not repaint meanwhile) and handed whole to the box, which keeps
// it as it is. Room for the residual table (two lines of some 80 bytes per
// observation) is reserved up front; pages not written cost nothing.
class BoxSink : public ReportSink {
 public:
  explicit BoxSink(int observations) { pending_.reserve(static_cast<std::size_t>(observations) * 96 + 65536); }
  void append(const std::string& text) override { pending_ += text; }
  std::string take() { return std::exchange(pending_, std::string()); }

 private:
  std::string pending_;
};

class GridsView : public StatsView {
 public:
  GridsView(QTableWidget* g1, QTableWidget* g2, QTableWidget* g3, QLineEdit* r2) : grids_{g1, g2, g3}, r2_(r2) {}
  void set_cell(int grid, int row, int col, const std::string& text) override {
    grids_[grid - 1]->item(row, col)->setText(QString::fromStdString(text));
  }
  void set_r2(const std::string& text) override {
    r2_->setText(QString::fromStdString(text));
    r2_->setCursorPosition(0);  // show the leading digits
  }

 private:
  QTableWidget* grids_[3];
  QLineEdit* r2_;
};

// Busy cursor for the length of a run, restored on every way out.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { release(); }
  void release() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

double val(const QString& text) { return Val(text.toStdString()); }

// The warnings of a finished run, in one box after its results.
QString joined(const std::vector<std::string>& texts) {
  QStringList lines;
  for (const std::string& t : texts) lines << QString::fromStdString(t);
  return lines.join(QStringLiteral("\n\n"));
}

}  // namespace

MarquardtWindow::MarquardtWindow(AppContext& ctx)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmMarq");
  setWindowTitle(QString::fromUtf8("Regresión No Lineal por el Método de Marquardt-Levenberg"));
  // The twips layout was drawn for an 8-point interface font.
  QFont small = font();
  small.setPointSizeF(8.25);
  setFont(small);

  auto* frame1 = new QGroupBox(this);
  frame1->setObjectName("Frame1");
  place(frame1, 120, 0, 2175, 975);
  optNpn_ = new QRadioButton(QString::fromUtf8("Datos no Ponderados "), frame1);
  optNpn_->setObjectName("opt_npn");
  place(optNpn_, 120, 120, 1935, 375);
  optPn_ = new QRadioButton(QString::fromUtf8("Datos Ponderados"), frame1);
  optPn_->setObjectName("opt_pn");
  place(optPn_, 120, 600, 1695, 255);
  fit_text(optNpn_);
  fit_text(optPn_);
  // Neither option is selected when the window opens.
  modes_ = new QButtonGroup(this);
  modes_->setExclusive(true);
  modes_->addButton(optNpn_);
  modes_->addButton(optPn_);

  command1_ = new QPushButton(QString::fromUtf8("Realizar"), this);
  command1_->setObjectName("Command1");
  place(command1_, 2400, 360, 1215, 375);

  label(this, "Label7", "Valores Iniciales", 120, 1200, 1335, 255);
  label(this, "Label4", "L_inf", 120, 1440, 975, 255);
  label(this, "Label5", "K", 1320, 1440, 975, 255);
  label(this, "Label6", "T0", 2520, 1440, 975, 255);
  text2_ = textBox(this, "Text2", 120, 1680, 975, 285);
  text3_ = textBox(this, "Text3", 1320, 1680, 975, 285);
  text4_ = textBox(this, "Text4", 2520, 1680, 975, 285);
  // Free space under "Realizar", right above the initial values.
  auto* suggest = new QPushButton(QString::fromUtf8("Sugerir"), this);
  suggest->setObjectName("cmd_sugerir");
  suggest->setToolTip(QString::fromUtf8("Valores iniciales calculados a partir de los datos"));
  place(suggest, 2400, 780, 1215, 375);
  connect(suggest, &QPushButton::clicked, this, [this] { sugerir(); });
  suggest->setEnabled(ctx_.state.n_datos != 0);

  // Beside the title of the grid of estimates and standard errors, in the
  // space left under the initial values.
  seWarning_ = label(this, "lbl_aviso_ee", "", 2340, 1995, 1725, 630);
  seWarning_->setWordWrap(true);
  seWarning_->resize(px(1725), px(630));
  seWarning_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
  {
    QPalette p = seWarning_->palette();
    p.setColor(QPalette::WindowText, QColor(176, 0, 0));
    seWarning_->setPalette(p);
  }
  seWarning_->hide();
  label(this, "Label1", "Estimación de Parámetros", 120, 2280, 1935, 255);
  grid1_ = grid(this, "MSHFlexGrid1", 4, 3, 1, 1, 120, 2640, 3015, 1095);
  label(this, "lbl_r2", "R-Cuadrada", 240, 3840, 975, 255);
  txtR2_ = textBox(this, "txt_r2", 1320, 3840, 1215, 285);
  // The centred R² in the strip between R-Cuadrada and the next grid's title.
  r2Centred_ = label(this, "lbl_r2_centrada", "", 240, 4125, 3840, 195);
  r2Centred_->setToolTip(QString::fromUtf8(
      "1 − SSQ / Σ(talla − media)²: la parte de la variación de las tallas alrededor de su media que explica la "
      "curva. R-Cuadrada compara con 0 en lugar de con la media y sale casi siempre cerca de 1."));
  label(this, "Label2", "Matriz de Varianza-Covarianza", 120, 4320, 2295, 255);
  grid2_ = grid(this, "MSHFlexGrid2", 3, 3, 0, 0, 120, 4680, 3015, 855);
  label(this, "Label3", "Matriz de Correlaciones", 120, 5760, 1815, 255);
  grid3_ = grid(this, "MSHFlexGrid3", 3, 3, 0, 0, 120, 6120, 3015, 855);

  command2_ = new QPushButton(QString::fromUtf8("Gráfico"), this);
  command2_->setObjectName("Command2");
  place(command2_, 2400, 7200, 1215, 375);

  text1_ = new ReportView(this);
  text1_->setObjectName("Text1");
  text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // From the top of the client area down to 6855 twips, level with the
  // bottom of the correlation grid, so its first line and its scroll arrow
  // are in sight.
  place(text1_, 4080, 0, 6735, 6855);

  set_form_size(this, 10905, 7890);
  setFixedSize(size());

  saveResults_ = add_save_results_action(this);
  connect(saveResults_, &QAction::triggered, this, [this] { save_results_dialog(ctx_.platform, this, results_); });
  for (QTableWidget* g : {grid1_, grid2_, grid3_}) install_cell_copy(g);
  saveReport_ = new QAction(QString::fromUtf8("Guardar informe..."), text1_);
  saveReport_->setObjectName("mnuGuardarInforme");
  connect(saveReport_, &QAction::triggered, this, [this] { save_report_dialog(ctx_.platform, this, reportText()); });
  text1_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text1_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu* menu = text1_->createStandardContextMenu();
    menu->addSeparator();
    menu->addAction(saveReport_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(text1_->viewport()->mapToGlobal(at));
  });

  // Load.
  const Workspace& s = ctx_.state;
  grid1_->item(0, 1)->setText(QString::fromUtf8("Parámetros"));
  grid1_->item(0, 2)->setText(QString::fromUtf8("Error Estandar"));
  grid1_->item(1, 0)->setText("L_inf");
  grid1_->item(2, 0)->setText("k");
  grid1_->item(3, 0)->setText("t0");
  fit_header_columns(grid1_, 4080 - 120);
  command2_->setEnabled(false);
  optNpn_->setEnabled(s.n_datos != 0);
  if (s.n_datos != 0) {
    text2_->setText("500");
    text3_->setText("1");
    text4_->setText("0.1");
  } else {
    command1_->setEnabled(false);
  }
  optPn_->setEnabled(s.n_frec != 0);

  connect(optNpn_, &QRadioButton::clicked, this, [this] { command1_->setEnabled(true); });
  connect(optPn_, &QRadioButton::clicked, this, [this] { command1_->setEnabled(true); });
  connect(command1_, &QPushButton::clicked, this, [this] { realizar(); });
  connect(command2_, &QPushButton::clicked, this, [this] { grafico(); });

  ctx_.onDataLoaded(this, [this] { forgetResults(); });

  install_help_key(this, ctx_.platform);
  ctx_.track(this);
}

// Results are of the data they were computed from: a new load clears the
// grids and R-squared, and marks the report with the file it belongs to.
void MarquardtWindow::forgetResults() {
  const Workspace& s = ctx_.state;
  for (int r = 1; r <= 3; ++r) {
    for (int c = 1; c <= 2; ++c) grid1_->item(r, c)->setText(QString());
  }
  for (QTableWidget* g : {grid2_, grid3_}) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) g->item(r, c)->setText(QString());
    }
  }
  txtR2_->clear();
  r2Centred_->clear();
  seWarning_->hide();
  results_ = ResultsTable{};
  saveResults_->setEnabled(false);
  command2_->setEnabled(false);
  if (!text1_->text(u"\n").isEmpty()) {
    text1_->append(QString::fromUtf8("\n--- El informe anterior es de «%1»; se cargó «%2». ---\n")
                       .arg(resultsPath_, ctx_.dataPath)
                       .toStdString());
  }
  optNpn_->setEnabled(s.n_datos != 0);
  optPn_->setEnabled(s.n_frec != 0);
  if (optPn_->isChecked() && s.n_frec == 0) {
    modes_->setExclusive(false);
    optPn_->setChecked(false);
    modes_->setExclusive(true);
  }
  command1_->setEnabled(s.n_datos != 0);
}

void MarquardtWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!focusSet_) {
    focusSet_ = true;
    command1_->setFocus();
  }
}

QString MarquardtWindow::reportText() const { return text1_->text(u"\r\n"); }

void MarquardtWindow::realizar() {
  if (!optNpn_->isChecked() && !optPn_->isChecked()) {
    ctx_.platform.message(this, QString::fromUtf8("Elija «Datos Ponderados» o «Datos no Ponderados»."),
                          MsgIcon::Warning, QString());
    return;
  }
  const Modo modo = optNpn_->isChecked() ? Modo::NoPonderado : Modo::Ponderado;

  const std::optional<Params> b0 = read_or_warn(ctx_.platform, this, [&] {
    if (modo == Modo::Ponderado && ctx_.state.n_frec == 0) {
      // The window was opened on a three-column file and a two-column one loaded since.
      throw Failure("Los datos cargados no tienen frecuencias: elija «Datos no Ponderados».");
    }
    return read_initial_values(text2_->text().toStdString(), text3_->text().toStdString(),
                               text4_->text().toStdString());
  });
  if (!b0) return;

  BoxSink report(ctx_.state.n_datos);
  BusyCursor busy;
  try {
    const ResultadoMarquardt fit = ajuste_marquardt(ctx_.state, modo, (*b0)[0], (*b0)[1], (*b0)[2], report);
    GridsView view(grid1_, grid2_, grid3_, txtR2_);
    const EstadisticasAjuste st = escribir_resultados(ctx_.state, fit, view, report);
    results_ = marquardt_results(ctx_.state, fit, st,
                                 {grid1_->item(1, 1)->text().toStdString(), grid1_->item(2, 1)->text().toStdString(),
                                  grid1_->item(3, 1)->text().toStdString()},
                                 txtR2_->text().toStdString());
    saveResults_->setEnabled(true);
    text1_->append(report.take());
    resultsPath_ = ctx_.dataPath;
    r2Centred_->setText(QString::fromUtf8("R-Cuadrada centrada: ") + QString::fromStdString(r2_centrada_text(fit)));
    showStandardErrorWarning(modo);
    command2_->setEnabled(true);
    const std::vector<std::string> warnings = fit_warnings(fit);
    if (!warnings.empty()) {
      busy.release();
      ctx_.platform.message(this, joined(warnings), MsgIcon::Warning, QString::fromUtf8("Ajuste no fiable"));
    }
  } catch (const std::exception& e) {
    // What the run appended before the failure stays in the report.
    text1_->append(report.take());
    busy.release();
    ctx_.reportFailure(this, e);
  }
}

// The analysis's warning on a weighted fit of means per age: the standard
// errors assume every fish of an age had the mean length.
void MarquardtWindow::showStandardErrorWarning(Modo modo) {
  QString text;
  if (modo == Modo::Ponderado) {
    try {
      for (const auto& c : analysis::check_data(ctx_.state, true)) {
        if (c.code == "medias_por_edad") text = QString::fromStdString(c.text);
      }
    } catch (const std::exception&) {
      // The fit itself has read these data; nothing more to say.
    }
  }
  seWarning_->setText(text.isEmpty() ? QString() : QString::fromUtf8("⚠ Errores estándar demasiado pequeños"));
  seWarning_->setToolTip(text);
  seWarning_->setVisible(!text.isEmpty());
}

void MarquardtWindow::sugerir() {
  try {
    // Weighted when that option is chosen, so the start suits the fit to come.
    const analysis::Sample sample = analysis::make_sample(ctx_.state, optPn_->isChecked());
    const std::array<std::string, 3> texts = analysis::suggestion_texts(analysis::suggest_start(sample));
    text2_->setText(QString::fromStdString(texts[0]));
    text3_->setText(QString::fromStdString(texts[1]));
    text4_->setText(QString::fromStdString(texts[2]));
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void MarquardtWindow::grafico() {
  try {
    // The estimates as the grid shows them, to four decimals.
    const double linf = val(grid1_->item(1, 1)->text());
    const double k = val(grid1_->item(2, 1)->text());
    const double t0 = val(grid1_->item(3, 1)->text());
    open_frmgraph(ctx_, this, linf, k, t0);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

QWidget* create_frmMarq(AppContext& ctx) { return new MarquardtWindow(ctx); }

}  // namespace nalvi
