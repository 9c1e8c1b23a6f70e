// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/method_window.h"

#include <QFont>
#include <algorithm>
#include <QPalette>
#include <exception>
#include <optional>

#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/windows.h"
#include "ui/chart_view.h"
#include "ui/results_export.h"
#include "core/linear/means_by_age.h"
#include "core/linear/method_charts.h"
#include "core/linear/methods.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"
#include "ui/typed_input.h"

namespace nalvi {
namespace {

QString text_of(const std::string& s) { return QString::fromStdString(s); }
double val_of(const QLineEdit* box) { return Val(box->text().toStdString()); }

const MethodKind kFordWalford = {"frmfordw",
                                 "Método de Ford-Walford",
                                 "cmdfordw",
                                 metodo_fordw,
                                 draw_fordw_chart,
                                 1.0,
                                 "Error, la pendiente es igual o mayor a 1",
                                 "b=>1"};
const MethodKind kGulland = {"frmgul",
                             "Método de Gulland",
                             "cmdgul",
                             metodo_gul,
                             draw_gul_chart,
                             0.0,
                             "Error, la pendiente es igual o mayor a 0",
                             "b=>0"};
const MethodKind kGullandHolt = {"frmgulh",
                                 "Método de Gulland-Holt",
                                 "cmdgulh",
                                 metodo_gulh,
                                 draw_gulh_chart,
                                 0.0,
                                 "Error, la pendiente es igual o mayor a 0",
                                 "b=>0"};
const MethodKind kBevertonHolt = {
    "frmbevh", "Método de Beverton-Holt", "cmdbevh", metodo_bevh, draw_bevh_chart, 0.0, nullptr, nullptr};

// The single-instance rule belongs to the main window; a constructor always
// builds a fresh window.
QWidget* open_method(AppContext& ctx, const MethodKind& kind) { return new MethodWindow(ctx, kind); }

}  // namespace

QLabel* MethodWindow::addLabel(const char* name, const char* text, int left, int top, int width) {
  auto* label = new QLabel(QString::fromUtf8(text), this);
  label->setObjectName(name);
  place(label, left, top, width, 255);
  // A font a little wider than the layout's own must not clip the caption.
  label->resize(std::max(label->width(), label->sizeHint().width()), label->height());
  return label;
}

QLineEdit* MethodWindow::addBox(const char* name, int left, int top, bool grey, bool read_only) {
  auto* box = new QLineEdit(this);
  box->setObjectName(name);
  place(box, left, top, 1215, 285);
  box->setReadOnly(read_only);
  if (grey) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    box->setPalette(p);
  }
  return box;
}

