// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMimeData>
#include <QUrl>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <cmath>
#include <exception>

#include "ui/about_window.h"
#include "ui/app_context.h"
#include "core/data/data_file.h"
#include "ui/data_window.h"
#include "ui/import_window.h"
#include "ui/start_panel.h"
#include "ui/tag_recapture_window.h"
#include "core/import/importer.h"
#include "core/data/version.h"
#include "ui/windows.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"

namespace nalvi {

namespace {

constexpr const char* kSection = "Settings";

struct GeometryKey {
  const char* key;
  int fallback;  // twips
};
// Read and written in this order: left, top, width, height.
constexpr GeometryKey kGeometry[] = {{"MainLeft", 1000}, {"MainTop", 1000}, {"MainWidth", 6500}, {"MainHeight", 6500}};

// A stored value in twips, or the default when it is not a number or is too
// far out to be a window coordinate (a hand-edited or corrupted store).
int stored_twips(Platform& platform, const GeometryKey& g) {
  const QString text = platform.setting(kSection, g.key, QString::number(g.fallback)).trimmed();
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok || !std::isfinite(v) || std::fabs(v) > 1.0e6) return g.fallback;
  return static_cast<int>(v);
}

}  // namespace

MainWindow::MainWindow(AppContext& ctx) : QMainWindow(nullptr), ctx_(ctx) {
  setObjectName("frmMain");
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowIcon(QIcon(":/nalvi.png"));
  buildMenus();
  buildStatusBar();
  start_ = new StartPanel({[this] { openDataFile(); }, [this] { importDataFile(); }, [this](int i) { openRecent(i); },
                           [this] { ctx_.platform.showHelp(this, {}); }},
                          this);
  setCentralWidget(start_);
  start_->setRecent(recentFiles());
  start_->setVisible(ctx_.state.n_datos == 0);
  install_help_key(this, ctx_.platform);
  setAcceptDrops(true);
}

QAction* MainWindow::addItem(QMenu* menu, const char* name, const char* caption) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  return a;
}

QMenu* MainWindow::addMenu(QMenu* parent, const char* name, const char* caption) {
  QMenu* m = parent ? parent->addMenu(QString::fromUtf8(caption)) : menuBar()->addMenu(QString::fromUtf8(caption));
  // The menu and the item that opens it carry the same name.
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  return m;
}

void MainWindow::addSeparator(QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(name); }

