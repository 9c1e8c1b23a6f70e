// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli frecuencias, elefan, elefan-puntuacion, powell-wetherall: what the
// length-frequency window computes.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_common.h"
#include "cli/cli_plot_export.h"
#include "cli/commands.h"
#include "cli/drawing.h"
#include "cli/json.h"
#include "core/data/numtext.h"
#include "core/data/output_file.h"
#include "core/lfq/elefan.h"
#include "core/lfq/elefan_search.h"
#include "core/lfq/length_frequency.h"
#include "core/lfq/lfq_charts.h"
#include "core/lfq/powell_wetherall.h"

namespace nalvi::cli {
namespace {

using namespace nalvi::lfq;

std::uint64_t whole(const Args& args, const std::string& option, std::uint64_t fallback, std::uint64_t most) {
  // An absent option gives the fallback, which is not checked against most.
  if (!args.has(option)) return fallback;
  const std::string& text = args.value(option);
  // Only decimal digits are accepted, so signs, spaces and points are refused; at most 19 digits
  // keeps stoull within 64 bits before the comparison with most, and --ma 1000 against a most of
  // 999 is refused.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19 ||
      std::stoull(text) > most) {
    throw Failure(refused(option, text));
  }
  return std::stoull(text);
}

double number(const Args& args, const std::string& option, double fallback) {
  if (!args.has(option)) return fallback;
  // A text typed_number cannot read is refused with the option's name and text.
  const std::optional<double> v = typed_number(args.value(option));
  if (!v) throw Failure(refused(option, args.value(option)));
  return *v;
}

// "MIN,MAX" (a decimal comma inside either number would be ambiguous: use
// points there, or a semicolon between them).
std::optional<std::pair<double, double>> range(const Args& args, const std::string& option) {
  if (!args.has(option)) return std::nullopt;
  const std::string& text = args.value(option);
  // The semicolon is looked for first: "1,5;2" splits into "1,5" and "2", while "10,20" splits at
  // its only comma into 10 and 20.
  std::size_t cut = text.find(';');
  if (cut == std::string::npos) cut = text.find(',');
  if (cut == std::string::npos) throw Failure(refused(option, text));
  const auto lo = typed_number(text.substr(0, cut)), hi = typed_number(text.substr(cut + 1));
  // Both sides must read as numbers; the order of the two values is not checked.
  if (!lo || !hi) throw Failure(refused(option, text));
  return std::pair{*lo, *hi};
}

// The samples of ARCHIVO. Rows left out are a warning; counts taken as 0 a
// note.
ReadResult read_data(const Args& args, std::ostream& err) {
  ReadOptions o;
  // Class width comes from --ancho, 1 when absent.
  o.class_width = number(args, "--ancho", 1.0);
  // Separator and decimal comma are taken from the import options only when the command line gave
  // them.
  if (args.import) {
    o.separator = args.import->separator;
    o.decimal_comma = args.import->decimal_comma;
  }
  ReadResult r = load_length_frequency(args.file, o);
  const std::string said = omitted_text(r);
  // Rows left out go through warn and count for --estricto; other text from omitted_text is
  // written as a plain note.
  if (!r.omitted.empty()) {
    warn(args, err, said);
  } else if (!said.empty()) {
    err << said << "\n";
  }
  return r;
}

std::string omitted_lines_json(const ReadResult& r) {
  std::vector<std::string> lines;
  // The line numbers of the rows left out, as numbers in a JSON array.
  for (long l : r.omitted) lines.push_back(std::to_string(l));
  return json::array(lines);
}

// The --ma width defaults to 5 and is accepted up to 999.
int ma_of(const Args& args) { return static_cast<int>(whole(args, "--ma", 5, 999)); }

std::string pair_json(const std::array<double, 2>& v) { return json::array({json::num(v[0]), json::num(v[1])}); }

const char* method_key(SearchMethod m) {
  switch (m) {
    case SearchMethod::Surface:
      return "superficie";
    case SearchMethod::Annealing:
      return "recocido";
    case SearchMethod::Genetic:
      return "genetico";
  }
  // Reached only for a value outside the three enumerators; such a method gets an empty key.
  return "";
}

void save_figure(const Args& args, const std::string& option, const Figure& f, int scale) {
  if (!args.has(option)) return;
  const std::string& path = args.value(option);
  // SVG is chosen by the option --svg or a path ending in .svg, so --png or --mapa with a .svg
  // name also writes SVG; the scale applies only to PNG.
  const bool svg = option == "--svg" || (path.size() >= 4 && path.substr(path.size() - 4) == ".svg");
  save_picture(path, svg ? lfq_svg_bytes(f) : lfq_png_bytes(f, scale));
}

int scale_of(const Args& args) {
  const std::optional<int> scale = png_scale(args);
  // Shared by the verbs that draw, so a bad --escala fails before the file is read.
  if (!scale) throw Failure("Valor no válido para --escala: \"" + args.value("--escala") + "\"");
  return *scale;
}

}  // namespace

