// SPDX-License-Identifier: GPL-3.0-or-later
// Profile-likelihood intervals: the values of one parameter at which the
// least-squares fit over the other two rises by t^2 residual variances.
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <boost/math/tools/roots.hpp>

#include "core/analysis/fit_analysis.h"
#include "core/analysis/parallel.h"

namespace nalvi::analysis {
namespace {

constexpr double kWidestReach = 1000.0;  // standard errors
constexpr int kRootBits = 30;            // far beyond the 6 significant digits shown

// (S_theta - S) / s2 - q^2 along one parameter, each value minimised over the
// other two from the last point reached (the path stays on the valley floor).
class Profile {
 public:
  Profile(const LeastSquaresModel& model, const Eigen::VectorXd& b, double ssq, double s2, double quantile, int j,
          const Box& box)
      : model_(model), ssq_(ssq), s2_(s2), target_(quantile * quantile), j_(j), last_(b) {
    options_.fixed.assign(static_cast<std::size_t>(b.size()), false);
    options_.fixed[static_cast<std::size_t>(j)] = true;
    options_.max_iterations = 5000;
    options_.box = box;
  }
  std::optional<double> operator()(double v) {
    Eigen::VectorXd start = last_;
    start(j_) = v;
    const Optimum fit = minimize(model_, start, options_);
    if (!std::isfinite(fit.ssq)) return std::nullopt;
    last_ = fit.params;
    return (fit.ssq - ssq_) / s2_ - target_;
  }

 private:
  const LeastSquaresModel& model_;
  double ssq_, s2_, target_;
  int j_;
  Eigen::VectorXd last_;
  LmOptions options_;
};

std::optional<double> find_end(Profile& f, double centre, double se, bool positive, double direction,
                               std::optional<double> edge, std::string& reason) {
  const ProfileEnd end = profile_end([&f](double v) { return f(v); }, centre, se, positive, direction, kRootBits, edge);
  if (end.reason != nullptr) reason = end.reason;
  return end.value;
}

// A bound at infinity is no bound.
std::optional<double> bound(const std::vector<double>& bounds, int j) {
  const auto k = static_cast<std::size_t>(j);
  if (k >= bounds.size() || !std::isfinite(bounds[k])) return std::nullopt;
  return bounds[k];
}

}  // namespace

std::optional<double> root_in_bracket(const ProfileFunction& f, double a, double b, int root_bits) {
  std::uintmax_t iterations = 200;
  const auto g = [&f](double x) {
    const std::optional<double> r = f(x);
    return r ? *r : 1.0;  // beyond the model's range counts as outside
  };
  try {
    const auto root = boost::math::tools::toms748_solve(
        g, std::min(a, b), std::max(a, b), boost::math::tools::eps_tolerance<double>(root_bits), iterations);
    const double end = 0.5 * (root.first + root.second);
    if (std::isfinite(end)) return end;
  } catch (const std::exception&) {
    // the profile is not monotone across the bracket
  }
  return std::nullopt;
}

// Step outward by doubling multiples of the standard error until the profile
// crosses the threshold, then Brent-Dekker's TOMS 748 on the bracket.
ProfileEnd profile_end(const ProfileFunction& f, double centre, double se, bool positive, double direction,
                       int root_bits, std::optional<double> edge) {
  double inside = centre;
  for (double m = 0.25;; m *= 2.0) {
    const double reach = std::min(m, kWidestReach);
    double v = centre + direction * reach * se;
    bool last = reach >= kWidestReach;
    if (positive && v <= 0.0) {
      // The last value before the parameter reaches 0.
      v = centre * 1e-6;
      last = true;
    }
    if (edge && direction * (v - *edge) >= 0.0) {
      v = *edge;
      last = true;
    }
    const std::optional<double> fv = f(v);
    if (!fv) return {std::nullopt, kNotComputable};
    if (*fv >= 0.0) {
      const std::optional<double> end = root_in_bracket(f, inside, v, root_bits);
      return {end, end ? nullptr : kNotComputable};
    }
    inside = v;
    if (last) return {std::nullopt, kNoLimit};
  }
}

namespace {

// One end of parameter j's interval, searched from the optimum: written into
// `out`'s lower or upper end and reason.
void search_end(Interval& out, const LeastSquaresModel& model, const Eigen::VectorXd& b, double ssq, double s2,
                double se, double quantile, int j, bool positive, const Box& box, bool low) {
  if (!(se > 0.0) || !std::isfinite(se) || !(s2 > 0.0)) {
    (low ? out.lo_reason : out.hi_reason) = kNotComputable;
    return;
  }
  Profile f(model, b, ssq, s2, quantile, j, box);
  if (low) {
    out.lo = find_end(f, b(j), se, positive, -1.0, bound(box.lower, j), out.lo_reason);
  } else {
    out.hi = find_end(f, b(j), se, positive, 1.0, bound(box.upper, j), out.hi_reason);
  }
}

}  // namespace

Interval profile_interval(const LeastSquaresModel& model, const Eigen::VectorXd& b, double ssq, double s2, double se,
                          double quantile, int j, bool positive, const Box& box) {
  Interval out;
  for (bool low : {true, false}) search_end(out, model, b, ssq, s2, se, quantile, j, positive, box, low);
  return out;
}

std::vector<Interval> profile_intervals(const LeastSquaresModel& model, const Eigen::VectorXd& b, double ssq, double s2,
                                        const Eigen::VectorXd& se, double quantile, const std::vector<bool>& positive,
                                        const Box& box, int threads) {
  const auto np = static_cast<std::size_t>(b.size());
  std::vector<Interval> out(np);
  // Each end is searched from the optimum on its own: the same values in any
  // order, on any thread.
  for_each_index(2 * np, threads > 0 ? threads : hardware_threads(), [&](std::size_t k) {
    const std::size_t j = k / 2;
    const int jj = static_cast<int>(j);
    search_end(out[j], model, b, ssq, s2, se(jj), quantile, jj, j < positive.size() && positive[j], box, k % 2 == 0);
  });
  return out;
}

Interval profile_interval(const GrowthModel& model, const Vec3& b, double ssq, double s2, double se, double quantile,
                          int j) {
  // L_inf and K must stay above 0; t0 is free.
  return profile_interval(model, Eigen::VectorXd(b), ssq, s2, se, quantile, j, j != 2);
}

}  // namespace nalvi::analysis
