// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli modelos: growth models compared by AICc and averaged; and
// analisis --modelo M: the analysis of one model other than von Bertalanffy.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_plot_export.h"
#include "cli/drawing.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "core/analysis/fit_analysis.h"
#include "core/data/numtext.h"
#include "core/data/output_file.h"
#include "core/models/comparison.h"
#include "core/models/model_report.h"
#include "core/models/registry.h"

namespace nalvi::cli {
namespace {

using analysis::Interval;
using models::ModelFit;

// Accepts only a nonempty run of the digits 0-9, at most 19 of them. Signs, spaces and decimal
// points are refused, and std::stoull can never overflow, since the largest 19-digit value,
// 9999999999999999999, is below 2^64. Leading zeros pass, so "007" reads as 7.
std::optional<std::uint64_t> whole_number(const std::string& text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19)
    return std::nullopt;
  return std::stoull(text);
}

// Writes an interval as the JSON array [lo, hi], with each optional end passed through
// json::num_or_null.
std::string pair(const Interval& i) { return json::array({json::num_or_null(i.lo), json::num_or_null(i.hi)}); }

// The reverse of pair(): each end gives null when the limit exists and its reason when the limit
// is missing, so a reader finds a reason only beside an absent limit.
std::string reason_pair(const Interval& i) {
  const auto one = [](const std::optional<double>& end, const std::string& why) {
    // An empty reason falls back to analysis::kNoLimit, so a missing end never gets an empty
    // reason string.
    return end ? std::string("null") : json::str(why.empty() ? std::string(analysis::kNoLimit) : why);
  };
  return json::array({one(i.lo, i.lo_reason), one(i.hi, i.hi_reason)});
}

// The options both verbs share. Returns the refusal text, or "".
std::string read_options(const Args& args, models::CurveSettings& settings, models::FitOptions& options) {
  // Checks run in a fixed order and the first bad value ends the read, so with two bad options
  // only the earlier one is reported. Values read before it stay set in the caller's structs.
  if (std::string problem = read_curve_settings(args, settings); !problem.empty()) return problem;
  if (args.has("--error")) {
    const std::string& e = args.value("--error");
    // Only these two spellings are accepted and any other text is refused. Without --error the
    // error kind stays as FitOptions sets it.
    if (e == "aditivo") options.error = models::ErrorKind::Additive;
    else if (e == "multiplicativo") options.error = models::ErrorKind::Multiplicative;
    else return refused("--error", e);
  }
  if (args.has("--edad")) {
    // --edad may be given more than once. Each value is parsed and appended to options.ages in the
    // order given, and one bad value refuses the whole run.
    for (const std::string& text : args.options.at("--edad")) {
      const std::optional<double> v = typed_number(text);
      if (!v) return refused("--edad", text);
      options.ages.push_back(*v);
    }
  }
  if (args.has("--talla")) {
    // As with --edad, each --talla value is appended in order, here to options.lengths.
    for (const std::string& text : args.options.at("--talla")) {
      const std::optional<double> v = typed_number(text);
      if (!v) return refused("--talla", text);
      options.lengths.push_back(*v);
    }
  }
  if (args.has("--nivel")) {
    const std::optional<double> v = typed_number(args.value("--nivel"));
    // The test is written as a negation so that anything outside the open range (0, 1) is refused,
    // NaN included, because both comparisons with NaN are false. For example 0.95 passes, while 0
    // and 1 are refused.
    if (!v || !(*v > 0.0 && *v < 1.0)) return refused("--nivel", args.value("--nivel"));
    options.level = *v;
  }
  if (args.has("--bootstrap")) {
    const std::optional<std::uint64_t> v = whole_number(args.value("--bootstrap"));
    // The cap of 1000000 keeps the value within int for the cast below. A value of 0 passes
    // whole_number and is accepted.
    if (!v || *v > 1000000) return refused("--bootstrap", args.value("--bootstrap"));
    options.bootstrap = static_cast<int>(*v);
  }
  if (args.has("--semilla")) {
    // The seed may be any whole number that whole_number accepts; there is no cap beyond its 19
    // digits.
    const std::optional<std::uint64_t> v = whole_number(args.value("--semilla"));
    if (!v) return refused("--semilla", args.value("--semilla"));
    options.seed = *v;
  }
  // An empty string means every option was read without a problem.
  return {};
}

// Pairs keys and values by position and stops at the shorter list, so surplus entries are dropped
// rather than read out of range. For example, keys {linf, k, t0} with two values give an object
// holding only linf and k.
std::string by_name(const ModelFit& f, const std::vector<std::string>& values) {
  json::Object o;
  for (std::size_t j = 0; j < f.keys.size() && j < values.size(); ++j) o.add(f.keys[j], values[j]);
  return o.text();
}

std::string params_json(const ModelFit& f) {
  std::vector<std::string> v;
  // Estimates are taken in the order of f.p, which by_name matches to f.keys position by position.
  for (Eigen::Index j = 0; j < f.p.size(); ++j) v.push_back(json::num(f.p(j)));
  return by_name(f, v);
}

std::string intervals_json(const ModelFit& f, const std::vector<Interval>& iv) {
  std::vector<std::string> v;
  for (const Interval& i : iv) v.push_back(pair(i));
  return by_name(f, v);
}

// A linear search that returns the first derived quantity named what, or nullptr when the fit has
// none by that name.
const models::Derived* derived(const ModelFit& f, const std::string& what) {
  for (const auto& d : f.derived) {
    if (d.what == what) return &d;
  }
  return nullptr;
}

// One model's object in both verbs' JSON.
json::Object model_json(const ModelFit& f) {
  json::Object o;
  // A negative k is written as 0 parameters.
  o.add("modelo", json::str(f.id)).add("n_parametros", std::to_string(f.k > 0 ? f.k : 0));
  // An unconverged fit keeps its id and parameter count, but every estimate and criterion is
  // written as null.
  o.add("parametros", f.converged ? params_json(f) : "null");
  // linf, l0 and aicc are optional even in a converged fit, so they go through num_or_null; ssq,
  // loglik and aic are written as plain numbers.
  o.add("linf", f.converged ? json::num_or_null(f.linf) : "null");
  o.add("l0", f.converged ? json::num_or_null(f.l0) : "null");
  o.add("ssq", f.converged ? json::num(f.ssq) : "null");
  o.add("loglik", f.converged ? json::num(f.loglik) : "null");
  o.add("aic", f.converged ? json::num(f.aic) : "null");
  o.add("aicc", f.converged ? json::num_or_null(f.aicc) : "null");
  return o;
}

void add_details(json::Object& o, const ModelFit& f) {
  // Details are added only for a converged fit; an unconverged one keeps just the fields from
  // model_json.
  if (!f.converged) return;
  std::vector<std::string> se;
  for (Eigen::Index j = 0; j < f.se.size(); ++j) se.push_back(json::num(f.se(j)));
  std::vector<std::string> reasons;
  // The reasons come from the profile intervals only, one pair per parameter.
  for (const Interval& i : f.profile) reasons.push_back(reason_pair(i));
  o.add("ee", by_name(f, se))
      .add("ic_wald", intervals_json(f, f.wald))
      .add("ic_perfil", intervals_json(f, f.profile))
      .add("motivo", by_name(f, reasons))
      .add("ic_bootstrap", f.bootstrap_interval.empty() ? "null" : intervals_json(f, f.bootstrap_interval));
  // The failure count and bootstrap warning are added only when a bootstrap result exists.
  // Otherwise these keys are left out, not set to null.
  if (f.bootstrap) {
    o.add("bootstrap_fallidos", std::to_string(f.bootstrap->failed))
        .add("bootstrap_aviso", f.bootstrap->warning.empty() ? "null" : json::str(f.bootstrap->warning));
  }
  // phi_prima and t95 are looked up by name and written as null when absent; derived_json skips
  // both of them.
  const models::Derived* phi = derived(f, "phi_prima");
  const models::Derived* t95 = derived(f, "t95");
  o.add("phi_prima", phi ? json::num_or_null(phi->value) : "null")
      .add("t95", t95 ? json::num_or_null(t95->value) : "null");
  o.add("multiinicio", "{\"arranques\": " + std::to_string(f.starts) +
                           ", \"convergidos\": " + std::to_string(f.starts_converged) +
                           ", \"mismo_minimo\": " + (f.same_minimum ? "true" : "false") + "}");
}

std::string derived_json(const ModelFit& f) {
  std::vector<std::string> out;
  for (const auto& d : f.derived) {
    // Only the l0, talla and edad quantities are listed here; phi_prima and t95 are written in the
    // model's own object instead.
    if (d.what != "l0" && d.what != "talla" && d.what != "edad") continue;
    json::Object o;
    o.add("modelo", json::str(f.id))
        .add("cantidad", json::str(d.what))
        .add("en", json::num_or_null(d.at))
        .add("valor", json::num_or_null(d.value))
        .add("ic_wald", d.value && d.se ? pair(d.wald) : "null")
        .add("ic_perfil", d.value && (d.profile.lo || d.profile.hi) ? pair(d.profile) : "null")
        .add("ic_bootstrap", d.bootstrap ? pair(*d.bootstrap) : "null")
        .add("motivo", d.value ? "null" : json::str(d.reason));
    out.push_back(o.text());
  }
  return json::array(out);
}

std::string averaged_json(const models::Averaged& a) {
  json::Object o;
  if (a.at) o.add("edad", json::num(*a.at));
  o.add("valor", json::num(a.value))
      .add("ee", json::num(a.se))
      .add("ic", json::array({json::num(a.lo), json::num(a.hi)}));
  return o.text();
}

std::string comparison_json(const std::string& file, const models::Comparison& c) {
  std::vector<std::string> rows, derived_rows;
  for (const auto& r : c.rows) {
    json::Object o = model_json(r.fit);
    o.add("delta_aicc", json::num_or_null(r.delta_aicc))
        .add("peso", json::num_or_null(r.weight))
        .add("convergencia", r.fit.converged ? "true" : "false")
        .add("mensaje", r.fit.converged ? "null" : json::str(r.fit.message));
    if (!r.same_as.empty()) o.add("igual_a", json::str(r.same_as));
    // The comparison's error kind is repeated in every model object as well as at the top level.
    o.add("error", json::str(c.error));
    add_details(o, r.fit);
    rows.push_back(o.text());
    if (r.fit.converged) {
      const std::string d = derived_json(r.fit);
      // derived_json returns an array. "[]" has size 2 and is skipped; any other array has its
      // brackets cut off so all models' rows can be joined into one flat array below. For example,
      // "[a]" and "[b, c]" become "[a, b, c]".
      if (d.size() > 2) derived_rows.push_back(d.substr(1, d.size() - 2));
    }
  }
  std::string average = "null";
  // The averaging block is built only when averaging was done. Otherwise promedio stays null and
  // motivo carries the reason.
  if (c.averaging.done) {
    std::vector<std::string> lengths;
    for (const auto& a : c.averaging.lengths) {
      json::Object o;
      // *a.at is dereferenced, so every entry of averaging.lengths is taken to carry its age.
      o.add("edad", json::num(*a.at)).add("valor", json::num(a.value)).add("ee", json::num(a.se));
      o.add("ic", json::array({json::num(a.lo), json::num(a.hi)}));
      lengths.push_back(o.text());
    }
    json::Object p;
    p.add("linf", c.averaging.linf ? averaged_json(*c.averaging.linf) : "null").add("talla", json::array(lengths));
    average = p.text();
  }
  std::string all_derived = "[";
  for (std::size_t i = 0; i < derived_rows.size(); ++i) all_derived += (i ? ", " : "") + derived_rows[i];
  all_derived += "]";
  json::Object o;
  o.add("archivo", json::str(file))
      .add("n", json::num(c.n))
      .add("error", json::str(c.error))
      .add("modelos", json::array(rows))
      .add("promedio", average)
      .add("motivo", c.averaging.done ? "null" : json::str(c.averaging.reason))
      .add("derivadas", all_derived);
  return o.text() + "\n";
}

std::string sig(double x) { return text15(x); }
// A missing value is shown as a dash.
std::string opt_text(const std::optional<double>& v) { return v ? sig(*v) : "—"; }

std::string comparison_text(const models::Comparison& c) {
  std::string t = "Comparación de modelos de crecimiento (error " + c.error + "), N = " + sig(c.n) + "\n\n";
  t += "Modelo\tk\tS\tlog-verosimilitud\tAIC\tAICc\tΔAICc\tpeso\n";
  for (const auto& r : c.rows) {
    const ModelFit& f = r.fit;
    // An unconverged model gets a single line with its message in place of the eight columns, and
    // is also left out of the parameter list below.
    if (!f.converged) {
      t += f.id + "\tno convergió: " + f.message + "\n";
      continue;
    }
    t += f.id + "\t" + std::to_string(f.k) + "\t" + sig(f.ssq) + "\t" + sig(f.loglik) + "\t" + sig(f.aic) + "\t" +
         opt_text(f.aicc) + "\t" + opt_text(r.delta_aicc) + "\t" +
         (r.same_as.empty() ? opt_text(r.weight) : "= " + r.same_as) + "\n";
  }
  t += "\nParámetros\n";
  for (const auto& r : c.rows) {
    if (!r.fit.converged) continue;
    t += "  " + r.fit.id + ":";
    // names drives this loop, and p and se are indexed by the same position.
    for (std::size_t j = 0; j < r.fit.names.size(); ++j) {
      t += " " + r.fit.names[j] + " = " + sig(r.fit.p(static_cast<Eigen::Index>(j))) + " (EE " +
           sig(r.fit.se(static_cast<Eigen::Index>(j))) + ")";
    }
    t += "\n";
  }
  t += "\nPromedio de modelos: ";
  // Without averaging, the reason follows on the same line; with it, the estimates go on lines of
  // their own.
  if (!c.averaging.done) {
    t += c.averaging.reason + "\n";
  } else {
    t += "\n";
    if (c.averaging.linf) {
      t += "  L_inf = " + sig(c.averaging.linf->value) + " (EE incondicional " + sig(c.averaging.linf->se) + "; [" +
           sig(c.averaging.linf->lo) + "; " + sig(c.averaging.linf->hi) + "])\n";
    }
    for (const auto& a : c.averaging.lengths) {
      t += "  talla a la edad " + sig(*a.at) + " = " + sig(a.value) + " (EE " + sig(a.se) + "; [" + sig(a.lo) + "; " +
           sig(a.hi) + "])\n";
    }
  }
  return t;
}

}  // namespace

