// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QWidget>

namespace nalvi {

// Layouts are given in twips, 15 to a pixel at the standard resolution.
constexpr int px(int twips) { return twips / 15; }

inline void place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(px(left), px(top), px(width), px(height));
}

// Window sizes are outer sizes (frame included). Qt sizes the client area, so
// take off a typical frame, but never hide a control that the layout places.
inline void set_form_size(QWidget* form, int width_twips, int height_twips) {
  int w = px(width_twips) - 8;
  int h = px(height_twips) - 30;
  const QRect kids = form->childrenRect();
  w = std::max(w, kids.right() + 4);
  h = std::max(h, kids.bottom() + 4);
  form->resize(w, h);
}

}  // namespace nalvi
