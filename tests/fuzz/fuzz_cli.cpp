// SPDX-License-Identifier: GPL-3.0-or-later
// Every nalvi-cli verb and option in-process on any data file. The input's
// first line is the command line, the rest the data file (two files split at
// a byte 0x1E):
//
//   analisis --ponderado --nivel=0.9 --png=curva.png --iniciales=500/1/0.1
//   1,20.5
//   ...
//
// The verb and options come from nalvi-cli's own command table, so a verb
// registered later is reached without touching this file. A word that names
// no verb or option of the table still picks one (by its bytes), and an
// option without "=VALUE" takes a value from a pool chosen by the option, so
// that mutated inputs stay meaningful. Output names are files in the run's own
// folder ("!NAME" a name in a folder that does not exist). Charts are drawn
// offscreen.
//
// Beyond crashes and sanitizer reports, a run fails the fuzzer when its exit
// status is not one of the contract's, when it is refused without a word,
// when a refused run leaves an output or a temporary file behind, or when its
// JSON is not valid UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/json.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using nalvi::cli::CommandForm;

// Values for options this file does not know by name: numbers at the corners
// (zero, negative, beyond single precision, tiny and huge exponents, a
// decimal comma, text) and the words that the verbs' options take.
const char* const kAnyValue[] = {"500",         "1",
                                 "0.1",         "0",
                                 "-1",          "1e39",
                                 "0.3",         "1e-300",
                                 "1e308",       "-0.5",
                                 "45,5",        "abc",
                                 "2",           "3",
                                 "10,100",      "0.1,2",
                                 "1,3",         "vb",
                                 "vb,gompertz", "vb,vb-l0,francis,gompertz,logistico,richards,estacional",
                                 "aditivo",     "multiplicativo",
                                 "comun",       "por-grupo",
                                 "superficie",  "recocido",
                                 "genetico",    "gulland-holt",
                                 "munro",       "fabens",
                                 "grotag",      "dias",
                                 "semanas",     "meses",
                                 "años",        "sexo",
                                 "3=H",         "1=2",
                                 "A,B",         "A,B,C",
                                 "0.5",         "100",
                                 "-3"};

struct Pool {
  const char* option;
  std::vector<const char*> values;
};

// Values that reach each known option's paths, the refused ones included.
const std::vector<Pool>& pools() {
  static const std::vector<Pool> table = {
      {"--escala", {"1", "2", "4", "3"}},
      {"--separador", {"coma", "punto-y-coma", "tab", "espacio", "barra"}},
      {"--decimal", {"punto", "coma", "x"}},
      {"--encabezado", {"0", "1", "2", "-1", "x"}},
      {"--columnas", {"1,2", "2,3", "1,2,3", "3,4,5", "2,1", "0,1", "9,9", "1,2,3,4"}},
      {"--codificacion", {"utf-8", "latin-1", "utf-16"}},
      {"--nivel", {"0.95", "0.5", "0.9999999999999999", "1", "0", "abc", "0,9", "1e-300"}},
      {"--bootstrap", {"0", "2", "10", "100001", "-1"}},
      {"--semilla", {"1", "0", "18446744073709551615", "x"}},
      {"--linf", {"500", "100", "0", "-1", "1e39", "abc", "45,5", "10,100"}},
      {"--k", {"0.3", "1", "0", "-1", "1e-300", "0.1,2"}},
      {"--t0", {"0", "0.1", "-1", "1e308"}},
  };
  return table;
}

bool is_output(const std::string& option) {
  return option == "--bmp" || option == "--png" || option == "--svg" || option == "--csv" || option == "--csv-excel" ||
         option == "--salida";
}

std::size_t hash(std::string_view word) {
  std::size_t h = 0;
  for (unsigned char c : word) h = h * 31 + c;
  return h;
}

std::string value_for(const std::string& option, std::size_t pick, const std::string& out_dir) {
  if (is_output(option)) {
    static const char* const names[] = {"salida.bmp", "salida.png", "salida.svg",
                                        "salida.csv", "otra.csv",   "nuevo.txt"};
    return out_dir + "/" + names[pick % 6];
  }
  for (const Pool& p : pools()) {
    if (option == p.option) return p.values[pick % p.values.size()];
  }
  return kAnyValue[pick % (sizeof kAnyValue / sizeof kAnyValue[0])];
}

// A name given after "=" for an output: a plain file in the output folder;
// "!NAME" the same name in a folder that does not exist.
std::string output_name(std::string text, const std::string& out_dir) {
  const bool missing = !text.empty() && text[0] == '!';
  std::erase(text, '/');
  std::erase(text, '\0');
  return out_dir + (missing ? "/no_existe/" : "/") + text;
}