int cmd_modelos(const Args& args, std::ostream& out, std::ostream& err) {
  models::CurveSettings settings;
  models::FitOptions options;
  // Every option is checked before the data are loaded, so a bad command line is refused without
  // reading the file.
  if (const std::string problem = read_options(args, settings, options); !problem.empty()) return reject(err, problem);
  // The models compared when --modelos is not given.
  std::vector<std::string> ids = {"vb", "gompertz", "logistico", "richards"};
  if (args.has("--modelos")) {
    ids = split(args.value("--modelos"));
    const std::vector<std::string> known = models::model_ids();
    // Each id must be one the registry knows; the first unknown id refuses the run.
    for (const std::string& id : ids) {
      if (std::find(known.begin(), known.end(), id) == known.end()) return reject(err, refused("--modelos", id));
    }
  }
  const std::optional<int> scale = png_scale(args);
  // The scale is checked even when no --png is asked for, so a bad --escala refuses the run on its
  // own.
  if (!scale) return reject(err, refused("--escala", args.value("--escala")));
  Workspace s;
  if (!load_data(s, args.file, args.import, err)) return kRejected;
  try {
    // The CSV path is checked before the comparison runs, so an unwritable path is refused before
    // any fitting is done.
    if (args.has("--csv")) check_output_file(args.value("--csv"), "los resultados");
    const analysis::Sample sample = analysis::make_sample(s, args.has("--ponderado"));
    const models::Comparison c = models::compare_models(sample, ids, settings, options);
    // All files are written before anything goes to out. A failure on any of them rejects the run
    // with nothing printed, though files already written remain.
    if (args.has("--csv")) write_output_file(args.value("--csv"), models::comparison_csv(c, ','), "los resultados");
    if (args.has("--png")) save_picture(args.value("--png"), models_png_bytes(c, sample, *scale));
    if (args.has("--svg")) save_picture(args.value("--svg"), models_svg_bytes(c, sample));
    out << (args.json ? comparison_json(args.file, c) : comparison_text(c));
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

int cmd_analisis_modelo(const Args& args, std::ostream& out, std::ostream& err) {
  models::CurveSettings settings;
  models::FitOptions options;
  // This is set before read_options so that --bootstrap can override it. This verb therefore runs
  // 1000 bootstrap samples by default, while cmd_modelos keeps the FitOptions default.
  options.bootstrap = 1000;
  if (const std::string problem = read_options(args, settings, options); !problem.empty()) return reject(err, problem);
  Workspace s;
  if (!load_data(s, args.file, args.import, err)) return kRejected;
  try {
    if (args.has("--csv")) check_output_file(args.value("--csv"), "los resultados");
    const bool weighted = args.has("--ponderado");
    const analysis::Sample sample = analysis::make_sample(s, weighted);
    // The model id comes unchecked from --modelo, so any refusal of an unknown id comes from
    // fit_model.
    const ModelFit f = models::fit_model(sample, args.value("--modelo"), settings, options);
    // An unconverged fit rejects the whole run here, whereas modelos reports it as a row.
    if (!f.converged) return reject(err, "El modelo " + f.id + " no convergió: " + f.message);
    // The CSV text is built even when --csv is absent: one row per parameter, nine columns each.
    const std::string csv = [&] {
      std::string t =
          "parametro,estimacion,error_estandar,wald_inf,wald_sup,perfil_inf,perfil_sup,bootstrap_inf,bootstrap_sup\n";
      // A missing interval end leaves its CSV field empty.
      const auto end = [](const std::optional<double>& v) { return v ? shortest_text(*v) : std::string(); };
      for (std::size_t j = 0; j < f.names.size(); ++j) {
        const auto k = static_cast<Eigen::Index>(j);
        t += f.names[j] + "," + shortest_text(f.p(k)) + "," + shortest_text(f.se(k)) + "," + end(f.wald[j].lo) + "," +
             end(f.wald[j].hi) + "," + end(f.profile[j].lo) + "," + end(f.profile[j].hi) + ",";
        if (!f.bootstrap_interval.empty()) t += end(f.bootstrap_interval[j].lo) + "," + end(f.bootstrap_interval[j].hi);
        else t += ",";
        t += "\n";
      }
      return t;
    }();
    if (args.has("--csv")) write_output_file(args.value("--csv"), csv, "los resultados");
    if (args.json) {
      json::Object o;
      o.add("archivo", json::str(args.file))
          .add("modo", json::str(weighted ? "ponderado" : "no ponderado"))
          .add("n", json::num(f.n))
          .add("modelo", json::str(f.id))
          .add("error", json::str(f.error));
      json::Object m = model_json(f);
      add_details(m, f);
      // optimo holds the same object and details as a modelos row. nivel echoes the level in
      // force, which is the default when --nivel is absent.
      o.add("optimo", m.text()).add("nivel", json::num(options.level)).add("derivadas", derived_json(f));
      std::vector<std::string> ages;
      for (const auto& a : f.age_residuals) {
        json::Object x;
        x.add("edad", json::num(a.age)).add("n", json::num(a.n)).add("media", json::num(a.mean));
        ages.push_back(x.text());
      }
      json::Object runs;
      runs.add("n_pos", std::to_string(f.runs.positive))
          .add("n_neg", std::to_string(f.runs.negative))
          .add("rachas", std::to_string(f.runs.runs))
          .add("z", json::num_or_null(f.runs.z))
          .add("p", json::num_or_null(f.runs.p))
          .add("lectura", json::str(f.runs.reading));
      std::vector<std::string> band;
      // One object per point of f.band: the curve value plus the ends of its ci and pi intervals.
      for (const auto& p : f.band) {
        json::Object x;
        x.add("t", json::num(p.t))
            .add("l", json::num(p.l))
            .add("ic_inf", json::num(p.ci_lo))
            .add("ic_sup", json::num(p.ci_hi));
        x.add("ip_inf", json::num(p.pi_lo)).add("ip_sup", json::num(p.pi_hi));
        band.push_back(x.text());
      }
      o.add("rachas", runs.text()).add("residuos_por_edad", json::array(ages)).add("banda", json::array(band));
      out << o.text() << "\n";
    } else {
      out << models::model_report_text(f);
    }
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
