// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/groups/group_comparison.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi::groups {
namespace {

// With significant 0 the text is the shortest that reads back exactly; otherwise to_chars in
// general format rounds to that many significant digits, switching to an exponent for large or
// small values, e.g. 0.046123 at 3 gives "0.0461" and 1234567 at 3 gives "1.23e+06".
std::string number_text(double x, int significant) {
  if (significant == 0) return shortest_text(x);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, significant);
  return std::string(buf, r.ptr);
}

// An absent value becomes an empty cell, so a row keeps its width when a test or measure does not
// exist.
std::string optional_text(const std::optional<double>& x, int significant) {
  return x ? number_text(*x, significant) : std::string();
}

std::string variance_name(Variance v) { return v == Variance::Common ? "común" : "por grupo"; }

}  // namespace

// The negated range test also rejects NaN, since every comparison with NaN is false; "1" and "0"
// are refused because the bounds are open.
double read_level(const std::string& text) {
  const std::optional<double> v = typed_number(text);
  if (!v || !(*v > 0.0 && *v < 1.0)) {
    throw Failure("El nivel de confianza «" + text + "» no es un número entre 0 y 1 (por ejemplo 0.95).");
  }
  return *v;
}

namespace {

// Row i of the loaded data into group g: unweighted it counts once, weighted
// the whole part of its frequency (0 below 1).
void add_row(GroupData& g, const Workspace& s, int i, bool weighted) {
  // Without frequencies every row weighs 1; with them, a frequency of 2.7 gives weight 2 and 0.5
  // gives 0.
  double w = 1.0;
  if (weighted) {
    const double f = s.frecuencia(i).num;  // read only when there is a frequency column
    w = f >= 1.0 ? std::floor(f) : 0.0;
  }
  // The row is kept even with weight 0, so the three vectors stay the same length and in the
  // file's row order.
  g.age.push_back(s.edad(i).num);
  g.length.push_back(s.talla(i).num);
  g.weight.push_back(w);
}

}  // namespace

GroupData group_from(const Workspace& s, const std::string& name, bool weighted) {
  // Checked before any row is read, so a weighted request on a file without a frequency column
  // yields no partial group.
  if (weighted && s.n_frec == 0) {
    throw Failure("El grupo «" + name +
                  "» no tiene frecuencias: la comparación ponderada necesita frecuencias en "
                  "todos los grupos.");
  }
  GroupData g;
  g.name = name;
  // Workspace rows are numbered from 1 to n_datos inclusive.
  for (int i = 1; i <= s.n_datos; ++i) add_row(g, s, i, weighted);
  return g;
}

std::vector<GroupData> groups_from_loaded(const Workspace& s, bool weighted) {
  std::vector<GroupData> out;
  // A label vector whose length differs from the row count is treated like no group column at all:
  // the result is empty.
  if (s.grupos.empty() || s.grupo.size() != static_cast<std::size_t>(s.n_datos)) return out;
  if (weighted && s.n_frec == 0) {
    throw Failure("Los datos cargados no tienen frecuencias: la comparación ponderada necesita frecuencias.");
  }
  out.resize(s.grupos.size());
  for (std::size_t g = 0; g < out.size(); ++g) out[g].name = s.grupos[g];
  // s.grupo is 0-based while rows are 1-based, hence i − 1; its value is the index into s.grupos,
  // so rows go to their label's group in file order.
  for (int i = 1; i <= s.n_datos; ++i) add_row(out[s.grupo[static_cast<std::size_t>(i - 1)]], s, i, weighted);
  return out;
}

