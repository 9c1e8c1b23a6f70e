// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli comparar and estratos: what "Comparar grupos" does, for groups
// given as files or as the labels of one column.
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_checks.h"
#include "cli/cli_common.h"
#include "cli/cli_plot_export.h"
#include "cli/commands.h"
#include "cli/drawing.h"
#include "cli/json.h"
#include "core/data/output_file.h"
#include "core/data/readable_text.h"
#include "core/groups/group_comparison.h"
#include "core/groups/group_table.h"

namespace nalvi::cli {
namespace {

using groups::GroupAnalysis;

// The warnings of a comparison: groups left out, models that did not
// converge, mean lengths per age, rows left out.
std::vector<std::string> warnings(const GroupAnalysis& a, long omitted) {
  // The vectors names, strata and means_per_age are read at the same index g, so each must have
  // one entry per group name; the warnings come out as every group's lines in name order, then the
  // models, then the count of rows left out.
  std::vector<std::string> out;
  for (std::size_t g = 0; g < a.names.size(); ++g) {
    // A group whose own fit was not determined is named together with the problem text of that
    // fit.
    if (!a.strata[g].fit.determined)
      out.push_back("El grupo «" + a.names[g] + "» queda fuera: " + a.strata[g].fit.problem + ".");
    if (a.means_per_age[g]) out.push_back("El grupo «" + a.names[g] + "» parece de tallas medias por edad.");
  }
  // Each shared model that did not converge gives one line, named through model_name with the
  // curve and the mask of its shared parameters.
  for (const groups::SharedModel& m : a.models) {
    if (!m.converged) {
      out.push_back("El ajuste del modelo «" + groups::model_name(*a.curve, m.shared) +
                    "» no alcanzó el criterio de convergencia.");
    }
  }
  // A count of zero adds no line, so a load that left nothing out adds nothing here.
  if (omitted > 0) out.push_back(std::to_string(omitted) + " filas sin edad, talla o grupo quedaron fuera.");
  return out;
}

// The warnings of a comparison are told only with --estricto, which then
// exits with its status (run() turns counted warnings into kWarned).
int strict_status(const Args& args, const std::vector<std::string>& warned, std::ostream& err) {
  // Without --estricto the list is dropped and nothing reaches err; the returned status is kOk
  // either way.
  if (args.has("--estricto")) {
    for (const std::string& w : warned) warn(args, err, w);
  }
  return kOk;
}

// A command-line mistake found after parsing (exit status 2).
struct UsageError {
  // Printed after the "nalvi-cli: " prefix by usage_error, which turns it into kUsage.
  std::string text;
};

// The values in their stored order, with no keys; used only for the two-group "general" and
// "hipotesis" blocks, where order stands for the parameter.
std::string json_params(const groups::Params& p) {
  std::vector<std::string> items;
  for (double v : p) items.push_back(json::num(v));
  return json::array(items);
}

// {"linf": x, "k": y, ...}
std::string json_named(const GroupAnalysis& a, const groups::Params& p) {
  json::Object o;
  // p[j] is paired with parameter_keys[j] by position, so p must not be longer than
  // parameter_keys.
  for (std::size_t j = 0; j < p.size(); ++j) o.add(a.parameter_keys[j], json::num(p[j]));
  return o.text();
}

std::string json_interval(const groups::Interval& i) {
  // Either end of an interval may be missing; num_or_null writes it as null.
  return json::array({json::num_or_null(i.lo), json::num_or_null(i.hi)});
}

std::string json_intervals(const std::vector<std::string>& keys, const std::vector<groups::Interval>& v) {
  json::Object o;
  for (std::size_t j = 0; j < v.size(); ++j) o.add(keys[j], json_interval(v[j]));
  return o.text();
}

// Adds "ee", "ic_wald" and "ic_perfil" to the caller's object and returns that object's text; an
// undetermined estimate leaves o untouched and returns "null".
std::string json_estimate_parts(const std::vector<std::string>& keys, const groups::GroupEstimate& e, json::Object& o) {
  if (!e.determined) return "null";
  json::Object se;
  for (std::size_t j = 0; j < e.se.size(); ++j) se.add(keys[j], json::num(e.se[j]));
  o.add("ee", se.text()).add("ic_wald", json_intervals(keys, e.wald)).add("ic_perfil", json_intervals(keys, e.profile));
  return o.text();
}

std::string json_test_fields(const groups::LrTest& t, json::Object& o) {
  // f and p_f may be absent and are then null; chi2 and p_chi2 are always written as numbers.
  o.add("chi2", json::num(t.chi2))
      .add("gl", std::to_string(t.df))
      .add("p_chi2", json::num(t.p_chi2))
      .add("f", json::num_or_null(t.f))
      .add("p_f", json::num_or_null(t.p_f));
  return o.text();
}

// Bit j of the mask means parameter j is shared: with keys linf, k, t0, the mask 5 (bits 0 and 2)
// gives ["linf","t0"].
std::string shared_keys(const GroupAnalysis& a, unsigned shared) {
  std::vector<std::string> keys;
  for (std::size_t j = 0; j < a.parameter_keys.size(); ++j) {
    if (shared & (1u << j)) keys.push_back(json::str(a.parameter_keys[j]));
  }
  return json::array(keys);
}

// k is the number of groups; every per-group array below has k entries in the order of a.names.
std::string json_output(const GroupAnalysis& a, long omitted) {
  const std::size_t k = a.names.size();
  const int np = static_cast<int>(a.parameter_keys.size());
  std::vector<std::string> names, ns;
  for (std::size_t g = 0; g < k; ++g) {
    names.push_back(json::str(a.names[g]));
    ns.push_back(json::num(a.n[g]));
  }
  json::Object out;
  out.add("grupos", json::array(names)).add("n", json::array(ns));
  // Two groups: the general model and the four classic hypotheses (one
  // parameter shared, or all), as the two-group comparison always gave them.
  if (k == 2 && a.included.size() == 2) {
    const groups::SharedModel& g = a.models.front();
    json::Object general;
    general.add("a", json_params(g.params[0])).add("b", json_params(g.params[1])).add("ssq", json::num(g.total));
    json::Object tests;
    std::vector<std::pair<std::string, unsigned>> hypotheses;
    for (int j = 0; j < np; ++j) hypotheses.emplace_back(a.parameter_keys[static_cast<std::size_t>(j)], 1u << j);
    hypotheses.emplace_back("todos", static_cast<unsigned>(a.all_shared()));
    for (const auto& [key, mask] : hypotheses) {
      const groups::SharedModel& m = a.models[mask];
      // Each hypothesis model must carry a test against the general model; it is dereferenced here
      // without a check.
      const groups::LrTest& t = *m.against_general;
      json::Object params;
      // params[0] and params[1] are the parameter vectors of the first and second group.
      params.add("a", json_params(m.params[0])).add("b", json_params(m.params[1]));
      json::Object o;
      o.add("ssq", json::num(m.total))
          .add("gl", std::to_string(t.df))
          .add("chi2", json::num(t.chi2))
          .add("p_chi2", json::num(t.p_chi2))
          .add("f", json::num_or_null(t.f))
          .add("p_f", json::num_or_null(t.p_f))
          .add("parametros", params.text());
      tests.add(key, o.text());
    }
    out.add("general", general.text()).add("hipotesis", tests.text());
  }
  out.add("varianza", json::str(a.variance == groups::Variance::Common ? "comun" : "por-grupo"))
      .add("modelo", json::str(a.model))
      .add("nivel", json::num(a.level));
  std::vector<std::string> models;
  // One object per model; a group whose parameter vector is empty in that model is written as
  // null.
  for (const groups::SharedModel& m : a.models) {
    std::vector<std::string> params;
    for (std::size_t g = 0; g < k; ++g) params.push_back(m.params[g].empty() ? "null" : json_named(a, m.params[g]));
    json::Object o;
    o.add("compartidos", shared_keys(a, m.shared))
        .add("ssq", json::num(m.total))
        .add("loglik", json::num(m.loglik))
        .add("n_parametros", std::to_string(m.n_parameters))
        .add("aicc", json::num_or_null(m.aicc))
        .add("peso", m.aicc ? json::num(m.weight) : "null");
    if (m.against_general) {
      json_test_fields(*m.against_general, o);
    } else {
      // A model without a test against the general one still gets the five test keys, as null, so
      // every model object has the same keys.
      o.add("chi2", "null").add("gl", "null").add("p_chi2", "null").add("f", "null").add("p_f", "null");
    }
    o.add("parametros", json::array(params)).add("convergencia", m.converged ? "true" : "false");
    models.push_back(o.text());
  }
  out.add("modelos", json::array(models));
  std::vector<std::string> nested;
  // Each nested test compares a wider and a narrower shared mask, written as key lists.
  for (const groups::NestedTest& t : a.nested) {
    json::Object o;
    o.add("amplio", shared_keys(a, t.wider)).add("restringido", shared_keys(a, t.narrower));
    nested.push_back(json_test_fields(t.test, o));
  }
  out.add("anidados", json::array(nested));
  std::vector<std::string> per_group;
  for (std::size_t g = 0; g < k; ++g) {
    const groups::GroupEstimate& e = a.estimate(static_cast<int>(g));
    json::Object o;
    o.add("grupo", json::str(a.names[g])).add("n", json::num(a.n[g]));
    // An undetermined group gets null parameters and its reason under "motivo", and none of the
    // interval fields.
    if (!e.determined) {
      o.add("parametros", "null").add("motivo", json::str(e.problem));
    } else {
      o.add("parametros", json_named(a, e.b));
      // The returned text is not used here: o is the group's own object, and the call only adds
      // its fields.
      json_estimate_parts(a.parameter_keys, e, o);
      json::Object pooled, own;
      // Fresh objects are passed so the returned text becomes a nested value: the common-variance
      // estimate and the group's own-variance fit, each null when not determined.
      o.add("varianza_comun", json_estimate_parts(a.parameter_keys, a.pooled[g], pooled))
          .add("varianza_propia", json_estimate_parts(a.parameter_keys, a.strata[g].fit, own));
    }
    per_group.push_back(o.text());
  }
  out.add("por_grupo", json::array(per_group));
  json::Object ev;
  ev.add("chi2", json::num(a.equal_variances.chi2))
      .add("gl", std::to_string(a.equal_variances.df))
      .add("p", json::num(a.equal_variances.p_chi2));
  out.add("igualdad_varianzas", ev.text());
  std::vector<std::string> pairs;
  // t.a and t.b index a.names and t.parameter indexes parameter_keys; p_holm is written beside the
  // unadjusted p.
  for (const groups::PairTest& t : a.pairs) {
    json::Object o;
    o.add("a", json::str(a.names[static_cast<std::size_t>(t.a)]))
        .add("b", json::str(a.names[static_cast<std::size_t>(t.b)]))
        .add("parametro", json::str(a.parameter_keys[static_cast<std::size_t>(t.parameter)]))
        .add("chi2", json::num(t.chi2))
        .add("p", json::num(t.p))
        .add("p_holm", json::num(t.p_holm));
    pairs.push_back(o.text());
  }
  out.add("pares", json::array(pairs));
  std::vector<std::string> mean;
  // Mean length is null for a group whose own fit is not determined, keeping the array at k
  // entries.
  for (std::size_t g = 0; g < k; ++g) mean.push_back(a.strata[g].fit.determined ? json::num(a.mean_length[g]) : "null");
  out.add("talla_media", json::array(mean))
      .add("edades_comunes", json::array({json::num(a.age_lo), json::num(a.age_hi)}))
      .add("omitidas", std::to_string(omitted))
      .add("lectura", json::str(a.reading));
  // The object ends with a newline, so stdout ends on a complete line.
  return out.text() + "\n";
}

// Cells are joined by tabs and each row ends with a newline; an empty row gives a blank line.
std::string tab_text(const std::vector<std::vector<std::string>>& rows) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "\t" : "") + row[i];
    out += "\n";
  }
  return out;
}

