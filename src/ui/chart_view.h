// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QLabel>
#include <QWidget>

#include "render/chart_export.h"
#include "render/image_canvas.h"

namespace nalvi {

class Platform;

// The chart area `Picture1`: shows its persistent image, which only the chart
// code changes, so covering or minimising the window loses nothing. Its
// context menu copies the image and exports the chart as PNG or SVG, redrawn
// by the recipe that drew the image.
class ChartView : public QWidget {
  Q_OBJECT
 public:
  ChartView(int width_px, int height_px, QWidget* parent);
  ImageCanvas& canvas() { return canvas_; }
  const ImageCanvas& canvas() const { return canvas_; }

  // What the image shows, for the exports; set by the window after each
  // drawing. Without one (nothing drawn yet) the exports are disabled.
  void setRecipe(Platform& platform, ChartRecipe recipe);
  const ChartRecipe& recipe() const { return recipe_; }

  void copyImage();
  void exportPng();
  void exportSvg();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageCanvas canvas_;
  Platform* platform_ = nullptr;
  ChartRecipe recipe_;
  QAction* png_ = nullptr;
  QAction* svg_ = nullptr;
};

// The export icon `imgSave`: a small save picture that acts on a click.
class SaveIcon : public QLabel {
  Q_OBJECT
 public:
  explicit SaveIcon(QWidget* parent);
  void click() { emit clicked(); }
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The imgSave click: asks for a path ("Guardar Imagen", one bitmap filter);
// cancel does nothing; otherwise writes the chart as a bitmap at exactly that
// path, reporting a failure in a message box without a caption of its own.
void save_chart_dialog(Platform& platform, QWidget* owner, const ImageCanvas& canvas);

}  // namespace nalvi
