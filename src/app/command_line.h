// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace nalvi {

class MainWindow;

// The data file named on the command line, `nalvi ARCHIVO`, which is how the
// desktop's "Abrir con" starts the program; "" when none is named. Options
// (anything starting with "-") are skipped, and "--" ends them.
QString dataFileArgument(const QStringList& arguments);

// Loads the data file named on the command line, if any, as "Abrir..." does
// once a name is chosen. Returns whether observations were loaded.
bool openDataFileArgument(MainWindow& window, const QStringList& arguments);

}  // namespace nalvi
