// SPDX-License-Identifier: GPL-3.0-or-later
// Main: the splash first (modal), then the main window with the data file
// named on the command line, if any, then the event loop.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/command_line.h"
#include "ui/app_context.h"
#include "ui/main_window.h"
#include "ui/splash_window.h"
#include "core/data/version.h"
#include "ui/platform/platform.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromUtf8(nalvi::kAppTitle));
  QApplication::setApplicationVersion(QString::fromStdString(nalvi::version_text()));
  QApplication::setDesktopFileName("io.github.nalvi.Nalvi");
  QApplication::setWindowIcon(QIcon(":/nalvi.png"));
  // The program ends only when the main window closes, not when the splash
  // (the first window) goes away.
  app.setQuitOnLastWindowClosed(false);
  // The toolkit's own dialogs (file dialogs, buttons) speak Spanish like the
  // rest of the program, whatever the desktop's language.
  QTranslator qt_spanish;
  if (qt_spanish.load(QLocale(QLocale::Spanish), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(&qt_spanish);
  }

  nalvi::QtPlatform platform;
  nalvi::AppContext ctx(platform);

  platform.showModal(new nalvi::SplashWindow(ctx), nullptr);

  nalvi::MainWindow main_window(ctx);
  ctx.mainWindow = &main_window;
  main_window.load();
  main_window.show();
  openDataFileArgument(main_window, QCoreApplication::arguments());
  return app.exec();
}
