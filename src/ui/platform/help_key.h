// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeySequence>
#include <QMap>
#include <QShortcut>
#include <QWidget>

#include "ui/platform/platform.h"

namespace nalvi {

// The help page about a window, by its objectName; "" (the contents) for the
// main window and any window without a page of its own.
inline QString help_topic_of(const QString& window_name) {
  static const QMap<QString, QString> pages = {
      {"frmfordw", "ford-walford.html"}, {"frmgul", "gulland.html"},    {"frmgulh", "gulland-holt.html"},
      {"frmbevh", "beverton-holt.html"}, {"frmMarq", "marquardt.html"}, {"frmdata", "datos.html"},
      {"frmgraph", "graficos.html"},     {"frmvonb", "graficos.html"},  {"frmImport", "importar.html"},
  };
  return pages.value(window_name);
}

// F1 opens the help in every window: at `topic` when given, otherwise at the
// page about the window.
inline void install_help_key(QWidget* window, Platform& platform, const QString& topic = {}) {
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, window, [window, &platform, topic] {
    platform.showHelp(window, topic.isEmpty() ? help_topic_of(window->objectName()) : topic);
  });
}

}  // namespace nalvi
