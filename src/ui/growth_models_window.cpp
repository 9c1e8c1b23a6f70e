// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/growth_models_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "core/analysis/fit_analysis.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/models/model_report.h"
#include "core/models/registry.h"
#include "render/models_chart.h"
#include "ui/app_context.h"
#include "ui/platform/help_key.h"
#include "ui/plot_view.h"
#include "ui/results_export.h"
#include "ui/windows.h"

namespace nalvi {

// A run on the worker thread: its own copy of the sample and the settings;
// the window reads only the atomics while it runs.
struct GrowthModelsWindow::Job {
  // The worker fits this copy, so loading new data in the main state during a run cannot change
  // what is being fitted.
  analysis::Sample sample;
  std::vector<std::string> ids;
  models::CurveSettings settings;
  models::FitOptions options;
  // The UI thread sets cancel, and compare_models reads it through options.cancel. The progress
  // callback writes run and done, poll reads them, and finished is set last.
  std::atomic<bool> cancel{false};
  std::atomic<int> run{0};   // the model whose bootstrap runs (0, 1, ...)
  std::atomic<int> done{0};  // its resamples done
  std::atomic<bool> finished{false};
  // Only the worker writes result and error. The UI reads them in finish(), after the thread has
  // been joined.
  std::optional<models::Comparison> result;
  std::string error;
  std::thread thread;

  // work() hooks the progress callback and the cancel flag into this job's own options before
  // fitting. finished is set after the try/catch, so it turns true whether the run ended normally
  // or with an error.
  void work() {
    try {
      // The callback ignores its third argument and keeps only the model index and the resamples
      // done.
      options.progress = [this](int r, int d, int) {
        run = r;
        done = d;
      };
      options.cancel = &cancel;
      models::Comparison c = models::compare_models(sample, ids, settings, options);
      // A cancelled bootstrap leaves fits without their intervals: the whole
      // run is dropped rather than shown as if complete.
      if (!cancel) result = std::move(c);
    } catch (const std::exception& e) {
      error = e.what();
    }
    finished = true;
  }
};

namespace {

QString num(double v) { return QString::fromStdString(text15(v)); }
// An absent value shows as a dash, not as an empty cell.
QString num(const std::optional<double>& v) { return v ? num(*v) : QString::fromUtf8("—"); }

QLineEdit* box(QWidget* parent, const char* name, const char* text) {
  auto* e = new QLineEdit(QString::fromUtf8(text), parent);
  e->setObjectName(name);
  return e;
}

// "3; 5.5" -> {3, 5.5}; blanks give none.
std::vector<double> numbers(const QLineEdit* e, const char* what) {
  std::vector<double> out;
  for (const QString& part : e->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    if (!part.trimmed().isEmpty()) out.push_back(read_typed_number(part.trimmed().toStdString(), what));
  }
  return out;
}

// Result tables are read-only, allow several cells to be selected, show no row numbers and copy
// cells through install_cell_copy.
QTableWidget* result_table(QWidget* parent, const char* name) {
  auto* t = new QTableWidget(0, 0, parent);
  t->setObjectName(name);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  t->verticalHeader()->hide();
  t->setWordWrap(false);
  install_cell_copy(t);
  return t;
}

// A cell whose text parses as a number is right-aligned. Cells such as "—", "= vb" or "no: …" fail
// to parse and stay left-aligned.
void set_row(QTableWidget* t, int row, const QStringList& cells) {
  for (int col = 0; col < cells.size(); ++col) {
    auto* item = new QTableWidgetItem(cells[col]);
    // Numbers line up on the right; reasons read from the left.
    bool number = false;
    cells[col].toDouble(&number);
    if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, col, item);
  }
}

}  // namespace

