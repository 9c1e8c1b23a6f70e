// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <string>

#include "core/charts/canvas.h"

namespace nalvi {

// The chart at width x height times `scale` pixels, antialiased, at 96 dots
// per inch times `scale`. Throws Failure when the recipe does.
QImage chart_image(const ChartRecipe& draw, int width, int height, int scale);

// The chart image as a PNG file's bytes. Throws Failure.
QByteArray chart_png(const ChartRecipe& draw, int width, int height, int scale);

// The chart as an SVG document of width x height pixels, drawn as vectors.
QByteArray chart_svg(const ChartRecipe& draw, int width, int height);

// Writes the chart as PNG / SVG. The drawing is done before the file is
// touched, and the file goes through write_output_file: only a new name or a
// regular file that is not a data file read, replaced only when complete. The
// name is encoded as the file system does.
void save_chart_png(const ChartRecipe& draw, int width, int height, int scale, const QString& path);
void save_chart_svg(const ChartRecipe& draw, int width, int height, const QString& path);

// Writes `bytes` to `path` the same way (CSV, reports, plain data files);
// `what` names the content in a failure message ("los resultados"). The
// std::string form takes the name's bytes as given.
void save_bytes(const QByteArray& bytes, const std::string& path, const std::string& what);
void save_bytes(const QByteArray& bytes, const QString& path, const std::string& what);
inline void save_text(const std::string& text, const QString& path, const std::string& what) {
  save_bytes(QByteArray(text.data(), static_cast<qsizetype>(text.size())), path, what);
}

}  // namespace nalvi