MethodWindow::MethodWindow(AppContext& ctx, const MethodKind& kind)
    : QWidget(nullptr), ctx_(ctx), kind_(kind), bevh_(&kind == &kBevertonHolt) {
  const bool gul = &kind == &kGulland;
  const bool gulh = &kind == &kGullandHolt;
  // Fixed border, no minimize or maximize box; Gulland's is a dialog frame,
  // kept out of the task bar.
  setWindowFlags((gul ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(kind.name);
  setWindowTitle(QString::fromUtf8(kind.caption));
  // The layout's label widths are made for a small sans-serif face.
  QFont base("Arial");
  base.setPointSizeF(8.25);
  setFont(base);

  if (bevh_) {
    addLabel("lbl_t0", "t0", 120, 240, 375);
    txtT0_ = addBox("txt_t0", 720, 240, true, true);
    addLabel("lbl_k", "k", 120, 720, 375);
    txtK_ = addBox("txt_k", 720, 720, true, true);
    addLabel("lbl_linf", "L_Inf", 120, 1200, 375);
    txtLinf_ = addBox("txt_linf", 720, 1200, false, false);
    txtLinf_->setToolTip("Ingrese un Valor de L_Inf");
  } else {
    addLabel("lbl_k", "k", 120, 240, 375);
    txtK_ = addBox("txt_k", 720, 240, true, !gulh);
    addLabel("lbl_linf", "L_inf", 120, 720, 375);
    txtLinf_ = addBox("txt_linf", 720, 720, true, !gulh);
  }
  if (&kind == &kFordWalford) {
    QFont f("Arial");
    f.setPointSizeF(9.75);
    f.setItalic(true);
    txtK_->setFont(f);
  }
  addLabel("lbl_a", "Intercepto", 2280, 240, 735);
  txtA_ = addBox("txt_a", 3120, 240, false, false);
  addLabel("lbl_b", "Pendiente", 2280, 720, 735);
  txtB_ = addBox("txt_b", 3120, 720, false, false);
  addLabel("lbl_r2", "R-Cuadrada", 2160, 1200, 855);
  txtR2_ = addBox("txt_r2", 3120, 1200, false, false);

  means_ = new QCheckBox(QString::fromUtf8("Usar medias por edad"), this);
  means_->setObjectName("chk_medias");
  means_->setToolTip(QString::fromUtf8(
      "Aplica el método a la talla media de cada edad, emparejando edades sucesivas en lugar de filas sucesivas"));
  place(means_, 720, 1800, 3480, 285);
  connect(means_, &QCheckBox::toggled, this, &MethodWindow::meansToggled);

  run_ = new QPushButton("Realizar", this);
  run_->setObjectName(kind.run_name);
  place(run_, 720, 2400, 1215, 375);
  connect(run_, &QPushButton::clicked, this, &MethodWindow::realizar);

  if (bevh_) {
    graph_ = new QPushButton(QString::fromUtf8("Gráfico VB"), this);
    graph_->setObjectName("cmd_graph");
    place(graph_, 720, 3000, 1215, 375);
    connect(graph_, &QPushButton::clicked, this, &MethodWindow::showGrowthCurve);
  }

  // The data checks, in the free strip above Cerrar, so the layout of a file
  // with nothing to say stays as it was.
  checks_ = new QPlainTextEdit(this);
  checks_->setObjectName("txt_comprobaciones");
  checks_->setReadOnly(true);
  place(checks_, 120, 4260, 4260, 960);
  checks_->hide();

  auto* end = new QPushButton("Cerrar", this);
  end->setObjectName("cmdend");
  place(end, 720, 5280, 1215, 375);
  connect(end, &QPushButton::clicked, this, &QWidget::close);

  chart_ = new ChartView(kMethodChartWidth, kMethodChartHeight, this);
  chart_->move(px(4560), px(240));
  // A blank strip over the right edge of the chart, on screen only: it is a
  // child of the view, not part of the image that is saved.
  auto* strip = new QLabel(chart_);
  strip->setObjectName("Label1");
  place(strip, 8280, 0, 255, 5775);
  strip->setAutoFillBackground(true);
  QPalette white = strip->palette();
  white.setColor(QPalette::Window, Qt::white);
  strip->setPalette(white);

  auto* save = new SaveIcon(this);
  place(save, 1320, 3720, 480, 480);
  connect(save, &SaveIcon::clicked, this, [this] { save_chart_dialog(ctx_.platform, this, chart_->canvas()); });

  saveResults_ = add_save_results_action(this);
  connect(saveResults_, &QAction::triggered, this, [this] {
    save_results_dialog(ctx_.platform, this, ResultsTable{results_, {}, false, false, {}});
  });

  set_form_size(this, 13260, 6180);
  setFixedSize(size());
  if (gulh) move(px(1800), px(1590));
  install_help_key(this, ctx_.platform);

  // Load.
  if (graph_) graph_->setEnabled(false);
  if (ctx_.state.n_datos == 0) {
    run_->setEnabled(false);
  } else if (bevh_) {
    proposeLinf();
  }
  showChecks();
  ctx_.track(this);
}

// Ford-Walford, then (when its slope is not negative, which is whenever it
// completes) Gulland-Holt, whose L∞ is proposed. Real data can make either
// fail; the window opens all the same with the box left empty for the user.
void MethodWindow::proposeLinf() {
  const bool means = means_->isChecked();
  try {
    if (means) {
      metodo_con_medias(ctx_.state, metodo_fordw);
    } else {
      metodo_fordw(ctx_.state);
    }
    if (ctx_.state.b_reg >= 0) {
      if (means) {
        metodo_con_medias(ctx_.state, metodo_gulh);
      } else {
        metodo_gulh(ctx_.state);
      }
      txtLinf_->setText(text_of(round4_text(ctx_.state.linf_vb)));
    }
  } catch (const std::exception&) {
    txtLinf_->clear();
  }
}

// Beverton-Holt's empty L_Inf box (the proposal failed on the rows, as on
// repeated ages) gets the proposal from the means once they are chosen.
void MethodWindow::meansToggled() {
  showChecks();
  if (bevh_ && means_->isChecked() && txtLinf_->text().isEmpty() && ctx_.state.n_datos != 0) proposeLinf();
}

// The analysis's texts on rows paired one after another; with the means per
// age they no longer apply.
void MethodWindow::showChecks() {
  QStringList texts;
  if (!means_->isChecked()) {
    try {
      for (const auto& c : linear_checks(ctx_.state)) texts << QString::fromUtf8("• ") + text_of(c.text);
    } catch (const std::exception&) {
      // Data the check cannot read are reported by Realizar itself.
    }
  }
  checks_->setPlainText(texts.join("\n"));
  checks_->setVisible(!texts.isEmpty());
}

void MethodWindow::realizar() {
  Workspace& s = ctx_.state;
  showChecks();
  const bool means = means_->isChecked();
  try {
    double t0 = 0;
    if (bevh_) {
      if (txtLinf_->text().isEmpty()) {
        s.linf_vb = 0;
        ctx_.platform.message(this, "Error, ingrese un valor para L_Inf", MsgIcon::Warning,
                              QString::fromUtf8("¡L_Inf!"));
        txtLinf_->setFocus();
        return;
      }
      const std::optional<double> linf = read_or_warn(
          ctx_.platform, this, [this] { return read_typed_number(txtLinf_->text().toStdString(), "L_Inf"); });
      if (!linf) {
        txtLinf_->setFocus();
        return;
      }
      s.linf_vb = *linf;
      if (means) {
        metodo_con_medias(s, metodo_bevh);
      } else {
        metodo_bevh(s);
      }
      t0 = t0_bevh(s);
    } else if (means) {
      metodo_con_medias(s, kind_.compute);
    } else {
      kind_.compute(s);
    }
    if (kind_.slope_message != nullptr && s.b_reg >= kind_.slope_limit) {
      ctx_.platform.message(this, QString::fromUtf8(kind_.slope_message), MsgIcon::Warning,
                            QString::fromUtf8(kind_.slope_title));
      return;
    }
    txtK_->setText(text_of(round4_text(s.k_vb)));
    if (bevh_) {
      txtT0_->setText(text_of(round4_text(t0)));
    } else {
      txtLinf_->setText(text_of(round4_text(s.linf_vb)));
    }
    txtA_->setText(text_of(round4_text(s.a_reg)));
    txtB_->setText(text_of(round4_text(s.b_reg)));
    txtR2_->setText(text_of(round4_text(s.r2_reg)));
    results_ = linear_result_values(s, bevh_, t0, txtLinf_->text().toStdString());
    saveResults_->setEnabled(true);
    kind_.draw(chart_->canvas(), s);
    chart_->setRecipe(ctx_.platform, [draw = kind_.draw, drawn = s](Canvas& c) {
      Workspace copy = drawn;
      draw(c, copy);
    });
    chart_->update();
    if (graph_) graph_->setEnabled(true);
  } catch (const std::exception& e) {
    chart_->update();  // a partly drawn chart stays as drawn
    ctx_.reportFailure(this, e);
  }
}

// "Gráfico VB": the values as shown, K and t0 rounded, L∞ as the box holds it.
void MethodWindow::showGrowthCurve() {
  try {
    open_frmgraph(ctx_, this, val_of(txtLinf_), val_of(txtK_), val_of(txtT0_));
  } catch (const std::exception& e) {
    ctx_.reportFailure(this, e);
  }
}

QWidget* create_frmfordw(AppContext& ctx) { return open_method(ctx, kFordWalford); }
QWidget* create_frmgul(AppContext& ctx) { return open_method(ctx, kGulland); }
QWidget* create_frmgulh(AppContext& ctx) { return open_method(ctx, kGullandHolt); }
QWidget* create_frmbevh(AppContext& ctx) { return open_method(ctx, kBevertonHolt); }

}  // namespace nalvi
