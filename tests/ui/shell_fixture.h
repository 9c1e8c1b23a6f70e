// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A main window on the scripted platform, and the clean-up that leaves no
// window behind for the next test.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <memory>

#include "ui/app_context.h"
#include "ui/main_window.h"
#include "support/scripted_platform.h"

namespace nalvi::testing {

// Runs the deletions that closed windows have queued.
inline void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The visible windows with this objectName, among those the context tracks.
inline QList<QWidget*> open_windows(AppContext& ctx, const QString& name) {
  QList<QWidget*> out;
  for (QWidget* w : ctx.loadedWindows()) {
    if (w && w->objectName() == name && w->isVisible()) out.append(w);
  }
  return out;
}

class ShellTest : public ::testing::Test {
 protected:
  ScriptedPlatform platform;
  AppContext ctx{platform};
  std::unique_ptr<MainWindow> main;

  MainWindow& makeMain() {
    main = std::make_unique<MainWindow>(ctx);
    ctx.mainWindow = main.get();
    main->load();
    main->show();
    return *main;
  }

  void trigger(const char* item) {
    auto* a = main->findChild<QAction*>(item);
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
  }

  void TearDown() override {
    for (QWidget* w : ctx.loadedWindows()) delete w;
    main.reset();
    flush_deletes();
  }
};

}  // namespace nalvi::testing