std::string text_output(const GroupAnalysis& a) {
  // The same 6 is passed to every table builder; tables are separated by one blank line, and the
  // pair table appears only when there are pairwise tests.
  std::string out = tab_text(groups::model_table(a, 6)) + "\n" + tab_text(groups::nested_table(a, 6));
  if (!a.pairs.empty()) out += "\n" + tab_text(groups::pair_table(a, 6));
  out += "\n" + tab_text(groups::estimate_table(a, 6));
  return out + "\nLectura: " + a.reading + "\n";
}

// The model of --modelo (von Bertalanffy without it) for these groups.
std::shared_ptr<const groups::CurveModel> chosen_model(const Args& args, const std::vector<groups::GroupData>& data) {
  models::CurveSettings settings;
  // A refused --l0 or --edades-francis setting becomes a Failure, so the command is rejected
  // rather than treated as a usage error.
  if (const std::string problem = read_curve_settings(args, settings); !problem.empty()) throw Failure(problem);
  // Without --modelo the curve named "vb" is used; the groups' data are passed along with the
  // name.
  return groups::group_curve(args.has("--modelo") ? args.value("--modelo") : "vb", settings, data);
}

groups::GroupsOptions options_from(const Args& args) {
  groups::GroupsOptions o;
  // The level text is read first and then checked against that same text, so a refused value
  // throws before any file is read.
  if (args.has("--nivel")) {
    o.level = groups::read_level(args.value("--nivel"));
    if (const auto problem = level_problem(o.level, args.value("--nivel"))) throw Failure(*problem);
  }
  if (args.has("--varianza")) {
    const std::string& v = args.value("--varianza");
    // Both the plain and the accented spelling of comun are accepted; any other value is a usage
    // error, not a rejection.
    if (v == "comun" || v == "común") o.variance = groups::Variance::Common;
    else if (v == "por-grupo") o.variance = groups::Variance::PerGroup;
    else throw UsageError{"--varianza debe ser comun o por-grupo: " + v};
  }
  return o;
}

