// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPixmap>

namespace nalvi {

// The program's picture (a fish under its growth curve), shown by the splash
// and About windows and used as the window icon.
inline QPixmap program_logo() { return QPixmap(":/nalvi.png"); }

}  // namespace nalvi
