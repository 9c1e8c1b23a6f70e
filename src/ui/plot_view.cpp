// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/plot_view.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <exception>

#include "core/data/failure.h"
#include "ui/platform/platform.h"

namespace nalvi {

// WA_OpaquePaintEvent is set because every branch of paintEvent covers the whole widget, either
// with the base colour or with the cached image at the widget's size, so Qt need not clear it
// first.
PlotView::PlotView(Platform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, 180);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

void PlotView::setPlot(plot::Plot plot) {
  plot_ = std::move(plot);
  has_plot_ = true;
  // Dropping the cache makes the next paintEvent draw the new chart.
  cache_ = QImage();
  update();
}

void PlotView::clear(const QString& text) {
  plot_ = {};
  has_plot_ = false;
  placeholder_ = text;
  cache_ = QImage();
  update();
}

void PlotView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The next paint draws again at the new size; Qt repaints a widget after a resize.
  cache_ = QImage();
}

void PlotView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!has_plot_) {
    p.fillRect(rect(), palette().base());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
    return;
  }
  // deviceIndependentSize divides by the image's own pixel ratio, so an image of 800×600 device
  // pixels at ratio 2 matches a 400×300 widget and is reused.
  if (cache_.isNull() || cache_.deviceIndependentSize() != QSizeF(size())) {
    try {
      // If this throws, cache_ keeps its old value, so a null cache is tried again on the next
      // paint.
      cache_ = plot::image(plot_, size(), devicePixelRatioF());
    } catch (const std::exception& e) {
      // A chart that cannot be drawn says why where it would be.
      p.fillRect(rect(), palette().base());
      p.setPen(palette().color(QPalette::Text));
      p.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(e.what()));
      return;
    }
  }
  p.drawImage(QPointF(0, 0), cache_);
}

QMenu* PlotView::makeContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  // With this view as each action's context, the actions stop calling into the view once it is
  // destroyed.
  QAction* copy = menu->addAction(QString::fromUtf8("Copiar imagen"), this, [this] { copyImage(); });
  copy->setObjectName("copiar_imagen");
  QAction* png = menu->addAction(QString::fromUtf8("Exportar como PNG..."), this, [this] { exportPng(); });
  png->setObjectName("exportar_png");
  QAction* svg = menu->addAction(QString::fromUtf8("Exportar como SVG..."), this, [this] { exportSvg(); });
  svg->setObjectName("exportar_svg");
  // Without a chart the menu still appears, but all three actions are greyed out.
  for (QAction* a : menu->actions()) a->setEnabled(has_plot_);
  return menu;
}

void PlotView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = makeContextMenu(this);
  // popup() does not block, so the menu deletes itself when it closes; each right click builds a
  // fresh one.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void PlotView::copyImage() {
  if (!has_plot_) return;
  // At ratio 1 the clipboard image has exactly the widget's size in pixels.
  QGuiApplication::clipboard()->setImage(plot::image(plot_, size(), 1.0));
}

QString PlotView::askPath(const QString& title, const QString& filter, const QString& suffix) {
  QString path = platform_.savePath(this, title, {filter});
  // "grafico" becomes "grafico.png", while "grafico.bmp" is left as typed.
  if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty()) path += "." + suffix;
  return path;
}

void PlotView::exportPng() {
  if (!has_plot_) return;
  try {
    const QString answer = platform_.input(this, QString::fromUtf8("Escala de la imagen (1, 2 o 4):"),
                                           QString::fromUtf8("Exportar como PNG"));
    if (answer.isEmpty()) return;
    // "2x", "×4" and " 4 X " all reduce to a bare digit; "2.0" does not, and is refused.
    const QString scale_text = answer.trimmed().remove(QChar(u'×')).remove('x').remove('X').trimmed();
    if (scale_text != "1" && scale_text != "2" && scale_text != "4") {
      // The Failure is caught below and shown like a save error, so bad input and failed writes
      // reach the user the same way.
      throw Failure("La escala debe ser 1, 2 o 4, no «" + answer.toStdString() + "».");
    }
    const QString path =
        askPath(QString::fromUtf8("Exportar como PNG"), QString::fromUtf8("Imagen PNG (*.png)"), "png");
    if (path.isEmpty()) return;
    // encodeName gives the path in the local file-name encoding expected by the std::string
    // interface.
    plot::save_png(plot_, QFile::encodeName(path).toStdString(), size(), scale_text.toDouble());
  } catch (const std::exception& e) {
    platform_.message(this, QString::fromUtf8(e.what()), MsgIcon::None, QString());
  }
}

void PlotView::exportSvg() {
  if (!has_plot_) return;
  try {
    const QString path =
        askPath(QString::fromUtf8("Exportar como SVG"), QString::fromUtf8("Imagen SVG (*.svg)"), "svg");
    if (path.isEmpty()) return;
    plot::save_svg(plot_, QFile::encodeName(path).toStdString(), size());
  } catch (const std::exception& e) {
    platform_.message(this, QString::fromUtf8(e.what()), MsgIcon::None, QString());
  }
}

}  // namespace nalvi
