#include "core/nonlinear/fit_statistics.h"

#include "core/data/failure.h"
#include "core/data/numtext.h"
#include "core/nonlinear/repeated_sum.h"

namespace nalvi {
namespace {

std::string F(double x) { return fixed4_text(x); }
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

void tabla_residuos(const Module1& s, const Params& b, ReportSink& report) {
  report.append(std::string(kCrLf) + kCrLf + kCrLf + "Tabla de Residuos " + kCrLf);
  report.append(std::string(kCrLf) + "Y(Experimental)" + blanks(20) + "Y(Ajustada)" + blanks(20) + "Diferencia" +
                kCrLf);
  for (int i = 1; i <= s.n_datos; ++i) {
    const double y = s.talla(i).num;
    const double fitted = modelo(s.edad(i).num, b);
    report.append(std::string(kCrLf) + F(y) + blanks(25) + F(fitted) + blanks(25) + F(checked(y - fitted)) + kCrLf);
  }
}

EstadisticasAjuste escribir_resultados(const Module1& s, const ResultadoMarquardt& fit, StatsView& view,
                                       ReportSink& report) {
  EstadisticasAjuste st;
  const auto& c = fit.c;  // 1-based
  st.s2 = div(fit.ssq, static_cast<double>(fit.n) - kNP);
  for (int i = 1; i <= kNP; ++i) st.se[i - 1] = sqrt_checked(checked(c[i][i] * st.s2));

  for (int i = 1; i <= kNP; ++i) {
    view.set_cell(1, i, 1, F(fit.b[i - 1]));
    view.set_cell(1, i, 2, F(st.se[i - 1]));
  }
  for (int i = 1; i <= kNP; ++i) {
    for (int j = 1; j <= i; ++j) {
      st.v[i - 1][j - 1] = checked(c[i][j] * st.s2);
      view.set_cell(2, i - 1, j - 1, F(st.v[i - 1][j - 1]));
    }
  }
  for (int i = 1; i <= kNP; ++i) {
    for (int j = 1; j <= i; ++j) {
      st.r[i - 1][j - 1] = div(c[i][j], sqrt_checked(checked(c[j][j] * c[i][i])));
      view.set_cell(3, i - 1, j - 1, F(st.r[i - 1][j - 1]));
    }
  }

  tabla_residuos(s, fit.b, report);

  // Q over every observation, repetitions included, in order; no weights.
  RowSum q(fit.n);
  for (const Observacion& o : fit.obs) {
    if (o.copias == 0) continue;
    const double m = modelo(o.x, fit.b);
    q.add(checked(m * m), o.copias);
  }
  st.q = checked(q.value());
  st.r2 = checked(1.0 - div(fit.ssq, checked(fit.ssq + st.q)));
  view.set_r2(text15(st.r2));
  return st;
}

}  // namespace nalvi
