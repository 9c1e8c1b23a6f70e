// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/drawing.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "core/data/failure.h"

// Present when the drawing module is linked into the program (the tests);
// nalvi-cli itself loads it as a shared module.
extern "C" __attribute__((weak)) const nalvi::cli::DrawingModule* nalvi_drawing_module();

namespace nalvi::cli {
namespace {

constexpr const char* kModuleName = "nalvi-draw.so";

// The folder of the running program, "" when it cannot be told.
std::string program_folder() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string exe(path, static_cast<std::size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

const DrawingModule* load_module() {
  if (nalvi_drawing_module != nullptr) return nalvi_drawing_module();
  const std::string folder = program_folder();
  // Beside the program in the build tree; in the library folder once installed.
  std::string reason;
  for (const std::string& path :
       {folder + "/" + kModuleName, folder + "/" + NALVI_DRAW_MODULE_FROM_BIN + "/" + kModuleName}) {
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      using Entry = const DrawingModule* (*)();
      if (const auto entry = reinterpret_cast<Entry>(::dlsym(handle, "nalvi_drawing_module"))) return entry();
    }
    const char* e = ::dlerror();
    reason = e != nullptr ? e : path;
  }
  throw Failure("No se puede dibujar: no se pudo cargar el módulo de dibujo de nalvi-cli (" + reason + ").");
}

const DrawingModule& drawing() {
  static const DrawingModule* module = load_module();
  return *module;
}

// The bytes a module function gives; its failure thrown here.
template <class Fn, class... A>
std::string drawn(Fn fn, const A&... args) {
  std::string bytes;
  if (!fn(args..., bytes)) throw Failure(bytes);
  return bytes;
}

// The chart drawn through the module. A failure of the recipe (this
// program's code) is caught before it would unwind into the module, which
// then finishes a picture that is thrown away, and is thrown again here.
template <class Fn, class... A>
std::string drawn_chart(Fn fn, const ChartRecipe& draw, const A&... args) {
  std::string failure;
  bool failed = false;
  const ChartRecipe contained = [&](Canvas& c) {
    try {
      draw(c);
    } catch (const std::exception& e) {
      failure = e.what();
      failed = true;
    }
  };
  std::string bytes = drawn(fn, contained, args...);
  if (failed) throw Failure(failure);
  return bytes;
}

}  // namespace

std::string bmp_bytes(const ChartRecipe& draw, int width, int height) {
  return drawn_chart(drawing().bmp, draw, width, height);
}
std::string png_bytes(const ChartRecipe& draw, int width, int height, int scale) {
  return drawn_chart(drawing().png, draw, width, height, scale);
}
std::string svg_bytes(const ChartRecipe& draw, int width, int height) {
  return drawn_chart(drawing().svg, draw, width, height);
}
std::string analysis_png_bytes(const analysis::AnalysisResult& r, int scale) {
  return drawn(drawing().analysis_png, r, scale);
}
std::string analysis_svg_bytes(const analysis::AnalysisResult& r) { return drawn(drawing().analysis_svg, r); }
std::string groups_png_bytes(const groups::GroupAnalysis& c, int scale) {
  return drawn(drawing().groups_png, c, scale);
}
std::string groups_svg_bytes(const groups::GroupAnalysis& c) { return drawn(drawing().groups_svg, c); }
std::string strata_png_bytes(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                             const groups::CurveModel& model, int scale) {
  return drawn(drawing().strata_png, data, strata, model, scale);
}
std::string strata_svg_bytes(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                             const groups::CurveModel& model) {
  return drawn(drawing().strata_svg, data, strata, model);
}
std::string lfq_png_bytes(const lfq::Figure& f, int scale) { return drawn(drawing().lfq_png, f, scale); }
std::string lfq_svg_bytes(const lfq::Figure& f) { return drawn(drawing().lfq_svg, f); }
std::string models_png_bytes(const models::Comparison& c, const analysis::Sample& sample, int scale) {
  return drawn(drawing().models_png, c, sample, scale);
}
std::string models_svg_bytes(const models::Comparison& c, const analysis::Sample& sample) {
  return drawn(drawing().models_svg, c, sample);
}

}  // namespace nalvi::cli
