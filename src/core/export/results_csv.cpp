// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/results_csv.h"

#include <algorithm>

#include "core/data/numtext.h"

#include <string>

namespace nalvi {
namespace {

std::string field(const std::string& text, char separator) {
  // A field is quoted only if it holds the separator, a quote, CR or LF. Inside the quotes each
  // quote is doubled, so a"b becomes "a""b".
  if (text.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string line(const std::vector<std::string>& fields, char separator) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += separator;
    out += field(fields[i], separator);
  }
  // Every line, the last one included, ends in CR LF, so sections can be joined by plain
  // concatenation.
  return out + "\r\n";
}

}  // namespace

std::vector<ResultValue> linear_result_values(const Workspace& s, bool beverton_holt, double t0,
                                              const std::string& linf_text) {
  std::vector<ResultValue> v;
  if (beverton_holt) {
    // Beverton-Holt lists t0 first and shows L_Inf with the caller's text instead of round4_text.
    v.push_back({"t0", "t0", t0, std::nullopt, round4_text(t0)});
    v.push_back({"k", "k", s.k_vb, std::nullopt, round4_text(s.k_vb)});
    v.push_back({"L_Inf", "linf", s.linf_vb, std::nullopt, linf_text});
  } else {
    v.push_back({"k", "k", s.k_vb, std::nullopt, round4_text(s.k_vb)});
    v.push_back({"L_inf", "linf", s.linf_vb, std::nullopt, round4_text(s.linf_vb)});
  }
  v.push_back({"Intercepto", "a", s.a_reg, std::nullopt, round4_text(s.a_reg)});
  v.push_back({"Pendiente", "b", s.b_reg, std::nullopt, round4_text(s.b_reg)});
  v.push_back({"R-Cuadrada", "r2", s.r2_reg, std::nullopt, round4_text(s.r2_reg)});
  return v;
}

ResultsTable marquardt_results(const Workspace& s, const ResultadoMarquardt& fit, const EstadisticasAjuste& st,
                               const std::vector<std::string>& parameter_texts, const std::string& r2_text) {
  ResultsTable t;
  const char* names[kNP] = {"L_inf", "k", "t0"};
  const char* keys[kNP] = {"linf", "k", "t0"};
  for (int i = 0; i < kNP; ++i) {
    const std::size_t u = static_cast<std::size_t>(i);
    // The standard error comes from st.se. A parameter with no entry in parameter_texts gets an
    // empty text.
    t.values.push_back({names[i], keys[i], fit.b[u], st.se[u], u < parameter_texts.size() ? parameter_texts[u] : ""});
  }
  t.values.push_back({"SSQ", "ssq", fit.ssq, std::nullopt, shortest_text(fit.ssq)});
  t.values.push_back({"N", "n", static_cast<double>(fit.n), std::nullopt, std::to_string(fit.n)});
  t.values.push_back({"R-Cuadrada", "r2", st.r2, std::nullopt, r2_text});
  const std::vector<std::string> labels(names, names + kNP);
  // Row i keeps columns 0..i of the full matrix, so with three parameters the rows hold 1, 2 and 3
  // values.
  const auto lower = [](const std::array<std::array<double, kNP>, kNP>& m) {
    std::vector<std::vector<double>> rows;
    for (int i = 0; i < kNP; ++i) {
      rows.emplace_back(m[static_cast<std::size_t>(i)].begin(), m[static_cast<std::size_t>(i)].begin() + i + 1);
    }
    return rows;
  };
  t.matrices.push_back({"varcov", labels, lower(st.v)});
  t.matrices.push_back({"correlacion", labels, lower(st.r)});
  t.has_residuals = true;
  // The frequency column appears only when the data had frequencies (n_frec > 0). Each row's
  // residual is the observed length minus the model's value at that age.
  t.residuals_with_frequency = s.n_frec > 0;
  for (int i = 1; i <= s.n_datos; ++i) {
    const double age = s.edad(i);
    const double length = s.talla(i);
    const double fitted = modelo(age, fit.b);
    std::vector<double> row = {age, length};
    if (t.residuals_with_frequency) row.push_back(s.frecuencia(i));
    row.push_back(fitted);
    row.push_back(length - fitted);
    t.residuals.push_back(row);
  }
  return t;
}

std::string results_csv(const ResultsTable& t, char separator) {
  // The header names four columns; every value row supplies all four fields, with an empty
  // standard error when there is none.
  std::string out = line({"nombre", "valor", "error_estandar", "texto"}, separator);
  for (const ResultValue& v : t.values) {
    out += line({v.name, shortest_text(v.value), v.standard_error ? shortest_text(*v.standard_error) : "", v.text},
                separator);
  }
  for (const ResultMatrix& m : t.matrices) {
    std::vector<std::string> head = {"matriz", "fila"};
    head.insert(head.end(), m.labels.begin(), m.labels.end());
    // The leading CR LF, after the previous line's own CR LF, leaves one empty line before each
    // matrix section.
    out += "\r\n" + line(head, separator);
    for (std::size_t i = 0; i < m.lower.size(); ++i) {
      std::vector<std::string> row = {m.name, m.labels[i]};
      for (std::size_t j = 0; j < m.labels.size(); ++j)
        row.push_back(j < m.lower[i].size() ? shortest_text(m.lower[i][j]) : "");
      out += line(row, separator);
    }
  }
  if (t.has_residuals) {
    std::vector<std::string> head = {"edad", "talla"};
    if (t.residuals_with_frequency) head.push_back("frecuencia");
    head.push_back("talla_estimada");
    head.push_back("residuo");
    out += "\r\n" + line(head, separator);
    for (const auto& r : t.residuals) {
      std::vector<std::string> row;
      for (double v : r) row.push_back(shortest_text(v));
      out += line(row, separator);
    }
  }
  return out;
}

namespace {

// A number as the shortest-text routine writes it: sign, digits, at most one
// point, an optional exponent.
bool is_point_number(const std::string& f) {
  std::size_t i = 0;
  if (i < f.size() && f[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < f.size(); ++i) {
    if (f[i] >= '0' && f[i] <= '9') digits = true;
    else if (f[i] == '.' && !point) point = true;
    else break;
  }
  if (!digits) return false;
  // An exponent must have at least one digit after its optional sign. "1e" and "1e+" fail;
  // "-1.5e-3" passes.
  if (i < f.size() && (f[i] == 'e' || f[i] == 'E')) {
    ++i;
    if (i < f.size() && (f[i] == '+' || f[i] == '-')) ++i;
    if (i == f.size()) return false;
    for (; i < f.size(); ++i) {
      if (f[i] < '0' || f[i] > '9') return false;
    }
  }
  // Any other trailing character rejects the field. "1.2.3" stops at the second point and fails.
  return i == f.size();
}

}  // namespace

std::string decimal_comma_field(const std::string& field) {
  if (!is_point_number(field)) return field;
  std::string out = field;
  // is_point_number allows at most one point, so this changes at most one character.
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

std::string spreadsheet_csv(const std::string& comma_csv) {
  std::string out;
  out.reserve(comma_csv.size());
  std::size_t i = 0;
  const std::size_t n = comma_csv.size();
  while (i < n) {
    // One field: quoted (kept as text, re-quoted) or plain (a number gets its
    // decimal comma; a plain field with ';' is quoted).
    std::string field;
    bool quoted = false;
    // Inside quotes a doubled quote stands for one quote, and the first single quote closes the
    // field. Characters after the closing quote, up to a comma or line end, are still appended to
    // the field.
    if (comma_csv[i] == '"') {
      quoted = true;
      ++i;
      while (i < n) {
        if (comma_csv[i] == '"') {
          if (i + 1 < n && comma_csv[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += comma_csv[i++];
      }
    }
    while (i < n && comma_csv[i] != ',' && comma_csv[i] != '\r' && comma_csv[i] != '\n') field += comma_csv[i++];
    // Only an unquoted number is converted, for example 3.25 to 3,25. A quoted "3.25" stays text.
    if (!quoted && is_point_number(field)) {
      for (char& c : field) {
        if (c == '.') c = ',';
      }
      out += field;
    } else if (quoted || field.find_first_of(";\"") != std::string::npos) {
      out += '"';
      for (char c : field) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    } else {
      out += field;
    }
    // A comma becomes ';'. Otherwise the run of CR and LF characters is copied as it is, so empty
    // lines between sections survive as empty fields followed by line ends.
    if (i < n && comma_csv[i] == ',') {
      out += ';';
      ++i;
    } else {
      while (i < n && (comma_csv[i] == '\r' || comma_csv[i] == '\n')) out += comma_csv[i++];
    }
  }
  return out;
}

}  // namespace nalvi
