// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/data/numtext.h"
#include "core/charts/growth_chart.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/drawing.h"

namespace nalvi::cli {

// The chart the growth-curve window shows for these parameters, saved as its
// save icon saves it: same size, same drawing, same bytes.
int cmd_curva(const Args& args, std::ostream&, std::ostream& err) {
  Workspace s;
  if (!load_data(s, args.file, args, err)) return kRejected;
  try {
    // Read as the windows read their text boxes.
    const double linf = read_typed_number(args.value("--linf"), "L_inf");
    const double k = read_typed_number(args.value("--k"), "K");
    const double t0 = read_typed_number(args.value("--t0"), "t0");
    const ChartRecipe chart = [&](Canvas& c) { draw_growth_chart(c, s, linf, k, t0); };
    if (args.has("--bmp")) save_picture(args.value("--bmp"), bmp_bytes(chart, kGrowthChartWidth, kGrowthChartHeight));
    save_chart_options(args, chart, kGrowthChartWidth, kGrowthChartHeight);
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
  return kOk;
}

}  // namespace nalvi::cli
