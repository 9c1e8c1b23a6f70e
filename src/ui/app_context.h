// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>
#include <functional>
#include <new>
#include <utility>

#include "core/data/state.h"
#include "ui/on_screen.h"
#include "ui/platform/platform.h"

namespace nalvi {

// What every window is handed: the program-wide state and the platform seam.
struct AppContext {
  explicit AppContext(Platform& p) : platform(p) {}

  Workspace state;
  Platform& platform;
  // The main window, set once at start-up.
  QWidget* mainWindow = nullptr;

  // Loaded windows in the order they were loaded (the main window excluded),
  // so that closing the main window can close them newest first.
  void track(QWidget* w) {
    keep_on_screen(w);
    prune();
    loaded_.append(QPointer<QWidget>(w));
  }
  QList<QWidget*> loadedWindows() {
    prune();
    QList<QWidget*> out;
    for (const auto& p : loaded_) out.append(p.data());
    return out;
  }
  // The open window with this objectName, if any (single-instance windows).
  QWidget* find(const QString& name) {
    prune();
    for (const auto& p : loaded_) {
      if (p && p->objectName() == name) return p.data();
    }
    return nullptr;
  }

  // The file the loaded data came from ("" when no data are loaded), set by
  // every load of a data file.
  QString dataPath;

  // Windows that show results computed from the loaded data register here to
  // hear about every load, successful or not, so they never show results of
  // data that are gone. A listener ends with its receiver.
  void onDataLoaded(QObject* receiver, std::function<void()> listener) {
    listeners_.append({QPointer<QObject>(receiver), std::move(listener)});
  }
  void notifyDataLoaded() {
    listeners_.removeIf([](const auto& l) { return l.first.isNull(); });
    const auto current = listeners_;
    for (const auto& [receiver, listener] : current) {
      if (receiver) listener();
    }
  }

  // Windows holding results that quitting would lose register what to call
  // them while they are unsaved (an empty text: nothing to lose). A check
  // ends with its receiver.
  void onQuitCheck(QObject* receiver, std::function<QString()> unsaved) {
    quitChecks_.append({QPointer<QObject>(receiver), std::move(unsaved)});
  }
  QStringList unsavedResults() {
    quitChecks_.removeIf([](const auto& c) { return c.first.isNull(); });
    QStringList out;
    for (const auto& [receiver, unsaved] : quitChecks_) {
      if (!receiver) continue;
      const QString what = unsaved();
      if (!what.isEmpty()) out << what;
    }
    return out;
  }

  // The failure report of every event handler: the description, OK only, no
  // icon, the application title as caption.
  void reportFailure(QWidget* owner, const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
      platform.message(owner, QString::fromUtf8("No hay memoria suficiente para completar la operación."),
                       MsgIcon::None, QString());
      return;
    }
    platform.message(owner, QString::fromUtf8(e.what()), MsgIcon::None, QString());
  }

 private:
  void prune() {
    loaded_.removeIf([](const QPointer<QWidget>& p) { return p.isNull(); });
  }
  QList<QPointer<QWidget>> loaded_;
  QList<std::pair<QPointer<QObject>, std::function<void()>>> listeners_;
  QList<std::pair<QPointer<QObject>, std::function<QString()>>> quitChecks_;
};

}  // namespace nalvi
