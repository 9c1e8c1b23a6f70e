// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli analisis: the fit analysis of a data file.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/cli_common.h"
#include "cli/cli_plot_export.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "cli/progress_line.h"
#include "core/analysis/fit_analysis.h"
#include "core/data/numtext.h"
#include "core/data/output_file.h"

namespace nalvi::cli {
namespace {

using analysis::AnalysisResult;
using analysis::Interval;

// Upper bound on --bootstrap resamples. A larger request is refused with its own message. Zero is
// accepted, and the bootstrap runs only for a positive count.
constexpr std::uint64_t kMaxResamples = 100000;

// Accepts plain decimal digits only, so signs, spaces, decimals and empty text give nothing.
// Capping the length at 19 digits keeps each accepted value below 10^19, inside the uint64 range,
// so std::stoull cannot throw. For example, "250" gives 250, while "-1" and "1e3" give nothing.
std::optional<std::uint64_t> whole_number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
    return std::nullopt;
  return std::stoull(text);
}

std::string vec(const analysis::Vec3& v) { return json::array({json::num(v(0)), json::num(v(1)), json::num(v(2))}); }

// Each of the three rows is taken as a row vector and transposed so that vec can index its entries
// 0 to 2. The result is a JSON array of three three-number arrays.
std::string matrix(const analysis::Mat3& m) {
  std::vector<std::string> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(vec(m.row(i).transpose()));
  return json::array(rows);
}

// Writes one [lo, hi] pair per interval, in the array's order. num_or_null turns a missing end
// into the JSON literal null.
std::string intervals(const std::array<Interval, 3>& iv) {
  std::vector<std::string> rows;
  for (const Interval& i : iv) rows.push_back(json::array({json::num_or_null(i.lo), json::num_or_null(i.hi)}));
  return json::array(rows);
}

// Beside each null end of an interval, why it is missing (null where the end exists).
std::string reasons(const std::array<Interval, 3>& iv) {
  // An end that is present gets null. A missing end gets its recorded reason, or
  // analysis::kNoLimit when no reason was recorded.
  const auto one = [](const std::optional<double>& end, const std::string& why) {
    return end ? std::string("null") : json::str(why.empty() ? std::string(analysis::kNoLimit) : why);
  };
  std::vector<std::string> rows;
  for (const Interval& i : iv) rows.push_back(json::array({one(i.lo, i.lo_reason), one(i.hi, i.hi_reason)}));
  return json::array(rows);
}

std::string params(const analysis::Vec3& b) {
  json::Object o;
  o.add("linf", json::num(b(0))).add("k", json::num(b(1))).add("t0", json::num(b(2)));
  return o.text();
}

// Builds the whole JSON report by nesting the texts of json::Object values. The key names are what
// readers of the output rely on, so renaming one changes the format. The workspace s supplies only
// the list of omitted rows.
std::string json_output(const std::string& file, const AnalysisResult& r, const Workspace& s) {
  std::vector<std::string> checks;
  for (const auto& c : r.checks) {
    std::vector<std::string> rows;
    for (int row : c.rows) rows.push_back(std::to_string(row));
    json::Object o;
    o.add("codigo", json::str(c.code)).add("texto", json::str(c.text)).add("filas", json::array(rows));
    checks.push_back(o.text());
  }
  json::Object marquardt;
  // The Marquardt block is filled only when that fit succeeded. Otherwise the report writes null
  // for it and adds a mensaje key with the failure text.
  if (r.marquardt.ok) {
    marquardt.add("linf", json::num(r.marquardt.b(0)))
        .add("k", json::num(r.marquardt.b(1)))
        .add("t0", json::num(r.marquardt.b(2)))
        .add("ssq", json::num(r.marquardt.ssq))
        .add("convergencia", json::str(r.marquardt.converged ? "si" : "interrumpido"));
  }
  // Here convergencia is a bare JSON boolean, unlike the si or interrumpido string in the
  // Marquardt block.
  json::Object optimum;
  optimum.add("linf", json::num(r.b(0)))
      .add("k", json::num(r.b(1)))
      .add("t0", json::num(r.b(2)))
      .add("ssq", json::num(r.ssq))
      .add("s2", json::num(r.s2))
      .add("convergencia", r.converged ? "true" : "false");
  // Stays the JSON literal null when the result holds no bootstrap.
  std::string bootstrap = "null";
  if (r.bootstrap) {
    json::Object b;
    b.add("n", std::to_string(r.bootstrap->resamples))
        .add("semilla", std::to_string(r.bootstrap->seed))
        .add("fallidos", std::to_string(r.bootstrap->failed))
        .add("ic", intervals(r.bootstrap->interval))
        .add("aviso", r.bootstrap->warning.empty() ? "null" : json::str(r.bootstrap->warning));
    bootstrap = b.text();
  }
  std::vector<std::string> minima;
  for (const auto& m : r.multistart.minima) {
    json::Object o;
    o.add("linf", json::num(m.b(0)))
        .add("k", json::num(m.b(1)))
        .add("t0", json::num(m.b(2)))
        .add("ssq", json::num(m.ssq))
        .add("veces", std::to_string(m.count));
    minima.push_back(o.text());
  }
  json::Object multi;
  multi.add("arranques", std::to_string(r.multistart.starts))
      .add("convergidos", std::to_string(r.multistart.converged))
      .add("minimos", json::array(minima));
  json::Object runs;
  runs.add("n_pos", std::to_string(r.runs.positive))
      .add("n_neg", std::to_string(r.runs.negative))
      .add("rachas", std::to_string(r.runs.runs))
      .add("z", json::num_or_null(r.runs.z))
      .add("p", json::num_or_null(r.runs.p))
      .add("lectura", json::str(r.runs.reading));
  std::vector<std::string> ages;
  for (const auto& a : r.age_residuals) {
    json::Object o;
    o.add("edad", json::num(a.age)).add("n", json::num(a.n)).add("media", json::num(a.mean));
    ages.push_back(o.text());
  }
  std::vector<std::string> band;
  for (const auto& p : r.band) {
    json::Object o;
    o.add("t", json::num(p.t))
        .add("l", json::num(p.l))
        .add("ic_inf", json::num(p.ci_lo))
        .add("ic_sup", json::num(p.ci_hi))
        .add("ip_inf", json::num(p.pi_lo))
        .add("ip_sup", json::num(p.pi_hi));
    band.push_back(o.text());
  }
  json::Object o;
  o.add("archivo", json::str(file))
      .add("modo", json::str(r.mode))
      .add("n", json::num(r.n))
      .add("filas", std::to_string(r.rows))
      .add("comprobaciones", json::array(checks))
      .add("sugeridos", params(r.suggestion.b))
      .add("marquardt", r.marquardt.ok ? marquardt.text() : "null");
  // mensaje comes right after marquardt in the key order, and only when the Marquardt fit failed.
  if (!r.marquardt.ok) o.add("mensaje", json::str(r.marquardt.message));
  // The motivo key explains only the profile interval's missing ends. aic is null unless the
  // residual sum of squares is positive. aicc_motivo is null whenever aicc exists and carries the
  // reason text when it does not.
  o.add("optimo", optimum.text())
      .add("error_estandar", vec(r.se))
      .add("varcov", matrix(r.cov))
      .add("correlacion", matrix(r.correlation))
      .add("nivel", json::num(r.level))
      .add("ic_wald", intervals(r.wald))
      .add("ic_perfil", intervals(r.profile))
      .add("motivo", reasons(r.profile))
      .add("bootstrap", bootstrap)
      .add("multiinicio", multi.text())
      .add("r2_centrado", json::num(r.r2_centred))
      .add("r2_no_centrado", json::num(r.r2_uncentred))
      .add("s", json::num(r.s))
      .add("aic", r.ssq > 0.0 ? json::num(r.aic) : "null")
      .add("aicc", json::num_or_null(r.aicc))
      .add("aicc_motivo", r.aicc ? "null" : json::str(r.aicc_reason))
      .add("phi_prima", json::num_or_null(r.phi_prime))
      .add("t95", json::num_or_null(r.t95))
      .add("rachas", runs.text())
      .add("residuos_por_edad", json::array(ages))
      .add("omitidas", omitted_json(s))
      .add("banda", json::array(band));
  // Ends the report with a newline so that the printed JSON finishes its line.
  return o.text() + "\n";
}

// An absent interval end becomes an empty CSV field rather than a text marker.
std::string csv_end(const std::optional<double>& v) { return v ? shortest_text(*v) : ""; }

// The results table as CSV: one row per parameter, then the residuals per
// age, then the band at every distinct age, each block under its header.
std::string csv_output(const AnalysisResult& r) {
  const char* names[3] = {"L_inf", "K", "t0"};
  std::string t =
      "parametro,estimacion,error_estandar,wald_inf,wald_sup,perfil_inf,perfil_sup,bootstrap_inf,bootstrap_sup\n";
  // Each parameter row has nine fields, matching the header. Without a bootstrap, the single comma
  // follows the comma that closes perfil_sup, so both bootstrap fields are empty. For example, a
  // row for K ends with "0.35,,".
  for (int j = 0; j < 3; ++j) {
    const auto k = static_cast<std::size_t>(j);
    t += std::string(names[j]) + "," + shortest_text(r.b(j)) + "," + shortest_text(r.se(j)) + "," +
         csv_end(r.wald[k].lo) + "," + csv_end(r.wald[k].hi) + "," + csv_end(r.profile[k].lo) + "," +
         csv_end(r.profile[k].hi) + ",";
    if (r.bootstrap) t += csv_end(r.bootstrap->interval[k].lo) + "," + csv_end(r.bootstrap->interval[k].hi);
    else t += ",";
    t += "\n";
  }
  // A blank line separates the blocks, and each block starts with its own header row.
  t += "\nedad,n,residuo_medio\n";
  for (const auto& a : r.age_residuals) {
    t += shortest_text(a.age) + "," + shortest_text(a.n) + "," + shortest_text(a.mean) + "\n";
  }
  t += "\nedad,talla,ic_inf,ic_sup,ip_inf,ip_sup\n";
  for (const auto& p : r.band) {
    t += shortest_text(p.t) + "," + shortest_text(p.l) + "," + shortest_text(p.ci_lo) + "," + shortest_text(p.ci_hi) +
         "," + shortest_text(p.pi_lo) + "," + shortest_text(p.pi_hi) + "\n";
  }
  return t;
}

}  // namespace

