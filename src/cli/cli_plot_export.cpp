// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_plot_export.h"

#include "cli/cli_common.h"
#include "cli/drawing.h"

namespace nalvi::cli {

std::optional<int> png_scale(const Args& args) {
  // Without --escala the scale is 1.
  if (!args.has("--escala")) return 1;
  const std::string& text = args.value("--escala");
  // Only the exact texts 1, 2 and 4 pass. Anything else, such as "02" or "3", gives nullopt, and
  // the caller then refuses the option.
  if (text == "1" || text == "2" || text == "4") return std::stoi(text);
  return std::nullopt;
}

void save_analysis_charts(const Args& args, const analysis::AnalysisResult& r, int scale) {
  // The PNG is written before the SVG, so if both are requested and the PNG fails, no SVG is
  // written.
  if (args.has("--png")) save_picture(args.value("--png"), analysis_png_bytes(r, scale));
  if (args.has("--svg")) save_picture(args.value("--svg"), analysis_svg_bytes(r));
}

}  // namespace nalvi::cli
