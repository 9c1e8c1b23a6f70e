// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/length_frequency_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <thread>

#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/lfq/lfq_charts.h"
#include "render/lfq_plots.h"
#include "ui/app_context.h"
#include "ui/copy_table.h"
#include "ui/length_frequency_import_window.h"
#include "ui/platform/help_key.h"
#include "ui/plot_view.h"
#include "ui/results_export.h"
#include "ui/windows.h"

namespace nalvi {

using namespace nalvi::lfq;

// A run on the worker thread: its own copy of the samples and the settings;
// the window reads only `done`, `total` and `finished` while it runs.
struct LengthFrequencyWindow::Job {
  // A private copy of the window's samples, so the worker thread never reads `data_` while the
  // user goes on with the window.
  LengthFrequency data;
  // Moving-average width in classes; `calcular` only stores values from 1 to 99.
  int ma = 5;
  bool sqrt_correction = false;
  SearchSettings settings;
  int resamples = 0;
  // Set by the GUI thread in `cancelar` and in the destructor; `search` and `bootstrap` receive
  // its address and check it while they run.
  std::atomic<bool> cancel{false};
  // Bootstrap resamples finished so far, written by the progress callback and read by `poll` every
  // 50 ms for the progress bar.
  std::atomic<int> done{0};
  // Set to the requested resample count just before the bootstrap starts; it stays 0 when no
  // bootstrap is asked for.
  std::atomic<int> total{0};
  // Stored last in `run`, after every result field, so when `poll` sees it true the optionals and
  // `error` are complete for the GUI thread to read.
  std::atomic<bool> finished{false};
  // These three optionals are filled by the worker and moved into the window by `finish` only
  // after the thread has been joined.
  std::optional<Restructured> restructured;
  std::optional<SearchResult> result;
  std::optional<LfqBootstrap> boot;
  // Text of whatever exception ended the run, including the "Cálculo cancelado." raised for a
  // cancelled search; it stays empty on success.
  std::string error;
  // Joined by `finish` or `waitForRun`, or by the destructor after it sets `cancel`.
  std::thread thread;

