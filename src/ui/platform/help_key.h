#pragma once

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include "ui/platform/platform.h"

namespace nalvi {

// F1 opens the help in every window, at `topic` when given.
inline void install_help_key(QWidget* window, Platform& platform, const QString& topic = {}) {
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), window);
  f1->setContext(Qt::WindowShortcut);
  QObject::connect(f1, &QShortcut::activated, window, [window, &platform, topic] { platform.showHelp(window, topic); });
}

}  // namespace nalvi
