// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli ford-walford | gulland | gulland-holt | beverton-holt: what the
// method window's "Realizar" does, with the chart saved as its save icon
// saves it.
#include <optional>
#include <string>
#include <vector>

#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/drawing.h"
#include "core/charts/draw_probe.h"
#include "cli/json.h"
#include "core/linear/means_by_age.h"
#include "core/linear/method_charts.h"
#include "core/linear/methods.h"

namespace nalvi::cli {
namespace {

struct Method {
  const char* command;
  void (*compute)(Workspace&);
  void (*draw)(Canvas&, Workspace&);
  const char* slope_message;  // null: no slope check
  double slope_limit;
};

const Method kMethods[] = {
    {"ford-walford", metodo_fordw, draw_fordw_chart, "Error, la pendiente es igual o mayor a 1", 1.0},
    {"gulland", metodo_gul, draw_gul_chart, "Error, la pendiente es igual o mayor a 0", 0.0},
    {"gulland-holt", metodo_gulh, draw_gulh_chart, "Error, la pendiente es igual o mayor a 0", 0.0},
    {"beverton-holt", metodo_bevh, draw_bevh_chart, nullptr, 0.0},
};

// The L_inf the Beverton-Holt window proposes when it opens: the Gulland-Holt
// estimate, after a Ford-Walford run with a slope not below 0; empty when
// either run fails.
std::string proposed_linf(Workspace& s, bool means) {
  try {
    // With --medias, as the window once its box is ticked: on the means.
    if (means) {
      metodo_con_medias(s, metodo_fordw);
    } else {
      metodo_fordw(s);
    }
    if (s.b_reg >= 0) {
      if (means) {
        metodo_con_medias(s, metodo_gulh);
      } else {
        metodo_gulh(s);
      }
      return round4_text(s.linf_vb);
    }
  } catch (const Failure&) {
  }
  return {};
}

// What the method charts read: the regression pairs and line, and L_inf.
Workspace chart_data(const Workspace& s) {
  Workspace c;
  c.x_reg = s.x_reg;
  c.y_reg = s.y_reg;
  c.n_pares = s.n_pares;
  c.a_reg = s.a_reg;
  c.b_reg = s.b_reg;
  c.linf_vb = s.linf_vb;
  return c;
}

}  // namespace

int cmd_linear(const Args& args, std::ostream& out, std::ostream& err) {
  const Method* method = nullptr;
  for (const auto& m : kMethods) {
    if (args.command == m.command) method = &m;
  }
  if (method == nullptr) return reject(err, "orden desconocida: " + args.command);
  const bool bevh = method->compute == metodo_bevh;

  Workspace s;
  if (!load_data(s, args.file, args, err)) return kRejected;

  // --medias averages the repeated ages away, so the checks of rows paired one
  // after another no longer apply.
  const bool means = args.has("--medias");
  const std::vector<analysis::DataCheck> checks = means ? std::vector<analysis::DataCheck>{} : linear_checks(s);

  std::vector<ResultValue> shown;
  try {
    std::string linf_text;
    double t0 = 0;
    if (bevh) {
      linf_text = args.has("--linf") ? args.value("--linf") : proposed_linf(s, means);
      // Empty has the window's own message; the proposal is a number the
      // program wrote, any other text was typed and is read whole.
      if (linf_text.empty()) return reject(err, "Error, ingrese un valor para L_Inf");
      s.linf_vb = args.has("--linf") ? read_typed_number(linf_text, "L_Inf") : Val(linf_text);
      if (means) {
        metodo_con_medias(s, metodo_bevh);
      } else {
        metodo_bevh(s);
      }
      t0 = t0_bevh(s);
    } else if (means) {
      metodo_con_medias(s, method->compute);
    } else {
      method->compute(s);
    }
    if (method->slope_message != nullptr && s.b_reg >= method->slope_limit) {
      return reject(err, method->slope_message);
    }
    shown = linear_result_values(s, bevh, t0, linf_text);

    // The window always draws after showing the results, so a drawing
    // failure rejects the run here too, with or without a chart file. Without
    // one, the drawing is only tried, unless only a real one can tell.
    // The probe spares loading the drawing module: about 40 ms a run (ford-walford on 16 382 fish
    // with ages to the day, 18 ms against 58 ms with --bmp; bench/whole_process.py).
    const bool saves_chart = args.has("--bmp") || args.has("--png") || args.has("--svg");
    const std::optional<std::string> failure = saves_chart ? std::nullopt
                                                           : probe_drawing(
                                                                 [&](Canvas& c) {
                                                                   Workspace copy = chart_data(s);
                                                                   method->draw(c, copy);
                                                                 },
                                                                 kMethodChartWidth, kMethodChartHeight);
    if (failure && !failure->empty()) throw Failure(*failure);
    if (!failure) {
      const std::string bmp = bmp_bytes([&](Canvas& c) { method->draw(c, s); }, kMethodChartWidth, kMethodChartHeight);
      if (args.has("--bmp")) save_picture(args.value("--bmp"), bmp);
      const Workspace after = s;
      save_chart_options(
          args,
          [&](Canvas& c) {
            Workspace copy = after;
            method->draw(c, copy);
          },
          kMethodChartWidth, kMethodChartHeight);
    }
    save_csv_option(args, ResultsTable{shown, {}, false, false, {}});
  } catch (const Failure& f) {
    return reject(err, f.description());
  }

  if (args.json) {
    json::Object o;
    o.add("metodo", json::str(method->command));
    o.add("n_pares", std::to_string(s.n_pares));
    // Numbers in the order k, linf, (t0,) a, b, r2.
    json::Object texts;
    const auto add = [&](const ResultValue& r) {
      o.add(r.key, json::num(r.value));
      texts.add(r.key, json::str(r.text));
    };
    for (const auto& r : shown) {
      if (r.key == "k") add(r);
    }
    for (const auto& r : shown) {
      if (r.key == "linf") add(r);
    }
    for (const auto& r : shown) {
      if (r.key != "k" && r.key != "linf") add(r);
    }
    o.add("texto", texts.text());
    std::vector<std::string> listed;
    for (const auto& c : checks) {
      std::vector<std::string> rows;
      for (int row : c.rows) rows.push_back(std::to_string(row));
      json::Object item;
      item.add("codigo", json::str(c.code)).add("texto", json::str(c.text)).add("filas", json::array(rows));
      listed.push_back(item.text());
    }
    o.add("medias", means ? "true" : "false");
    o.add("comprobaciones", json::array(listed));
    o.add("omitidas", omitted_json(s));
    out << o.text() << "\n";
  } else {
    // As the windows, the checks before the results; a rejected run writes
    // nothing here.
    for (const auto& c : checks) out << "Comprobación: " << c.text << "\n";
    for (const auto& r : shown) out << r.name << ": " << r.text << "\n";
  }
  return kOk;
}

}  // namespace nalvi::cli