void MainWindow::buildMenus() {
  menuBar()->setObjectName("menuBar");

  QMenu* file = addMenu(nullptr, "mnuFile", "&Archivo");
  QAction* open = addItem(file, "mnuFileOpen", "A&brir...");
  open->setShortcut(QKeySequence::Open);
  connect(open, &QAction::triggered, this, &MainWindow::openDataFile);
  QAction* import = addItem(file, "mnuFileImport", "&Importar...");
  import->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  connect(import, &QAction::triggered, this, &MainWindow::importDataFile);
  // The data table reopened after it was closed.
  connect(addItem(file, "mnuFileData", "&Tabla de Datos"), &QAction::triggered, this,
          [this] { showSingle("frmdata", [](AppContext& c) -> QWidget* { return new DataWindow(c); }); });
  // Tag-recapture records are read by their own window, into its own records.
  connect(addItem(file, "mnuFileMarcado", "Abrir marcado y recaptura..."), &QAction::triggered, this, [this] {
    showSingle("frmMarcado", create_frmMarcado);
    for (QWidget* w : ctx_.loadedWindows()) {
      if (auto* t = dynamic_cast<TagRecaptureWindow*>(w); t && t->isVisible()) t->abrir();
    }
  });
  connect(addItem(file, "mnuFileOpenLfq", "Abrir &frecuencias de tallas..."), &QAction::triggered, this,
          [this] { open_length_frequency_file(ctx_); });
  addSeparator(file, "mnuFileBarRecent");
  for (int i = 0; i < kRecentFiles; ++i) {
    QAction* a = file->addAction(QString());
    a->setObjectName(QString("mnuFileRecent%1").arg(i + 1));
    connect(a, &QAction::triggered, this, [this, i] { openRecent(i); });
    recent_.append(a);
  }
  updateRecentMenu();
  addSeparator(file, "mnuFileBar0");
  QAction* exit = addItem(file, "mnuFileExit", "&Salir");
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  QMenu* methods = addMenu(nullptr, "mnumetodos", "Métodos");
  QMenu* lin = addMenu(methods, "mnulin", "Lineales");
  connect(addItem(lin, "mnumetodosfordw", "Ford-Walford"), &QAction::triggered, this,
          [this] { showSingle("frmfordw", create_frmfordw); });
  addSeparator(lin, "mnumetodosBar1");
  connect(addItem(lin, "mnumetodosGul", "Gulland"), &QAction::triggered, this,
          [this] { showSingle("frmgul", create_frmgul); });
  addSeparator(lin, "mnumetodosBar2");
  connect(addItem(lin, "mnumetodosgulh", "Gulland-Holt"), &QAction::triggered, this,
          [this] { showSingle("frmgulh", create_frmgulh); });
  addSeparator(lin, "mnumetodosBar3");
  connect(addItem(lin, "mnumetodosbevh", "Beverton-Holt"), &QAction::triggered, this,
          [this] { showSingle("frmbevh", create_frmbevh); });
  addSeparator(methods, "mnumetodosBar4");
  QMenu* nolin = addMenu(methods, "mnunolin", "No Lineales");
  connect(addItem(nolin, "dnrp", "Marquardt-Levenberg"), &QAction::triggered, this,
          [this] { showSingle("frmMarq", create_frmMarq); });

  QMenu* est = addMenu(nullptr, "mnu_est", "Estimación");
  connect(addItem(est, "mnu_vb", "von Bertalanffy"), &QAction::triggered, this,
          [this] { showSingle("frmvonb", create_frmvonb); });
  analysis_ = addItem(est, "mnu_analisis", "Análisis del ajuste...");
  connect(analysis_, &QAction::triggered, this, [this] { showSingle("frmAnalisis", create_frmAnalisis); });
  analysis_->setEnabled(ctx_.state.n_datos > 0);
  connect(addItem(est, "mnu_grupos", "Comparar grupos..."), &QAction::triggered, this,
          [this] { showSingle("frmgrupos", create_frmgrupos); });
  connect(addItem(est, "mnu_marcado", "Marcado y recaptura..."), &QAction::triggered, this,
          [this] { showSingle("frmMarcado", create_frmMarcado); });
  connect(addItem(est, "mnu_frecuencias", "Frecuencias de tallas..."), &QAction::triggered, this,
          [this] { showSingle("frmFrecuencias", create_frmFrecuencias); });
  models_ = addItem(est, "mnu_modelos", "Modelos de crecimiento...");
  connect(models_, &QAction::triggered, this, [this] { showSingle("frmModelos", create_frmModelos); });
  models_->setEnabled(ctx_.state.n_datos > 0);

  QMenu* help = addMenu(nullptr, "mnuHelp", "Ay&uda");
  // The help viewer reports nothing back; a missing page shows the contents.
  connect(addItem(help, "mnu_cont", "Contenido"), &QAction::triggered, this,
          [this] { ctx_.platform.showHelp(this, {}); });
  connect(addItem(help, "mnuHelpAbout", "&Acerca de ..."), &QAction::triggered, this,
          [this] { showSingle("frmAbout", create_frmAbout); });
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("sbStatusBar");
  bar->setSizeGripEnabled(true);
  auto* text = new QLabel(QString::fromUtf8("Estado :"), bar);
  text->setObjectName("sbStatusBarText");
  status_ = text;
  date_ = new QLabel(bar);
  date_->setObjectName("sbStatusBarDate");
  time_ = new QLabel(bar);
  time_->setObjectName("sbStatusBarTime");
  bar->addWidget(text, 1);
  bar->addPermanentWidget(date_);
  bar->addPermanentWidget(time_);
  updateClock();
  // The date and time panels keep themselves current.
  auto* clock = new QTimer(this);
  connect(clock, &QTimer::timeout, this, &MainWindow::updateClock);
  clock->start(1000);
}

