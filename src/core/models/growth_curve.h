// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "core/analysis/least_squares.h"

// A growth model: mean length as a function of age with named parameters.
// Everything else (least squares, multi-start, Wald, profile and bootstrap
// intervals, bands, diagnostics, comparison, windows) takes any GrowthCurve.
//
// To add a model: write one file models/NAME.cpp defining a class derived
// from GrowthCurve and a factory
//   std::unique_ptr<GrowthCurve> make_NAME(const CurveSettings&, const AgeMeans&);
// and add one line X(NAME) to the list in models/registry.cpp.
namespace nalvi::models {

using Params = Eigen::VectorXd;
// Distinct ages in increasing order with their weight and weighted mean
// length (the data a start is computed from).
using AgeMeans = std::vector<analysis::GrowthModel::Age>;

// What starts are computed from: the age means, and the starts several
// models share (the von Bertalanffy suggestion of the analysis, the logistic
// and Gompertz line fits), each worked out when first asked for and kept, so
// that a comparison of models computes each once, even with the models fitted
// on several threads.
class StartData {
 public:
  explicit StartData(AgeMeans ages) : ages_(std::move(ages)) {}
  StartData(const StartData&) = delete;
  StartData& operator=(const StartData&) = delete;
  const AgeMeans& ages() const { return ages_; }
  // L_inf, K, t0.
  const analysis::Vec3& vb() const;
  // L_inf, rate g, inflection age ti.
  const analysis::Vec3& logistic() const;
  const analysis::Vec3& gompertz() const;

 private:
  AgeMeans ages_;
  mutable std::optional<analysis::Vec3> vb_, logistic_, gompertz_;
  mutable std::once_flag vb_once_, logistic_once_, gompertz_once_;
};

// What the user sets for some models; the data decide the rest.
struct CurveSettings {
  std::optional<double> l0;  // vb-l0-fija: the length at age 0
  std::optional<double> t1;  // francis: the reference ages (default: youngest
  std::optional<double> t3;  //   and oldest observed ages)
};

class GrowthCurve {
 public:
  virtual ~GrowthCurve() = default;

  // The name nalvi-cli uses ("vb", "gompertz") and the one windows show.
  virtual std::string id() const = 0;
  virtual std::string title() const = 0;
  // Parameter names as JSON keys ("linf", "k", "t0") and as shown ("L_inf").
  virtual std::vector<std::string> keys() const = 0;
  virtual std::vector<std::string> names() const = 0;
  int parameters() const { return static_cast<int>(keys().size()); }

  // Mean length at age t; NaN where p is outside the model's domain at t.
  virtual double length(double t, const Params& p) const = 0;
  // length(t, p), to the bit, and dL/dp at t (analytic) into g[0 ..
  // parameters() - 1] at once: the fit needs both at every age, and they
  // share their exponentials.
  virtual double length_gradient(double t, const Params& p, double* g) const = 0;
  // dL/dp at t into g (resized by the caller to parameters()).
  void gradient(double t, const Params& p, Eigen::Ref<Eigen::VectorXd> g) const { length_gradient(t, p, g.data()); }
  // Start values from the data alone.
  virtual Params start(const StartData& data) const = 0;
  // Other starts worth trying besides start() (curves with several basins).
  virtual std::vector<Params> other_starts(const StartData&) const { return {}; }
  // True where p has drifted so far towards a limit of the family that it is
  // another model's curve to the precision a fit can see (Richards' b towards
  // ±infinity is the Gompertz curve): a start that gets there finds no
  // minimum of this model and is given up.
  virtual bool at_limit(const Params&) const { return false; }
  // Empty when p is a valid growth curve, else why not (in Spanish).
  virtual std::string invalid(const Params& p) const = 0;
  // Parameters that must stay positive (profile search stops before 0).
  virtual std::vector<bool> positive() const = 0;
  // Closed bounds of the parameters (empty: none), which the profiles keep
  // to: their ends and the fits re-minimised along them.
  virtual analysis::Box box() const { return {}; }

  // Derived quantities: the asymptotic length (none when the curve has none),
  // the von Bertalanffy K where the curve is one (for φ′), and whether the
  // curve has a length at age 0 worth reporting.
  virtual std::optional<double> asymptote(const Params& p) const = 0;
  virtual std::optional<double> vb_k(const Params&) const { return std::nullopt; }
  // L_inf, K, t0 of the same curve when it is a von Bertalanffy curve in
  // another parameterisation (Francis, vb-l0), else empty.
  virtual std::optional<analysis::Vec3> as_vb(const Params&) const { return std::nullopt; }
  // Another model id with the same family of curves (same S, same AICc):
  // comparisons count the curve once.
  virtual std::string same_curve_as() const { return {}; }
};

// Lengths at age 0, at age t, the age at length l (empty when l is at or
// beyond the asymptote or below the curve's range), φ′ = log10 K + 2 log10
// L_inf (von Bertalanffy curves only) and the age at 95 % of L_inf.
double length_at(const GrowthCurve& c, const Params& p, double t);
std::optional<double> age_at_length(const GrowthCurve& c, const Params& p, double l);
std::optional<double> phi_prime(const GrowthCurve& c, const Params& p);
std::optional<double> age_at_95(const GrowthCurve& c, const Params& p);

}  // namespace nalvi::models
