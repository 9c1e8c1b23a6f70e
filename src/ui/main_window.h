#pragma once

#include <QMainWindow>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QMenu;

namespace nalvi {

struct AppContext;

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
  void rememberRecent(const QString& path);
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
};

}  // namespace nalvi