void MainWindow::updateClock() {
  const QDateTime now = QDateTime::currentDateTime();
  date_->setText(now.date().toString("dd/MM/yyyy"));
  time_->setText(now.time().toString("HH:mm"));
}

void MainWindow::load() {
  int twips[4];
  for (int i = 0; i < 4; ++i) twips[i] = stored_twips(ctx_.platform, kGeometry[i]);
  // Left and top place the outer frame; width and height are the window's own
  // area, the part the program controls (the frame belongs to the desktop and
  // is unknown until the window is shown). Saving uses the same convention, so
  // the geometry comes back unchanged.
  QRect frame(px(twips[0]), px(twips[1]), px(twips[2]), px(twips[3]));
  // A position stored on a screen that is no longer attached would put the
  // window out of reach: fall back to the default position.
  bool reachable = false;
  for (const QScreen* s : QGuiApplication::screens()) {
    if (s->availableGeometry().intersects(frame)) reachable = true;
  }
  if (!reachable) frame.moveTopLeft(QPoint(px(kGeometry[0].fallback), px(kGeometry[1].fallback)));
  move(frame.topLeft());
  resize(frame.size());
}

void MainWindow::saveGeometryToStore() {
  const int values[4] = {pos().x(), pos().y(), width(), height()};
  for (int i = 0; i < 4; ++i) {
    ctx_.platform.setSetting(kSection, kGeometry[i].key, QString::number(values[i] * 15));
  }
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Results that only live in a window are asked about once; "No" keeps the
  // program running as it was.
  const QStringList unsaved = ctx_.unsavedResults();
  if (!unsaved.isEmpty() &&
      !ctx_.platform.ask(
          this, QString::fromUtf8("Hay resultados sin guardar (%1). ¿Salir de todos modos?").arg(unsaved.join(", ")),
          QString::fromUtf8("Salir"))) {
    event->ignore();
    return;
  }
  // Newest first, so that a window opened from another closes before it.
  const QList<QWidget*> others = ctx_.loadedWindows();
  for (auto it = others.crbegin(); it != others.crend(); ++it) {
    if (*it && *it != this) (*it)->close();
  }
  // A minimised window has no geometry worth keeping: the last normal or
  // maximised one stays stored.
  if (!isMinimized()) saveGeometryToStore();
  event->accept();
  QCoreApplication::exit(0);
}