// Runs nalvi-cli analisis in order: validate the options, load the file, fit, run the optional
// bootstrap, write the files, then print JSON or the text summary. Option and data refusals return
// kRejected before any computation. An exception thrown while computing or writing becomes a
// one-line message through reject.
int cmd_analisis(const Args& args, std::ostream& out, std::ostream& err) {
  // Any model but the plain additive von Bertalanffy goes through the model
  // interface; von Bertalanffy alone keeps the analysis with its Marquardt
  // comparison and charts.
  if (args.has("--modelo") && (args.value("--modelo") != "vb" || args.has("--edad") || args.has("--talla") ||
                               (args.has("--error") && args.value("--error") != "aditivo"))) {
    // For example, --modelo vb alone, or with --error aditivo, stays here. --modelo vb with
    // --error multiplicativo, or with --edad or --talla, goes to cmd_analisis_modelo.
    return cmd_analisis_modelo(args, out, err);
  }
  analysis::AnalysisOptions options;
  options.weighted = args.has("--ponderado");
  // --iniciales takes three values, read by index 0 to 2 as the starts for linf, k and t0. The
  // first value that is not a number refuses the command.
  if (args.has("--iniciales")) {
    analysis::Vec3 start;
    for (int i = 0; i < 3; ++i) {
      const std::string& text = args.value("--iniciales", static_cast<std::size_t>(i));
      const std::optional<double> v = typed_number(text);
      if (!v) return reject(err, refused("--iniciales", text));
      start(i) = *v;
    }
    options.start = start;
  }
  if (args.has("--nivel")) {
    const std::optional<double> v = typed_number(args.value("--nivel"));
    // The negated range test also refuses NaN, because every comparison with NaN is false. It
    // refuses 0 and 1 themselves as well.
    if (!v || !(*v > 0.0 && *v < 1.0)) return reject(err, refused("--nivel", args.value("--nivel")));
    // A level inside (0, 1) can still be refused when its two-sided quantile rounds to 1. A level
    // of 0.95 gives 0.975 and passes.
    if (const auto problem = level_problem(*v, args.value("--nivel"))) return reject(err, *problem);
    options.level = *v;
  }
  if (args.has("--bootstrap")) {
    const std::optional<std::uint64_t> v = whole_number(args.value("--bootstrap"));
    // The window's limit: beyond it a run takes hours on a large file.
    if (!v) return reject(err, refused("--bootstrap", args.value("--bootstrap")));
    if (*v > kMaxResamples) {
      return reject(err, "El número de remuestras debe ser un número entero entre 0 y " +
                             std::to_string(kMaxResamples) + ", no «" + args.value("--bootstrap") + "».");
    }
    // The cast to int stays in range because the count was just limited to kMaxResamples.
    options.bootstrap = static_cast<int>(*v);
  }
  if (args.has("--semilla")) {
    const std::optional<std::uint64_t> v = whole_number(args.value("--semilla"));
    if (!v) return reject(err, refused("--semilla", args.value("--semilla")));
    // Any whole number that whole_number accepts becomes the seed. Without --semilla, options.seed
    // keeps the value AnalysisOptions gives it.
    options.seed = *v;
  }
  const std::optional<int> scale = png_scale(args);
  // A bad --escala is refused here, before the data are loaded and the long fit runs.
  if (!scale) return reject(err, refused("--escala", args.value("--escala")));
  Workspace s;
  if (!load_data(s, args.file, args, err)) return kRejected;
  // The weighted case is checked against the loaded frequencies now, so a file with no usable
  // frequency is reported in the data's terms.
  if (options.weighted) {
    if (const auto problem = weighted_problem(s)) return reject(err, *problem);
  }
  try {
    // A refused output name is told before the long computation.
    for (const char* option : {"--csv", "--csv-excel"}) {
      if (args.has(option)) check_output_file(args.value(option), "los resultados");
    }
    // The bootstrap apart, as the window runs it, so that a long one shows
    // its progress on a terminal.
    analysis::AnalysisOptions first = options;
    // analyse runs with no resamples. The bootstrap is then run once below from the fit's own
    // sample, estimates and level.
    first.bootstrap = 0;
    AnalysisResult r = analysis::analyse(s, first);
    if (options.bootstrap > 0) {
      // Progress is shown only when err is the process's std::cerr and stderr is a terminal. With
      // any other stream, progress stays empty.
      const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO) == 1;
      ProgressLine line(err, "Bootstrap");
      analysis::Progress progress;
      if (terminal) progress = [&line](int done, int total) { line.update(done, total); };
      // The bootstrap uses the requested count and seed together with the fit's own level, so its
      // interval matches the Wald and profile intervals.
      r.bootstrap =
          analysis::run_bootstrap(r.sample, r.b, options.bootstrap, options.seed, r.level, options.threads, progress);
    }
    // Outputs are written after the computation in this order: CSV, charts, then the report on
    // out. A failing write that throws is caught below, and files written before it are left in
    // place.
    if (args.has("--csv") || args.has("--csv-excel")) save_csv_text(args, csv_output(r));
    save_analysis_charts(args, r, *scale);
    out << (args.json ? json_output(args.file, r, s) : analysis::summary_text(r));
    // Non-convergence is only a warning, counted by warn, and the command still returns kOk.
    if (!r.converged) warn(args, err, "El ajuste de mínimos cuadrados no convergió.");
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
