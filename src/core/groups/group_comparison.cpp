#include "core/groups/group_comparison.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include <Eigen/Cholesky>

#include "core/analysis/fit_analysis.h"
#include "core/analysis/start_values.h"
#include "core/data/failure.h"
#include "core/data/numtext.h"

namespace nalvi::groups {
namespace {

using analysis::GrowthModel;
using analysis::NormalEquations;
using analysis::Sample;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// Which entry of the parameter vector each group's L_inf, K, t0 reads.
struct Layout {
  std::array<int, 3> a;
  std::array<int, 3> b;
  int parameters;
  int q;  // constraints against the general model
};

constexpr Layout kGeneral{{0, 1, 2}, {3, 4, 5}, 6, 0};
constexpr std::array<Layout, kHypotheses> kLayouts{{
    {{0, 1, 2}, {0, 3, 4}, 5, 1},  // common L_inf
    {{0, 1, 2}, {3, 1, 4}, 5, 1},  // common K
    {{0, 1, 2}, {3, 4, 2}, 5, 1},  // common t0
    {{0, 1, 2}, {0, 1, 2}, 3, 3},  // one curve
}};

Vec3 pick(const VectorXd& p, const std::array<int, 3>& idx) { return Vec3(p(idx[0]), p(idx[1]), p(idx[2])); }

// Both groups' growth curves with some parameters shared: S is the sum of the
// groups' S, and the normal equations of the joint vector are the groups'
// 3×3 equations added into the rows and columns their parameters map to.
class JointModel : public analysis::LeastSquaresModel {
 public:
  JointModel(const GrowthModel& a, const GrowthModel& b, const Layout& layout) : a_(a), b_(b), layout_(layout) {}
  int parameters() const override { return layout_.parameters; }
  bool evaluate(const VectorXd& p, NormalEquations& ne, bool with_jacobian) const override {
    NormalEquations ga, gb;
    if (!a_.evaluate(pick(p, layout_.a), ga, with_jacobian)) return false;
    if (!b_.evaluate(pick(p, layout_.b), gb, with_jacobian)) return false;
    ne.ssq = ga.ssq + gb.ssq;
    if (!with_jacobian) return std::isfinite(ne.ssq);
    const int np = layout_.parameters;
    ne.jtj = MatrixXd::Zero(np, np);
    ne.jtr = VectorXd::Zero(np);
    scatter(ga, layout_.a, ne);
    scatter(gb, layout_.b, ne);
    return std::isfinite(ne.ssq);
  }

