// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/command_line.h"

#include "ui/main_window.h"

namespace nalvi {

// Only the first "--" ends the options; a later "--" is taken as a name, so nalvi -- -- x opens
// "--".
QString dataFileArgument(const QStringList& arguments) {
  bool options_ended = false;
  // The first argument is the program itself.
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (!options_ended && a == QLatin1String("--")) {
      options_ended = true;
    } else if (options_ended || !a.startsWith(QLatin1Char('-'))) {
      return a;
    }
  }
  return QString();
}

bool openDataFileArgument(MainWindow& window, const QStringList& arguments) {
  const QString path = dataFileArgument(arguments);
  // With no name on the line, the window is not asked to load anything.
  if (path.isEmpty()) return false;
  return window.loadDataFile(path);
}

}  // namespace nalvi
