// SPDX-License-Identifier: GPL-3.0-or-later
#include <string>
#include <vector>

#include "core/data/numtext.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/json.h"

namespace nalvi::cli {
namespace {

// A cell as the data table shows it: the shortest text, empty for a blank.
void append_cell(std::string& text, const Value& v) {
  // A blank value adds nothing, leaving an empty cell between the commas.
  if (!v.blank) append_shortest(text, v.num);
}
// A blank value is written as JSON null.
std::string json_value(const Value& v) { return v.blank ? std::string("null") : json::num(v.num); }

std::vector<std::string> json_column(const Array1<Value>& column, int n) {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(n));
  // The columns are 1-based: items are read at 1 through n, n being n_datos.
  for (int i = 1; i <= n; ++i) items.push_back(json_value(column(i)));
  return items;
}

}  // namespace

// The observations as loaded: a header line "Edad,Talla[,Frecuencia]", then
// one comma-separated row per observation; with --json one object.
int cmd_datos(const Args& args, std::ostream& out, std::ostream& err) {
  Workspace s;
  if (!load_data(s, args.file, args, err)) return kRejected;
  const int n = s.n_datos;
  // The frequency column appears only when n_frec is not zero.
  const bool with_freq = s.n_frec != 0;
  if (args.json) {
    json::Object o;
    o.add("n_datos", std::to_string(n));
    o.add("n_frec", std::to_string(s.n_frec));
    o.add("edad", json::array(json_column(s.edad, n)));
    o.add("talla", json::array(json_column(s.talla, n)));
    if (with_freq) o.add("frecuencia", json::array(json_column(s.frecuencia, n)));
    if (!s.grupos.empty()) {
      std::vector<std::string> labels;
      labels.reserve(s.grupo.size());
      // s.grupo holds one index per row into the group names.
      for (std::uint32_t g : s.grupo) labels.push_back(json::str(s.grupos[g]));
      o.add("grupo", json::array(labels));
    }
    o.add("omitidas", omitted_json(s));
    out << o.text() << "\n";
    return kOk;
  }
  const bool grouped = !s.grupos.empty();
  std::string text = with_freq ? "Edad,Talla,Frecuencia" : "Edad,Talla";
  text += grouped ? ",Grupo\n" : "\n";
  // A size guess of 16 or 24 bytes per row, only to limit reallocations.
  text.reserve(static_cast<std::size_t>(n) * (with_freq ? 24 : 16));
  for (int i = 1; i <= n; ++i) {
    append_cell(text, s.edad(i));
    text += ',';
    append_cell(text, s.talla(i));
    if (with_freq) {
      text += ',';
      append_cell(text, s.frecuencia(i));
    }
    // s.grupo is a 0-based vector while the columns are 1-based, hence i - 1.
    if (grouped) text += ',' + s.grupos[s.grupo[static_cast<std::size_t>(i - 1)]];
    text += '\n';
  }
  out << text;
  return kOk;
}

}  // namespace nalvi::cli
