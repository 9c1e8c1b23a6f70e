// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing module of nalvi-cli: the render library behind the plain
// functions of drawing.h. Built both as a shared module that nalvi-cli loads
// when a command draws, and linked into the tests.
#include <QByteArray>
#include <exception>

#include "cli/drawing.h"
#include "render/analysis_plots.h"
#include "render/bmp_file.h"
#include "render/chart_export.h"
#include "render/group_chart.h"
#include "render/image_canvas.h"
#include "render/lfq_plots.h"
#include "render/models_chart.h"
#include "render/plot.h"

namespace nalvi::cli {
namespace {

// Copies the Qt array into a std::string by pointer and length, so zero bytes inside PNG or BMP
// data are kept instead of ending the string early.
std::string std_bytes(const QByteArray& b) { return {b.constData(), static_cast<std::size_t>(b.size())}; }

// Runs `make` on a graphics application, with its failure given as text.
template <class Make>
bool guarded(std::string& bytes, Make make) {
  // Every drawing function goes through here, which is how drawing.h's promise that no exception
  // crosses the module is kept. The graphics application is made ready before `make` runs. An
  // exception derived from std::exception, thrown by either step or by the copy, becomes false
  // with its what() text.
  try {
    ensure_gui_application();
    bytes = std_bytes(make());
    return true;
  } catch (const std::exception& e) {
    // On failure `bytes` holds the message, not picture data, so a caller must test the result
    // before writing `bytes` to a file.
    bytes = e.what();
    return false;
  }
}

// Unlike the other drawing functions, this one draws the recipe itself onto a width × height
// ImageCanvas and then encodes that canvas's image as a bitmap. It takes no scale.
bool bmp(const ChartRecipe& draw, int width, int height, std::string& bytes) {
  return guarded(bytes, [&] {
    ImageCanvas canvas(width, height);
    draw(canvas);
    return nalvi::bmp_bytes(canvas.Image());
  });
}

// Size and scale go unchanged to chart_png; the PNG and SVG encodings of a recipe are left to
// chart_export.
bool png(const ChartRecipe& draw, int width, int height, int scale, std::string& bytes) {
  return guarded(bytes, [&] { return chart_png(draw, width, height, scale); });
}

bool svg(const ChartRecipe& draw, int width, int height, std::string& bytes) {
  return guarded(bytes, [&] { return chart_svg(draw, width, height); });
}

// This and each later pair builds its plot from the given data and exports it at
// analysis_plots::kExportSize. The PNG functions also pass `scale`, while the SVG ones have no
// scale.
bool analysis_png(const analysis::AnalysisResult& r, int scale, std::string& bytes) {
  return guarded(
      bytes, [&] { return plot::png_bytes(analysis_plots::growth_with_bands(r), analysis_plots::kExportSize, scale); });
}

bool analysis_svg(const analysis::AnalysisResult& r, std::string& bytes) {
  return guarded(bytes,
                 [&] { return plot::svg_bytes(analysis_plots::growth_with_bands(r), analysis_plots::kExportSize); });
}

bool groups_png(const groups::GroupAnalysis& c, int scale, std::string& bytes) {
  return guarded(bytes, [&] { return plot::png_bytes(group_plot(c), analysis_plots::kExportSize, scale); });
}

bool groups_svg(const groups::GroupAnalysis& c, std::string& bytes) {
  return guarded(bytes, [&] { return plot::svg_bytes(group_plot(c), analysis_plots::kExportSize); });
}

bool strata_png(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                const groups::CurveModel& model, int scale, std::string& bytes) {
  return guarded(bytes,
                 [&] { return plot::png_bytes(strata_plot(data, strata, model), analysis_plots::kExportSize, scale); });
}

bool strata_svg(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                const groups::CurveModel& model, std::string& bytes) {
  return guarded(bytes, [&] { return plot::svg_bytes(strata_plot(data, strata, model), analysis_plots::kExportSize); });
}

bool lfq_png(const lfq::Figure& f, int scale, std::string& bytes) {
  return guarded(bytes, [&] { return plot::png_bytes(lfq_plots::figure_plot(f), analysis_plots::kExportSize, scale); });
}

bool lfq_svg(const lfq::Figure& f, std::string& bytes) {
  return guarded(bytes, [&] { return plot::svg_bytes(lfq_plots::figure_plot(f), analysis_plots::kExportSize); });
}

bool models_png(const models::Comparison& c, const analysis::Sample& sample, int scale, std::string& bytes) {
  return guarded(bytes, [&] { return plot::png_bytes(models_plot(c, sample), analysis_plots::kExportSize, scale); });
}

bool models_svg(const models::Comparison& c, const analysis::Sample& sample, std::string& bytes) {
  return guarded(bytes, [&] { return plot::svg_bytes(models_plot(c, sample), analysis_plots::kExportSize); });
}

// The initializers are positional and fill the fields in DrawingModule's declaration order. bmp
// and svg have the same signature, so swapping those two would still compile and hand out the
// wrong format.
const DrawingModule kModule{bmp,        png,        svg,     analysis_png, analysis_svg, groups_png, groups_svg,
                            strata_png, strata_svg, lfq_png, lfq_svg,      models_png,   models_svg};

}  // namespace
}  // namespace nalvi::cli

// extern "C" keeps the symbol unmangled so the loader can find it by its plain name, and default
// visibility exports it. The pointer refers to a static table that lives as long as the module
// stays loaded.
extern "C" __attribute__((visibility("default"))) const nalvi::cli::DrawingModule* nalvi_drawing_module() {
  return &nalvi::cli::kModule;
}
