#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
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
constexpr GeometryKey kGeometry[] = {
    {"MainLeft", 1000}, {"MainTop", 1000}, {"MainWidth", 6500}, {"MainHeight", 6500}};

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
  install_help_key(this, ctx_.platform);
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
  connect(addItem(file, "mnuFileOpen", "A&brir..."), &QAction::triggered, this, &MainWindow::openDataFile);
  addSeparator(file, "mnuFileBar0");
  connect(addItem(file, "mnuFileExit", "&Salir"), &QAction::triggered, this, &QWidget::close);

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
  LoadResult result;
  try {
    result = load_data_file(ctx_.state, QFile::encodeName(path).toStdString());
  } catch (const std::exception& e) {
    // The data table keeps showing what it showed.
    dataChanged({});
    ctx_.reportFailure(this, e);
    return false;
  }
  dataChanged(result == LoadResult::Loaded ? path : QString());
  if (result == LoadResult::TooFew) {
    ctx_.platform.message(this, QString::fromUtf8(kTooFewText), MsgIcon::Warning, QString::fromUtf8(kTooFewCaption));
  }
  reopenDataTable();
  return result == LoadResult::Loaded;
}

void MainWindow::dataChanged(const QString& path) {
  // Every load attempt replaces or drops the data (a failed one leaves none).
  ctx_.dataPath = path;
  analysis_->setEnabled(ctx_.state.n_datos > 0);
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
