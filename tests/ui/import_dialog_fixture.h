// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"

namespace nalvi::testing {

// A window whose "Abrir..." (cmd_abrir) asks how to read the file in the
// dialog `Dialog`, left open for the test to answer.
template <class Window, class Dialog>
struct ImportDialogTest : ::testing::Test {
  ScriptedPlatform platform;
  AppContext ctx{platform};
  std::unique_ptr<Window> w;
  QTemporaryDir dir;

  void SetUp() override {
    w = std::make_unique<Window>(ctx);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
  }
  static QString data(const char* name) { return QString::fromStdString(test_data(name)); }
  // A file of the temporary folder with this text.
  QString file(const char* name, const char* text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }
  // "Abrir..." on `path`: the dialog it shows, or null when none is shown.
  Dialog* open(const QString& path) {
    const std::size_t before = platform.modals.size();
    platform.answers.push_back(path);
    w->template findChild<QPushButton*>("cmd_abrir")->click();
    if (platform.modals.size() != before + 1) return nullptr;
    return dynamic_cast<Dialog*>(platform.modals.back());
  }
  template <class T>
  static T* child(QWidget* d, const char* name) {
    T* c = d->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // What the dialog says the settings read.
  static QString result(QWidget* d) { return child<QLabel>(d, "lblResultado")->text(); }
  // Rows of the window's data table.
  int rows() const { return w->template findChild<QTableWidget*>("tbl_datos")->rowCount(); }
};

}  // namespace nalvi::testing
