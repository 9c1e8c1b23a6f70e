// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include "render/plot.h"

class QMenu;

namespace nalvi {

class Platform;

// A chart that fills its widget and redraws at the widget's size, with a
// context menu to copy it and to export it as PNG (scale 1, 2 or 4) or SVG,
// the export being the same drawing. Dialogs go through the platform seam.
class PlotView : public QWidget {
 public:
  PlotView(Platform& platform, QWidget* parent);

  void setPlot(plot::Plot plot);
  // No chart: the view shows `text` (e.g. why there is nothing to draw).
  void clear(const QString& text = {});
  bool hasPlot() const { return has_plot_; }
  const plot::Plot& plot() const { return plot_; }

  // The context menu's actions, also reachable from tests.
  void copyImage();
  void exportPng();
  void exportSvg();
  // The menu the view shows on a right click (objectNames "copiar_imagen",
  // "exportar_png", "exportar_svg"); the caller owns it.
  QMenu* makeContextMenu(QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The path typed in a save dialog, with `suffix` added when it has none.
  QString askPath(const QString& title, const QString& filter, const QString& suffix);

  Platform& platform_;
  plot::Plot plot_;
  bool has_plot_ = false;
  QString placeholder_;
  QImage cache_;  // the chart at the widget's size, drawn once per change
};

}  // namespace nalvi