int cmd_frecuencias(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    const ReadResult read = read_data(args, err);
    const LengthFrequency& d = read.data;
    if (args.json) {
      std::vector<std::string> dates, times, classes, counts;
      // counts[j] holds the counts of sample j, one per class, in the order of midpoints.
      for (std::size_t j = 0; j < d.samples(); ++j) {
        dates.push_back(json::str(iso_text(d.dates[j])));
        times.push_back(json::num(d.times[j]));
        std::vector<std::string> row;
        for (double c : d.counts[j]) row.push_back(json::num(c));
        counts.push_back(json::array(row));
      }
      for (double m : d.midpoints) classes.push_back(json::num(m));
      json::Object o;
      o.add("fechas", json::array(dates))
          .add("tiempos", json::array(times))
          .add("clases", json::array(classes))
          .add("conteos", json::array(counts))
          .add("amplitud", json::num(d.width()))
          .add("omitidas", omitted_lines_json(read));
      out << o.text() << "\n";
      return kOk;
    }
    out << "Muestras: " << d.samples() << "\n";
    // The range line reads the first and last midpoints, so the data must have at least one class.
    out << "Clases: " << d.classes() << " (" << shortest_text(d.midpoints.front()) << " a "
        << shortest_text(d.midpoints.back()) << ", amplitud " << shortest_text(d.width()) << ")\n";
    out << "talla";
    for (const Date& date : d.dates) out << "\t" << iso_text(date);
    out << "\n";
    // The text table has one row per class and one column per sample, closed by a row of each
    // sample's total.
    for (std::size_t i = 0; i < d.classes(); ++i) {
      out << shortest_text(d.midpoints[i]);
      for (std::size_t j = 0; j < d.samples(); ++j) out << "\t" << shortest_text(d.counts[j][i]);
      out << "\n";
    }
    out << "total";
    for (std::size_t j = 0; j < d.samples(); ++j) out << "\t" << shortest_text(d.total(j));
    out << "\n";
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

int cmd_elefan_puntuacion(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    const ReadResult read = read_data(args, err);
    const LengthFrequency& d = read.data;
    GrowthCurve g;
    // Each curve value left out on the command line is scored as 0.
    g.linf = number(args, "--linf", 0.0);
    g.k = number(args, "--k", 0.0);
    g.t_anchor = number(args, "--tanclaje", 0.0);
    g.c = number(args, "--c", 0.0);
    g.ts = number(args, "--ts", 0.0);
    const int ma = ma_of(args);
    const bool raiz = args.has("--raiz");
    // The same --ma and --raiz choices shape the restructured data that the scorer uses.
    const Restructured r = restructure(d, ma, raiz);
    Scorer scorer(d, r);
    const CurveScore s = scorer.score(g);
    if (args.json) {
      json::Object o;
      o.add("ma", std::to_string(ma))
          .add("raiz", raiz ? "true" : "false")
          .add("asp", json::num(s.asp))
          .add("esp", json::num(s.esp))
          .add("rn", json::num(s.rn))
          .add("edad_maxima", std::to_string(s.agemax))
          .add("cohortes", std::to_string(s.cohorts))
          .add("omitidas", omitted_lines_json(read));
      out << o.text() << "\n";
    } else {
      out << "ASP: " << shortest_text(s.asp) << "\nESP: " << shortest_text(s.esp) << "\nRn: " << shortest_text(s.rn)
          << "\nEdad máxima: " << s.agemax << "\nCohortes: " << s.cohorts << "\n";
    }
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

int cmd_elefan(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    // The scale is read first so a bad --escala is refused before the file is read.
    const int scale = scale_of(args);
    const ReadResult read = read_data(args, err);
    const LengthFrequency& d = read.data;
    SearchSettings st;
    if (args.has("--busqueda")) {
      const std::string& m = args.value("--busqueda");
      if (m == "superficie") st.method = SearchMethod::Surface;
      else if (m == "recocido") st.method = SearchMethod::Annealing;
      else if (m == "genetico") st.method = SearchMethod::Genetic;
      else throw Failure(refused("--busqueda", m));
    }
    // A range replaces the search limits only when the option is given; otherwise the defaults of
    // SearchSettings stand.
    if (const auto r = range(args, "--linf")) std::tie(st.linf_min, st.linf_max) = *r;
    if (const auto r = range(args, "--k")) std::tie(st.k_min, st.k_max) = *r;
    st.seasonal = args.has("--estacional");
    // The response surface covers only the non-seasonal curve, so seasonal parameters need one of
    // the other two methods.
    if (st.seasonal && st.method == SearchMethod::Surface) {
      throw Failure(
          "La superficie de respuesta es de la curva no estacional: para buscar C y ts use "
          "--busqueda recocido o genetico.");
    }
    // The seed defaults to 1, and --bootstrap to 0, which skips resampling; at most 100000
    // resamples are allowed.
    st.seed = whole(args, "--semilla", 1, UINT64_MAX);
    st.fraction = number(args, "--fraccion", 0.01);
    const int resamples = static_cast<int>(whole(args, "--bootstrap", 0, 100000));
    const int ma = ma_of(args);
    const bool raiz = args.has("--raiz");
    const Restructured r = restructure(d, ma, raiz);
    const SearchResult res = search(d, r, st);
    std::optional<LfqBootstrap> boot;
    // The bootstrap uses the same seed and search settings as the main search.
    if (resamples > 0) boot = bootstrap(d, ma, raiz, st, resamples, st.seed);
    // Search warnings receive the bootstrap when there is one, and each goes through warn.
    for (const std::string& w : search_warnings(res, st, d, boot ? &*boot : nullptr)) warn(args, err, w);

    if (args.has("--csv")) {
      std::string t = "parametro,valor,region_inf,region_sup,bootstrap_inf,bootstrap_sup\n";
      // A missing region or bootstrap interval leaves its two cells empty, so the tanclaje row is
      // its name, its value and four empty cells.
      const auto row = [&](const char* name, double v, const std::array<double, 2>* reg,
                           const std::array<double, 2>* bs) {
        t += std::string(name) + "," + shortest_text(v) + "," + (reg ? shortest_text((*reg)[0]) : "") + "," +
             (reg ? shortest_text((*reg)[1]) : "") + "," + (bs ? shortest_text((*bs)[0]) : "") + "," +
             (bs ? shortest_text((*bs)[1]) : "") + "\n";
      };
      row("linf", res.best.linf, &res.region.linf, boot ? &boot->linf : nullptr);
      row("k", res.best.k, &res.region.k, boot ? &boot->k : nullptr);
      row("phi_prima", res.phi, &res.region.phi, boot ? &boot->phi : nullptr);
      row("tanclaje", res.best.t_anchor, nullptr, nullptr);
      // C and ts get bootstrap intervals only in a seasonal search.
      row("c", res.best.c, nullptr, st.seasonal && boot ? &boot->c : nullptr);
      row("ts", res.best.ts, nullptr, st.seasonal && boot ? &boot->ts : nullptr);
      row("rn", res.rn, nullptr, nullptr);
      if (res.surface) {
        t += "\nlinf,k,tanclaje,rn\n";
        const Surface& s = *res.surface;
        for (std::size_t ki = 0; ki < s.k.size(); ++ki) {
          for (std::size_t li = 0; li < s.linf.size(); ++li) {
            // The grid is stored with linf varying fastest: with three linf values, ki 1 and li 2
            // is cell 5.
            const std::size_t c = ki * s.linf.size() + li;
            t += shortest_text(s.linf[li]) + "," + shortest_text(s.k[ki]) + "," + shortest_text(s.t_anchor[c]) + "," +
                 shortest_text(s.rn[c]) + "\n";
          }
        }
      }
      write_output_file(args.value("--csv"), t, "los resultados");
    }
    // The restructured chart is drawn with the best curve found and is shared by --png and --svg.
    const Figure chart = restructured_figure(d, r, res.best);
    save_figure(args, "--png", chart, scale);
    save_figure(args, "--svg", chart, scale);
    if (args.has("--mapa")) {
      // --mapa needs the grid, which only the surface search keeps.
      if (!res.surface) throw Failure("--mapa dibuja la superficie de respuesta: use --busqueda superficie.");
      save_figure(args, "--mapa", surface_figure(*res.surface, res.region, res.best), scale);
    }

    if (args.json) {
      json::Object region;
      region.add("fraccion", json::num(res.region.fraction))
          .add("linf", pair_json(res.region.linf))
          .add("k", pair_json(res.region.k))
          .add("phi_prima", pair_json(res.region.phi))
          .add("puntos", std::to_string(res.region.points));
      // Without resamples the bootstrap field is null.
      std::string boot_json = "null";
      if (boot) {
        json::Object ic;
        ic.add("linf", pair_json(boot->linf)).add("k", pair_json(boot->k)).add("phi_prima", pair_json(boot->phi));
        if (st.seasonal) ic.add("c", pair_json(boot->c)).add("ts", pair_json(boot->ts));
        json::Object b;
        b.add("n", std::to_string(boot->resamples))
            .add("fallidos", std::to_string(boot->failed))
            .add("nivel", json::num(boot->level))
            .add("ic", ic.text());
        boot_json = b.text();
      }
      json::Object o;
      o.add("busqueda", json::str(method_key(res.method)))
          .add("ma", std::to_string(ma))
          .add("raiz", raiz ? "true" : "false")
          .add("linf", json::num(res.best.linf))
          .add("k", json::num(res.best.k))
          .add("tanclaje", json::num(res.best.t_anchor))
          .add("c", json::num(res.best.c))
          .add("ts", json::num(res.best.ts))
          .add("rn", json::num(res.rn))
          .add("asp", json::num(r.asp))
          .add("phi_prima", json::num(res.phi))
          .add("region", region.text())
          .add("evaluaciones", std::to_string(res.evaluations))
          .add("semilla", std::to_string(st.seed))
          .add("bootstrap", boot_json)
          .add("omitidas", omitted_lines_json(read));
      out << o.text() << "\n";
      return kOk;
    }
    out << "Búsqueda: " << method_key(res.method) << "\n"
        << "L_inf: " << round4_text(res.best.linf) << "\nK: " << round4_text(res.best.k)
        << "\nt_anclaje: " << round4_text(res.best.t_anchor);
    if (st.seasonal) out << "\nC: " << round4_text(res.best.c) << "\nts: " << round4_text(res.best.ts);
    // The region's fraction is shown as a percentage of the maximum: a fraction of 0.01 prints Rn
    // >= 99 %.
    out << "\nRn: " << round4_text(res.rn) << "\nphi': " << round4_text(res.phi) << "\n"
        << "Región (Rn >= " << round4_text(100.0 * (1.0 - res.region.fraction)) << " % del máximo): L_inf "
        << round4_text(res.region.linf[0]) << " a " << round4_text(res.region.linf[1]) << ", K "
        << round4_text(res.region.k[0]) << " a " << round4_text(res.region.k[1]) << ", phi' "
        << round4_text(res.region.phi[0]) << " a " << round4_text(res.region.phi[1]) << "\n";
    if (boot) {
      // Counts the estimates kept against the resamples asked for.
      out << "Bootstrap (" << boot->estimates.size() << " de " << boot->resamples << "): L_inf "
          << round4_text(boot->linf[0]) << " a " << round4_text(boot->linf[1]) << ", K " << round4_text(boot->k[0])
          << " a " << round4_text(boot->k[1]) << ", phi' " << round4_text(boot->phi[0]) << " a "
          << round4_text(boot->phi[1]) << "\n";
    }
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

int cmd_powell_wetherall(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    const int scale = scale_of(args);
    const ReadResult read = read_data(args, err);
    const LengthFrequency& d = read.data;
    // --desde and --hasta default to 0 when absent.
    const PowellWetherall pw = powell_wetherall(d, number(args, "--desde", 0.0), number(args, "--hasta", 0.0));
    const Figure chart = powell_wetherall_figure(pw);
    save_figure(args, "--png", chart, scale);
    save_figure(args, "--svg", chart, scale);
    if (args.json) {
      std::vector<std::string> pts;
      for (const auto& p : pw.points) {
        json::Object o;
        // Each point says whether it was used in the fitted line.
        o.add("l_prima", json::num(p.l_prime)).add("media", json::num(p.mean)).add("usado", p.used ? "true" : "false");
        pts.push_back(o.text());
      }
      json::Object o;
      o.add("linf", json::num(pw.linf))
          .add("ee_linf", json::num(pw.se_linf))
          .add("ic_linf", pair_json(pw.ic_linf))
          .add("z_k", json::num(pw.z_k))
          .add("ee_z_k", json::num(pw.se_z_k))
          .add("ic_z_k", pair_json(pw.ic_z_k))
          .add("n", std::to_string(pw.n))
          .add("a", json::num(pw.a))
          .add("b", json::num(pw.b))
          .add("r2", json::num(pw.r2))
          .add("puntos", json::array(pts))
          .add("omitidas", omitted_lines_json(read));
      out << o.text() << "\n";
      return kOk;
    }
    out << "L_inf: " << round4_text(pw.linf) << " (EE " << round4_text(pw.se_linf)
        << "; IC 95 %: " << round4_text(pw.ic_linf[0]) << " a " << round4_text(pw.ic_linf[1]) << ")\n"
        << "Z/K: " << round4_text(pw.z_k) << " (EE " << round4_text(pw.se_z_k)
        << "; IC 95 %: " << round4_text(pw.ic_z_k[0]) << " a " << round4_text(pw.ic_z_k[1]) << ")\n"
        << "Puntos usados: " << pw.n << "\nIntercepto: " << round4_text(pw.a) << "\nPendiente: " << round4_text(pw.b)
        << "\nR-Cuadrada: " << round4_text(pw.r2) << "\n";
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
