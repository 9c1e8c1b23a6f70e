// SPDX-License-Identifier: GPL-3.0-or-later
// nalvi-cli importar: a table read through the importer, written as the plain
// file that "Abrir..." reads.

#include "core/data/data_file.h"
#include "core/data/output_file.h"
#include "cli/cli_common.h"
#include "cli/commands.h"

namespace nalvi::cli {

int cmd_importar(const Args& args, std::ostream& out, std::ostream& err) {
  try {
    bool with_frequency = false;
    const std::vector<ImportedRow> rows = import_data_rows(args.file, args.import, with_frequency);
    if (rows.size() < 3) return reject(err, kTooFewText);
    const std::string text = plain_text(rows, with_frequency);
    if (args.has("--salida")) {
      write_output_file(args.value("--salida"), text, "los datos");
    } else {
      out << text;
    }
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
  return kOk;
}

}  // namespace nalvi::cli
