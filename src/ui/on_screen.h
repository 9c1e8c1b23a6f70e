// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace nalvi {

// Where a window frame goes so that it lies inside `available` (a screen's
// area without panels): moved by as little as it takes, and to the area's
// top-left edge on a side where it is larger than the area.
QRect fit_on_screen(const QRect& frame, const QRect& available);

// Keeps the top-level `window` inside the available area of the screen it
// opens on: when it is shown, and when the window manager first places it
// (a cascade can push it off the bottom of a small screen). A move made by
// the user later is left alone.
void keep_on_screen(QWidget* window);

}  // namespace nalvi