 private:
  static void scatter(const NormalEquations& g, const std::array<int, 3>& idx, NormalEquations& ne) {
    for (int i = 0; i < 3; ++i) {
      ne.jtr(idx[i]) += g.jtr(i);
      for (int j = 0; j < 3; ++j) ne.jtj(idx[i], idx[j]) += g.jtj(i, j);
    }
  }
  const GrowthModel& a_;
  const GrowthModel& b_;
  Layout layout_;
};

VectorXd joint_start(const Layout& layout, const Vec3& a, const Vec3& b) {
  VectorXd p(layout.parameters);
  // B first, so that a shared entry takes A's value.
  for (int j = 0; j < 3; ++j) p(layout.b[j]) = b(j);
  for (int j = 0; j < 3; ++j) p(layout.a[j]) = a(j);
  return p;
}

// The lowest S reached from any of the starts; a start whose S cannot be
// evaluated is skipped.
analysis::Optimum best_of(const analysis::LeastSquaresModel& model, const std::vector<VectorXd>& starts) {
  analysis::Optimum best;
  best.ssq = std::numeric_limits<double>::infinity();
  for (const VectorXd& s : starts) {
    analysis::Optimum o = analysis::minimize(model, s);
    if (std::isfinite(o.ssq) && o.params.allFinite() && o.ssq < best.ssq) best = o;
  }
  return best;
}

// Starts spread over plausible curves for a group whose largest length is
// `lmax`: they guard against a false minimum near the other starts.
std::vector<Vec3> spread_starts(double lmax) {
  std::vector<Vec3> out;
  for (double f : {1.1, 2.0}) {
    for (double k : {0.1, 0.6}) out.emplace_back(f * lmax, k, k < 0.3 ? -1.0 : 0.0);
  }
  return out;
}

double largest_length(const Sample& s) {
  double m = 0.0;
  for (const auto& p : s) m = std::max(m, p.l);
  return m;
}

// Standard errors √diag(s² (JᵀWJ)⁻¹) at the optimum p of `model`.
VectorXd standard_errors(const analysis::LeastSquaresModel& model, const VectorXd& p, double ssq, double n,
                         const std::string& model_name) {
  NormalEquations ne;
  const std::string undetermined =
      "Los datos no determinan los parámetros del modelo «" + model_name + "»: no hay errores estándar.";
  if (!model.evaluate(p, ne, true)) throw Failure(undetermined);
  const Eigen::LDLT<MatrixXd> ldlt(ne.jtj);
  if (ldlt.info() != Eigen::Success || !ldlt.isPositive()) throw Failure(undetermined);
  const MatrixXd inv = ldlt.solve(MatrixXd::Identity(p.size(), p.size()));
  const double s2 = ssq / (n - static_cast<double>(p.size()));
  VectorXd se(p.size());
  for (int i = 0; i < p.size(); ++i) {
    const double v = s2 * inv(i, i);
    if (!(v >= 0.0) || !std::isfinite(v)) throw Failure(undetermined);
    se(i) = std::sqrt(v);
  }
  return se;
}

ModelFit model_fit(const analysis::LeastSquaresModel& model, const Layout& layout, const analysis::Optimum& o,
                   double n, const std::string& name) {
  ModelFit f;
  f.a = pick(o.params, layout.a);
  f.b = pick(o.params, layout.b);
  f.ssq = o.ssq;
  f.parameters = layout.parameters;
  f.converged = o.converged;
  const VectorXd se = standard_errors(model, o.params, o.ssq, n, name);
  f.se_a = pick(se, layout.a);
  f.se_b = pick(se, layout.b);
  return f;
}

int distinct_ages(const Sample& s) {
  std::set<double> ages;
  for (const auto& p : s) {
    if (p.w > 0.0) ages.insert(p.t);
  }
  return static_cast<int>(ages.size());
}

double total_weight(const Sample& s) {
  double n = 0.0;
  for (const auto& p : s) n += p.w;
  return n;
}

// A p-value as the reading shows it: three decimals, trailing zeros dropped,
// "< 0.001" below that.
std::string p_text(double p) {
  if (p < 0.001) return "p < 0.001";
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, p, std::chars_format::fixed, 3);
  std::string s(buf, r.ptr);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return "p = " + s;
}

std::string number_text(double x, int significant) {
  if (significant == 0) return shortest_text(x);
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, significant);
  return std::string(buf, r.ptr);
}

}  // namespace

const char* hypothesis_key(int h) {
  static const char* const keys[kHypotheses] = {"linf", "k", "t0", "todos"};
  return keys[h];
}

const char* hypothesis_name(int h) {
  static const char* const names[kHypotheses] = {"L_inf común", "K común", "t0 común", "Curva común"};
  return names[h];
}

double read_level(const std::string& text) {
  const std::optional<double> v = typed_number(text);
  if (!v || !(*v > 0.0 && *v < 1.0)) {
    throw Failure("El nivel de confianza «" + text + "» no es un número entre 0 y 1 (por ejemplo 0.95).");
  }
  return *v;
}

