// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli marcado: growth from tag-recapture increments by one method.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_plot_export.h"
#include "cli/commands.h"
#include "cli/json.h"
#include "core/data/numtext.h"
#include "core/data/output_file.h"
#include "core/tags/grotag.h"
#include "core/tags/tag_charts.h"
#include "core/tags/tag_data.h"
#include "core/tags/tag_methods.h"

namespace nalvi::cli {
namespace {

using tags::Estimate;
using tags::Interval;
using tags::TagFit;

// The file's tag-recapture settings: detected, then changed by the import
// options (--columnas L1,L2,TIEMPO or L1,L2,MARCADO,RECAPTURA) and --unidad.
tags::TagSettings tag_settings(const Args& args, const std::string& bytes) {
  // Starts from what detection finds in the file's bytes; each import option that is given
  // replaces only its own field, so options left out keep the detected value.
  tags::TagSettings st = tags::detect_tag_settings(bytes);
  if (args.import) {
    const ImportOverrides& o = *args.import;
    if (o.separator) st.table.separator = *o.separator;
    if (o.decimal_comma) st.table.decimal_comma = *o.decimal_comma;
    if (o.header_lines) st.table.header_lines = *o.header_lines;
    if (o.encoding) st.table.encoding = *o.encoding;
    if (o.columns) {
      const std::vector<int>& c = *o.columns;
      // Three columns mean lengths plus a time at liberty read directly, and both date columns are
      // zeroed: --columnas 2,3,5 gives columns {2, 3, 5, 0, 0}.
      if (c.size() == 3) {
        st.form = tags::TimeForm::Liberty;
        st.columns = {c[0], c[1], c[2], 0, 0};
      } else if (c.size() == 4) {
        // Four columns mean tagging and recapture times instead of a liberty column. A detected
        // Liberty form is switched to DecimalYears, since no time-at-liberty column remains, while
        // any other detected date form is kept: --columnas 1,2,3,4 gives {1, 2, 0, 3, 4}.
        if (st.form == tags::TimeForm::Liberty) st.form = tags::TimeForm::DecimalYears;
        st.columns = {c[0], c[1], 0, c[2], c[3]};
      } else {
        // Any other count, such as two or five columns, is rejected with the two accepted layouts.
        throw Failure("--columnas de marcado: L1,L2,TIEMPO o L1,L2,MARCADO,RECAPTURA.");
      }
    }
  }
  // --unidad is applied after the import options; a name unit_named does not recognize throws
  // rather than falling back to the detected unit.
  if (args.has("--unidad")) {
    const auto unit = tags::unit_named(args.value("--unidad"));
    if (!unit) throw Failure("Valor no válido para --unidad: \"" + args.value("--unidad") + "\"");
    st.unit = *unit;
  }
  return st;
}

// A missing bound becomes null, so the array always has two elements, low then high.
std::string interval(const Interval& i) { return json::array({json::num_or_null(i.lo), json::num_or_null(i.hi)}); }

std::string json_output(const TagFit& f, const tags::TagData& data) {
  // When the fit produced no estimates, values and standard errors are written as null instead of
  // whatever the Estimate fields hold.
  const auto value = [&](const Estimate& e) { return f.estimated ? json::num(e.value) : std::string("null"); };
  const auto se = [&](const Estimate& e) { return f.estimated ? json::num_or_null(e.se) : std::string("null"); };
  std::vector<std::string> left_out;
  for (long line : data.left_out()) left_out.push_back(std::to_string(line));
  json::Object ee, ic, profile;
  ee.add("linf", se(f.linf)).add("k", se(f.k));
  ic.add("linf", interval(f.linf.wald)).add("k", interval(f.k.wald));
  profile.add("linf", interval(f.linf.profile)).add("k", interval(f.k.profile));
  json::Object o;
  o.add("metodo", json::str(tags::method_name(f.method)))
      .add("n", std::to_string(f.n))
      .add("omitidos", json::array(left_out))
      .add("incrementos_negativos", std::to_string(data.negative_increments))
      .add("linf", value(f.linf))
      .add("k", value(f.k))
      .add("ee", ee.text())
      .add("ic", ic.text())
      .add("nivel", json::num(f.level))
      .add("convergencia", f.converged ? "true" : "false")
      .add("mensaje", f.message.empty() ? "null" : json::str(f.message));
  // Profile intervals and the sum of squares are added only for Fabens; the other methods leave
  // these keys out entirely.
  if (f.method == tags::Method::Fabens) {
    o.add("ic_perfil", profile.text());
    o.add("ssq", f.estimated ? json::num(f.ssq) : "null");
  }
  // Intercept, slope and r2 appear only when the fit carries a regression line.
  if (f.line) {
    o.add("intercepto", json::num(f.line->intercept))
        .add("pendiente", json::num(f.line->slope))
        .add("r2", json::num(f.line->r2));
  }
  if (f.munro) o.add("cv", f.estimated ? json::num(f.munro->cv) : "null");
  if (f.grotag) {
    const tags::GrotagDetails& g = *f.grotag;
    o.add("alfa", json::num(g.alpha)).add("beta", json::num(g.beta));
    json::Object ee_g, ic_g;
    // A fixed list of names keeps the GROTAG keys the same from run to run; a parameter the fit
    // did not include is written as null in the value, standard-error and interval objects alike.
    // If two parameters share a name, the last one wins.
    for (const char* name : {"g_alfa", "g_beta", "nu", "s", "m", "p", "u", "w"}) {
      const tags::GrotagParameter* found = nullptr;
      for (const auto& p : g.parameters) {
        if (std::string(p.name) == name) found = &p;
      }
      o.add(name, found ? json::num(found->estimate.value) : "null");
      ee_g.add(name, found ? json::num_or_null(found->estimate.se) : "null");
      ic_g.add(name, found ? interval(found->estimate.wald) : "null");
    }
    o.add("ee_parametros", ee_g.text())
        .add("ic_parametros", ic_g.text())
        .add("menos_log_verosimilitud", json::num(g.neg_log_likelihood))
        .add("aic", json::num(g.aic));
  }
  return o.text() + "\n";
}

// Text output rounds through round4_text; a missing bound prints as "-", so an interval with only
// a low bound of 12.5 reads "12.5 a -".
std::string number(double v) { return round4_text(v); }
std::string number_or_dash(const std::optional<double>& v) { return v ? round4_text(*v) : "-"; }
std::string interval_text(const Interval& i) { return number_or_dash(i.lo) + " a " + number_or_dash(i.hi); }

std::string text_output(const TagFit& f, const tags::TagData& data) {
  std::string out = "Método: " + std::string(tags::method_name(f.method)) + "\n";
  out += "Recapturas: " + std::to_string(f.n) + "\n";
  if (!data.left_out().empty()) out += "Omitidas: " + std::to_string(data.left_out().size()) + "\n";
  out += "Incrementos negativos: " + std::to_string(data.negative_increments) + "\n";
  // Without estimates, no L_inf or K lines are printed, only the counts above.
  if (f.estimated) {
    for (const auto& [name, e] : {std::pair{"L_inf", f.linf}, std::pair{"K", f.k}}) {
      out += std::string(name) + ": " + number(e.value) + "\n";
      if (e.se) out += "EE " + std::string(name) + ": " + number(*e.se) + "\n";
      // An interval line is printed when at least one bound exists, and the missing one shows as a
      // dash.
      if (e.wald.lo || e.wald.hi) out += "IC " + std::string(name) + ": " + interval_text(e.wald) + "\n";
      if (e.profile.lo || e.profile.hi)
        out += "IC perfil " + std::string(name) + ": " + interval_text(e.profile) + "\n";
    }
  }
  // The CV is printed only when the Munro details exist and the fit was estimated.
  if (f.munro && f.estimated) out += "CV: " + number(f.munro->cv) + "\n";
  if (f.grotag) {
    out += "alfa: " + number(f.grotag->alpha) + "\nbeta: " + number(f.grotag->beta) + "\n";
    // Parameters are printed in the fit's own order, each with its standard error and a note when
    // it sits at a bound.
    for (const auto& p : f.grotag->parameters) {
      out += std::string(p.name) + ": " + number(p.estimate.value);
      if (p.estimate.se) out += " (EE " + number(*p.estimate.se) + ")";
      if (p.at_bound) out += " (en el límite)";
      out += "\n";
    }
    out += "-log L: " + number(f.grotag->neg_log_likelihood) + "\nAIC: " + number(f.grotag->aic) + "\n";
  }
  return out;
}

// The results and the per-record residuals, as CSV (UTF-8, commas, CR LF).
std::string csv_output(const TagFit& f, const std::vector<tags::TagRecord>& records) {
  ResultsTable t;
  // Each row keeps the full value and standard error as numbers, and the rounded value as its
  // display text.
  const auto add = [&](const std::string& name, const std::string& key, const Estimate& e) {
    t.values.push_back({name, key, e.value, e.se, round4_text(e.value)});
  };
  if (f.estimated) {
    add("L_inf", "linf", f.linf);
    add("K", "k", f.k);
  }
  if (f.grotag) {
    for (const auto& p : f.grotag->parameters) add(p.name, p.name, p.estimate);
    // The log-likelihood and AIC rows have no standard error.
    t.values.push_back({"-log L", "menos_log_verosimilitud", f.grotag->neg_log_likelihood, std::nullopt,
                        round4_text(f.grotag->neg_log_likelihood)});
    t.values.push_back({"AIC", "aic", f.grotag->aic, std::nullopt, round4_text(f.grotag->aic)});
  }
  std::string out = results_csv(t, ',');
  // The residual table is added only for an estimated fit with residuals. Fitted values and
  // residuals are read by the record's position, so both must line up with records one to one.
  if (f.estimated && !f.residuals.empty()) {
    // The leading CR LF starts the residual header on its own line after the results block; the
    // first column is the file line each record came from.
    out += "\r\nlinea,talla_marcado,talla_recaptura,tiempo_libertad,incremento_esperado,residuo\r\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
      const tags::TagRecord& r = records[i];
      out += std::to_string(r.line) + "," + shortest_text(r.l1) + "," + shortest_text(r.l2) + "," +
             shortest_text(r.dt) + "," + shortest_text(f.fitted[i]) + "," + shortest_text(f.residuals[i]) + "\r\n";
    }
  }
  return out;
}

}  // namespace