// Columns are Modelo, Grupo, then value and EE per parameter, then ten summary columns; with 3
// parameters a row has 2 + 6 + 10 = 18 cells. Models appear in index order of their shared set,
// each with one row per included group.
std::vector<std::vector<std::string>> model_table(const GroupAnalysis& a, int significant) {
  const CurveModel& model = *a.curve;
  const int np = model.parameters();
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head{"Modelo", "Grupo"};
  for (int j = 0; j < np; ++j) {
    head.emplace_back(model.parameter_name(j));
    head.push_back(std::string("EE ") + model.parameter_name(j));
  }
  for (const char* h : {"SCR", "gl", "Chi2", "p (Chi2)", "F", "p (F)", "logL", "Parámetros", "AICc", "Peso"}) {
    head.emplace_back(h);
  }
  rows.push_back(head);
  for (const SharedModel& m : a.models) {
    bool first = true;
    for (int g : a.included) {
      const auto ug = static_cast<std::size_t>(g);
      std::vector<std::string> row{model_name(model, m.shared), a.names[ug]};
      for (int j = 0; j < np; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        row.push_back(number_text(m.params[ug][uj], significant));
        // An empty se vector marks a singular covariance, and the cell is left blank rather than
        // showing a number.
        row.push_back(m.se[ug].empty() ? std::string() : number_text(m.se[ug][uj], significant));
      }
      if (first) {
        row.push_back(number_text(m.total, significant));
        if (m.against_general) {
          const LrTest& t = *m.against_general;
          row.push_back(std::to_string(t.df));
          row.push_back(number_text(t.chi2, significant));
          row.push_back(number_text(t.p_chi2, significant));
          row.push_back(optional_text(t.f, significant));
          row.push_back(optional_text(t.p_f, significant));
        } else {
          // The general model is not tested against itself, so its five test cells (gl to p (F))
          // are blank.
          row.insert(row.end(), 5, "");
        }
        row.push_back(number_text(m.loglik, significant));
        row.push_back(std::to_string(m.n_parameters));
        row.push_back(optional_text(m.aicc, significant));
        // The Akaike weight is shown only beside an AICc, since it is computed among the models
        // that have one.
        row.push_back(m.aicc ? number_text(m.weight, significant) : std::string());
      } else {
        // The ten summary cells belong to the model, so later groups' rows get blanks to keep
        // every row the same width.
        row.insert(row.end(), 10, "");
      }
      first = false;
      rows.push_back(row);
    }
  }
  return rows;
}

// F and its p stay blank for tests made under one variance per group.
std::vector<std::vector<std::string>> nested_table(const GroupAnalysis& a, int significant) {
  const CurveModel& model = *a.curve;
  std::vector<std::vector<std::string>> rows{
      {"Modelo amplio", "Modelo restringido", "gl", "Chi2", "p (Chi2)", "F", "p (F)"}};
  for (const NestedTest& t : a.nested) {
    rows.push_back({model_name(model, t.wider), model_name(model, t.narrower), std::to_string(t.test.df),
                    number_text(t.test.chi2, significant), number_text(t.test.p_chi2, significant),
                    optional_text(t.test.f, significant), optional_text(t.test.p_f, significant)});
  }
  return rows;
}

std::vector<std::vector<std::string>> pair_table(const GroupAnalysis& a, int significant) {
  std::vector<std::vector<std::string>> rows{{"Grupo A", "Grupo B", "Parámetro", "Chi2", "p", "p (Holm)"}};
  for (const PairTest& t : a.pairs) {
    rows.push_back({a.names[static_cast<std::size_t>(t.a)], a.names[static_cast<std::size_t>(t.b)],
                    a.parameter_names[static_cast<std::size_t>(t.parameter)], number_text(t.chi2, significant),
                    number_text(t.p, significant), number_text(t.p_holm, significant)});
  }
  return rows;
}

// For each group two blocks follow: the general model under the pooled variance ("común"), then
// the group fitted alone ("propia"). An undetermined estimate gives one row of blanks instead of
// one row per parameter.
std::vector<std::vector<std::string>> estimate_table(const GroupAnalysis& a, int significant) {
  std::vector<std::vector<std::string>> rows{
      {"Grupo", "Varianza", "Parámetro", "Valor", "EE", "Wald inf.", "Wald sup.", "Perfil inf.", "Perfil sup."}};
  for (std::size_t g = 0; g < a.names.size(); ++g) {
    for (int which = 0; which < 2; ++which) {
      const GroupEstimate& e = which == 0 ? a.pooled[g] : a.strata[g].fit;
      const std::string variance = which == 0 ? "común" : "propia";
      if (!e.determined) {
        rows.push_back({a.names[g], variance, "", "", "", "", "", "", ""});
        continue;
      }
      for (std::size_t j = 0; j < e.b.size(); ++j) {
        rows.push_back({a.names[g], variance, a.parameter_names[j], number_text(e.b[j], significant),
                        number_text(e.se[j], significant), optional_text(e.wald[j].lo, significant),
                        optional_text(e.wald[j].hi, significant), optional_text(e.profile[j].lo, significant),
                        optional_text(e.profile[j].hi, significant)});
      }
    }
  }
  return rows;
}