// The groups of this command line: the labels of --grupo in one file, or
// one group per file named by the file's name; --nombres renames them.
std::vector<groups::GroupData> read_groups(const Args& args, long& omitted, std::ostream& err, bool& loaded) {
  const bool weighted = args.has("--ponderado");
  std::vector<groups::GroupData> out;
  // Set to true at the start and to false only when a file fails to load; the empty result then
  // tells the caller to return kRejected, load_data having already written the message.
  loaded = true;
  if (args.has("--grupo")) {
    // With --grupo one file is read once, and the detected import settings come from those same
    // bytes.
    const std::string bytes = read_import_file(args.file);
    const ImportSettings settings = import_settings(bytes, args.import);
    // Setting --columnas is taken to mean that a frequency column was chosen by the user.
    const bool frequency_chosen = args.import && args.import->columns;
    groups::GroupTable t = groups::read_group_table(bytes, settings, args.value("--grupo"), weighted, frequency_chosen);
    // Only this branch sets omitted; with one file per group it keeps the caller's value.
    omitted = t.omitted;
    out = std::move(t.groups);
  } else {
    // Groups follow the order of the files on the command line; the first file that fails to load
    // ends the whole read.
    for (const std::string& path : args.files) {
      Workspace s;
      if (!load_data(s, path, args.import, err)) {
        loaded = false;
        return {};
      }
      if (weighted) {
        // With --ponderado each file must pass weighted_problem, or the command is rejected with
        // its text.
        if (const auto problem = weighted_problem(s)) throw Failure(*problem);
      }
      // Named by the file, as valid UTF-8 (a byte that is not is written as \xNN).
      out.push_back(groups::group_from(s, readable_text(std::filesystem::path(path).stem().string()), weighted));
    }
  }
  if (args.has("--nombres")) {
    std::vector<std::string> names;
    const std::string& list = args.value("--nombres");
    // Splits on every comma and keeps empty items: "a,b" gives a and b, while "a,,b" gives three
    // names, the middle one empty.
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = list.find(',', start);
      names.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // The count of names must equal the count of groups, or the command ends as a usage error that
    // states both counts.
    if (names.size() != out.size()) {
      throw UsageError{"--nombres da " + std::to_string(names.size()) + " nombres para " + std::to_string(out.size()) +
                       " grupos"};
    }
    for (std::size_t g = 0; g < out.size(); ++g) out[g].name = names[g];
  }
  return out;
}

