// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/import/importer.h"

namespace nalvi::cli {

// How the command line says to read the file (--separador, --decimal,
// --encabezado, --codificacion, --columnas); each unset option keeps what the
// importer detects.
struct ImportOverrides {
  std::optional<Separator> separator;
  std::optional<bool> decimal_comma;
  std::optional<int> header_lines;
  std::optional<Encoding> encoding;
  std::optional<std::vector<int>> columns;
};

// A parsed command line: the data file and the options given.
struct Args {
  std::string command;
  std::string file;
  std::string file_b;              // the second data file of a two-file command
  std::vector<std::string> files;  // every data file named, in order
  bool json = false;
  std::map<std::string, std::vector<std::string>> options;  // "--bmp" -> {"out.bmp"}
  // Set when the file is read through the importer (import options given, or
  // the importar verb); unset, the file is read as "Abrir..." reads it.
  std::optional<ImportOverrides> import;
  // Warnings given by the run so far (see warn()): with --estricto, a run
  // that did its job but warned exits with kWarned.
  mutable int warnings = 0;

  bool has(const std::string& name) const { return options.count(name) != 0; }
  const std::string& value(const std::string& name, std::size_t i = 0) const { return options.at(name).at(i); }
};

// Exit statuses: 0 done, 1 rejected by the program (message on stderr, one
// line, exactly the message box text), 2 wrong command line.
inline constexpr int kOk = 0;
inline constexpr int kRejected = 1;
inline constexpr int kUsage = 2;
inline constexpr int kWarned = 3;  // only with --estricto

int cmd_datos(const Args& args, std::ostream& out, std::ostream& err);
int cmd_linear(const Args& args, std::ostream& out, std::ostream& err);  // the four methods
int cmd_marquardt(const Args& args, std::ostream& out, std::ostream& err);
int cmd_curva(const Args& args, std::ostream& out, std::ostream& err);
int cmd_sugerir(const Args& args, std::ostream& out, std::ostream& err);
int cmd_analisis(const Args& args, std::ostream& out, std::ostream& err);
int cmd_modelos(const Args& args, std::ostream& out, std::ostream& err);
// analisis --modelo M for a model other than von Bertalanffy.
int cmd_analisis_modelo(const Args& args, std::ostream& out, std::ostream& err);
int cmd_importar(const Args& args, std::ostream& out, std::ostream& err);
int cmd_comparar(const Args& args, std::ostream& out, std::ostream& err);  // k groups
int cmd_estratos(const Args& args, std::ostream& out, std::ostream& err);
int cmd_marcado(const Args& args, std::ostream& out, std::ostream& err);  // tag-recapture growth
int cmd_frecuencias(const Args& args, std::ostream& out, std::ostream& err);
int cmd_elefan(const Args& args, std::ostream& out, std::ostream& err);
int cmd_elefan_puntuacion(const Args& args, std::ostream& out, std::ostream& err);
int cmd_powell_wetherall(const Args& args, std::ostream& out, std::ostream& err);

// The whole command line, as main() gets it.
int run(int argc, char** argv, std::ostream& out, std::ostream& err);

// The shape of one verb's command line as run() checks it: its flags, its
// options with their number of values (the import options included), the
// options it requires and how many data files it names. The fuzz targets
// build their command lines from these, so a verb added to the table is
// reached without touching them.
struct CommandForm {
  std::string name;
  int files = 1;
  std::vector<std::string> flags;
  std::vector<std::pair<std::string, int>> valued;
  std::vector<std::string> required;
};
std::vector<CommandForm> command_forms();

}  // namespace nalvi::cli
