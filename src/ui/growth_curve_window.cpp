// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/growth_curve_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/windows.h"
#include "ui/chart_view.h"
#include "core/charts/growth_chart.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"

namespace nalvi {
namespace {

// Turns the std::string from shortest_text into a QString for the three parameter boxes.
QString qtext(double v) { return QString::fromStdString(shortest_text(v)); }

}  // namespace

// Qt::Window makes this a top-level window even when a parent is given, and WA_DeleteOnClose frees
// it once closed. Every control is laid out by place() and px() from fixed coordinates, so the
// form has no layout manager.
GrowthCurveWindow::GrowthCurveWindow(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), ctx_(ctx) {
  setObjectName("frmgraph");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("Gráfico de von Bertalanffy"));

  label1_ = new QLabel(" L_Inf", this);
  label1_->setObjectName("Label1");
  place(label1_, 0, 720, 615, 255);
  text1_ = new QLineEdit(this);
  text1_->setObjectName("Text1");
  place(text1_, 600, 690, 1215, 285);
  label2_ = new QLabel(" K", this);
  label2_->setObjectName("Label2");
  place(label2_, 0, 1080, 615, 255);
  text2_ = new QLineEdit(this);
  text2_->setObjectName("Text2");
  place(text2_, 600, 1080, 1215, 285);
  label3_ = new QLabel(" t0", this);
  label3_->setObjectName("Label3");
  place(label3_, 0, 1440, 615, 255);
  text3_ = new QLineEdit(this);
  text3_->setObjectName("Text3");
  place(text3_, 600, 1440, 1215, 285);

  imgSave_ = new SaveIcon(this);
  place(imgSave_, 1320, 2880, 480, 480);
  connect(imgSave_, &SaveIcon::clicked, this, &GrowthCurveWindow::saveChart);

  command1_ = new QPushButton(QString::fromUtf8("Cerrar"), this);
  command1_->setObjectName("Command1");
  place(command1_, 720, 5520, 1095, 375);
  connect(command1_, &QPushButton::clicked, this, &QWidget::close);

  picture1_ = new ChartView(kGrowthChartWidth, kGrowthChartHeight, this);
  picture1_->move(px(1920), px(0));

  set_form_size(this, 10860, 6180);
  install_help_key(this, ctx_.platform);
  ctx_.track(this);
}

// open_frmgraph calls load() before the window is shown, and showEvent calls it again. The loaded_
// flag makes that second call do nothing, so the boxes are filled and the chart drawn once.
void GrowthCurveWindow::load() {
  if (loaded_) return;
  loaded_ = true;
  text1_->setText(qtext(parama));
  text2_->setText(qtext(paramb));
  text3_->setText(qtext(paramc));
  try {
    // The chart is drawn once now. setRecipe then gets a lambda whose init-captures copy the state
    // and the three parameters, so any later redraw through that recipe uses the same data and
    // values as this first draw.
    draw_growth_chart(picture1_->canvas(), ctx_.state, parama, paramb, paramc);
    picture1_->setRecipe(ctx_.platform, [drawn = ctx_.state, a = parama, b = paramb, c = paramc](Canvas& canvas) {
      draw_growth_chart(canvas, drawn, a, b, c);
    });
  } catch (const std::exception& e) {
    // After a failure the boxes keep their values and update() still repaints whatever the canvas
    // holds.
    ctx_.reportFailure(this, e);
  }
  picture1_->update();
}

void GrowthCurveWindow::showEvent(QShowEvent* event) {
  load();
  QWidget::showEvent(event);
}

void GrowthCurveWindow::saveChart() { save_chart_dialog(ctx_.platform, this, picture1_->canvas()); }

void open_frmgraph(AppContext& ctx, QWidget* owner, double parama, double paramb, double paramc) {
  auto* w = new GrowthCurveWindow(ctx);
  w->parama = parama;
  w->paramb = paramb;
  w->paramc = paramc;
  // Loading happens at the show, before the window appears, as a modal
  // window's load does: a failure report comes first, then the window.
  w->load();
  // The window must already be loaded when showModal runs, so any failure report appears before
  // the window does.
  ctx.platform.showModal(w, owner);
}

}  // namespace nalvi
