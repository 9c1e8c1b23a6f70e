// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/analysis/fit_analysis.h"
#include "core/charts/canvas.h"
#include "core/groups/group_analysis.h"
#include "core/lfq/lfq_charts.h"
#include "core/models/comparison.h"

namespace nalvi::cli {

// The pictures nalvi-cli saves. They are drawn by the drawing module, the one
// part of nalvi-cli that needs the graphics libraries: it is loaded only when
// a command draws, so that every other command starts without them.
//
// Each function gives the file's bytes, or false with the failure's text in
// `bytes`: no exception crosses the module's boundary, since the program and
// the module need not share one C++ runtime.
struct DrawingModule {
  // The chart recipe as the windows' bitmap, PNG (at `scale`) and SVG.
  bool (*bmp)(const ChartRecipe& draw, int width, int height, std::string& bytes);
  bool (*png)(const ChartRecipe& draw, int width, int height, int scale, std::string& bytes);
  bool (*svg)(const ChartRecipe& draw, int width, int height, std::string& bytes);
  // The analysis window's growth chart with its bands, at the export size.
  bool (*analysis_png)(const analysis::AnalysisResult& r, int scale, std::string& bytes);
  bool (*analysis_svg)(const analysis::AnalysisResult& r, std::string& bytes);
  // The group-comparison window's chart, at the export size.
  bool (*groups_png)(const groups::GroupAnalysis& c, int scale, std::string& bytes);
  bool (*groups_svg)(const groups::GroupAnalysis& c, std::string& bytes);
  // The per-stratum chart (estratos), at the export size.
  bool (*strata_png)(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                     const groups::CurveModel& model, int scale, std::string& bytes);
  bool (*strata_svg)(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                     const groups::CurveModel& model, std::string& bytes);
  // A length-frequency figure, at the export size.
  bool (*lfq_png)(const lfq::Figure& f, int scale, std::string& bytes);
  bool (*lfq_svg)(const lfq::Figure& f, std::string& bytes);
  // The growth-models window's chart (the data and every fitted curve), at
  // the export size.
  bool (*models_png)(const models::Comparison& c, const analysis::Sample& sample, int scale, std::string& bytes);
  bool (*models_svg)(const models::Comparison& c, const analysis::Sample& sample, std::string& bytes);
};

// The module's pictures as file bytes. The module is loaded on first use:
// linked into this program when it is (the tests), else the shared module
// beside nalvi-cli or in its library folder. Throws Failure when the chart
// cannot be drawn or the module cannot be loaded.
std::string bmp_bytes(const ChartRecipe& draw, int width, int height);
std::string png_bytes(const ChartRecipe& draw, int width, int height, int scale);
std::string svg_bytes(const ChartRecipe& draw, int width, int height);
std::string analysis_png_bytes(const analysis::AnalysisResult& r, int scale);
std::string analysis_svg_bytes(const analysis::AnalysisResult& r);
std::string groups_png_bytes(const groups::GroupAnalysis& c, int scale);
std::string groups_svg_bytes(const groups::GroupAnalysis& c);
std::string strata_png_bytes(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                             const groups::CurveModel& model, int scale);
std::string strata_svg_bytes(const std::vector<groups::GroupData>& data, const std::vector<groups::Stratum>& strata,
                             const groups::CurveModel& model);
std::string lfq_png_bytes(const lfq::Figure& f, int scale);
std::string lfq_svg_bytes(const lfq::Figure& f);
std::string models_png_bytes(const models::Comparison& c, const analysis::Sample& sample, int scale);
std::string models_svg_bytes(const models::Comparison& c, const analysis::Sample& sample);

}  // namespace nalvi::cli

// The module's one entry point.
extern "C" const nalvi::cli::DrawingModule* nalvi_drawing_module();
