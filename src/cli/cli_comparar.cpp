// nalvi-cli comparar: what "Comparar" of the group-comparison window does.
#include <exception>
#include <filesystem>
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

namespace nalvi::cli {
namespace {

std::string json_vec(const analysis::Vec3& v) { return json::array({json::num(v(0)), json::num(v(1)), json::num(v(2))}); }

std::string json_output(const groups::GroupComparison& c) {
  json::Object general;
  general.add("a", json_vec(c.general.a)).add("b", json_vec(c.general.b)).add("ssq", json::num(c.general.ssq));
  json::Object tests;
  for (int h = 0; h < groups::kHypotheses; ++h) {
    const groups::HypothesisTest& t = c.tests[h];
    json::Object params;
    params.add("a", json_vec(t.fit.a)).add("b", json_vec(t.fit.b));
    json::Object o;
    o.add("ssq", json::num(t.fit.ssq))
        .add("gl", std::to_string(t.q))
        .add("chi2", json::num(t.chi2))
        .add("p_chi2", json::num(t.p_chi2))
        .add("f", json::num(t.f))
        .add("p_f", json::num(t.p_f))
        .add("parametros", params.text());
    tests.add(groups::hypothesis_key(h), o.text());
  }
  json::Object out;
  out.add("grupos", json::array({json::str(c.names[0]), json::str(c.names[1])}))
      .add("n", json::array({json::num(c.n[0]), json::num(c.n[1])}))
      .add("general", general.text())
      .add("hipotesis", tests.text())
      .add("lectura", json::str(c.reading));
  return out.text() + "\n";
}

std::string text_output(const groups::GroupComparison& c) {
  std::string out;
  for (const auto& row : groups::result_table(c, 6)) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? "\t" : "") + row[i];
    out += "\n";
  }
  return out + "Lectura: " + c.reading + "\n";
}

}  // namespace

int cmd_comparar(const Args& args, std::ostream& out, std::ostream& err) {
  Workspace a, b;
  if (!load_data(a, args.file, args.import, err)) return kRejected;
  if (!load_data(b, args.file_b, args.import, err)) return kRejected;
  try {
    groups::CompareOptions options;
    // Group names are the file names without folder or extension, as valid
    // UTF-8 (a byte that is not is written as \xNN) wherever they are shown.
    options.names = {readable_text(std::filesystem::path(args.file).stem().string()),
                     readable_text(std::filesystem::path(args.file_b).stem().string())};
    options.weighted = args.has("--ponderado");
    if (options.weighted) {
      for (const Workspace* w : {&a, &b}) {
        if (const auto problem = weighted_problem(*w)) throw Failure(*problem);
      }
    }
    if (args.has("--nivel")) {
      options.level = groups::read_level(args.value("--nivel"));
      if (const auto problem = level_problem(options.level, args.value("--nivel"))) throw Failure(*problem);
    }
    const std::optional<int> scale = png_scale(args);
    if (!scale) throw Failure("Valor no válido para --escala: \"" + args.value("--escala") + "\"");
    const groups::GroupComparison c = groups::compare_groups(a, b, options);
    if (args.has("--csv") || args.has("--csv-excel")) {
      save_csv_text(args, groups::delimited_text(groups::result_table(c, 0), ','));
    }
    if (args.has("--png")) save_picture(args.value("--png"), groups_png_bytes(c, *scale));
    if (args.has("--svg")) save_picture(args.value("--svg"), groups_svg_bytes(c));
    out << (args.json ? json_output(c) : text_output(c));
    return kOk;
  } catch (const std::exception& e) {
    return reject(err, e.what());
  }
}

}  // namespace nalvi::cli
