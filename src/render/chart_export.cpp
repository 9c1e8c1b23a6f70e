#include "render/chart_export.h"

#include <QBuffer>
#include <QFileInfo>
#include <QSaveFile>
#include <QSvgGenerator>

#include "core/data/failure.h"
#include "render/painter_canvas.h"

namespace nalvi {
namespace {

// 96 dots per inch, as the bitmap, so point sizes give the same layout.
constexpr int kDotsPerMeter = 3780;

}  // namespace

QImage chart_image(const ChartRecipe& draw, int width, int height, int scale) {
  QImage image(width * scale, height * scale, QImage::Format_RGB32);
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(scale, scale);
  {
    PainterCanvas canvas(painter, width, height);
    draw(canvas);
  }
  painter.end();
  // Printed, the larger image keeps the chart's physical size.
  image.setDotsPerMeterX(kDotsPerMeter * scale);
  image.setDotsPerMeterY(kDotsPerMeter * scale);
  return image;
}

QByteArray chart_svg(const ChartRecipe& draw, int width, int height) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(width, height));
  svg.setViewBox(QRect(0, 0, width, height));
  svg.setResolution(96);
  svg.setTitle(QStringLiteral("Nalvi"));
  QPainter painter(&svg);
  {
    PainterCanvas canvas(painter, width, height);
    draw(canvas);
  }
  painter.end();
  return buffer.data();
}

void save_bytes(const QByteArray& bytes, const QString& path) {
  const QString shown = QFileInfo(path).fileName();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw Failure("No se puede crear el archivo \"" + shown.toStdString() + "\": " + file.errorString().toStdString());
  }
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    throw Failure("No se puede escribir el archivo \"" + shown.toStdString() + "\": " + file.errorString().toStdString());
  }
}

void save_chart_png(const ChartRecipe& draw, int width, int height, int scale, const QString& path) {
  const QImage image = chart_image(draw, width, height, scale);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw Failure("No se puede codificar la imagen PNG.");
  save_bytes(bytes, path);
}

void save_chart_svg(const ChartRecipe& draw, int width, int height, const QString& path) {
  save_bytes(chart_svg(draw, width, height), path);
}

}  // namespace nalvi
