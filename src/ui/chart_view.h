#pragma once

#include <QLabel>
#include <QWidget>

#include "render/image_canvas.h"

namespace nalvi {

class Platform;

// The chart area `Picture1`: shows its persistent image, which only the chart
// code changes, so covering or minimising the window loses nothing.
class ChartView : public QWidget {
  Q_OBJECT
 public:
  ChartView(int width_px, int height_px, QWidget* parent);
  ImageCanvas& canvas() { return canvas_; }
  const ImageCanvas& canvas() const { return canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ImageCanvas canvas_;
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
