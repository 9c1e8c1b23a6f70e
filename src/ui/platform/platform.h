// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace nalvi {

enum class MsgIcon { None, Warning };

// Everything modal or outside the program goes through this seam, so that
// widget tests answer dialogs from a script and never block.
class Platform {
 public:
  virtual ~Platform() = default;

  // MsgBox with an OK button; an empty caption shows the application title.
  virtual void message(QWidget* owner, const QString& text, MsgIcon icon = MsgIcon::None,
                       const QString& caption = {}) = 0;
  // A question with Sí and No; true for Sí. A platform that cannot ask goes on
  // as if the answer were Sí.
  virtual bool ask(QWidget* owner, const QString& text, const QString& caption = {}) {
    (void)owner, (void)text, (void)caption;
    return true;
  }
  // InputBox: the typed text, or "" when the user cancels.
  virtual QString input(QWidget* owner, const QString& prompt, const QString& title) = 0;
  // File dialogs: the full path chosen, or "" when cancelled. Filters are Qt
  // name filters such as "Archivos CSV(*.csv)"; the first is selected. The
  // save dialog asks before a name that exists is replaced.
  virtual QString openPath(QWidget* owner, const QString& title, const QStringList& filters) = 0;
  virtual QString savePath(QWidget* owner, const QString& title, const QStringList& filters) = 0;
  // A save dialog that also says which filter was selected (its index in
  // `filters`), for exports whose filters choose a format. By default the first.
  virtual QString saveChoice(QWidget* owner, const QString& title, const QStringList& filters, int& chosen) {
    chosen = 0;
    return savePath(owner, title, filters);
  }
  // Shows `window` modally with `owner` as its owner and returns once it is
  // closed. The window must have Qt::WA_DeleteOnClose or be owned by the caller.
  virtual void showModal(QWidget* window, QWidget* owner) = 0;

  // Per-user settings store (application "Nalvi").
  virtual QString setting(const QString& section, const QString& key, const QString& fallback) = 0;
  virtual void setSetting(const QString& section, const QString& key, const QString& value) = 0;

  // The help viewer, at its contents page or at a named topic page.
  virtual void showHelp(QWidget* owner, const QString& topic = {}) = 0;
  // Starts the system-information tool; false when there is none.
  virtual bool startSystemInfo() = 0;
};

class HelpViewer;

// The dialog QtPlatform::savePath runs: a save dialog that asks before an
// existing file is replaced. Owned by `owner` (deleted by the caller).
QFileDialog* make_save_dialog(QWidget* owner, const QString& title, const QStringList& filters);

// The desktop implementation: Qt dialogs, QSettings, the built-in help window.
class QtPlatform : public Platform {
 public:
  QtPlatform() = default;
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  void message(QWidget* owner, const QString& text, MsgIcon icon, const QString& caption) override;
  bool ask(QWidget* owner, const QString& text, const QString& caption) override;
  QString input(QWidget* owner, const QString& prompt, const QString& title) override;
  QString openPath(QWidget* owner, const QString& title, const QStringList& filters) override;
  QString savePath(QWidget* owner, const QString& title, const QStringList& filters) override;
  QString saveChoice(QWidget* owner, const QString& title, const QStringList& filters, int& chosen) override;
  void showModal(QWidget* window, QWidget* owner) override;
  QString setting(const QString& section, const QString& key, const QString& fallback) override;
  void setSetting(const QString& section, const QString& key, const QString& value) override;
  void showHelp(QWidget* owner, const QString& topic) override;
  bool startSystemInfo() override;

  // The help window, null until showHelp first opens it. Closing it only
  // hides it, so its history survives until the program ends.
  QWidget* helpWindow() const;

 private:
  QPointer<HelpViewer> help_;
};

}  // namespace nalvi
