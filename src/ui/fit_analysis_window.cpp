// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fit_analysis_window.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QKeyEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "ui/results_export.h"
#include "render/analysis_plots.h"
#include "ui/app_context.h"
#include "ui/copy_table.h"
#include "ui/plot_view.h"
#include "ui/platform/help_key.h"
#include "ui/windows.h"

namespace nalvi {

// A run: a copy of the loaded data (a new load never changes what a run
// reads), the options, and what the worker thread hands back. The window
// only reads `done`, `total` and `finished` while the worker runs.
struct FitAnalysisWindow::Job {
  // Copied from the loaded workspace when calcular starts the run, so the worker never reads the
  // live state.
  Workspace data;
  QString path;
  analysis::AnalysisOptions options;
  // Set by the window from cancelar, dataLoaded or the destructor; run hands its address only to
  // run_bootstrap, so the first analysis always runs to its end.
  std::atomic<bool> cancel{false};
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  // Stored last in run, after result or error has been written. The window therefore reads those
  // two only once it has loaded true here.
  std::atomic<bool> finished{false};
  // Left empty when the analysis throws; error then holds the message that finish shows.
  std::optional<analysis::AnalysisResult> result;
  std::string error;
  std::thread thread;

  // Runs on the worker thread started in calcular and touches no widget.
  void run() {
    try {
      // The analysis without its bootstrap, then the bootstrap with progress
      // and a way to stop it.
      analysis::AnalysisOptions first = options;
      // The copy has no resamples, so analyse only fits. The real count is resampled below, where
      // progress and cancelling are possible.
      first.bootstrap = 0;
      analysis::AnalysisResult r = analysis::analyse(data, first);
      if (options.bootstrap > 0) {
        // Set before the bootstrap starts, so poll can size the progress bar before the first
        // progress callback arrives.
        total = options.bootstrap;
        r.bootstrap = analysis::run_bootstrap(
            r.sample, r.b, options.bootstrap, options.seed, r.level, options.threads,
            [this](int d, int t) {
              // Only atomics are written here; the window picks them up on its 50 ms timer.
              done = d;
              total = t;
            },
            &cancel);
      }
      result = std::move(r);
    } catch (const std::exception& e) {
      // Any std::exception ends the run with an empty result; a cancelled bootstrap does not come
      // here, because it is reported inside the result.
      error = e.what();
    }
    // Reached on success and on failure alike, so poll always ends the run.
    finished = true;
  }
};

namespace {

// Index j matches b(j), se(j) and the interval arrays in every table and summary line.
constexpr const char* kNames[3] = {"L_inf", "K", "t0"};

// Numbers for reading, never for reading back: significant digits, the point
// as decimal separator whatever the locale.
QString num(double v, int digits = 7) { return QString::number(v, 'g', digits); }

// A missing limit shows its reason, or kNoLimit when the reason is empty; a present one shows 6
// significant digits.
QString end_text(const std::optional<double>& v, const std::string& reason) {
  return v ? num(*v, 6) : QString::fromStdString(reason.empty() ? std::string(analysis::kNoLimit) : reason);
}

// For example, lo 12.5 and hi 40 give "[12.5; 40]".
QString interval_text(const analysis::Interval& i) {
  return QString::fromUtf8("[%1; %2]").arg(end_text(i.lo, i.lo_reason), end_text(i.hi, i.hi_reason));
}

// A number typed in a box: blanks around it ignored, a decimal comma or
// point, an exponent allowed; anything else is refused with the box's name.
double read_number(const QLineEdit* box, const char* what) {
  return read_typed_number(box->text().toStdString(), what);
}

// The trimmed text must parse as a whole number within [lo, hi]. " 1000 " gives 1000, while "1e3"
// or "10.5" fail to parse and throw a Failure naming the box and its range.
long long read_whole(const QLineEdit* box, const char* what, long long lo, long long hi) {
  bool ok = false;
  const long long v = box->text().trimmed().toLongLong(&ok);
  if (!ok || v < lo || v > hi) {
    throw Failure(std::string(what) + " debe ser un número entero entre " + std::to_string(lo) + " y " +
                  std::to_string(hi) + ", no «" + box->text().toStdString() + "».");
  }
  return v;
}

// Starts with no rows and grows through add_row. As a CopyTable, its Ctrl+C copies the whole
// selection.
QTableWidget* make_table(QWidget* parent, const char* name, const QStringList& headers) {
  auto* t = new CopyTable(0, static_cast<int>(headers.size()), parent);
  t->setObjectName(name);
  t->setHorizontalHeaderLabels(headers);
  t->verticalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  t->setAlternatingRowColors(true);
  t->setWordWrap(false);
  // The row height is the font height plus 6 pixels of room.
  t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
  t->horizontalHeader()->setStretchLastSection(true);
  return t;
}

// Every column gets an item, even past the given cells, so copying and results_csv find text in
// each cell. The tooltip keeps the whole text once fillTable narrows a column.
void add_row(QTableWidget* t, const QStringList& cells) {
  const int row = t->rowCount();
  t->insertRow(row);
  for (int c = 0; c < t->columnCount(); ++c) {
    auto* item = new QTableWidgetItem(c < cells.size() ? cells[c] : QString());
    item->setToolTip(item->text());
    t->setItem(row, c, item);
  }
}

QLineEdit* box(QWidget* parent, const char* name, const char* text) {
  auto* b = new QLineEdit(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

// A field is quoted only when it holds the separator, a quote or a newline, and its quotes are
// doubled. With ';', a;b becomes "a;b". The header comes from the labels make_table set. Lines end
// in CRLF, the last one too.
QString results_csv(const QTableWidget* table, QChar separator) {
  const auto field = [separator](QString text) {
    if (text.contains(separator) || text.contains('"') || text.contains('\n')) {
      text.replace("\"", "\"\"");
      text = '"' + text + '"';
    }
    return text;
  };
  QStringList lines;
  QStringList header;
  for (int c = 0; c < table->columnCount(); ++c) header << field(table->horizontalHeaderItem(c)->text());
  lines << header.join(separator);
  for (int r = 0; r < table->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) {
      const QTableWidgetItem* item = table->item(r, c);
      cells << field(item ? item->text() : QString());
    }
    lines << cells.join(separator);
  }
  return lines.join("\r\n") + "\r\n";
}

// Builds the options, the result tabs and the chart tabs. It then hooks the timer, the buttons,
// the data-loaded and quit checks, and shows what is loaded.
FitAnalysisWindow::FitAnalysisWindow(AppContext& ctx) : QWidget(nullptr, Qt::Window), ctx_(ctx) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmAnalisis");
  setWindowTitle(QString::fromUtf8("Análisis del ajuste"));

  data_ = new QLabel(this);
  data_->setObjectName("lbl_datos");
  data_->setWordWrap(true);
  data_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* options = new QGroupBox(QString::fromUtf8("Opciones"), this);
  auto* grid = new QGridLayout(options);
  optNpn_ = new QRadioButton(QString::fromUtf8("No ponderado"), options);
  optNpn_->setObjectName("opt_npn");
  optPn_ = new QRadioButton(QString::fromUtf8("Ponderado (frecuencias)"), options);
  optPn_->setObjectName("opt_pn");
  // Unweighted is the default; describeData checks it again whenever frequencies are missing.
  optNpn_->setChecked(true);
  grid->addWidget(optNpn_, 0, 0, 1, 2);
  grid->addWidget(optPn_, 0, 2, 1, 2);
  const auto labelled = [&](const char* caption, QLineEdit* edit, int row, int col) {
    auto* l = new QLabel(QString::fromUtf8(caption), options);
    l->setBuddy(edit);
    grid->addWidget(l, row, col);
    grid->addWidget(edit, row + 1, col);
  };
  // The initial values the non-linear window's fit starts from.
  txtLinf_ = box(options, "txt_linf", "500");
  // The defaults below are used only if the user leaves them, and every run reads them afresh in
  // calcular.
  txtK_ = box(options, "txt_k", "1");
  txtT0_ = box(options, "txt_t0", "0.1");
  txtLevel_ = box(options, "txt_nivel", "0.95");
  txtBootstrap_ = box(options, "txt_bootstrap", "1000");
  txtSeed_ = box(options, "txt_semilla", "1");
  labelled("Valor inicial de &L_inf", txtLinf_, 1, 0);
  labelled("Valor inicial de &K", txtK_, 1, 1);
  labelled("Valor inicial de t&0", txtT0_, 1, 2);
  labelled("&Nivel de confianza", txtLevel_, 3, 0);
  labelled("Remuestras &bootstrap", txtBootstrap_, 3, 1);
  labelled("&Semilla", txtSeed_, 3, 2);
  // Grid layout: captions on rows 1 and 3 with their boxes under them on rows 2 and 4. Calcular
  // sits beside the first row of boxes and Cancelar beside the second.
  calcular_ = new QPushButton(QString::fromUtf8("&Calcular"), options);
  calcular_->setObjectName("cmd_calcular");
  cancelar_ = new QPushButton(QString::fromUtf8("Cancela&r"), options);
  cancelar_->setObjectName("cmd_cancelar");
  cancelar_->setEnabled(false);
  grid->addWidget(calcular_, 2, 3);
  grid->addWidget(cancelar_, 4, 3);
  progress_ = new QProgressBar(options);
  progress_->setObjectName("prg_bootstrap");
  // %v and %m are QProgressBar's value and maximum, so the bar reads for example "Bootstrap: 250
  // de 1000".
  progress_->setFormat(QString::fromUtf8("Bootstrap: %v de %m"));
  progress_->setVisible(false);
  grid->addWidget(progress_, 5, 0, 1, 4);
  status_ = new QLabel(options);
  status_->setObjectName("lbl_estado");
  status_->setWordWrap(true);
  grid->addWidget(status_, 6, 0, 1, 4);

  resultTabs_ = new QTabWidget(this);
  resultTabs_->setObjectName("tab_resultados");
  table_ = make_table(resultTabs_, "tbl_resultados",
                      {QString::fromUtf8("Resultado"), QString::fromUtf8("Valor"), QString::fromUtf8("Error estándar"),
                       QString::fromUtf8("Límite inferior"), QString::fromUtf8("Límite superior")});
  // The context menu built in the connect below replaces the default one.
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  resultTabs_->addTab(table_, QString::fromUtf8("Resultados"));
  checks_ = new QPlainTextEdit(resultTabs_);
  checks_->setObjectName("txt_comprobaciones");
  checks_->setReadOnly(true);
  resultTabs_->addTab(checks_, QString::fromUtf8("Comprobación"));
  auto* agePage = new QWidget(resultTabs_);
  auto* ageLayout = new QVBoxLayout(agePage);
  ageTable_ =
      make_table(agePage, "tbl_residuos_edad",
                 {QString::fromUtf8("Edad"), QString::fromUtf8("Peso (n)"), QString::fromUtf8("Residuo medio")});
  runs_ = new QLabel(agePage);
  runs_->setObjectName("lbl_rachas");
  runs_->setWordWrap(true);
  runs_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ageLayout->addWidget(ageTable_);
  ageLayout->addWidget(runs_);
  resultTabs_->addTab(agePage, QString::fromUtf8("Residuos por edad"));
  auto* summaryPage = new QWidget(resultTabs_);
  auto* summaryLayout = new QVBoxLayout(summaryPage);
  summary_ = new QPlainTextEdit(summaryPage);
  summary_->setObjectName("txt_resumen");
  summary_->setReadOnly(true);
  summary_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  auto* copySummary = new QPushButton(QString::fromUtf8("Co&piar resumen"), summaryPage);
  copySummary->setObjectName("cmd_copiar_resumen");
  summaryLayout->addWidget(summary_);
  summaryLayout->addWidget(copySummary, 0, Qt::AlignRight);
  resultTabs_->addTab(summaryPage, QString::fromUtf8("Resumen"));

  chartTabs_ = new QTabWidget(this);
  chartTabs_->setObjectName("tab_graficos");
  growth_ = new PlotView(ctx_.platform, chartTabs_);
  growth_->setObjectName("graf_crecimiento");
  byAge_ = new PlotView(ctx_.platform, chartTabs_);
  byAge_->setObjectName("graf_residuos_edad");
  byFitted_ = new PlotView(ctx_.platform, chartTabs_);
  byFitted_->setObjectName("graf_residuos_ajustada");
  chartTabs_->addTab(growth_, QString::fromUtf8("Crecimiento"));
  chartTabs_->addTab(byAge_, QString::fromUtf8("Residuos y edad"));
  chartTabs_->addTab(byFitted_, QString::fromUtf8("Residuos y talla ajustada"));

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(options);
  leftLayout->addWidget(resultTabs_, 1);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(chartTabs_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  // The initial widths of the splitter panes; later resizes follow the 2:3 stretch factors.
  split->setSizes({600, 660});
  split->setChildrenCollapsible(false);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(data_);
  outer->addWidget(split, 1);
  resize(1280, 800);

  // The worker never touches widgets. This timer, running only while a job exists, reads its
  // atomics on the window's thread and ends the run through finish.
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, [this] { poll(); });
  connect(calcular_, &QPushButton::clicked, this, [this] { calcular(); });
  connect(cancelar_, &QPushButton::clicked, this, [this] { cancelar(); });
  for (QLineEdit* e : {txtLinf_, txtK_, txtT0_, txtLevel_, txtBootstrap_, txtSeed_}) {
    // Enter in any box starts a run only when Calcular is enabled, that is, when data is loaded
    // and no run is going on.
    connect(e, &QLineEdit::returnPressed, this, [this] {
      if (calcular_->isEnabled()) calcular();
    });
  }
  connect(copySummary, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(summary_->toPlainText()); });
  // A new menu is built per request and deleted when it closes. Saving is offered only when a
  // result exists.
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromUtf8("Copiar"), this,
                    [this] { QApplication::clipboard()->setText(selection_text(table_)); });
    QAction* save = menu->addAction(QString::fromUtf8("Guardar resultados..."), this, [this] { saveResults(); });
    save->setEnabled(result_.has_value());
    menu->popup(table_->viewport()->mapToGlobal(at));
  });

  ctx_.onDataLoaded(this, [this] { dataLoaded(); });
  // Returns what would be lost on quitting, or an empty string when nothing would be: no result,
  // or one already saved.
  ctx_.onQuitCheck(this, [this] {
    if (running()) return QString::fromUtf8("un análisis del ajuste en curso");
    if (!result_ || saved_) return QString();
    return result_->bootstrap ? QString::fromUtf8("el análisis del ajuste con su bootstrap")
                              : QString::fromUtf8("el análisis del ajuste");
  });
  install_help_key(this, ctx_.platform, "analisis.html");
  ctx_.track(this);
  describeData();
  clearResults(QString::fromUtf8("Pulse «Calcular» para analizar los datos cargados."));
}