// Validates every option before reading the file, then fits, writes the CSV and charts, prints the
// results, and only then gives the warnings. Any std::exception thrown on the way becomes a
// rejection.
int cmd_marcado(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    const auto method = tags::method_named(args.value("--metodo"));
    if (!method) throw Failure("Valor no válido para --metodo: \"" + args.value("--metodo") + "\"");
    // An empty scale means --escala was given with a value png_scale would not accept.
    const std::optional<int> scale = png_scale(args);
    if (!scale) throw Failure("Valor no válido para --escala: \"" + args.value("--escala") + "\"");
    // The level defaults to 0.95; a given --nivel must lie strictly between 0 and 1, so 0 and 1
    // are rejected, and NaN fails the comparison as well.
    double level = 0.95;
    if (args.has("--nivel")) {
      level = read_typed_number(args.value("--nivel"), "--nivel");
      if (!(level > 0.0 && level < 1.0)) throw Failure("El nivel de confianza debe estar entre 0 y 1.");
    }
    const std::string bytes = read_import_file(args.file);
    // Settings are detected from the same bytes that are then parsed, so detection and reading
    // agree on the layout.
    const tags::TagData data = tags::read_tag_data(bytes, tag_settings(args, bytes));
    TagFit fit;
    switch (*method) {
      case tags::Method::GullandHolt:
        fit = tags::gulland_holt(data.records, level);
        break;
      case tags::Method::Munro:
        fit = tags::munro(data.records, {}, level);
        break;
      case tags::Method::Fabens:
        fit = tags::fabens(data.records, level);
        break;
      case tags::Method::Grotag: {
        tags::GrotagOptions o;
        // --alfa and --beta must come together; giving only one is rejected before anything is
        // read from them.
        if (args.has("--alfa") != args.has("--beta")) throw Failure("--alfa y --beta se dan juntas.");
        if (args.has("--alfa")) {
          o.alpha = read_typed_number(args.value("--alfa"), "alfa");
          o.beta = read_typed_number(args.value("--beta"), "beta");
        }
        // Each model option is switched on only by the presence of its flag.
        o.variability = args.has("--variabilidad");
        o.measurement = args.has("--error-medida");
        o.measurement_mean = args.has("--error-medio");
        o.outliers = args.has("--atipicos");
        o.seasonal = args.has("--estacional");
        fit = tags::grotag(data.records, o, level);
        break;
      }
    }
    if (args.has("--csv")) write_output_file(args.value("--csv"), csv_output(fit, data.records), "los resultados");
    // The records and the fit are copied into the drawing callback, so it owns everything it draws
    // from.
    const std::vector<tags::TagRecord> records = data.records;
    save_chart_options(
        args,
        [records, fit](Canvas& c) {
          tags::draw_tag_plots(c, records, fit, tags::kTagChartWidth, tags::kTagChartHeight);
        },
        tags::kTagChartWidth, tags::kTagChartHeight);
    // JSON or text goes to the output stream; the warnings below are written only after the
    // results.
    out << (args.json ? json_output(fit, data) : text_output(fit, data));
    std::vector<std::string> warnings;
    if (!fit.message.empty()) warnings.push_back(fit.message);
    if (!data.left_out().empty()) {
      std::string lines;
      for (long l : data.left_out()) lines += (lines.empty() ? "" : ", ") + std::to_string(l);
      warnings.push_back("Se omitieron " + std::to_string(data.left_out().size()) +
                         " registros (valor ausente o tiempo en libertad no positivo), líneas " + lines + ".");
    }
    for (const std::string& w : warnings) warn(args, err, w);
    return kOk;
  } catch (const std::exception& e) {
    // The exception's message becomes the rejection text on the error stream.
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