std::vector<std::vector<std::string>> strata_table(const std::vector<Stratum>& strata, const CurveModel& model,
                                                   int significant) {
  const int np = model.parameters();
  std::vector<std::string> head{"Grupo", "N"};
  for (int j = 0; j < np; ++j) {
    const std::string p = model.parameter_name(j);
    for (const std::string& h : {p, "EE " + p, p + " perfil inf.", p + " perfil sup."}) head.push_back(h);
  }
  for (const char* h : {"s", "AICc", "phi'", "Convergencia"}) head.emplace_back(h);
  std::vector<std::vector<std::string>> rows{head};
  for (const Stratum& s : strata) {
    // N is written with up to 15 significant digits, so a total weight of 1234 shows as "1234"
    // rather than "1.23e+03" at 3 digits.
    std::vector<std::string> row{s.name, number_text(s.n, significant == 0 ? 0 : 15)};
    for (int j = 0; j < np; ++j) {
      const auto uj = static_cast<std::size_t>(j);
      // Four blanks per parameter for an undetermined fit keep the later columns aligned with the
      // header.
      if (!s.fit.determined) {
        row.insert(row.end(), 4, "");
        continue;
      }
      row.push_back(number_text(s.fit.b[uj], significant));
      row.push_back(number_text(s.fit.se[uj], significant));
      // An empty profile vector, as when profile intervals were not computed, gives blank interval
      // cells.
      row.push_back(s.fit.profile.empty() ? "" : optional_text(s.fit.profile[uj].lo, significant));
      row.push_back(s.fit.profile.empty() ? "" : optional_text(s.fit.profile[uj].hi, significant));
    }
    row.push_back(optional_text(s.s, significant));
    row.push_back(optional_text(s.aicc, significant));
    row.push_back(optional_text(s.phi_prime, significant));
    // An undetermined fit carries its reason into this last cell.
    row.push_back(s.fit.determined ? (s.fit.converged ? "sí" : "no") : "no (" + s.fit.problem + ")");
    rows.push_back(row);
  }
  return rows;
}

// Rows may have different lengths; each is written with as many cells as it holds.
std::string delimited_text(const std::vector<std::vector<std::string>>& rows, char separator) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += separator;
      const std::string& cell = row[i];
      // A cell is quoted only when it holds the separator, a double quote, LF or CR; with ';' the
      // cell a"b becomes "a""b".
      if (cell.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string::npos) {
        out += cell;
      } else {
        out += '"';
        for (char ch : cell) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        out += '"';
      }
    }
    // Every row ends with CR LF, the last included, so appending another table after one more CR
    // LF leaves exactly one empty line.
    out += "\r\n";
  }
  return out;
}

std::string comparison_text(const GroupAnalysis& a, char separator, int significant) {
  std::string out = delimited_text(model_table(a, significant), separator);
  out += "\r\n" + delimited_text(nested_table(a, significant), separator);
  // The pairwise table is written only when there are pairwise tests, so with two groups the
  // estimates follow the nested tests directly.
  if (!a.pairs.empty()) out += "\r\n" + delimited_text(pair_table(a, significant), separator);
  out += "\r\n" + delimited_text(estimate_table(a, significant), separator);
  // The equal-variances test is reported whichever variance was chosen for the fits; the first
  // cell names the one in use.
  out += "\r\n" +
         delimited_text({{"Varianza", "Igualdad de varianzas: Chi2", "gl", "p"},
                         {variance_name(a.variance), number_text(a.equal_variances.chi2, significant),
                          std::to_string(a.equal_variances.df), number_text(a.equal_variances.p_chi2, significant)}},
                        separator);
  // The reading is one cell, quoted whenever it contains the separator, a quote or a line break.
  out += "\r\n" + delimited_text({{"Lectura"}, {a.reading}}, separator);
  return out;
}

}  // namespace nalvi::groups