GroupComparison compare_samples(const Sample& a, const Sample& b, const CompareOptions& options) {
  if (!(options.level > 0.0 && options.level < 1.0)) {
    throw Failure("El nivel de confianza debe estar entre 0 y 1 (por ejemplo 0.95).");
  }
  GroupComparison c;
  c.names = options.names;
  c.weighted = options.weighted;
  c.level = options.level;
  c.samples = {a, b};
  for (int g = 0; g < 2; ++g) {
    if (distinct_ages(c.samples[g]) < 3) {
      throw Failure("El grupo «" + c.names[g] + "» tiene menos de 3 edades distintas: no se puede ajustar su curva.");
    }
    c.n[g] = total_weight(c.samples[g]);
  }
  const double n = c.n[0] + c.n[1];
  if (!(n > 6.0)) throw Failure("Hacen falta más de 6 observaciones en total para comparar los grupos.");

  const GrowthModel model_a(c.samples[0]);
  const GrowthModel model_b(c.samples[1]);
  const std::array<const GrowthModel*, 2> models{&model_a, &model_b};
  const std::array<Vec3, 2> suggested{analysis::suggest_start(a).b, analysis::suggest_start(b).b};
  Sample pooled = a;
  pooled.insert(pooled.end(), b.begin(), b.end());
  const Vec3 suggested_pooled = analysis::suggest_start(pooled).b;

  // The general model is the two separate fits: each group from its own
  // suggestion and the spread starts.
  std::array<Vec3, 2> general;
  std::array<analysis::Optimum, 2> group_fit;
  for (int g = 0; g < 2; ++g) {
    std::vector<VectorXd> starts{suggested[g]};
    for (const Vec3& s : spread_starts(largest_length(c.samples[g]))) starts.emplace_back(s);
    group_fit[g] = best_of(*models[g], starts);
    if (!std::isfinite(group_fit[g].ssq)) {
      throw Failure("No se pudo ajustar la curva del grupo «" + c.names[g] + "» desde ningún valor inicial.");
    }
    general[g] = group_fit[g].params;
  }

  const JointModel general_model(model_a, model_b, kGeneral);
  std::array<analysis::Optimum, kHypotheses> restricted;
  // A restricted model can never fit better than the general one, which
  // contains it; if it does, the general fit stopped at a false minimum, so
  // the groups are refitted from the restricted estimates and the restricted
  // models fitted again from the better general fit (once is enough: the
  // general fit can only improve).
  for (int pass = 0; pass < 2; ++pass) {
    bool improved = false;
    for (int h = 0; h < kHypotheses; ++h) {
      const Layout& layout = kLayouts[h];
      const JointModel model(model_a, model_b, layout);
      std::vector<VectorXd> starts{joint_start(layout, general[0], general[1]),
                                   joint_start(layout, general[1], general[0]),
                                   joint_start(layout, suggested[0], suggested[1]),
                                   joint_start(layout, suggested_pooled, suggested_pooled)};
      for (const Vec3& s : spread_starts(largest_length(pooled))) starts.push_back(joint_start(layout, s, s));
      restricted[h] = best_of(model, starts);
      if (!std::isfinite(restricted[h].ssq)) {
        throw Failure(std::string("No se pudo ajustar el modelo «") + hypothesis_name(h) +
                      "» desde ningún valor inicial.");
      }
      if (restricted[h].ssq >= (group_fit[0].ssq + group_fit[1].ssq) * (1.0 - 1e-12)) continue;
      for (int g = 0; g < 2; ++g) {
        const Vec3 from = pick(restricted[h].params, g == 0 ? layout.a : layout.b);
        const analysis::Optimum o = analysis::minimize(*models[g], VectorXd(from));
        if (std::isfinite(o.ssq) && o.params.allFinite() && o.ssq < group_fit[g].ssq * (1.0 - 1e-12)) {
          group_fit[g] = o;
          general[g] = o.params;
          improved = true;
        }
      }
    }
    if (!improved) break;
  }

  analysis::Optimum joint;
  joint.params = joint_start(kGeneral, general[0], general[1]);
  joint.ssq = group_fit[0].ssq + group_fit[1].ssq;
  joint.converged = group_fit[0].converged && group_fit[1].converged;
  c.general = model_fit(general_model, kGeneral, joint, n, "General");

  const double s_general = c.general.ssq;
  if (!(s_general > 0.0)) {
    throw Failure("Las curvas pasan exactamente por todas las observaciones: no hay error con que comparar.");
  }
  const double df = n - 6.0;
  for (int h = 0; h < kHypotheses; ++h) {
    const Layout& layout = kLayouts[h];
    const JointModel model(model_a, model_b, layout);
    HypothesisTest& t = c.tests[h];
    t.fit = model_fit(model, layout, restricted[h], n, hypothesis_name(h));
    t.q = layout.q;
    // Rounding can leave S_ω a hair below S_Ω when the constraint costs
    // nothing; the statistics are then 0, not negative.
    const double excess = std::max(t.fit.ssq - s_general, 0.0);
    t.chi2 = n * std::log1p(excess / s_general);
    t.f = (excess / t.q) / (s_general / df);
    t.p_chi2 = boost::math::cdf(boost::math::complement(boost::math::chi_squared_distribution<double>(t.q), t.chi2));
    t.p_f = boost::math::cdf(boost::math::complement(boost::math::fisher_f_distribution<double>(t.q, df), t.f));
  }
  c.reading = reading_text(c);
  return c;
}

