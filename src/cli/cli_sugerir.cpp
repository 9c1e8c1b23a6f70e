// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli sugerir: the starting values that "Sugerir" writes.
#include <exception>
#include <string>

#include "cli/cli_checks.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "core/analysis/fit_analysis.h"
#include "core/analysis/start_values.h"

namespace nalvi::cli {

int cmd_sugerir(const Args& args, std::ostream& out, std::ostream& err) {
  Workspace s;
  if (!load_data(s, args.file, args, err)) return kRejected;
  // The weighting check runs only with --ponderado and before any computation, so data unfit for
  // weighting are refused with its message.
  if (args.has("--ponderado")) {
    if (const auto problem = weighted_problem(s)) return reject(err, *problem);
  }
  try {
    // The same --ponderado flag decides whether make_sample uses the weights for the suggestion.
    const analysis::Suggestion sug = analysis::suggest_start(analysis::make_sample(s, args.has("--ponderado")));
    const auto texts = analysis::suggestion_texts(sug);
    if (args.json) {
      json::Object o;
      // The JSON output carries both the numbers in sug.b and the texts written by "Sugerir",
      // while the plain output gives only the texts.
      o.add("linf", json::num(sug.b(0)))
          .add("k", json::num(sug.b(1)))
          .add("t0", json::num(sug.b(2)))
          .add("textos", json::array({json::str(texts[0]), json::str(texts[1]), json::str(texts[2])}))
          .add("omitidas", omitted_json(s));
      out << o.text() << "\n";
    } else {
      out << "L_inf: " << texts[0] << "\nk: " << texts[1] << "\nt0: " << texts[2] << "\n";
    }
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
