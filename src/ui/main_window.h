// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <optional>
#include <string>

#include "core/import/importer.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;

namespace nalvi {

struct AppContext;
class StartPanel;

// frmMain, the main window shown at start-up after the splash: the menus that
// open every other window, the status bar, and the window geometry kept
// between runs. Closing it closes every other window and ends the program.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(AppContext& ctx);

  // Load handler: position and size from the settings store, in twips.
  void load();

  // Loads a data file exactly as "Abrir..." does once a name is chosen: the
  // reader's messages on failure (the loaded data stay), the data table on
  // success. Returns whether observations were loaded.
  bool loadDataFile(const QString& path);

  // "Archivo > Importar...": asks for a file and opens the import window on it.
  void importDataFile();

  // The files last opened, newest first (at most kRecentFiles).
  QStringList recentFiles() const;
  static constexpr int kRecentFiles = 4;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QAction* addItem(QMenu* menu, const char* name, const char* caption);
  QMenu* addMenu(QMenu* parent, const char* name, const char* caption);
  void addSeparator(QMenu* menu, const char* name);
  void buildMenus();
  void buildStatusBar();
  void updateClock();

  void openDataFile();
  void openRecent(int index);
  // `import` is the importer's settings (settings_key) the file was read
  // with, "" for a plain read.
  void rememberRecent(const QString& path, const QString& import = {});
  void storeRecent(const QStringList& files, const QStringList& imports);
  QStringList recentImports() const;
  // When the importer's detection reads a file that the plain reader refused
  // (`why`): the import window on it with those settings. Returns whether it opened.
  bool offerImport(const QString& path, const QString& why);
  void openImportWindow(const QString& path, std::string bytes, const QString& note,
                        const std::optional<ImportSettings>& initial);
  // Loads a file with stored importer settings, as the import window would.
  bool loadImported(const QString& path, const ImportSettings& settings);
  void updateRecentMenu();
  // After a completed load: the data table, the title and the status text.
  void showLoaded(const QString& name);
  void reopenDataTable();
  void dataChanged(const QString& path);
  void showSingle(const char* name, QWidget* (*create)(AppContext&));
  void saveGeometryToStore();

  AppContext& ctx_;
  QAction* analysis_ = nullptr;  // "Análisis del ajuste...": only with data loaded
  QAction* models_ = nullptr;    // "Modelos de crecimiento...": only with data loaded
  QLabel* date_ = nullptr;
  QLabel* time_ = nullptr;
  QLabel* status_ = nullptr;
  QList<QAction*> recent_;
  StartPanel* start_ = nullptr;  // the window's area while no data are loaded
};

}  // namespace nalvi
