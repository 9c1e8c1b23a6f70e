// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/comparison_window.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <optional>
#include <utility>

#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/windows.h"
#include "ui/chart_view.h"
#include "core/charts/growth_chart.h"
#include "core/linear/methods.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"
#include "ui/typed_input.h"

namespace nalvi {
namespace {

QString qtext(const std::string& s) { return QString::fromStdString(s); }
double val(const QLineEdit* box) { return Val(box->text().toStdString()); }

// Left edge of the chart area, in twips.
constexpr int kChartLeft = 2640;

template <class W>
W* named(W* w, const char* name, int left, int top, int width, int height) {
  w->setObjectName(name);
  place(w, left, top, width, height);
  return w;
}

// The layout was measured for a smaller system font: let a caption take the
// width it needs, up to the chart area, so no text is cut off.
void fit_caption(QWidget* w) {
  const QSize hint = w->sizeHint();
  const int room = px(kChartLeft) - 4 - w->x();
  w->resize(std::min(std::max(w->width(), hint.width()), room), std::max(w->height(), hint.height()));
}

}  // namespace

ComparisonWindow::ComparisonWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ctx_(ctx) {
  setObjectName("frmvonb");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Gráfico de von Bertalanffy"));

  picture1_ = new ChartView(kComparisonChartWidth, kComparisonChartHeight, this);
  picture1_->move(px(2640), px(120));

  lbltitle_ = named(new QLabel(QString::fromUtf8("Seleccione una Opción"), this), "lbltitle", 360, 120, 1815, 255);
  optFw_ = named(new QRadioButton("Ford-Walford", this), "opt_fw", 240, 600, 1215, 195);
  optGul_ = named(new QRadioButton("Gulland", this), "opt_gul", 240, 960, 1215, 195);
  optGh_ = named(new QRadioButton("Gulland-Holt", this), "opt_gh", 240, 1320, 1215, 195);
  optBh_ = named(new QRadioButton("Beverton-Holt", this), "opt_bh", 240, 1680, 1335, 195);
  // One exclusive group, nothing selected at opening.
  options_ = new QButtonGroup(this);
  options_->setExclusive(true);
  for (QRadioButton* o : {optFw_, optGul_, optGh_, optBh_}) options_->addButton(o);

  lbltitle1_ = named(new QLabel("Valores", this), "lbltitle1", 360, 2760, 615, 255);
  lblK_ = named(new QLabel("k", this), "lbl_k", 360, 3480, 615, 255);
  // The boxes are as wide as the growth-curve window's, so a four-decimal
  // length such as 435.6557 shows whole.
  txtK_ = named(new QLineEdit(this), "txt_k", 1200, 3480, 1215, 285);
  lblLinf_ = named(new QLabel("L_Inf", this), "lbl_linf", 360, 3960, 615, 255);
  txtLinf_ = named(new QLineEdit(this), "txt_linf", 1200, 3960, 1215, 285);
  lblT0_ = named(new QLabel("tO", this), "lbl_t0", 360, 4440, 615, 255);
  txtT0_ = named(new QLineEdit(this), "txt_t0", 1200, 4440, 1215, 285);
  cmdGra_ = named(new QPushButton("Realizar", this), "cmd_gra", 840, 5280, 1215, 375);

  for (QWidget* w : std::initializer_list<QWidget*>{lbltitle_, optFw_, optGul_, optGh_, optBh_, lbltitle1_, lblK_,
                                                    lblLinf_, lblT0_}) {
    fit_caption(w);
  }

  setLocked(txtK_, true);
  txtLinf_->setReadOnly(true);  // locked, but white until an option runs
  setLocked(txtT0_, false);

  setTabOrder(picture1_, optFw_);
  setTabOrder(optFw_, optGul_);
  setTabOrder(optGul_, optGh_);
  setTabOrder(optGh_, optBh_);
  setTabOrder(optBh_, txtK_);
  setTabOrder(txtK_, txtLinf_);
  setTabOrder(txtLinf_, txtT0_);
  setTabOrder(txtT0_, cmdGra_);

  connect(optFw_, &QRadioButton::clicked, this, [this] { runMethod(&metodo_fordw); });
  connect(optGul_, &QRadioButton::clicked, this, [this] { runMethod(&metodo_gul); });
  connect(optGh_, &QRadioButton::clicked, this, [this] { runMethod(&metodo_gulh); });
  connect(optBh_, &QRadioButton::clicked, this, &ComparisonWindow::runBevertonHolt);
  connect(cmdGra_, &QPushButton::clicked, this, &ComparisonWindow::drawChart);

  set_form_size(this, 13200, 7905);
  setFixedSize(size());
  install_help_key(this, ctx_.platform);
  ctx_.track(this);
  load();
}

void ComparisonWindow::setLocked(QLineEdit* box, bool locked) {
  box->setReadOnly(locked);
  QPalette p = box->palette();
  p.setColor(QPalette::Base, locked ? palette().color(QPalette::Button) : QColor(Qt::white));
  box->setPalette(p);
}

void ComparisonWindow::load() {
  Workspace& s = ctx_.state;
  if (s.n_datos == 0) {
    for (QWidget* w : std::initializer_list<QWidget*>{cmdGra_, optFw_, optGul_, optGh_, optBh_}) {
      w->setEnabled(false);
    }
    return;
  }
  // A failure stops here: what was disabled so far stays disabled.
  try {
    metodo_fordw(s);
    if (s.b_reg >= 1) optFw_->setEnabled(false);
    metodo_gul(s);
    if (s.b_reg >= 0) optGul_->setEnabled(false);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void ComparisonWindow::runMethod(void (*metodo)(Workspace&)) {
  Workspace& s = ctx_.state;
  try {
    metodo(s);
    const QString k = qtext(round4_text(s.k_vb));
    const QString linf = qtext(round4_text(s.linf_vb));
    txtK_->setText(k);
    txtLinf_->setText(linf);
    setLocked(txtLinf_, true);
    setLocked(txtT0_, false);
    setLocked(txtK_, true);
    txtT0_->setFocus();
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void ComparisonWindow::runBevertonHolt() {
  Workspace& s = ctx_.state;
  try {
    const QString answer =
        ctx_.platform.input(this, QString::fromUtf8("Ingrese un valor para L_Inf:"), QStringLiteral("L_Inf"));
    // Read whole; cancel, 0 and any text that is not a number get the
    // window's own warning.
    s.linf_vb = typed_number(answer.toStdString()).value_or(0.0);
    if (s.linf_vb == 0) {
      ctx_.platform.message(this, QString::fromUtf8("Error, ingrese un valor numérico"), MsgIcon::Warning,
                            QString::fromUtf8("¡!"));
      return;
    }
    metodo_bevh(s);
    // ln(L_inf - l(t)) = ln L_inf + K t0 - K t, so t0 = (a - ln L_inf) / K.
    const double t0 = div(s.a_reg - ln(s.linf_vb), s.k_vb);
    txtK_->setText(qtext(round4_text(s.k_vb)));
    txtT0_->setText(qtext(round4_text(t0)));
    txtLinf_->setText(qtext(round4_text(s.linf_vb)));
    txtLinf_->setFocus();
    setLocked(txtT0_, true);
    setLocked(txtLinf_, false);
    setLocked(txtK_, true);
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

void ComparisonWindow::drawChart() {
  Workspace& s = ctx_.state;
  try {
    // The chart uses the values as displayed, not the full-precision results.
    // Reading a number too large for a double is a failure like any other.
    // L_Inf and t0 may have been typed: read whole, or refused before
    // anything changes. An empty L_Inf box does nothing, as 0 does.
    if (txtLinf_->text().isEmpty()) {
      s.linf_vb = 0;
      s.k_vb = val(txtK_);
      return;
    }
    const auto typed = read_or_warn(ctx_.platform, this, [this] {
      return std::pair{read_typed_number(txtLinf_->text().toStdString(), "L_Inf"),
                       read_typed_number(txtT0_->text().toStdString(), "t0")};
    });
    if (!typed) return;
    s.linf_vb = typed->first;
    const double t0 = typed->second;
    s.k_vb = val(txtK_);
    if (s.linf_vb == 0) return;
    draw_growth_chart(picture1_->canvas(), s, s.linf_vb, s.k_vb, t0, /*clear_first=*/true);
    picture1_->setRecipe(ctx_.platform, [drawn = s, t0](Canvas& c) {
      draw_growth_chart(c, drawn, drawn.linf_vb, drawn.k_vb, t0, /*clear_first=*/true);
    });
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
  picture1_->update();
}

// The main window keeps it to one instance, as for every menu window.
QWidget* create_frmvonb(AppContext& ctx) { return new ComparisonWindow(ctx); }

}  // namespace nalvi