// Cancels and joins so the worker never outlives the Job it points into. The join still waits for
// the non-bootstrap part, which the flag does not stop.
FitAnalysisWindow::~FitAnalysisWindow() {
  if (job_) {
    job_->cancel = true;
    job_->thread.join();
  }
}

// Enables the controls for the current state and writes the data line. Weighted fitting is allowed
// only with frequencies; otherwise the choice falls back to unweighted.
void FitAnalysisWindow::describeData() {
  const Workspace& s = ctx_.state;
  const bool loaded = s.n_datos > 0;
  calcular_->setEnabled(loaded && !job_);
  optPn_->setEnabled(loaded && s.n_frec != 0);
  if (!optPn_->isEnabled()) optNpn_->setChecked(true);
  if (!loaded) {
    data_->setText(QString::fromUtf8("No hay datos cargados: abra un archivo de datos con «Archivo > Abrir...»."));
    return;
  }
  const QString file = ctx_.dataPath.isEmpty() ? QString::fromUtf8("(sin nombre)") : ctx_.dataPath;
  data_->setText(QString::fromUtf8("Datos cargados: %1 — %2 filas%3.")
                     .arg(file)
                     .arg(s.n_datos)
                     .arg(s.n_frec != 0 ? QString::fromUtf8(", con frecuencias") : QString()));
}

