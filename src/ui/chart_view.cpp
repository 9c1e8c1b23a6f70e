// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <algorithm>
#include <QPainter>
#include <QPixmap>

#include "render/bmp_file.h"
#include "ui/platform/platform.h"

namespace nalvi {
namespace {

// A floppy-disk picture drawn once, so no image file has to ship.
QPixmap save_picture(int size) {
  QPixmap pm(size, size);
  // The pixmap starts fully transparent, so only the drawn shapes show on the label around it.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  // The margin is an eighth of the side in integer division: for size 32 it is 4, leaving a
  // 24-pixel body at (4, 4).
  const int m = size / 8;
  const QRect body(m, m, size - 2 * m, size - 2 * m);
  p.setPen(QPen(QColor(20, 40, 90), 1));
  p.setBrush(QColor(45, 85, 170));
  p.drawRect(body);
  p.setBrush(QColor(235, 235, 235));
  // The light top rectangle starts a fifth of the body in and is three fifths wide; for a 24-pixel
  // body that is x 8, width 14, height 9.
  p.drawRect(QRect(body.left() + body.width() / 5, body.top(), body.width() * 3 / 5, body.height() * 2 / 5));
  p.setBrush(QColor(255, 255, 255));
  // The white lower rectangle starts a sixth in, is two thirds wide and fills the lower two fifths
  // less one pixel; for a 24-pixel body that is x 8, y 18, width 16, height 8.
  p.drawRect(QRect(body.left() + body.width() / 6, body.top() + body.height() * 3 / 5, body.width() * 2 / 3,
                   body.height() * 2 / 5 - 1));
  return pm;
}

}  // namespace

ChartView::ChartView(int width_px, int height_px, QWidget* parent) : QWidget(parent), canvas_(width_px, height_px) {
  setObjectName("Picture1");
  setFixedSize(width_px, height_px);
  // The canvas has the widget's fixed size and is painted at the origin, so Qt need not erase the
  // background before each paint.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A right click shows the actions added below as the context menu.
  setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QString::fromUtf8("Copiar imagen"), this);
  copy->setObjectName("mnuCopiarImagen");
  connect(copy, &QAction::triggered, this, &ChartView::copyImage);
  png_ = new QAction(QString::fromUtf8("Exportar como PNG..."), this);
  png_->setObjectName("mnuExportarPng");
  // Both exports wait for setRecipe; copying needs only the canvas and is always on.
  png_->setEnabled(false);
  connect(png_, &QAction::triggered, this, &ChartView::exportPng);
  svg_ = new QAction(QString::fromUtf8("Exportar como SVG..."), this);
  svg_->setObjectName("mnuExportarSvg");
  svg_->setEnabled(false);
  connect(svg_, &QAction::triggered, this, &ChartView::exportSvg);
  addActions({copy, png_, svg_});
}

void ChartView::setRecipe(Platform& platform, ChartRecipe recipe) {
  platform_ = &platform;
  recipe_ = std::move(recipe);
  // A recipe that converts to false disables both exports again.
  png_->setEnabled(static_cast<bool>(recipe_));
  svg_->setEnabled(static_cast<bool>(recipe_));
}

void ChartView::copyImage() { QGuiApplication::clipboard()->setImage(canvas_.Image()); }

// The scale is chosen by the filter: 1, 2 or 4 times the chart's size.
void ChartView::exportPng() {
  // The guard also covers a call through the public method before any recipe is set.
  if (!recipe_ || !platform_) return;
  static constexpr int kScales[] = {1, 2, 4};
  int chosen = 0;
  const QString path = platform_->saveChoice(
      window(), QString::fromUtf8("Exportar como PNG"),
      {QString::fromUtf8("Imagen PNG (*.png)"), QString::fromUtf8("Imagen PNG al doble de tamaño, 2× (*.png)"),
       QString::fromUtf8("Imagen PNG al cuádruple de tamaño, 4× (*.png)")},
      chosen);
  if (path.isEmpty()) return;
  try {
    // saveChoice reports the chosen filter's index; the clamp keeps any other index inside
    // kScales, so 5 becomes 2, a 4× image of the widget's logical size.
    save_chart_png(recipe_, width(), height(), kScales[std::clamp(chosen, 0, 2)], path);
  } catch (const std::exception& e) {
    // A failure only shows its text; the widget and its recipe stay as they were.
    platform_->message(window(), QString::fromUtf8(e.what()), MsgIcon::None, QString());
  }
}

void ChartView::exportSvg() {
  if (!recipe_ || !platform_) return;
  const QString path =
      platform_->savePath(window(), QString::fromUtf8("Exportar como SVG"), {QString::fromUtf8("Imagen SVG (*.svg)")});
  if (path.isEmpty()) return;
  try {
    save_chart_svg(recipe_, width(), height(), path);
  } catch (const std::exception& e) {
    platform_->message(window(), QString::fromUtf8(e.what()), MsgIcon::None, QString());
  }
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Painting just copies the canvas, so uncovering the window redraws no chart.
  p.drawImage(0, 0, canvas_.Image());
}

SaveIcon::SaveIcon(QWidget* parent) : QLabel(parent) {
  setObjectName("imgSave");
  setToolTip("Save Rendering to Bitmap Image File");
  setPixmap(save_picture(32));
  setAlignment(Qt::AlignCenter);
  setCursor(Qt::PointingHandCursor);
}

void SaveIcon::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release over the icon counts, so pressing and dragging off cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void save_chart_dialog(Platform& platform, QWidget* owner, const ImageCanvas& canvas) {
  const QString path =
      platform.savePath(owner, QString::fromUtf8("Guardar Imagen"), {QStringLiteral("Mapa de Bits(*.bmp)")});
  if (path.isEmpty()) return;
  try {
    save_bmp(canvas.Image(), path);
  } catch (const std::exception& e) {
    platform.message(owner, QString::fromUtf8(e.what()), MsgIcon::None, QString());
  }
}

}  // namespace nalvi