int usage_error(std::ostream& err, const UsageError& e) {
  err << "nalvi-cli: " << e.text << "\n";
  return kUsage;
}

}  // namespace

int cmd_comparar(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    // Options and --escala are checked before any data are read, so a bad option fails without
    // touching the files.
    groups::GroupsOptions options = options_from(args);
    const std::optional<int> scale = png_scale(args);
    // png_scale gives no value when --escala is not valid.
    if (!scale) throw Failure("Valor no válido para --escala: \"" + args.value("--escala") + "\"");
    long omitted = 0;
    bool loaded = true;
    const std::vector<groups::GroupData> data = read_groups(args, omitted, err, loaded);
    if (!loaded) return kRejected;
    // The model is chosen after the data are read because group_curve takes the groups' data.
    options.model = chosen_model(args, data);
    const GroupAnalysis a = groups::analyse_groups(data, options);
    // The comma-separated comparison text; save_csv_text writes it for --csv and, converted, for
    // --csv-excel.
    if (args.has("--csv") || args.has("--csv-excel")) save_csv_text(args, groups::comparison_text(a, ',', 0));
    if (args.has("--png")) save_picture(args.value("--png"), groups_png_bytes(a, *scale));
    if (args.has("--svg")) save_picture(args.value("--svg"), groups_svg_bytes(a));
    // Files are written before stdout, so a failing file throws and stdout gets nothing.
    out << (args.json ? json_output(a, omitted) : text_output(a));
    return strict_status(args, warnings(a, omitted), err);
  } catch (const UsageError& e) {
    // UsageError is caught before std::exception: usage problems exit 2, every other failure goes
    // through reject.
    return usage_error(err, e);
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

int cmd_estratos(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    // The same preamble as cmd_comparar: options, scale, groups, then a model chosen with the
    // data.
    groups::GroupsOptions options = options_from(args);
    const std::optional<int> scale = png_scale(args);
    if (!scale) throw Failure("Valor no válido para --escala: \"" + args.value("--escala") + "\"");
    long omitted = 0;
    bool loaded = true;
    const std::vector<groups::GroupData> data = read_groups(args, omitted, err, loaded);
    if (!loaded) return kRejected;
    options.model = chosen_model(args, data);
    // Each group is fitted on its own; no shared models or tests are computed here.
    const std::vector<groups::Stratum> strata = groups::analyse_strata(data, options);
    const groups::CurveModel& model = *options.model;
    if (args.has("--csv") || args.has("--csv-excel")) {
      save_csv_text(args, groups::delimited_text(groups::strata_table(strata, model, 0), ','));
    }
    if (args.has("--png")) save_picture(args.value("--png"), strata_png_bytes(data, strata, model, *scale));
    if (args.has("--svg")) save_picture(args.value("--svg"), strata_svg_bytes(data, strata, model));
    std::vector<std::string> warned;
    // Undetermined strata and rows left out become warnings, shown only with --estricto.
    for (const groups::Stratum& s : strata) {
      if (!s.fit.determined) warned.push_back("El grupo «" + s.name + "» no tiene curva: " + s.fit.problem + ".");
    }
    if (omitted > 0) warned.push_back(std::to_string(omitted) + " filas sin edad, talla o grupo quedaron fuera.");
    // Text mode prints the table and returns before the JSON keys are built.
    if (!args.json) {
      out << tab_text(groups::strata_table(strata, model, 6));
      return strict_status(args, warned, err);
    }
    std::vector<std::string> keys;
    // Keys come from the model, so the parameter and error objects follow its parameter order.
    for (int j = 0; j < model.parameters(); ++j) keys.emplace_back(model.parameter_key(j));
    std::vector<std::string> items;
    for (const groups::Stratum& s : strata) {
      json::Object o;
      o.add("grupo", json::str(s.name)).add("n", json::num(s.n));
      if (!s.fit.determined) {
        // An undetermined stratum is written with convergencia false and its reason, and no
        // interval fields.
        o.add("parametros", "null").add("convergencia", "false").add("motivo", json::str(s.fit.problem));
      } else {
        json::Object p, se;
        for (std::size_t j = 0; j < keys.size(); ++j) {
          p.add(keys[j], json::num(s.fit.b[j]));
          se.add(keys[j], json::num(s.fit.se[j]));
        }
        o.add("parametros", p.text())
            .add("ee", se.text())
            .add("ic_wald", json_intervals(keys, s.fit.wald))
            .add("ic_perfil", json_intervals(keys, s.fit.profile))
            .add("s", json::num_or_null(s.s))
            .add("aicc", json::num_or_null(s.aicc))
            .add("phi_prima", json::num_or_null(s.phi_prime))
            .add("convergencia", s.fit.converged ? "true" : "false")
            .add("motivo", "null");
      }
      items.push_back(o.text());
    }
    json::Object o;
    // omitidas is a count here, not the list of lines that omitted_json gives.
    o.add("grupos", json::array(items)).add("omitidas", std::to_string(omitted));
    out << o.text() << "\n";
    return strict_status(args, warned, err);
  } catch (const UsageError& e) {
    return usage_error(err, e);
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
