#include "cli/cli_plot_export.h"

#include <QString>

#include "render/analysis_plots.h"
#include "render/image_canvas.h"
#include "render/plot.h"

namespace nalvi::cli {

std::optional<int> png_scale(const Args& args) {
  if (!args.has("--escala")) return 1;
  const std::string& text = args.value("--escala");
  if (text == "1" || text == "2" || text == "4") return std::stoi(text);
  return std::nullopt;
}

void save_analysis_charts(const Args& args, const analysis::AnalysisResult& r, int scale) {
  if (!args.has("--png") && !args.has("--svg")) return;
  save_plot_files(args, analysis_plots::growth_with_bands(r), scale);
}

void save_plot_files(const Args& args, const plot::Plot& chart, int scale) {
  if (!args.has("--png") && !args.has("--svg")) return;
  ensure_gui_application();
  if (args.has("--png")) {
    plot::save_png(chart, args.value("--png"), analysis_plots::kExportSize, scale);
  }
  if (args.has("--svg")) plot::save_svg(chart, args.value("--svg"), analysis_plots::kExportSize);
}

}  // namespace nalvi::cli