GrowthModelsWindow::GrowthModelsWindow(AppContext& ctx) : QWidget(nullptr, Qt::Window), ctx_(ctx) {
  setObjectName("frmModelos");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Modelos de crecimiento"));

  auto* chosen = new QGroupBox(QString::fromUtf8("Modelos"), this);
  auto* grid = new QGridLayout(chosen);
  int i = 0;
  // There is one checkbox per model id, laid out in two columns: the id with index i goes to row
  // i/2, column i%2, so the fifth id (i = 4) lands at row 2, column 0. compare() reads models_,
  // keyed by id, to collect the chosen models.
  for (const std::string& id : models::model_ids()) {
    auto* check = new QCheckBox(QString::fromStdString(id), chosen);
    check->setObjectName(QString::fromStdString("chk_" + id));
    check->setChecked(id == "vb" || id == "gompertz" || id == "logistico" || id == "richards");
    grid->addWidget(check, i / 2, i % 2);
    models_[id] = check;
    ++i;
  }

  auto* options = new QGroupBox(QString::fromUtf8("Opciones"), this);
  auto* form = new QFormLayout(options);
  error_ = new QComboBox(options);
  error_->setObjectName("cmb_error");
  error_->addItems({QString::fromUtf8("aditivo"), QString::fromUtf8("multiplicativo")});
  weighted_ = new QCheckBox(QString::fromUtf8("Ponderado (frecuencias)"), options);
  weighted_->setObjectName("chk_ponderado");
  // The defaults are a 0.95 level, no bootstrap resamples and seed 1. A blank L0 leaves
  // settings.l0 unset.
  level_ = box(options, "txt_nivel", "0.95");
  bootstrap_ = box(options, "txt_bootstrap", "0");
  seed_ = box(options, "txt_semilla", "1");
  l0_ = box(options, "txt_l0", "");
  ages_ = box(options, "txt_edades", "");
  ages_->setPlaceholderText(QString::fromUtf8("p. ej. 2; 5.5"));
  ages_->setToolTip(
      QString::fromUtf8("Edades separadas por punto y coma: la talla media de cada modelo a esas edades."));
  lengths_ = box(options, "txt_tallas", "");
  lengths_->setPlaceholderText(QString::fromUtf8("p. ej. 30; 45"));
  lengths_->setToolTip(QString::fromUtf8("Tallas separadas por punto y coma: la edad de cada modelo a esas tallas."));
  form->addRow(QString::fromUtf8("&Error"), error_);
  form->addRow(QString(), weighted_);
  form->addRow(QString::fromUtf8("&Nivel de confianza"), level_);
  form->addRow(QString::fromUtf8("Remuestras &bootstrap"), bootstrap_);
  form->addRow(QString::fromUtf8("&Semilla"), seed_);
  form->addRow(QString::fromUtf8("L&0 (vb-l0-fija)"), l0_);
  form->addRow(QString::fromUtf8("Tallas a las e&dades"), ages_);
  form->addRow(QString::fromUtf8("Edades a las &tallas"), lengths_);

  compare_ = new QPushButton(QString::fromUtf8("&Comparar"), this);
  compare_->setObjectName("cmd_comparar");
  compare_->setDefault(true);
  cancel_ = new QPushButton(QString::fromUtf8("Cance&lar"), this);
  cancel_->setObjectName("cmd_cancelar");
  progress_ = new QProgressBar(this);
  progress_->setObjectName("prg_bootstrap");
  progress_->setFormat(QString::fromUtf8("Bootstrap: %p %"));
  status_ = new QLabel(this);
  status_->setObjectName("lbl_estado");
  status_->setWordWrap(true);
  auto* runRow = new QHBoxLayout;
  runRow->addWidget(compare_);
  runRow->addWidget(cancel_);
  runRow->addStretch(1);

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(chosen);
  leftLayout->addWidget(options);
  leftLayout->addLayout(runRow);
  leftLayout->addWidget(progress_);
  leftLayout->addWidget(status_);
  leftLayout->addStretch(1);

  analysis_ = new QPushButton(QString::fromUtf8("&Análisis completo..."), this);
  analysis_->setObjectName("cmd_analisis");
  analysis_->setToolTip(QString::fromUtf8("El análisis entero del modelo elegido en la tabla."));
  copy_ = new QPushButton(QString::fromUtf8("C&opiar"), this);
  copy_->setObjectName("cmd_copiar");
  save_ = new QPushButton(QString::fromUtf8("&Guardar resultados..."), this);
  save_->setObjectName("cmd_guardar");
  auto* actions = new QHBoxLayout;
  actions->addWidget(analysis_);
  actions->addWidget(copy_);
  actions->addWidget(save_);
  actions->addStretch(1);

  table_ = result_table(this, "grd_modelos");
  // The ten headers match, in order, the ten cells showResult builds for each row.
  table_->setColumnCount(10);
  table_->setHorizontalHeaderLabels({QString::fromUtf8("Modelo"), QString::fromUtf8("k"), QString::fromUtf8("N"),
                                     QString::fromUtf8("S"), QString::fromUtf8("log-verosimilitud"),
                                     QString::fromUtf8("AIC"), QString::fromUtf8("AICc"), QString::fromUtf8("ΔAICc"),
                                     QString::fromUtf8("Peso"), QString::fromUtf8("Convergencia")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->horizontalHeader()->setStretchLastSection(true);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tab_modelos");
  chart_ = new PlotView(ctx_.platform, tabs_);
  chart_->setObjectName("pic_modelos");
  chart_->clear(QString::fromUtf8("Pulse «Comparar» para ver los datos y las curvas de los modelos."));
  auto* residualsPage = new QWidget(tabs_);
  residualModel_ = new QComboBox(residualsPage);
  residualModel_->setObjectName("cbo_residuos");
  residuals_ = new PlotView(ctx_.platform, residualsPage);
  residuals_->setObjectName("pic_residuos");
  residuals_->clear(QString::fromUtf8("Los residuos de cada modelo aparecen tras la comparación."));
  auto* residualsLayout = new QVBoxLayout(residualsPage);
  auto* pick = new QHBoxLayout;
  auto* pickLabel = new QLabel(QString::fromUtf8("&Modelo:"), residualsPage);
  pickLabel->setBuddy(residualModel_);
  pick->addWidget(pickLabel);
  pick->addWidget(residualModel_, 1);
  residualsLayout->addLayout(pick);
  residualsLayout->addWidget(residuals_, 1);
  averaging_ = new QPlainTextEdit(tabs_);
  averaging_->setObjectName("txt_promedio");
  averaging_->setReadOnly(true);
  tabs_->addTab(chart_, QString::fromUtf8("Curvas"));
  tabs_->addTab(residualsPage, QString::fromUtf8("Residuos"));
  tabs_->addTab(averaging_, QString::fromUtf8("Promedio de modelos"));

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addLayout(actions);
  auto* split = new QSplitter(Qt::Vertical, right);
  split->addWidget(table_);
  split->addWidget(tabs_);
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // Room for the header and five models without scrolling; the chart takes the rest.
  split->setSizes({(fontMetrics().height() + 12) * 7, 440});
  rightLayout->addWidget(split, 1);

  auto* main = new QSplitter(Qt::Horizontal, this);
  main->addWidget(left);
  main->addWidget(right);
  main->setStretchFactor(0, 0);
  main->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(main);

  timer_ = new QTimer(this);
  // While a run is active, poll() reads the worker's progress every 50 ms.
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, &GrowthModelsWindow::poll);
  connect(compare_, &QPushButton::clicked, this, [this] { compare(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  connect(analysis_, &QPushButton::clicked, this, [this] { openAnalysis(); });
  connect(copy_, &QPushButton::clicked, this, [this] { copyTable(); });
  connect(save_, &QPushButton::clicked, this, [this] { saveResults(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { openAnalysis(); });
  // Each residualModel_ item stores its table row as data. A row whose model did not converge has
  // no item, so findData returns -1 and the residual plot stays as it was.
  connect(table_, &QTableWidget::currentCellChanged, this, [this](int row) {
    // The residuals follow the model chosen in the table.
    const int at = residualModel_->findData(row);
    if (at >= 0) residualModel_->setCurrentIndex(at);
  });
  connect(residualModel_, &QComboBox::currentIndexChanged, this, [this] { showResiduals(); });
  // New data make the shown results stale, so forget() clears them and cancels any run.
  ctx_.onDataLoaded(this, [this] { forget(); });
  // A non-empty text tells the quit check that a run is still going.
  ctx_.onQuitCheck(this,
                   [this] { return running() ? QString::fromUtf8("una comparación de modelos en curso") : QString(); });
  // With no result yet, this disables Analysis, Copy and Save and stops the timer.
  setRunning(false);
  resize(1180, 760);
  install_help_key(this, ctx_.platform, QStringLiteral("modelos.html"));
  ctx_.track(this);
}

// The worker thread uses the Job through a raw pointer, so the destructor asks it to cancel and
// waits for it to end before job_ destroys the Job.
GrowthModelsWindow::~GrowthModelsWindow() {
  if (job_) {
    job_->cancel = true;
    job_->thread.join();
  }
}

// The result buttons are enabled only when idle and a result exists. The progress bar appears only
// for a run that has bootstrap resamples.
void GrowthModelsWindow::setRunning(bool on) {
  compare_->setEnabled(!on);
  cancel_->setEnabled(on);
  const bool shown = !on && result_.has_value();
  analysis_->setEnabled(shown);
  copy_->setEnabled(shown);
  save_->setEnabled(shown);
  progress_->setVisible(on && job_ && job_->options.bootstrap > 0);
  if (on) timer_->start();
  else timer_->stop();
}

// Only one run exists at a time. Every input is read into a fresh job before job_ is set, so a bad
// entry is reported and leaves no job, and the previous results stay on screen.
void GrowthModelsWindow::compare() {
  if (job_) return;
  auto job = std::make_unique<Job>();
  try {
    if (ctx_.state.n_datos <= 0) throw Failure("No hay datos cargados.");
    for (const std::string& id : models::model_ids()) {
      if (models_[id]->isChecked()) job->ids.push_back(id);
    }
    if (job->ids.empty()) throw Failure("Elija al menos un modelo.");
    if (!l0_->text().trimmed().isEmpty()) job->settings.l0 = read_typed_number(l0_->text().toStdString(), "L0");
    models::FitOptions& options = job->options;
    options.error = error_->currentIndex() == 1 ? models::ErrorKind::Multiplicative : models::ErrorKind::Additive;
    options.level = read_typed_number(level_->text().toStdString(), "El nivel de confianza");
    // The level must lie strictly between 0 and 1, so 0, 1 and NaN are all rejected.
    if (!(options.level > 0.0 && options.level < 1.0)) throw Failure("El nivel de confianza debe estar entre 0 y 1.");
    bool ok = false;
    const int b = bootstrap_->text().trimmed().toInt(&ok);
    if (!ok || b < 0 || b > 100000) throw Failure("El número de remuestras debe ser un entero entre 0 y 100000.");
    options.bootstrap = b;
    // toULongLong fails on a sign, a fraction or any other text, so only a non-negative integer is
    // accepted.
    const qulonglong seed = seed_->text().trimmed().toULongLong(&ok);
    if (!ok) throw Failure("La semilla debe ser un número entero no negativo.");
    options.seed = seed;
    options.ages = numbers(ages_, "La edad");
    options.lengths = numbers(lengths_, "La talla");
    job->sample = analysis::make_sample(ctx_.state, weighted_->isChecked());
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return;
  }
  job_ = std::move(job);
  // The bar runs over resamples times models, and is at least 1 so that a run without bootstrap
  // does not get a 0–0 range. With 200 resamples and 4 models the range is 0–800.
  progress_->setRange(0, std::max(1, job_->options.bootstrap * static_cast<int>(job_->ids.size())));
  progress_->setValue(0);
  status_->setText(job_->options.bootstrap > 0 ? QString::fromUtf8("Ajustando los modelos y su bootstrap...")
                                               : QString::fromUtf8("Ajustando los modelos..."));
  setRunning(true);
  Job* j = job_.get();
  // job_ keeps ownership of the Job; the thread only gets its address.
  j->thread = std::thread([j] { j->work(); });
}

// Cancelling only sets the flag. The run still ends through poll() and finish() once the worker
// stops.
void GrowthModelsWindow::cancel() {
  if (job_) job_->cancel = true;
}

void GrowthModelsWindow::poll() {
  if (!job_) return;
  // The value is the finished models' resamples plus the current model's count. With 200
  // resamples, a model index of 2 and 50 done, it is 2 × 200 + 50 = 450.
  progress_->setValue(job_->run.load() * job_->options.bootstrap + job_->done.load());
  if (job_->finished.load()) finish();
}

// waitForRun blocks until the worker ends, then finishes at once instead of waiting for the timer.
void GrowthModelsWindow::waitForRun() {
  if (!job_) return;
  job_->thread.join();
  finish();
}

void GrowthModelsWindow::finish() {
  // Moving the job out clears job_ first, so compare() can start again and poll() does nothing
  // more. The joinable check covers the case where waitForRun has already joined.
  std::unique_ptr<Job> job = std::move(job_);
  if (job->thread.joinable()) job->thread.join();
  // A cancelled run never replaces result_: whatever was shown before stays. A run that was not
  // cancelled but has no result failed, and its error text is shown.
  if (job->cancel) {
    status_->setText(result_ ? QString::fromUtf8("Cancelado: se muestran los resultados anteriores.")
                             : QString::fromUtf8("Cancelado: sin resultados."));
  } else if (!job->result) {
    status_->setText(QString::fromUtf8("Sin resultado: ") + QString::fromStdString(job->error));
    ctx_.platform.message(this, QString::fromStdString(job->error), MsgIcon::None, QString());
  } else {
    result_ = std::move(job->result);
    // The fitted sample is kept with the result, so the charts and the analysis window use the
    // data that were actually fitted.
    sample_ = std::move(job->sample);
    level_value_ = job->options.level;
    showResult();
  }
  setRunning(false);
}

void GrowthModelsWindow::showResult() {
  const models::Comparison& c = *result_;
  table_->setRowCount(0);
  // The blocker keeps currentIndexChanged from redrawing the residuals while the selector is
  // refilled; showResiduals runs once at the end.
  const QSignalBlocker block(residualModel_);
  residualModel_->clear();
  for (const auto& r : c.rows) {
    const int row = table_->rowCount();
    table_->insertRow(row);
    const models::ModelFit& f = r.fit;
    QStringList cells = {QString::fromStdString(f.id)};
    if (f.converged) {
      cells << QString::number(f.k) << num(f.n) << num(f.ssq) << num(f.loglik) << num(f.aic) << num(f.aicc)
            << num(r.delta_aicc)
            << (r.same_as.empty() ? num(r.weight) : QString::fromUtf8("= ") + QString::fromStdString(r.same_as))
            << QString::fromUtf8("sí");
      // Only converged models get a selector entry, and each entry's data is its row in the table
      // and in c.rows.
      residualModel_->addItem(QString::fromStdString(f.title), row);
    } else {
      // The reason goes last, where its length widens no column of numbers.
      cells << QString() << num(c.n) << QString() << QString() << QString() << QString() << QString() << QString()
            << QString::fromUtf8("no: ") + QString::fromStdString(f.message);
    }
    set_row(table_, row, cells);
  }
  table_->resizeColumnsToContents();
  if (table_->rowCount() > 0) table_->selectRow(0);
  QString text;
  // When averaging was not done, the tab shows its reason. Otherwise it lists L_inf, if present,
  // and each requested length at age.
  if (!c.averaging.done) {
    text = QString::fromStdString(c.averaging.reason);
  } else {
    text = QString::fromUtf8("Promedio de modelos (Burnham y Anderson 2002, EE incondicional):\n");
    if (c.averaging.linf) {
      text += QString::fromUtf8("L_inf = %1 (EE %2; [%3; %4])\n")
                  .arg(num(c.averaging.linf->value), num(c.averaging.linf->se), num(c.averaging.linf->lo),
                       num(c.averaging.linf->hi));
    }
    for (const auto& a : c.averaging.lengths) {
      text += QString::fromUtf8("Talla a la edad %1 = %2 (EE %3; [%4; %5])\n")
                  .arg(num(*a.at), num(a.value), num(a.se), num(a.lo), num(a.hi));
    }
  }
  averaging_->setPlainText(text);
  chart_->setPlot(models_plot(c, sample_));
  showResiduals();
  status_->setText(
      QString::fromUtf8("Comparación terminada (error %1, N = %2).").arg(QString::fromStdString(c.error), num(c.n)));
}

void GrowthModelsWindow::showResiduals() {
  // The selector is empty before any result and when no model converged.
  if (!result_ || residualModel_->currentIndex() < 0) {
    residuals_->clear(QString::fromUtf8("Ningún modelo convergió: no hay residuos."));
    return;
  }
  // The item data is the index into result_->rows, because rows were added to the table in the
  // same order.
  const auto row = static_cast<std::size_t>(residualModel_->currentData().toInt());
  residuals_->setPlot(model_residuals_plot(result_->rows[row].fit, sample_));
}

void GrowthModelsWindow::forget() {
  // Results of data that are gone are not shown; a run on them is dropped.
  cancel();
  result_.reset();
  sample_.clear();
  table_->setRowCount(0);
  residualModel_->clear();
  averaging_->clear();
  chart_->clear(QString::fromUtf8("Pulse «Comparar» para ver los datos y las curvas de los modelos."));
  residuals_->clear(QString::fromUtf8("Los residuos de cada modelo aparecen tras la comparación."));
  status_->clear();
  // running() can still be true while the cancelled worker winds down, so the buttons follow that
  // state.
  setRunning(running());
}

void GrowthModelsWindow::openAnalysis() {
  if (!result_ || result_->rows.empty()) return;
  // With no current row, the first model is analysed.
  const int row = std::max(table_->currentRow(), 0);
  const models::ModelFit& f = result_->rows[static_cast<std::size_t>(row)].fit;
  if (!f.converged) {
    ctx_.platform.message(this,
                          QString::fromUtf8("El modelo %1 no convergió: %2")
                              .arg(QString::fromStdString(f.id), QString::fromStdString(f.message)),
                          MsgIcon::None, QString());
    return;
  }
  // An analysis window that is already open is reused and given the new fit; otherwise a new one
  // is made.
  auto* w = dynamic_cast<ModelAnalysisWindow*>(ctx_.find("frmAnalisisModelo"));
  if (w == nullptr) w = new ModelAnalysisWindow(ctx_);
  w->setFit(f, sample_, level_value_);
  w->show();
  w->raise();
  w->activateWindow();
}

// The copied text is tab-separated, with the header line first and every line ending in a newline.
// A missing item gives an empty cell.
void GrowthModelsWindow::copyTable() {
  QStringList lines;
  QStringList cells;
  for (int col = 0; col < table_->columnCount(); ++col) cells << table_->horizontalHeaderItem(col)->text();
  lines << cells.join('\t');
  for (int row = 0; row < table_->rowCount(); ++row) {
    cells.clear();
    for (int col = 0; col < table_->columnCount(); ++col) {
      const QTableWidgetItem* item = table_->item(row, col);
      cells << (item ? item->text() : QString());
    }
    lines << cells.join('\t');
  }
  QApplication::clipboard()->setText(lines.join('\n') + '\n');
}

void GrowthModelsWindow::saveResults() {
  if (!result_) return;
  try {
    // save_csv_dialog passes in the separator chosen in the dialog, and comparison_csv writes the
    // shown comparison with it.
    save_csv_dialog(ctx_.platform, this, [this](char sep) { return models::comparison_csv(*result_, sep); });
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

ModelAnalysisWindow::ModelAnalysisWindow(AppContext& ctx) : QWidget(nullptr, Qt::Window), ctx_(ctx) {
  setObjectName("frmAnalisisModelo");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Análisis completo"));
  auto* tabs = new QTabWidget(this);
  tabs->setObjectName("tab_analisis");
  report_ = new QPlainTextEdit(tabs);
  report_->setObjectName("txt_informe");
  report_->setReadOnly(true);
  // A fixed-width font keeps the columns of the text report aligned.
  report_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  params_ = result_table(tabs, "grd_parametros");
  params_->setColumnCount(9);
  params_->setHorizontalHeaderLabels(
      {QString::fromUtf8("Cantidad"), QString::fromUtf8("Estimación"), QString::fromUtf8("Error estándar"),
       QString::fromUtf8("Wald inf."), QString::fromUtf8("Wald sup."), QString::fromUtf8("Perfil inf."),
       QString::fromUtf8("Perfil sup."), QString::fromUtf8("Bootstrap inf."), QString::fromUtf8("Bootstrap sup.")});
  chart_ = new PlotView(ctx_.platform, tabs);
  chart_->setObjectName("pic_ajuste");
  tabs->addTab(report_, QString::fromUtf8("Informe"));
  tabs->addTab(params_, QString::fromUtf8("Parámetros"));
  tabs->addTab(chart_, QString::fromUtf8("Gráfico"));

  auto* copy = new QPushButton(QString::fromUtf8("C&opiar informe"), this);
  copy->setObjectName("cmd_copiar");
  auto* save = new QPushButton(QString::fromUtf8("&Guardar informe..."), this);
  save->setObjectName("cmd_guardar");
  connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(report_->toPlainText()); });
  connect(save, &QPushButton::clicked, this,
          [this] { save_report_dialog(ctx_.platform, this, report_->toPlainText()); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(copy);
  buttons->addWidget(save);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs, 1);
  layout->addLayout(buttons);
  resize(860, 600);
  install_help_key(this, ctx_.platform, QStringLiteral("modelos.html"));
  ctx_.track(this);
}

// f.wald, f.profile, f.p and f.se are indexed by each parameter's position in f.names, so they
// must have at least as many entries. Bootstrap columns appear only when f.bootstrap_interval is
// non-empty, so a row has 7 or 9 cells.
void ModelAnalysisWindow::setFit(const models::ModelFit& f, const analysis::Sample& sample, double level) {
  setWindowTitle(QString::fromUtf8("Análisis completo: ") + QString::fromStdString(f.title));
  report_->setPlainText(QString::fromStdString(models::model_report_text(f)));
  // An interval end that does not exist says why, as the report does.
  const auto end = [](const std::optional<double>& v, const std::string& why) {
    return v ? num(*v) : QString::fromStdString(why);
  };
  params_->setRowCount(0);
  for (std::size_t j = 0; j < f.names.size(); ++j) {
    const auto k = static_cast<Eigen::Index>(j);
    const int row = params_->rowCount();
    params_->insertRow(row);
    const analysis::Interval& w = f.wald[j];
    const analysis::Interval& p = f.profile[j];
    QStringList cells = {QString::fromStdString(f.names[j]),
                         num(f.p(k)),
                         num(f.se(k)),
                         end(w.lo, ""),
                         end(w.hi, ""),
                         end(p.lo, p.lo_reason.empty() ? analysis::kNoLimit : p.lo_reason),
                         end(p.hi, p.hi_reason.empty() ? analysis::kNoLimit : p.hi_reason)};
    if (!f.bootstrap_interval.empty()) {
      cells << end(f.bootstrap_interval[j].lo, "") << end(f.bootstrap_interval[j].hi, "");
    }
    set_row(params_, row, cells);
  }
  for (const models::Derived& d : f.derived) {
    const int row = params_->rowCount();
    params_->insertRow(row);
    QString name = QString::fromStdString(d.what);
    if (d.at) name += QString::fromUtf8(" en ") + num(*d.at);
    // A derived quantity without a value puts its reason in the Estimación column and leaves the
    // rest empty. Its Wald ends are filled only when it has a standard error.
    QStringList cells = {name, d.value ? num(*d.value) : QString::fromStdString(d.reason)};
    if (d.value) {
      cells << num(d.se);
      const bool wald = d.se.has_value();
      cells << (wald ? end(d.wald.lo, "") : QString()) << (wald ? end(d.wald.hi, "") : QString());
      cells << end(d.profile.lo, "") << end(d.profile.hi, "");
      if (d.bootstrap) cells << end(d.bootstrap->lo, "") << end(d.bootstrap->hi, "");
    }
    set_row(params_, row, cells);
  }
  params_->resizeColumnsToContents();
  // The chart uses the sample and level of the run that produced this fit.
  chart_->setPlot(model_fit_plot(f, sample, level));
}

QWidget* create_frmModelos(AppContext& ctx) { return new GrowthModelsWindow(ctx); }

}  // namespace nalvi