  // Runs the steps in this order: restructure, search, then an optional bootstrap. Any
  // std::exception is caught, so `finished` is set both on success and after such a failure.
  void run() {
    try {
      restructured = restructure(data, ma, sqrt_correction);
      SearchResult r = search(data, *restructured, settings, &cancel);
      // A cancelled search becomes an error, so `result` never holds a partial search; `finish`
      // then sees `cancel` set and shows no message box.
      if (r.cancelled) throw Failure("Cálculo cancelado.");
      result = r;
      // With 0 resamples the run ends after the search, and `boot` stays empty.
      if (resamples > 0) {
        total = resamples;
        // The bootstrap reuses the search seed and asks for 95 % intervals; the callback keeps
        // only the count done, and the second argument is ignored.
        LfqBootstrap b = bootstrap(
            data, ma, sqrt_correction, settings, resamples, settings.seed, 0.95, 0, [this](int d, int) { done = d; },
            &cancel);
        // A cancelled bootstrap is dropped but the search result is kept; `finish` then reports
        // "Bootstrap cancelado".
        if (!b.cancelled) boot = std::move(b);
      }
    } catch (const std::exception& e) {
      error = e.what();
    }
    finished = true;
  }
};

namespace {

// A line edit with its initial text, read as UTF-8, and an object name that identifies the
// control.
QLineEdit* box(QWidget* parent, const char* name, const char* text) {
  auto* b = new QLineEdit(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  return b;
}

// Results and data tables are read-only to the user but allow multi-cell selection, so ranges can
// be selected and copied.
QTableWidget* make_table(QWidget* parent, const char* name) {
  auto* t = new CopyTable(0, 0, parent);
  t->setObjectName(name);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  t->setAlternatingRowColors(true);
  return t;
}

// Numeric cells are right-aligned so that digits line up down a column.
QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

QString num(double v) { return QString::fromStdString(round4_text(v)); }

double read_number(const QLineEdit* b, const char* what) { return read_typed_number(b->text().toStdString(), what); }

// Parses the trimmed text as a whole number within [lo, hi]. For example, with lo 1 and hi 99, " 7
// " gives 7, while "3.5" or "0" throw a Failure that quotes the text as typed, e.g. "La media
// móvil debe ser un número entero entre 1 y 99, no «0»."
long long read_whole(const QLineEdit* b, const char* what, long long lo, long long hi) {
  bool ok = false;
  const long long v = b->text().trimmed().toLongLong(&ok);
  if (!ok || v < lo || v > hi) {
    throw Failure(std::string(what) + " debe ser un número entero entre " + std::to_string(lo) + " y " +
                  std::to_string(hi) + ", no «" + b->text().toStdString() + "».");
  }
  return v;
}

}  // namespace

// Builds the file row, the ELEFAN and Powell-Wetherall groups and the result tabs, then connects
// the buttons. WA_DeleteOnClose means closing the window deletes it, so the destructor also runs
// then.
LengthFrequencyWindow::LengthFrequencyWindow(AppContext& ctx) : QWidget(nullptr, Qt::Window), ctx_(ctx) {
  setAttribute(Qt::WA_DeleteOnClose);
  // `open_length_frequency_file` looks up this object name to find an open window instead of
  // making a second one.
  setObjectName("frmFrecuencias");
  setWindowTitle(QString::fromUtf8("Frecuencias de tallas"));

  auto* fileRow = new QHBoxLayout;
  auto* open = new QPushButton(QString::fromUtf8("&Abrir..."), this);
  open->setObjectName("cmd_abrir");
  file_ = new QLabel(QString::fromUtf8("Sin muestras: abra un archivo de frecuencias de tallas."), this);
  file_->setObjectName("lbl_archivo");
  file_->setWordWrap(true);
  txtWidth_ = box(this, "txt_ancho", "1");
  auto* widthLabel = new QLabel(QString::fromUtf8("Ancho de clase (tallas individuales):"), this);
  widthLabel->setBuddy(txtWidth_);
  txtWidth_->setMaximumWidth(70);
  fileRow->addWidget(open);
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(widthLabel);
  fileRow->addWidget(txtWidth_);

  auto* method = new QGroupBox(QString::fromUtf8("ELEFAN"), this);
  auto* grid = new QGridLayout(method);
  int row = 0;
  // Puts a caption in column 0 and the control across columns 1 and 2. It uses `row` by reference
  // and moves it to the next grid row.
  const auto labelled = [&](const char* caption, QWidget* w) {
    auto* l = new QLabel(QString::fromUtf8(caption), method);
    l->setBuddy(w);
    grid->addWidget(l, row, 0);
    grid->addWidget(w, row, 1, 1, 2);
    ++row;
  };
  txtMa_ = box(method, "txt_ma", "5");
  labelled("&Media móvil (clases, impar)", txtMa_);
  chkSqrt_ = new QCheckBox(QString::fromUtf8("Corrección de &raíz (Brey et al. 1988)"), method);
  chkSqrt_->setObjectName("chk_raiz");
  grid->addWidget(chkSqrt_, row++, 0, 1, 3);
  cboSearch_ = new QComboBox(method);
  cboSearch_->setObjectName("cbo_busqueda");
  cboSearch_->addItems({QString::fromUtf8("Superficie de respuesta"), QString::fromUtf8("Recocido simulado"),
                        QString::fromUtf8("Algoritmo genético")});
  // Index 2 selects the genetic algorithm; `calcular` maps indexes 0, 1 and anything else to the
  // three methods.
  cboSearch_->setCurrentIndex(2);
  labelled("&Búsqueda", cboSearch_);
  // Empty L∞ boxes mean `calcular` leaves these bounds as `SearchSettings` has them; the
  // placeholders only show the user that intent.
  txtLinfMin_ = box(method, "txt_linf_min", "");
  txtLinfMax_ = box(method, "txt_linf_max", "");
  txtLinfMin_->setPlaceholderText(QString::fromUtf8("0,5 × clase mayor"));
  txtLinfMax_->setPlaceholderText(QString::fromUtf8("1,5 × clase mayor"));
  auto* l1 = new QLabel(QString::fromUtf8("&L∞ mín. y máx."), method);
  l1->setBuddy(txtLinfMin_);
  grid->addWidget(l1, row, 0);
  grid->addWidget(txtLinfMin_, row, 1);
  grid->addWidget(txtLinfMax_, row++, 2);
  txtKMin_ = box(method, "txt_k_min", "0.01");
  txtKMax_ = box(method, "txt_k_max", "1");
  auto* l2 = new QLabel(QString::fromUtf8("&K mín. y máx."), method);
  l2->setBuddy(txtKMin_);
  grid->addWidget(l2, row, 0);
  grid->addWidget(txtKMin_, row, 1);
  grid->addWidget(txtKMax_, row++, 2);
  chkSeasonal_ = new QCheckBox(QString::fromUtf8("Crecimiento &estacional (C, ts)"), method);
  chkSeasonal_->setObjectName("chk_estacional");
  grid->addWidget(chkSeasonal_, row++, 0, 1, 3);
  txtSeed_ = box(method, "txt_semilla", "1");
  labelled("&Semilla", txtSeed_);
  txtFraction_ = box(method, "txt_fraccion", "0.01");
  labelled("&Fracción de la región", txtFraction_);
  txtBootstrap_ = box(method, "txt_bootstrap", "0");
  labelled("Remuestras b&ootstrap", txtBootstrap_);
  calcular_ = new QPushButton(QString::fromUtf8("&Calcular"), method);
  calcular_->setObjectName("cmd_calcular");
  cancelar_ = new QPushButton(QString::fromUtf8("Cance&lar"), method);
  cancelar_->setObjectName("cmd_cancelar");
  // Enabled only while a run is active, through `setRunning`.
  cancelar_->setEnabled(false);
  grid->addWidget(calcular_, row, 1);
  grid->addWidget(cancelar_, row++, 2);
  progress_ = new QProgressBar(method);
  progress_->setObjectName("prg_bootstrap");
  // %v and %m show the value and the maximum, which `calcular` sets to the resample count.
  progress_->setFormat(QString::fromUtf8("Bootstrap: %v de %m"));
  progress_->setVisible(false);
  grid->addWidget(progress_, row++, 0, 1, 3);
  status_ = new QLabel(method);
  status_->setObjectName("lbl_estado");
  status_->setWordWrap(true);
  grid->addWidget(status_, row++, 0, 1, 3);

  auto* pw = new QGroupBox(QString::fromUtf8("Powell-Wetherall"), this);
  auto* pwGrid = new QGridLayout(pw);
  txtFrom_ = box(pw, "txt_desde", "");
  txtTo_ = box(pw, "txt_hasta", "");
  auto* l3 = new QLabel(QString::fromUtf8("Tallas de corte L′ &desde y hasta"), pw);
  l3->setBuddy(txtFrom_);
  pwGrid->addWidget(l3, 0, 0, 1, 2);
  pwGrid->addWidget(txtFrom_, 1, 0);
  pwGrid->addWidget(txtTo_, 1, 1);
  pwButton_ = new QPushButton(QString::fromUtf8("&Powell-Wetherall"), pw);
  pwButton_->setObjectName("cmd_pw");
  pwGrid->addWidget(pwButton_, 2, 0, 1, 2);

  guardar_ = new QPushButton(QString::fromUtf8("&Guardar resultados..."), this);
  guardar_->setObjectName("cmd_guardar");

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(method);
  leftLayout->addWidget(pw);
  leftLayout->addWidget(guardar_);
  leftLayout->addStretch(1);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tab_frecuencias");
  dataTable_ = make_table(tabs_, "tbl_datos");
  raw_ = new PlotView(ctx_.platform, tabs_);
  raw_->setObjectName("plt_histogramas");
  restructuredView_ = new PlotView(ctx_.platform, tabs_);
  restructuredView_->setObjectName("plt_reestructuradas");
  surface_ = new PlotView(ctx_.platform, tabs_);
  surface_->setObjectName("plt_superficie");
  results_ = make_table(tabs_, "tbl_resultados");
  // Six columns: name, value, region bounds and bootstrap bounds; `showResult` leaves a bound cell
  // empty when it does not apply to that row.
  results_->setColumnCount(6);
  results_->setHorizontalHeaderLabels({QString::fromUtf8("Resultado"), QString::fromUtf8("Valor"),
                                       QString::fromUtf8("Región: mín."), QString::fromUtf8("Región: máx."),
                                       QString::fromUtf8("Bootstrap 95 %: inf."),
                                       QString::fromUtf8("Bootstrap 95 %: sup.")});
  results_->verticalHeader()->hide();
  results_->horizontalHeader()->setStretchLastSection(true);
  pwView_ = new PlotView(ctx_.platform, tabs_);
  pwView_->setObjectName("plt_pw");
  tabs_->addTab(dataTable_, QString::fromUtf8("Datos"));
  tabs_->addTab(raw_, QString::fromUtf8("Histogramas"));
  tabs_->addTab(restructuredView_, QString::fromUtf8("Reestructuradas"));
  tabs_->addTab(surface_, QString::fromUtf8("Superficie"));
  tabs_->addTab(results_, QString::fromUtf8("Resultados"));
  tabs_->addTab(pwView_, QString::fromUtf8("Powell-Wetherall"));
  raw_->clear(QString::fromUtf8("Sin muestras."));
  restructuredView_->clear(QString::fromUtf8("Calcule para ver las muestras reestructuradas y las cohortes."));
  surface_->clear(QString::fromUtf8("La superficie de respuesta aparece con la búsqueda «Superficie de respuesta»."));
  pwView_->clear(QString::fromUtf8("Indique las tallas de corte y pulse «Powell-Wetherall»."));

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(left);
  splitter->addWidget(tabs_);
  splitter->setStretchFactor(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fileRow);
  layout->addWidget(splitter, 1);

  // Polls the worker every 50 ms on the GUI thread; `setRunning` starts it only for the length of
  // a run.
  timer_ = new QTimer(this);
  timer_->setInterval(50);
  connect(timer_, &QTimer::timeout, this, &LengthFrequencyWindow::poll);
  connect(open, &QPushButton::clicked, this, &LengthFrequencyWindow::openFile);
  connect(calcular_, &QPushButton::clicked, this, &LengthFrequencyWindow::calcular);
  connect(cancelar_, &QPushButton::clicked, this, &LengthFrequencyWindow::cancelar);
  connect(pwButton_, &QPushButton::clicked, this, &LengthFrequencyWindow::powellWetherall);
  connect(guardar_, &QPushButton::clicked, this, &LengthFrequencyWindow::saveResults);
  // No data and no result yet, so this disables Calcular, Powell-Wetherall and Guardar.
  setRunning(false);
  resize(1100, 700);
  install_help_key(this, ctx_.platform, "frecuencias.html");
  ctx_.track(this);
}

// A worker still running uses the Job, and destroying a joinable std::thread calls std::terminate.
// So the run is asked to stop and joined before `job_` is freed.
LengthFrequencyWindow::~LengthFrequencyWindow() {
  if (job_) {
    job_->cancel = true;
    job_->thread.join();
  }
}

void LengthFrequencyWindow::openFile() {
  const QString path = ctx_.platform.openPath(
      this, QString::fromUtf8("Abrir frecuencias de tallas"),
      {QString::fromUtf8("Tablas de texto (*.csv *.txt *.tsv)"), QString::fromUtf8("Todos los archivos (*)")});
  // An empty path means the file dialog was cancelled.
  if (!path.isEmpty()) chooseSettings(path);
}

void LengthFrequencyWindow::chooseSettings(const QString& path) {
  // No file is read while a run holds a copy of the old samples.
  if (job_) return;
  std::string bytes;
  double width = 0.0;
  try {
    // The width is checked before the file is read, so a bad width is reported without touching
    // the file.
    width = read_number(txtWidth_, "Ancho de clase");
    bytes = read_import_file(path.toStdString());
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return;
  }
  // The bytes are moved into the dialog, so the accept callback keeps its own copy to pass to
  // `load`.
  const std::string copy = bytes;
  auto* dialog = new LengthFrequencyImportWindow(ctx_, path, std::move(bytes), width,
                                                 [this, path, copy](const ReadOptions& o) { load(path, copy, o); });
  ctx_.platform.showModal(dialog, this);
}

// Reads with default options apart from the width from the box, with no dialog. Any failure is
// reported and gives false.
bool LengthFrequencyWindow::loadFile(const QString& path) {
  // Refused while a run is active.
  if (job_) return false;
  try {
    ReadOptions o;
    o.class_width = read_number(txtWidth_, "Ancho de clase");
    return load(path, read_import_file(path.toStdString()), o);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return false;
  }
}

bool LengthFrequencyWindow::load(const QString& path, const std::string& bytes, const ReadOptions& o) {
  // Refused while a run is active.
  if (job_) return false;
  try {
    // This may throw; nothing in the window has changed yet, so a failed read leaves the previous
    // samples and results as they were.
    ReadResult rr = read_length_frequency(bytes, o);
    // The width chosen in the import dialog becomes the window's.
    txtWidth_->setText(QString::fromStdString(shortest_text(o.class_width)));
    // Taken before `rr.data` is moved out below.
    const std::string omitted = omitted_text(rr);
    data_ = std::move(rr.data);
    // Results from earlier samples no longer match the new ones, so all of them are dropped.
    restructured_.reset();
    result_.reset();
    boot_.reset();
    pw_.reset();
    file_->setText(QString::fromUtf8("%1: %2 muestras, %3 clases de %4 a %5 (amplitud %6).")
                       .arg(path)
                       .arg(data_->samples())
                       .arg(data_->classes())
                       .arg(num(data_->midpoints.front()), num(data_->midpoints.back()), num(data_->width())) +
                   (omitted.empty() ? QString() : " " + QString::fromStdString(omitted)));
    // Cut-offs proposed for Powell-Wetherall: from the mode of the summed
    // catch to the last class but one, the usual descending limb.
    std::vector<double> sum(data_->classes(), 0.0);
    // `counts` is indexed [sample][class]; this sums each class over all samples.
    for (std::size_t s = 0; s < data_->samples(); ++s) {
      for (std::size_t i = 0; i < data_->classes(); ++i) sum[i] += data_->counts[s][i];
    }
    // max_element returns the first of equal maxima, so sums {2, 9, 9, 4} give mode index 1.
    const auto mode = static_cast<std::size_t>(std::max_element(sum.begin(), sum.end()) - sum.begin());
    const double half = data_->width() / 2.0;
    // Cut-offs are lower class limits, midpoint minus half a class. With midpoints 10, 12, …, 30
    // (width 2) and the mode at 16, "desde" is 15 and "hasta" is the limit of midpoint 28, which
    // is 27.
    txtFrom_->setText(num(data_->midpoints[mode] - half));
    // With a single class, both cut-offs fall on that class.
    txtTo_->setText(num(data_->midpoints[data_->classes() >= 2 ? data_->classes() - 2 : 0] - half));
    showData();
    // `result_` was just reset, so this clears the result rows and the ELEFAN plots.
    showResult();
    pwView_->clear(QString::fromUtf8("Indique las tallas de corte y pulse «Powell-Wetherall»."));
    // Now that data is present, Calcular and Powell-Wetherall become enabled.
    setRunning(false);
    return true;
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return false;
  }
}

void LengthFrequencyWindow::showData() {
  const LengthFrequency& d = *data_;
  dataTable_->clear();
  // One row per class plus a "Total" row, and one column per sample plus the "Talla" column.
  dataTable_->setRowCount(static_cast<int>(d.classes()) + 1);
  dataTable_->setColumnCount(static_cast<int>(d.samples()) + 1);
  QStringList headers{QString::fromUtf8("Talla")};
  for (const Date& date : d.dates) headers << QString::fromStdString(iso_text(date));
  dataTable_->setHorizontalHeaderLabels(headers);
  dataTable_->verticalHeader()->hide();
  for (std::size_t i = 0; i < d.classes(); ++i) {
    dataTable_->setItem(static_cast<int>(i), 0, cell(QString::fromStdString(shortest_text(d.midpoints[i]))));
    for (std::size_t j = 0; j < d.samples(); ++j) {
      dataTable_->setItem(static_cast<int>(i), static_cast<int>(j) + 1,
                          cell(QString::fromStdString(shortest_text(d.counts[j][i]))));
    }
  }
  const int last = static_cast<int>(d.classes());
  dataTable_->setItem(last, 0, cell(QString::fromUtf8("Total")));
  for (std::size_t j = 0; j < d.samples(); ++j) {
    dataTable_->setItem(last, static_cast<int>(j) + 1, cell(QString::fromStdString(shortest_text(d.total(j)))));
  }
  // The histograms are drawn with no curve here; `showResult` redraws them with the best curve
  // after a search.
  raw_->setPlot(lfq_plots::figure_plot(raw_figure(d, std::nullopt)));
}

void LengthFrequencyWindow::setRunning(bool on) {
  // Every action is gated on no run being active, and Guardar also needs a result.
  calcular_->setEnabled(!on && data_.has_value());
  pwButton_->setEnabled(!on && data_.has_value());
  guardar_->setEnabled(!on && result_.has_value());
  cancelar_->setEnabled(on);
  // The bar appears only for runs that ask for a bootstrap.
  progress_->setVisible(on && job_ && job_->resamples > 0);
  if (on) timer_->start();
  else timer_->stop();
}

// Every input is read and checked before `job_` is set, so a throw leaves nothing running and the
// error is reported.
void LengthFrequencyWindow::calcular() {
  if (job_ || !data_) return;
  try {
    auto job = std::make_unique<Job>();
    job->data = *data_;
    job->ma = static_cast<int>(read_whole(txtMa_, "La media móvil", 1, 99));
    job->sqrt_correction = chkSqrt_->isChecked();
    SearchSettings& s = job->settings;
    // Index 0 is the response surface and 1 is simulated annealing; any other index is the genetic
    // algorithm.
    s.method = cboSearch_->currentIndex() == 0   ? SearchMethod::Surface
               : cboSearch_->currentIndex() == 1 ? SearchMethod::Annealing
                                                 : SearchMethod::Genetic;
    // When either L∞ box has text, both are read, so filling in only one makes `read_number` see
    // the other's empty text.
    if (!txtLinfMin_->text().trimmed().isEmpty() || !txtLinfMax_->text().trimmed().isEmpty()) {
      s.linf_min = read_number(txtLinfMin_, "L∞ mínimo");
      s.linf_max = read_number(txtLinfMax_, "L∞ máximo");
    }
    s.k_min = read_number(txtKMin_, "K mínimo");
    s.k_max = read_number(txtKMax_, "K máximo");
    s.seasonal = chkSeasonal_->isChecked();
    if (s.seasonal && s.method == SearchMethod::Surface) {
      throw Failure(
          "La superficie de respuesta es de la curva no estacional: para buscar C y ts elija el recocido "
          "simulado o el algoritmo genético.");
    }
    // The upper limit fits in both long long and uint64_t, so the cast keeps the value.
    s.seed = static_cast<std::uint64_t>(read_whole(txtSeed_, "La semilla", 0, 4000000000000000000LL));
    s.fraction = read_number(txtFraction_, "Fracción de la región");
    // The settings are passed through `resolved` together with the samples before they are handed
    // to the worker.
    s = resolved(s, *data_);
    job->resamples = static_cast<int>(read_whole(txtBootstrap_, "El número de remuestras", 0, 100000));
    // Only from here does `running()` report true.
    job_ = std::move(job);
    status_->setText(QString::fromUtf8("Calculando..."));
    // A range of 0 to 0 would turn a QProgressBar into a busy indicator, so the maximum is at
    // least 1.
    progress_->setRange(0, std::max(job_->resamples, 1));
    progress_->setValue(0);
    setRunning(true);
    // A raw pointer is enough, because the Job stays owned by `job_` until `finish` has joined
    // this thread.
    Job* j = job_.get();
    j->thread = std::thread([j] { j->run(); });
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void LengthFrequencyWindow::cancelar() {
  // Only raises the flag; the run stops when search or bootstrap checks it, and `poll` then
  // finishes it.
  if (job_) job_->cancel = true;
}

void LengthFrequencyWindow::poll() {
  if (!job_) return;
  // Shows how many bootstrap resamples are done.
  progress_->setValue(job_->done.load());
  if (job_->finished.load()) finish();
}

// Blocks the GUI thread until the run ends. The thread is reset after the join so that `finish`
// does not join it twice, which would throw std::system_error.
void LengthFrequencyWindow::waitForRun() {
  if (!job_) return;
  job_->thread.join();
  job_->thread = std::thread();
  finish();
}

void LengthFrequencyWindow::finish() {
  // Moving the Job out clears `job_` first, so `setRunning` and `running()` already see no run.
  std::unique_ptr<Job> job = std::move(job_);
  if (job->thread.joinable()) job->thread.join();
  setRunning(false);
  // No search result: the run was cancelled during the search or threw. A message box appears only
  // when the user did not cancel.
  if (!job->result) {
    status_->setText(QString::fromUtf8("Sin resultado: ") + QString::fromStdString(job->error));
    if (!job->cancel) ctx_.platform.message(this, QString::fromStdString(job->error), MsgIcon::None, QString());
    return;
  }
  restructured_ = std::move(job->restructured);
  result_ = std::move(job->result);
  boot_ = std::move(job->boot);
  // A bootstrap was requested but none came back, so only the search is shown.
  QString state = job->resamples > 0 && !boot_ ? QString::fromUtf8("Bootstrap cancelado: se muestra la búsqueda.")
                                               : QString::fromUtf8("Listo.");
  for (const std::string& w : search_warnings(*result_, job->settings, *data_, boot_ ? &*boot_ : nullptr)) {
    state += " " + QString::fromStdString(w);
  }
  status_->setText(state);
  showResult();
  // Called again now that `result_` holds the new result, so Guardar reflects it.
  setRunning(false);
}

void LengthFrequencyWindow::showResult() {
  results_->setRowCount(0);
  // Any missing piece means there is nothing to show, and both ELEFAN plots go back to their
  // hints.
  if (!result_ || !data_ || !restructured_) {
    restructuredView_->clear(QString::fromUtf8("Calcule para ver las muestras reestructuradas y las cohortes."));
    surface_->clear(QString::fromUtf8("La superficie de respuesta aparece con la búsqueda «Superficie de respuesta»."));
    return;
  }
  const SearchResult& r = *result_;
  // A null region or bootstrap pointer leaves those two cells empty.
  const auto add = [&](const QString& name, double v, const std::array<double, 2>* reg,
                       const std::array<double, 2>* bs) {
    const int row = results_->rowCount();
    results_->insertRow(row);
    results_->setItem(row, 0, new QTableWidgetItem(name));
    results_->setItem(row, 1, cell(num(v)));
    results_->setItem(row, 2, cell(reg ? num((*reg)[0]) : QString()));
    results_->setItem(row, 3, cell(reg ? num((*reg)[1]) : QString()));
    results_->setItem(row, 4, cell(bs ? num((*bs)[0]) : QString()));
    results_->setItem(row, 5, cell(bs ? num((*bs)[1]) : QString()));
  };
  const LfqBootstrap* b = boot_ ? &*boot_ : nullptr;
  add(QString::fromUtf8("L∞"), r.best.linf, &r.region.linf, b ? &b->linf : nullptr);
  add(QString::fromUtf8("K"), r.best.k, &r.region.k, b ? &b->k : nullptr);
  add(QString::fromUtf8("φ′"), r.phi, &r.region.phi, b ? &b->phi : nullptr);
  add(QString::fromUtf8("t_anclaje"), r.best.t_anchor, nullptr, nullptr);
  // C and ts get bootstrap bounds only when the best curve has C other than 0.
  add(QString::fromUtf8("C"), r.best.c, nullptr, b && r.best.c != 0.0 ? &b->c : nullptr);
  add(QString::fromUtf8("ts"), r.best.ts, nullptr, b && r.best.c != 0.0 ? &b->ts : nullptr);
  add(QString::fromUtf8("Rn"), r.rn, nullptr, nullptr);
  add(QString::fromUtf8("ASP"), restructured_->asp, nullptr, nullptr);
  // The label states the threshold as a percentage: a fraction of 0.01 gives 100 × (1 − 0.01) =
  // 99.
  add(QString::fromUtf8("Curvas en la región (Rn ≥ %1 % del máximo)").arg(num(100.0 * (1.0 - r.region.fraction))),
      r.region.points, nullptr, nullptr);
  add(QString::fromUtf8("Curvas evaluadas"), static_cast<double>(r.evaluations), nullptr, nullptr);
  if (b) add(QString::fromUtf8("Remuestras del bootstrap"), static_cast<double>(b->estimates.size()), nullptr, nullptr);
  results_->resizeColumnsToContents();
  restructuredView_->setPlot(lfq_plots::figure_plot(restructured_figure(*data_, *restructured_, r.best)));
  // The histograms are redrawn with the best curve over them.
  raw_->setPlot(lfq_plots::figure_plot(raw_figure(*data_, r.best)));
  // Only some searches produce a surface; otherwise the tab shows its hint again.
  if (r.surface) {
    surface_->setPlot(lfq_plots::figure_plot(surface_figure(*r.surface, r.region, r.best)));
  } else {
    surface_->clear(QString::fromUtf8("La superficie de respuesta aparece con la búsqueda «Superficie de respuesta»."));
  }
  tabs_->setCurrentWidget(restructuredView_);
}

// `pw_` changes only if both cut-offs parse and `powell_wetherall` returns; a failure keeps the
// previous analysis and is reported.
void LengthFrequencyWindow::powellWetherall() {
  if (!data_) return;
  try {
    pw_ = powell_wetherall(*data_, read_number(txtFrom_, "Talla de corte inicial"),
                           read_number(txtTo_, "Talla de corte final"));
    pwView_->setPlot(lfq_plots::figure_plot(powell_wetherall_figure(*pw_)));
    tabs_->setCurrentWidget(pwView_);
    status_->setText(
        QString::fromUtf8("Powell-Wetherall: L∞ %1 (IC 95 %: %2 a %3), Z/K %4 (IC 95 %: %5 a %6), %7 puntos.")
            .arg(num(pw_->linf), num(pw_->ic_linf[0]), num(pw_->ic_linf[1]), num(pw_->z_k), num(pw_->ic_z_k[0]),
                 num(pw_->ic_z_k[1]))
            .arg(pw_->n));
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

// Writes the results table as text, header first, with CRLF line ends; a cell with no item is
// written as an empty field.
std::string LengthFrequencyWindow::csvText(char sep) const {
  std::string t;
  const std::string s(1, sep);
  for (int c = 0; c < results_->columnCount(); ++c) {
    t += (c ? s : "") + results_->horizontalHeaderItem(c)->text().toStdString();
  }
  t += "\r\n";
  for (int r = 0; r < results_->rowCount(); ++r) {
    for (int c = 0; c < results_->columnCount(); ++c) {
      const QTableWidgetItem* item = results_->item(r, c);
      t += (c ? s : "") + (item ? item->text().toStdString() : std::string());
    }
    t += "\r\n";
  }
  return t;
}

void LengthFrequencyWindow::saveResults() {
  if (!result_) return;
  // The dialog chooses the separator and calls `csvText` with it.
  save_csv_dialog(ctx_.platform, this, [this](char sep) { return csvText(sep); });
}

QWidget* create_frmFrecuencias(AppContext& ctx) { return new LengthFrequencyWindow(ctx); }

// Reuses a visible "frmFrecuencias" window; a closed one still waiting for deletion is not
// visible, so a new window is made instead. Then it asks for a file.
void open_length_frequency_file(AppContext& ctx) {
  auto* w = qobject_cast<QWidget*>(ctx.find("frmFrecuencias"));
  auto* win = dynamic_cast<LengthFrequencyWindow*>(w);
  if (win == nullptr || !win->isVisible()) {
    win = new LengthFrequencyWindow(ctx);
    win->show();
  }
  win->raise();
  win->activateWindow();
  // `openFile` does nothing while that window has a run active, because `chooseSettings` refuses
  // then.
  win->openFile();
}

}  // namespace nalvi
