// SPDX-License-Identifier: GPL-3.0-or-later
#include "render/chart_export.h"

#include <QBuffer>
#include <QFile>
#include <QSvgGenerator>

#include "core/data/failure.h"
#include "core/data/output_file.h"
#include "render/painter_canvas.h"

namespace nalvi {
namespace {

// 96 dots per inch, as the bitmap, so point sizes give the same layout.
constexpr int kDotsPerMeter = 3780;

}  // namespace

// The painter's scale maps the recipe's width x height units onto an image scale times larger, so
// the recipe draws the same way at any scale.
QImage chart_image(const ChartRecipe& draw, int width, int height, int scale) {
  QImage image(width * scale, height * scale, QImage::Format_RGB32);
  image.setDotsPerMeterX(kDotsPerMeter);
  image.setDotsPerMeterY(kDotsPerMeter);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(scale, scale);
  {
    // The canvas is kept in its own block so it is destroyed before the painter ends.
    PainterCanvas canvas(painter, width, height);
    draw(canvas);
  }
  painter.end();
  // Printed, the larger image keeps the chart's physical size.
  image.setDotsPerMeterX(kDotsPerMeter * scale);
  image.setDotsPerMeterY(kDotsPerMeter * scale);
  return image;
}

// Paints into an in-memory buffer through QSvgGenerator, with the size and view box both width x
// height at 96 dpi, so one drawing unit is one SVG pixel.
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
  // The painter is ended first, so the generator has finished writing the document before the
  // buffer is read.
  return buffer.data();
}

void save_bytes(const QByteArray& bytes, const std::string& path, const std::string& what) {
  write_output_file(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), what);
}

// QFile::encodeName turns the name into the file system's byte encoding before the std::string
// overload writes it.
void save_bytes(const QByteArray& bytes, const QString& path, const std::string& what) {
  save_bytes(bytes, QFile::encodeName(path).toStdString(), what);
}

QByteArray chart_png(const ChartRecipe& draw, int width, int height, int scale) {
  const QImage image = chart_image(draw, width, height, scale);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An encoding failure is raised here, before any file is opened.
  if (!image.save(&buffer, "PNG")) throw Failure("No se puede codificar la imagen PNG.");
  return bytes;
}

void save_chart_png(const ChartRecipe& draw, int width, int height, int scale, const QString& path) {
  // The PNG is fully encoded before save_bytes runs, so a drawing or encoding failure never
  // reaches the target file.
  save_bytes(chart_png(draw, width, height, scale), path, "la imagen");
}

void save_chart_svg(const ChartRecipe& draw, int width, int height, const QString& path) {
  save_bytes(chart_svg(draw, width, height), path, "la imagen");
}

}  // namespace nalvi
