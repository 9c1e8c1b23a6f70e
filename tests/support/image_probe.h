// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

namespace nalvi::testing {

// How many pixels of `img` are within `tol` of colour `c` in every channel.
inline int pixels_near(const QImage& img, QColor c, int tol) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) <= tol && std::abs(p.green() - c.green()) <= tol &&
          std::abs(p.blue() - c.blue()) <= tol)
        ++n;
    }
  }
  return n;
}

}  // namespace nalvi::testing