void MainWindow::showSingle(const char* name, QWidget* (*create)(AppContext&)) {
  // A closed window may linger until its deferred deletion: only a visible one
  // counts as open.
  for (QWidget* w : ctx_.loadedWindows()) {
    if (w && w->objectName() == QLatin1String(name) && w->isVisible()) {
      if (w->isMinimized()) w->showNormal();
      w->raise();
      w->activateWindow();
      return;
    }
  }
  try {
    QWidget* w = create(ctx_);
    if (w) w->show();
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void MainWindow::openDataFile() {
  const QString path = ctx_.platform.openPath(this, QString::fromUtf8(kOpenTitle),
                                              {QString::fromUtf8(kFilterCsv), QString::fromUtf8(kFilterTxt)});
  if (path.isEmpty()) return;
  loadDataFile(path);
}

bool MainWindow::loadDataFile(const QString& path) {
  // Read into a record of its own: a failed open keeps the loaded data.
  Workspace next;
  LoadResult result;
  try {
    result = load_data_file(next, QFile::encodeName(path).toStdString());
  } catch (const std::exception& e) {
    if (offerImport(path, QString::fromUtf8(e.what()))) return false;
    ctx_.reportFailure(this, e);
    return false;
  }
  if (result == LoadResult::TooFew) {
    ctx_.platform.message(this, QString::fromUtf8(kTooFewText), MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
    return false;
  }
  ctx_.state.take_observations(std::move(next));
  dataChanged(path);
  rememberRecent(path);
  showLoaded(QFileInfo(path).fileName());
  return true;
}

bool MainWindow::offerImport(const QString& path, const QString& why) {
  std::string bytes;
  ImportSettings st;
  try {
    bytes = read_import_file(QFile::encodeName(path).toStdString());
    st = detect_settings(bytes);
    Workspace probe;
    if (import_into(probe, bytes, st) != LoadResult::Loaded) return false;
  } catch (const std::exception&) {
    return false;  // the importer cannot read it either: the reader's message stands
  }
  const QString note =
      QString::fromUtf8(
          "«Abrir...» no lee este archivo tal como está (%1). El importador lo lee con: %2. Revise la vista "
          "previa y pulse Aceptar.")
          .arg(why.section(QChar('.'), 0, 0), QString::fromStdString(settings_text(st)));
  openImportWindow(path, std::move(bytes), note, st);
  return true;
}

void MainWindow::openImportWindow(const QString& path, std::string bytes, const QString& note,
                                  const std::optional<ImportSettings>& initial) {
  const QString name = QFileInfo(path).fileName();
  auto* w = new ImportWindow(
      ctx_, path, std::move(bytes),
      [this, path, name](const ImportSettings& used) {
        dataChanged(path);
        rememberRecent(path, QString::fromStdString(settings_key(used)));
        showLoaded(name);
      },
      note, initial);
  w->show();
}

bool MainWindow::loadImported(const QString& path, const ImportSettings& settings) {
  Workspace next;
  try {
    const std::string bytes = read_import_file(QFile::encodeName(path).toStdString());
    if (import_into(next, bytes, settings) == LoadResult::TooFew) {
      ctx_.platform.message(this, QString::fromUtf8(kTooFewText), MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
      return false;
    }
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
    return false;
  }
  ctx_.state.take_observations(std::move(next));
  dataChanged(path);
  rememberRecent(path, QString::fromStdString(settings_key(settings)));
  showLoaded(QFileInfo(path).fileName());
  return true;
}

void MainWindow::importDataFile() {
  const QString path = ctx_.platform.openPath(
      this, QString::fromUtf8("Importar"),
      {QString::fromUtf8("Datos (*.csv *.txt *.tsv *.dat)"), QString::fromUtf8("Todos los archivos (*)")});
  if (path.isEmpty()) return;
  try {
    openImportWindow(path, read_import_file(QFile::encodeName(path).toStdString()), {}, std::nullopt);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void MainWindow::showLoaded(const QString& name) {
  reopenDataTable();
  const Workspace& s = ctx_.state;
  start_->setVisible(s.n_datos == 0);
  if (s.n_datos == 0) {
    setWindowTitle(QString::fromUtf8(kAppTitle));
    status_->setText(QString::fromUtf8("Estado :"));
    status_->setToolTip(QString());
    return;
  }
  setWindowTitle(name + " - " + QString::fromUtf8(kAppTitle));
  QString text = QString::fromUtf8("Estado : %1, %2 observaciones, %3")
                     .arg(name)
                     .arg(s.n_datos)
                     .arg(s.n_frec != 0 ? QString::fromUtf8("con frecuencias") : QString::fromUtf8("sin frecuencias"));
  if (!s.grupos.empty()) {
    text +=
        s.grupos.size() == 1 ? QString::fromUtf8(", 1 grupo") : QString::fromUtf8(", %1 grupos").arg(s.grupos.size());
  }
  const QString omitted = QString::fromStdString(omitted_rows_text(s));
  if (!omitted.isEmpty()) text += ". " + omitted;
  status_->setText(text);
  // A narrow window cuts the panel: the whole text stays at hand.
  status_->setToolTip(status_->text());
  // Said once per load, not per row.
  if (!s.omitidas.empty()) ctx_.platform.message(this, omitted, MsgIcon::None, QString());
}

QStringList MainWindow::recentFiles() const {
  QStringList files;
  for (int i = 1; i <= kRecentFiles; ++i) {
    const QString f = ctx_.platform.setting("Recent", QString("File%1").arg(i), QString());
    if (!f.isEmpty()) files << f;
  }
  return files;
}

// The importer settings of each recent file, in the same order ("" for a plain read).
QStringList MainWindow::recentImports() const {
  QStringList imports;
  for (int i = 1; i <= kRecentFiles; ++i) {
    if (ctx_.platform.setting("Recent", QString("File%1").arg(i), QString()).isEmpty()) continue;
    imports << ctx_.platform.setting("Recent", QString("Import%1").arg(i), QString());
  }
  return imports;
}

void MainWindow::storeRecent(const QStringList& files, const QStringList& imports) {
  for (int i = 0; i < kRecentFiles; ++i) {
    ctx_.platform.setSetting("Recent", QString("File%1").arg(i + 1), i < files.size() ? files[i] : QString());
    ctx_.platform.setSetting("Recent", QString("Import%1").arg(i + 1), i < imports.size() ? imports[i] : QString());
  }
  updateRecentMenu();
}

void MainWindow::rememberRecent(const QString& path, const QString& import) {
  QStringList files = recentFiles();
  QStringList imports = recentImports();
  const QString full = QFileInfo(path).absoluteFilePath();
  for (int i = static_cast<int>(files.size()) - 1; i >= 0; --i) {
    if (files[i] == full) {
      files.removeAt(i);
      imports.removeAt(i);
    }
  }
  files.prepend(full);
  imports.prepend(import);
  storeRecent(files, imports);
}

void MainWindow::updateRecentMenu() {
  const QStringList files = recentFiles();
  for (int i = 0; i < recent_.size(); ++i) {
    const bool used = i < files.size();
    recent_[i]->setVisible(used);
    if (used) recent_[i]->setText(QString("&%1 %2").arg(i + 1).arg(QFileInfo(files[i]).fileName()));
    if (used) recent_[i]->setToolTip(files[i]);
  }
  if (start_) start_->setRecent(files);
}

// A file that has gone since is taken off the list, and the user told why.
// An imported file opens again with the settings it was imported with.
void MainWindow::openRecent(int index) {
  const QStringList files = recentFiles();
  const QStringList imports = recentImports();
  if (index >= files.size()) return;
  const QString path = files[index];
  if (QFileInfo::exists(path)) {
    const std::optional<ImportSettings> st =
        index < imports.size() ? settings_from_key(imports[index].toStdString()) : std::nullopt;
    if (st) {
      loadImported(path, *st);
    } else {
      loadDataFile(path);
    }
    return;
  }
  QStringList rest = files, rest_imports = imports;
  rest.removeAt(index);
  if (index < rest_imports.size()) rest_imports.removeAt(index);
  storeRecent(rest, rest_imports);
  ctx_.platform.message(
      this, QString::fromUtf8("El archivo \"%1\" ya no existe; se quita de la lista de archivos recientes.").arg(path),
      MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
}

namespace {

// The first local file of a drag, or "".
QString dropped_file(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!dropped_file(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// Dropping a data file loads it as "Abrir..." would.
void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = dropped_file(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  loadDataFile(path);
}

void MainWindow::dataChanged(const QString& path) {
  // Every load attempt replaces or drops the data (a failed one leaves none).
  ctx_.dataPath = path;
  analysis_->setEnabled(ctx_.state.n_datos > 0);
  models_->setEnabled(ctx_.state.n_datos > 0);
  ctx_.notifyDataLoaded();
}

void MainWindow::reopenDataTable() {
  for (QWidget* w : ctx_.loadedWindows()) {
    if (w && w->objectName() == QLatin1String("frmdata")) {
      w->close();
      // Gone at once, so that the new table is the only frmdata.
      delete w;
    }
  }
  auto* table = new DataWindow(ctx_);
  table->show();
}

}  // namespace nalvi