// The bootstrap is the one option whose value sets the run time: a few
// resamples, or the refused 100001.
std::string bounded_resamples(const std::string& text) {
  if (text == "100001") return text;
  if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos) return text;
  return std::stoi(text) > 20 ? "20" : text;
}

std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size() && out.size() < 16) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = nalvi::cli::json::utf8_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void write_file(const std::string& path, std::string_view bytes) {
  nalvi::fuzz::write_file(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<CommandForm> forms = nalvi::cli::command_forms();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = input.find('\n');
  const std::string_view line = input.substr(0, std::min<std::size_t>(eol, 256));
  const std::string_view body = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  const std::size_t split = body.find('\x1e');

  const std::string& dir = nalvi::fuzz::work_dir();
  const std::string out_dir = dir + "/salidas";
  std::error_code ec;
  fs::remove_all(out_dir, ec);
  fs::create_directories(out_dir);
  const std::string file_a = dir + "/datos.csv", file_b = dir + "/datos_b.csv";
  write_file(file_a, body.substr(0, split));
  write_file(file_b, split == std::string_view::npos ? body : body.substr(split + 1));

  std::vector<std::string> given = words(line);
  if (given.empty()) given.push_back("datos");
  const CommandForm* form = &forms[hash(given[0]) % forms.size()];
  for (const CommandForm& f : forms) {
    if (f.name == given[0]) form = &f;
  }

  std::vector<std::string> args = {"nalvi-cli", form->name, file_a};
  if (form->files == 2) args.push_back(file_b);
  bool json = false, bootstrap = false;
  std::vector<std::string> named;  // options given, so that required ones are not added twice
  for (std::size_t w = 1; w < given.size(); ++w) {
    const std::string& word = given[w];
    if (word == "--help") {
      args.push_back(word);
      continue;
    }
    const std::size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const std::size_t count = form->flags.size() + form->valued.size();
    std::string option;
    int values = 0;
    for (const std::string& f : form->flags) {
      if (f == name) option = f;
    }
    for (const auto& [v, n] : form->valued) {
      if (v == name) option = v, values = n;
    }
    if (option.empty()) {
      const std::size_t pick = hash(name) % count;
      if (pick < form->flags.size()) {
        option = form->flags[pick];
      } else {
        option = form->valued[pick - form->flags.size()].first;
        values = form->valued[pick - form->flags.size()].second;
      }
    }
    args.push_back(option);
    named.push_back(option);
    json = json || option == "--json";
    // "=A/B/C" gives the values of a three-value option; without "=" each
    // value comes from the option's pool.
    std::vector<std::string> typed;
    if (eq != std::string::npos) {
      std::string rest = word.substr(eq + 1);
      for (std::size_t slash; (slash = rest.find('/')) != std::string::npos; rest.erase(0, slash + 1)) {
        typed.push_back(rest.substr(0, slash));
      }
      typed.push_back(rest);
    }
    for (int k = 0; k < values; ++k) {
      const auto ku = static_cast<std::size_t>(k);
      std::string v = ku < typed.size() && !is_output(option) ? typed[ku]
                      : ku < typed.size()                     ? output_name(typed[ku], out_dir)
                                                              : value_for(option, hash(word) + ku * 7, out_dir);
      if (option == "--bootstrap") v = bounded_resamples(v), bootstrap = true;
      args.push_back(v);
    }
  }
  for (const std::string& r : form->required) {
    if (std::find(named.begin(), named.end(), r) != named.end()) continue;
    int values = 1;
    for (const auto& [v, n] : form->valued) {
      if (v == r) values = n;
    }
    args.push_back(r);
    for (int k = 0; k < values; ++k) args.push_back(value_for(r, static_cast<std::size_t>(k), out_dir));
  }
  // The default of a thousand resamples would take the whole time limit.
  if (!bootstrap) {
    for (const auto& [v, n] : form->valued) {
      if (v == "--bootstrap") args.insert(args.end(), {"--bootstrap", "0"});
    }
  }

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  std::ostringstream out, err;
  const int status = nalvi::cli::run(static_cast<int>(argv.size()), argv.data(), out, err);

  if (status < 0 || status > 3) __builtin_trap();
  // A command that is refused says why.
  if (status != 0 && err.str().empty()) __builtin_trap();
  if (json && status == 0 && !valid_utf8(out.str())) __builtin_trap();
  // No temporary stays behind, and a refused run places no output.
  for (const auto& e : fs::recursive_directory_iterator(out_dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp") != std::string::npos) __builtin_trap();
    if ((status == 1 || status == 2) && e.is_regular_file()) __builtin_trap();
  }
  return 0;
}