GroupComparison compare_groups(const Workspace& a, const Workspace& b, const CompareOptions& options) {
  if (options.weighted) {
    for (int g = 0; g < 2; ++g) {
      if ((g == 0 ? a : b).n_frec == 0) {
        throw Failure("El grupo «" + options.names[g] +
                      "» no tiene frecuencias: la comparación ponderada necesita dos archivos de tres columnas.");
      }
    }
  }
  GroupComparison c = compare_samples(analysis::make_sample(a, options.weighted),
                                      analysis::make_sample(b, options.weighted), options);
  if (options.weighted) {
    for (int g = 0; g < 2; ++g) {
      for (const analysis::DataCheck& check : analysis::check_data(g == 0 ? a : b, true)) {
        if (check.code == "medias_por_edad") c.means_per_age[g] = true;
      }
    }
    c.reading = reading_text(c);
  }
  return c;
}

std::string reading_text(const GroupComparison& c) {
  const double alpha = 1.0 - c.level;
  const std::string a = "«" + c.names[0] + "»";
  const std::string b = "«" + c.names[1] + "»";
  std::string out = "Al nivel de confianza " + number_text(c.level, 6) + " (prueba F): ";
  static const char* const what[3] = {"alcanza una L_inf mayor", "crece con una K mayor", "tiene un t0 mayor"};
  static const char* const param[3] = {"L_inf", "K", "t0"};
  for (int h = 0; h < 3; ++h) {
    const HypothesisTest& t = c.tests[h];
    if (t.p_f < alpha) {
      const bool a_larger = c.general.a(h) > c.general.b(h);
      out += "el grupo " + (a_larger ? a : b) + " " + what[h] + " que " + (a_larger ? b : a) + " (" + p_text(t.p_f) +
             "); ";
    } else {
      out += std::string(param[h]) + " no difiere (" + p_text(t.p_f) + "); ";
    }
  }
  const HypothesisTest& all = c.tests[kAllCommon];
  if (all.p_f < alpha) {
    out += "las curvas de " + a + " y " + b + " difieren (" + p_text(all.p_f) + ").";
  } else {
    out += "una sola curva describe ambos grupos (" + p_text(all.p_f) + ").";
  }
  std::vector<std::string> unconverged;
  if (!c.general.converged) unconverged.push_back("General");
  for (int h = 0; h < kHypotheses; ++h) {
    if (!c.tests[h].fit.converged) unconverged.push_back(hypothesis_name(h));
  }
  for (int g = 0; g < 2; ++g) {
    if (c.means_per_age[g]) {
      out += " Aviso: el grupo «" + c.names[g] +
             "» parece de tallas medias por edad (una fila por edad con su número de peces): las pruebas suponen "
             "que todos los peces de una edad tenían la talla media, y sus valores p son demasiado pequeños; "
             "compare los archivos de peces individuales.";
    }
  }
  for (const std::string& m : unconverged) {
    out += " Aviso: el ajuste del modelo «" + m + "» no alcanzó el criterio de convergencia.";
  }
  return out;
}

std::vector<std::vector<std::string>> result_table(const GroupComparison& c, int significant) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"Modelo", "Grupo", "L_inf", "EE L_inf", "K", "EE K", "t0", "EE t0", "SCR", "gl", "Chi2",
                  "p (Chi2)", "F", "p (F)"});
  auto add = [&](const std::string& model, const ModelFit& f, const HypothesisTest* t) {
    for (int g = 0; g < 2; ++g) {
      const Vec3& est = g == 0 ? f.a : f.b;
      const Vec3& se = g == 0 ? f.se_a : f.se_b;
      std::vector<std::string> row{model, c.names[g]};
      for (int j = 0; j < 3; ++j) {
        row.push_back(number_text(est(j), significant));
        row.push_back(number_text(se(j), significant));
      }
      if (g == 0) {
        row.push_back(number_text(f.ssq, significant));
        if (t) {
          row.push_back(std::to_string(t->q));
          for (double v : {t->chi2, t->p_chi2, t->f, t->p_f}) row.push_back(number_text(v, significant));
        } else {
          row.insert(row.end(), 5, "");
        }
      } else {
        row.insert(row.end(), 6, "");
      }
      rows.push_back(row);
    }
  };
  add("General", c.general, nullptr);
  for (int h = 0; h < kHypotheses; ++h) add(hypothesis_name(h), c.tests[h].fit, &c.tests[h]);
  return rows;
}

std::string delimited_text(const std::vector<std::vector<std::string>>& rows, char separator) {
  std::string out;
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += separator;
      const std::string& cell = row[i];
      if (cell.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string::npos) {
        out += cell;
      } else {
        out += '"';
        for (char ch : cell) out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        out += '"';
      }
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace nalvi::groups