// Joins before resetting, since the thread holds a raw pointer to the Job being freed.
void FitAnalysisWindow::dataLoaded() {
  // A run on the old data is of no use any more.
  if (job_) {
    job_->cancel = true;
    job_->thread.join();
    job_.reset();
    setRunning(false);
  }
  describeData();
  clearResults(QString::fromUtf8("Se cargaron datos nuevos: pulse «Calcular» para analizarlos."));
}

// Emptying result_ also disables saving in the context menu and silences the quit check.
void FitAnalysisWindow::clearResults(const QString& why) {
  result_.reset();
  analysedPath_.clear();
  table_->setRowCount(0);
  ageTable_->setRowCount(0);
  checks_->clear();
  runs_->clear();
  summary_->clear();
  growth_->clear(why);
  byAge_->clear(why);
  byFitted_->clear(why);
  status_->setText(why);
}

// Calcular stays off while running and also whenever no data is loaded.
void FitAnalysisWindow::setRunning(bool on) {
  calcular_->setEnabled(!on && ctx_.state.n_datos > 0);
  cancelar_->setEnabled(on);
  progress_->setVisible(on);
  if (on) {
    poll_->start();
  } else {
    poll_->stop();
  }
}

// Every box is read and checked before clearResults. A bad value therefore throws to the handler
// and leaves the previous result on screen.
void FitAnalysisWindow::calcular() {
  if (job_) return;
  try {
    if (ctx_.state.n_datos <= 0) throw Failure("No hay datos cargados.");
    auto job = std::make_unique<Job>();
    job->options.weighted = optPn_->isChecked();
    job->options.start = analysis::Vec3(read_number(txtLinf_, "L_inf inicial"), read_number(txtK_, "K inicial"),
                                        read_number(txtT0_, "t0 inicial"));
    job->options.level = read_number(txtLevel_, "Nivel de confianza");
    // Written as a negation so that a NaN level is refused as well.
    if (!(job->options.level > 0.0 && job->options.level < 1.0)) {
      throw Failure("El nivel de confianza debe estar entre 0 y 1 (por ejemplo 0.95).");
    }
    job->options.bootstrap = static_cast<int>(read_whole(txtBootstrap_, "El número de remuestras", 0, 100000));
    // The upper bound fits both long long and the uint64 seed.
    job->options.seed = static_cast<std::uint64_t>(read_whole(txtSeed_, "La semilla", 0, 4000000000000000000LL));
    // Read afresh at every run: whatever file is loaded now is what is analysed.
    job->data = ctx_.state;
    job->path = ctx_.dataPath;
    clearResults(QString::fromUtf8("Calculando..."));
    // With 0 resamples the range is 0..1, not 0..0, which QProgressBar would show as a busy
    // indicator.
    progress_->setRange(0, std::max(1, job->options.bootstrap));
    progress_->setValue(0);
    job_ = std::move(job);
    Job* j = job_.get();
    // The Job stays owned by job_; the raw pointer j stays valid because every path that frees the
    // Job joins the thread first.
    j->thread = std::thread([j] { j->run(); });
    setRunning(true);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

// Only raises the flag. The run still ends through poll and finish, and its result reports the
// bootstrap as cancelled.
void FitAnalysisWindow::cancelar() {
  if (job_) {
    job_->cancel = true;
    status_->setText(QString::fromUtf8("Cancelando el bootstrap..."));
  }
}

// total stays 0 until the bootstrap sets it, so until then the bar keeps the range calcular gave
// it.
void FitAnalysisWindow::poll() {
  if (!job_) return;
  const int total = job_->total.load();
  if (total > 0) {
    progress_->setRange(0, total);
    progress_->setValue(job_->done.load());
  }
  if (job_->finished.load()) finish();
}

// Blocks until the worker ends, then finishes at once without waiting for the timer. The thread is
// cleared so that finish finds nothing to join.
void FitAnalysisWindow::waitForRun() {
  if (!job_) return;
  job_->thread.join();
  job_->thread = std::thread();
  job_->finished = true;
  finish();
}

// Taking the job out of job_ first leaves the window free for a new run; the join is a no-op after
// waitForRun.
void FitAnalysisWindow::finish() {
  std::unique_ptr<Job> job = std::move(job_);
  if (job->thread.joinable()) job->thread.join();
  setRunning(false);
  // A failure empties every view, puts the message in the status line and also shows it in a
  // message box.
  if (!job->result) {
    clearResults(QString::fromUtf8("No se pudo analizar: ") + QString::fromStdString(job->error));
    ctx_.platform.message(this, QString::fromStdString(job->error), MsgIcon::None, QString());
    return;
  }
  // Set before showResult, because the data line and the summary print it.
  analysedPath_ = job->path;
  showResult(*job->result);
}

// Every new result starts unsaved, so the quit check asks about it until saveResults succeeds.
void FitAnalysisWindow::showResult(const analysis::AnalysisResult& r) {
  result_ = r;
  saved_ = false;
  const QString file = analysedPath_.isEmpty() ? QString::fromUtf8("(sin nombre)") : analysedPath_;
  QString what = QString::fromUtf8("Analizado: %1 — %2 observaciones").arg(file).arg(r.sample.size());
  // Only weighted fits show the total frequency beside the observation count.
  if (r.mode == "ponderado") what += QString::fromUtf8(", frecuencia total %1").arg(num(r.n, 15));
  what += QString::fromUtf8(" (%1 filas, ajuste %2).").arg(r.rows).arg(QString::fromStdString(r.mode));
  data_->setText(what);

  fillTable(r);
  fillAgeResiduals(r);
  QStringList checks;
  for (const auto& c : r.checks) checks << QString::fromUtf8("• ") + QString::fromStdString(c.text);
  checks_->setPlainText(checks.isEmpty()
                            ? QString::fromUtf8("La comprobación de los datos no encontró nada que señalar.")
                            : checks.join("\n\n"));
  summary_->setPlainText(summary(r));
  growth_->setPlot(analysis_plots::growth_with_bands(r));
  byAge_->setPlot(analysis_plots::residuals_by_age(r));
  byFitted_->setPlot(analysis_plots::residuals_by_fitted(r));

  QString status;
  // A cancelled bootstrap takes the status line over the convergence message; the data-check count
  // is appended in both cases.
  if (r.bootstrap && r.bootstrap->cancelled) {
    status = QString::fromUtf8("Bootstrap cancelado tras %1 de %2 remuestras: sin intervalos bootstrap.")
                 .arg(r.bootstrap->done)
                 .arg(r.bootstrap->resamples);
  } else {
    status = r.converged
                 ? QString::fromUtf8("Análisis terminado.")
                 : QString::fromUtf8("Análisis terminado, pero el óptimo no cumplió el criterio de convergencia.");
  }
  if (!r.checks.empty()) {
    status += QString::fromUtf8(" La comprobación de los datos señala %1 asunto(s).").arg(r.checks.size());
  }
  status_->setText(status);
}

// Row order: the three estimates, the means-per-age note, the Wald, profile and bootstrap
// intervals, the bootstrap counts, then the fit measures.
void FitAnalysisWindow::fillTable(const analysis::AnalysisResult& r) {
  table_->setRowCount(0);
  const QString level = analysis_plots::level_text(r.level);
  // Means per age: the standard errors are too small, which the table says
  // beside each of them and in a note row.
  const QString se_note = r.means_per_age ? QString::fromUtf8(" *") : QString();
  for (int j = 0; j < 3; ++j) {
    add_row(table_, {QString::fromUtf8(kNames[j]), num(r.b(j), 10), num(r.se(j), 6) + se_note});
  }
  const auto intervals = [&](const char* kind, const std::array<analysis::Interval, 3>& iv) {
    for (int j = 0; j < 3; ++j) {
      const auto& i = iv[static_cast<std::size_t>(j)];
      // Interval rows leave the value and error columns empty and put the limits in the last two
      // columns.
      add_row(table_, {QString::fromUtf8("%1: intervalo %2 %3").arg(kNames[j], QString::fromUtf8(kind), level),
                       {},
                       {},
                       end_text(i.lo, i.lo_reason),
                       end_text(i.hi, i.hi_reason)});
    }
  };
  if (r.means_per_age) {
    add_row(table_, {QString::fromUtf8("* Errores estándar demasiado pequeños: el archivo parece de medias por edad")});
  }
  intervals("de Wald", r.wald);
  intervals("de perfil", r.profile);
  // A cancelled bootstrap still lists its counts and seed, but no intervals.
  if (r.bootstrap && !r.bootstrap->cancelled) intervals("bootstrap", r.bootstrap->interval);
  if (r.bootstrap) {
    add_row(table_, {QString::fromUtf8("Remuestras bootstrap (hechas)"), QString::number(r.bootstrap->done)});
    add_row(table_,
            {QString::fromUtf8("Remuestras sin convergencia (excluidas)"), QString::number(r.bootstrap->failed)});
    add_row(table_, {QString::fromUtf8("Semilla"), QString::number(r.bootstrap->seed)});
    if (!r.bootstrap->warning.empty()) {
      add_row(table_, {QString::fromUtf8("Atención"), QString::fromStdString(r.bootstrap->warning)});
    }
  }
  const auto measure = [&](const QString& name, const QString& value) { add_row(table_, {name, value}); };
  measure(QString::fromUtf8("N (observaciones%1)")
              .arg(r.mode == "ponderado" ? QString::fromUtf8(", frecuencia total") : QString()),
          num(r.n, 15));
  measure(QString::fromUtf8("Suma de cuadrados residual S"), num(r.ssq, 10));
  measure(QString::fromUtf8("s² = S / (N − 3)"), num(r.s2, 8));
  measure(QString::fromUtf8("Desviación típica residual s"), num(r.s, 8));
  measure(QString::fromUtf8("Convergencia del óptimo"),
          r.converged ? QString::fromUtf8("sí") : QString::fromUtf8("no"));
  measure(QString::fromUtf8("R² centrado"), num(r.r2_centred, 6));
  measure(QString::fromUtf8("R-Cuadrada (ventana no lineal, sin centrar)"), num(r.r2_uncentred, 6));
  if (r.ssq > 0.0) measure(QString::fromUtf8("AIC"), num(r.aic, 8));  // undefined for a perfect fit
  measure(QString::fromUtf8("AICc"),
          r.aicc ? num(*r.aicc, 8) : QString::fromUtf8("no definido: ") + QString::fromStdString(r.aicc_reason));
  if (r.phi_prime) measure(QString::fromUtf8("φ′ = log10 K + 2 log10 L_inf"), num(*r.phi_prime, 6));
  if (r.t95) measure(QString::fromUtf8("Edad al 95 % de L_inf"), num(*r.t95, 6));
  // Walks the pairs below the diagonal: L_inf–K, L_inf–t0, then K–t0.
  for (int i = 1; i < 3; ++i) {
    for (int j = 0; j < i; ++j) {
      measure(QString::fromUtf8("Correlación %1 – %2").arg(kNames[j], kNames[i]), num(r.correlation(i, j), 4));
    }
  }
  for (int j = 0; j < 3; ++j) {
    measure(QString::fromUtf8("Valor sugerido de %1").arg(kNames[j]), num(r.suggestion.b(j), 8));
  }
  // A failed non-linear fit gives one row with its message instead of six rows of values and
  // differences.
  if (r.marquardt.ok) {
    for (int j = 0; j < 3; ++j) {
      measure(QString::fromUtf8("Ajuste no lineal: %1").arg(kNames[j]), num(r.marquardt.b(j), 10));
    }
    for (int j = 0; j < 3; ++j) {
      measure(QString::fromUtf8("Ajuste no lineal: diferencia relativa de %1").arg(kNames[j]),
              num(r.marquardt.relative_difference(j), 3));
    }
  } else {
    measure(QString::fromUtf8("Ajuste no lineal"), QString::fromStdString(r.marquardt.message));
  }
  measure(QString::fromUtf8("Arranques que convergieron"),
          QString::fromUtf8("%1 de %2").arg(r.multistart.converged).arg(r.multistart.starts));
  measure(QString::fromUtf8("Mínimos distintos encontrados"), QString::number(r.multistart.minima.size()));
  if (r.runs.p) measure(QString::fromUtf8("Prueba de rachas: p"), num(*r.runs.p, 4));
  // Sizes the columns to their contents first, then caps the first two.
  table_->resizeColumnsToContents();
  // Long names and texts are cut short on screen (whole in their tooltip, in
  // a copy and in the saved file), so the limits stay in view beside them.
  table_->setColumnWidth(0, std::min(table_->columnWidth(0), 210));
  table_->setColumnWidth(1, std::min(table_->columnWidth(1), 110));
}

// Fills one row per age with its weight and mean residual, then the runs-test line that summary
// reuses.
void FitAnalysisWindow::fillAgeResiduals(const analysis::AnalysisResult& r) {
  ageTable_->setRowCount(0);
  for (const auto& a : r.age_residuals) add_row(ageTable_, {num(a.age, 10), num(a.n, 15), num(a.mean, 6)});
  ageTable_->resizeColumnsToContents();
  QString runs = QString::fromUtf8(
                     "Prueba de rachas sobre el signo del residuo medio por edad: %1 positivos, %2 negativos, "
                     "%3 rachas")
                     .arg(r.runs.positive)
                     .arg(r.runs.negative)
                     .arg(r.runs.runs);
  // z and p are shown only when both exist.
  if (r.runs.z && r.runs.p) runs += QString::fromUtf8(", z = %1, p = %2").arg(num(*r.runs.z, 4), num(*r.runs.p, 4));
  runs += ". " + QString::fromStdString(r.runs.reading);
  runs_->setText(runs);
}

// Builds the plain-text summary from the result, analysedPath_ and the runs label. It therefore
// needs fillAgeResiduals to have run first, as showResult does.
QString FitAnalysisWindow::summary(const analysis::AnalysisResult& r) const {
  QStringList out;
  const QString level = analysis_plots::level_text(r.level);
  out << QString::fromUtf8("Análisis del ajuste de von Bertalanffy");
  out << QString::fromUtf8("Archivo: %1")
             .arg(analysedPath_.isEmpty() ? QString::fromUtf8("(sin nombre)") : analysedPath_);
  out << QString::fromUtf8("Ajuste %1; N = %2 (%3 filas).")
             .arg(QString::fromStdString(r.mode), num(r.n, 15))
             .arg(r.rows);
  out << QString();
  if (!r.checks.empty()) {
    out << QString::fromUtf8("Comprobación de los datos:");
    for (const auto& c : r.checks) out << QString::fromUtf8("  • ") + QString::fromStdString(c.text);
    out << QString();
  }
  out << QString::fromUtf8("Valores iniciales sugeridos: L_inf = %1, K = %2, t0 = %3%4.")
             .arg(num(r.suggestion.b(0), 8), num(r.suggestion.b(1), 8), num(r.suggestion.b(2), 8),
                  r.suggestion.fallback
                      ? QString::fromUtf8(" (valores de reserva: las medias por edad no mostraban crecimiento)")
                      : QString());
  if (r.marquardt.ok) {
    out << QString::fromUtf8(
               "Ajuste de la ventana no lineal desde los valores iniciales: L_inf = %1, K = %2, t0 = %3, "
               "S = %4 (%5); S supera al del óptimo en una fracción de %6.")
               .arg(num(r.marquardt.b(0), 10), num(r.marquardt.b(1), 10), num(r.marquardt.b(2), 10),
                    num(r.marquardt.ssq, 10),
                    r.marquardt.converged ? QString::fromUtf8("convergió") : QString::fromUtf8("interrumpido"),
                    num(r.marquardt.ssq_excess, 3));
  } else {
    out << QString::fromUtf8("Ajuste de la ventana no lineal desde los valores iniciales: ") +
               QString::fromStdString(r.marquardt.message);
  }
  out << QString::fromUtf8("Óptimo de mínimos cuadrados: L_inf = %1, K = %2, t0 = %3; S = %4, s² = %5; %6.")
             .arg(num(r.b(0), 10), num(r.b(1), 10), num(r.b(2), 10), num(r.ssq, 10), num(r.s2, 8),
                  r.converged ? QString::fromUtf8("convergió")
                              : QString::fromUtf8("no cumplió el criterio de convergencia"));
  QString multi = QString::fromUtf8("Varios arranques: %1 de %2 convergieron; ")
                      .arg(r.multistart.converged)
                      .arg(r.multistart.starts);
  // No converged start, a single shared minimum, or a list of the distinct minima with their start
  // counts.
  if (r.multistart.converged == 0) {
    multi += QString::fromUtf8("ningún arranque llegó a un mínimo, así que no confirman el óptimo.");
  } else if (r.multistart.same_minimum) {
    multi += QString::fromUtf8("todos llegan al mismo mínimo.");
  } else {
    multi += QString::fromUtf8("hay otros mínimos:");
    for (const auto& m : r.multistart.minima) {
      multi += QString::fromUtf8(" [L_inf = %1, K = %2, t0 = %3, S = %4, %5 arranque(s)]")
                   .arg(num(m.b(0)), num(m.b(1)), num(m.b(2)), num(m.ssq, 10))
                   .arg(m.count);
    }
  }
  out << multi;
  out << QString();
  out << QString::fromUtf8("Estimaciones, errores estándar e intervalos al %1:").arg(level);
  for (int j = 0; j < 3; ++j) {
    QString line = QString::fromUtf8("  %1 = %2, error estándar %3; Wald %4; perfil %5")
                       .arg(QString::fromUtf8(kNames[j]), num(r.b(j), 10), num(r.se(j), 6),
                            interval_text(r.wald[static_cast<std::size_t>(j)]),
                            interval_text(r.profile[static_cast<std::size_t>(j)]));
    if (r.bootstrap && !r.bootstrap->cancelled) {
      line +=
          QString::fromUtf8("; bootstrap %1").arg(interval_text(r.bootstrap->interval[static_cast<std::size_t>(j)]));
    }
    out << line + ".";
  }
  if (r.means_per_age) {
    out << QString::fromUtf8(
        "  Atención: el archivo parece de medias por edad; estos errores estándar suponen que todos "
        "los peces de una edad tenían la talla media y son demasiado pequeños.");
  }
  for (const auto& f : r.correlation_flags) out << QString::fromUtf8("  ") + QString::fromStdString(f);
  if (r.bootstrap) {
    if (r.bootstrap->cancelled) {
      out << QString::fromUtf8("Bootstrap cancelado tras %1 de %2 remuestras (semilla %3): sin intervalos.")
                 .arg(r.bootstrap->done)
                 .arg(r.bootstrap->resamples)
                 .arg(r.bootstrap->seed);
    } else {
      out << QString::fromUtf8("Bootstrap: %1 remuestras, semilla %2; %3 no convergieron y se dejaron fuera.")
                 .arg(r.bootstrap->resamples)
                 .arg(r.bootstrap->seed)
                 .arg(r.bootstrap->failed);
    }
  }
  out << QString();
  out << QString::fromUtf8("R² centrado = %1; R-Cuadrada de la ventana no lineal = %2. %3")
             .arg(num(r.r2_centred, 6), num(r.r2_uncentred, 6), QString::fromStdString(r.r2_note));
  QString measures = QString::fromUtf8("s = %1").arg(num(r.s, 8));
  if (r.ssq > 0.0) measures += QString::fromUtf8("; AIC = %1").arg(num(r.aic, 8));
  if (r.aicc) measures += QString::fromUtf8("; AICc = %1").arg(num(*r.aicc, 8));
  if (r.phi_prime) measures += QString::fromUtf8("; φ′ = %1").arg(num(*r.phi_prime, 6));
  if (r.t95) measures += QString::fromUtf8("; edad al 95 % de L_inf = %1").arg(num(*r.t95, 6));
  out << measures + ".";
  // Reuses the runs-test text fillAgeResiduals wrote, which is why it runs before summary in
  // showResult.
  out << runs_->text();
  return out.join("\n");
}

QString FitAnalysisWindow::summaryText() const { return summary_->toPlainText(); }

// The dialog picks the separator and the table is written as CSV with it. The "|| saved_" keeps an
// earlier save counted when this one is cancelled or fails.
void FitAnalysisWindow::saveResults() {
  if (!result_) return;
  try {
    saved_ = save_csv_dialog(
                 ctx_.platform, this,
                 [this](char separator) { return results_csv(table_, QChar(separator)).toUtf8().toStdString(); }) ||
             saved_;
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

// Factory that opens a new window; WA_DeleteOnClose frees it when it closes.
QWidget* create_frmAnalisis(AppContext& ctx) { return new FitAnalysisWindow(ctx); }

}  // namespace nalvi
