// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <cmath>
#include <vector>

#include "ui/app_context.h"
#include "core/data/numtext.h"
#include "ui/windows.h"
#include "ui/chart_view.h"
#include "core/charts/growth_chart.h"
#include "core/linear/methods.h"
#include "support/scripted_platform.h"
#include "support/state_builder.h"

namespace nalvi {
namespace {

using testing::ScriptedPlatform;

using testing::fill_state;

// Lengths exactly on L(t) = 12 (1 - 2^-(t - 0.5)): every method gives
// K = ln 2 = 0.6931 and L_inf 12, Beverton-Holt with 12 gives t0 = 0.5.
void fill_exact(Workspace& s) {
  std::vector<double> ages, lengths;
  for (int t = 1; t <= 5; ++t) {
    ages.push_back(t);
    // Each year halves the distance to 12, so L(t+1) = 6 + L(t)/2. Ford-Walford gets slope 0.5, K
    // = -ln 0.5 and L_inf = 6 / (1 - 0.5) = 12. The first length is 12(1 - 0.7071) = 3.515 and the
    // last is 11.47.
    lengths.push_back(12 * (1 - std::exp2(-(t - 0.5))));
  }
  // The vectors of doubles go through Column's implicit constructor.
  fill_state(s, ages, lengths);
}

// `platform` is declared before `ctx` because ctx is built from it. Every message, prompt and help
// call made by the window is then recorded in `platform`.
struct VonbFixture : ::testing::Test {
  ScriptedPlatform platform;
  AppContext ctx{platform};
  QPointer<QWidget> w;

  // `w` is a QPointer, so it is already null if the window was deleted inside a test, and deleting
  // a null pointer does nothing.
  void TearDown() override { delete w.data(); }
  QWidget* open() {
    // create_frmvonb reads ctx.state when it is called, so each test fills the state before
    // open().
    w = create_frmvonb(ctx);
    return w;
  }
  template <class T>
  T* get(const char* name) {
    // findChild searches all descendants by objectName. A missing child is reported with its name,
    // but null is still returned.
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  QLineEdit* box(const char* name) { return get<QLineEdit>(name); }
  QRadioButton* option(const char* name) { return get<QRadioButton>(name); }
  const QImage& chart() { return get<ChartView>("Picture1")->canvas().Image(); }
  // A locked box is recognised by its Base colour being the window's Button colour; white() checks
  // for plain white instead.
  bool grey(QLineEdit* b) { return b->palette().color(QPalette::Base) == w->palette().color(QPalette::Button); }
  bool white(QLineEdit* b) { return b->palette().color(QPalette::Base) == QColor(Qt::white); }
  // The reference chart is drawn on a new canvas of the comparison chart's size. Comparisons with
  // chart() are therefore pixel for pixel.
  QImage expected(double linf, double k, double t0) {
    ImageCanvas c(kComparisonChartWidth, kComparisonChartHeight);
    draw_growth_chart(c, ctx.state, linf, k, t0, true);
    return c.Image();
  }
  // The chart starts as an all-white RGB32 image of this size; a draw that is refused or skipped
  // must leave it equal to this.
  QImage blank() {
    QImage img(kComparisonChartWidth, kComparisonChartHeight, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
  }
};

TEST_F(VonbFixture, WithoutDataOnlyClosingIsLeft) {
  open();
  EXPECT_EQ(w->objectName(), "frmvonb");
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Gráfico de von Bertalanffy"));
  for (const char* name : {"opt_fw", "opt_gul", "opt_gh", "opt_bh"}) {
    EXPECT_FALSE(option(name)->isEnabled()) << name;
    EXPECT_FALSE(option(name)->isChecked()) << name;
  }
  EXPECT_FALSE(get<QPushButton>("cmd_gra")->isEnabled());
  EXPECT_EQ(get<QPushButton>("cmd_gra")->text(), "Realizar");
  EXPECT_EQ(get<QLabel>("lbl_t0")->text(), "tO");
  EXPECT_EQ(get<QLabel>("lbltitle")->text(), QString::fromUtf8("Seleccione una Opción"));
  EXPECT_EQ(get<ChartView>("Picture1")->size(), QSize(697, 497));
  // Opening looks: k locked grey, L_inf locked white, t0 editable white.
  EXPECT_TRUE(box("txt_k")->isReadOnly() && grey(box("txt_k")));
  EXPECT_TRUE(box("txt_linf")->isReadOnly() && white(box("txt_linf")));
  EXPECT_TRUE(!box("txt_t0")->isReadOnly() && white(box("txt_t0")));
  EXPECT_TRUE(platform.messages.empty());
  // The window's only QShortcut is the help key. Emitting activated by hand must reach the
  // platform's help exactly once.
  emit w->findChild<QShortcut*>()->activated();
  EXPECT_EQ(platform.helpCalls, 1);
}

TEST_F(VonbFixture, LoadDisablesTheMethodsWhoseSlopeIsUnusable) {
  const struct {
    const char* name;
    std::vector<double> lengths;
    bool fw, gul;
    const char* message;
  } cases[] = {
      {"usable growth", {6, 9, 10.5, 11.25}, true, true, nullptr},
      // Lengths doubling: Ford-Walford slope 2, Gulland slope 1.
      {"accelerating growth", {10, 20, 40, 80}, false, false, nullptr},
      // Falling by equal steps: the Ford-Walford slope is exactly 1, its L_inf
      // divides by zero and the load stops before Gulland.
      {"slope exactly 1", {80, 60, 40, 20}, true, true, fail::kDivisionByZero},
  };
  // Each case refills the same state and opens a fresh window, so the enabled options reflect only
  // that case's lengths.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    platform.messages.clear();
    fill_state(ctx.state, {1, 2, 3, 4}, tc.lengths);
    open();
    EXPECT_EQ(option("opt_fw")->isEnabled(), tc.fw);
    EXPECT_EQ(option("opt_gul")->isEnabled(), tc.gul);
    EXPECT_TRUE(option("opt_gh")->isEnabled());
    EXPECT_TRUE(option("opt_bh")->isEnabled());
    EXPECT_TRUE(get<QPushButton>("cmd_gra")->isEnabled());
    if (tc.message) {
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0].text.toStdString(), tc.message);
      EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
      // Ford-Walford's y values are L(t+1), so the first pair, (80, 60), gives 60.
      EXPECT_EQ(ctx.state.y_met(1), 60);  // Ford-Walford's points: Gulland never ran
    } else {
      EXPECT_TRUE(platform.messages.empty());
    }
    // Deleting here lets the next case build a new window, and it leaves `w` null for TearDown.
    delete w.data();
  }
}

TEST_F(VonbFixture, LinearOptionsShowTheirResultsAndAskForT0) {
  fill_exact(ctx.state);
  open();
  // The window is shown and made active so that QApplication::focusWidget can report which box
  // received focus after each click.
  w->show();
  QApplication::setActiveWindow(w);
  box("txt_t0")->setText("0.25");
  // Gulland-Holt regresses on the mean length of each step: for these data
  // dl/dt = (2/3)(12 - mean l), so K = 0.6667.
  const struct {
    const char* name;
    const char* k;
  } cases[] = {{"opt_fw", "0.6931"}, {"opt_gul", "0.6931"}, {"opt_gh", "0.6667"}};
  for (const auto& [name, k] : cases) {
    SCOPED_TRACE(name);
    // The boxes are cleared first, so the texts checked come from this click and not from the
    // previous option.
    box("txt_k")->clear();
    box("txt_linf")->clear();
    option(name)->click();
    EXPECT_TRUE(option(name)->isChecked());
    // K is shown with 4 decimals: ln 2 = 0.693147 gives "0.6931". L_inf, exactly 12, prints as
    // "12".
    EXPECT_EQ(box("txt_k")->text(), k);
    EXPECT_EQ(box("txt_linf")->text(), "12");
    EXPECT_TRUE(box("txt_k")->isReadOnly() && grey(box("txt_k")));
    EXPECT_TRUE(box("txt_linf")->isReadOnly() && grey(box("txt_linf")));
    EXPECT_TRUE(!box("txt_t0")->isReadOnly() && white(box("txt_t0")));
    EXPECT_EQ(box("txt_t0")->text(), "0.25");  // left as it was
    EXPECT_EQ(QApplication::focusWidget(), box("txt_t0"));
  }
  EXPECT_TRUE(platform.messages.empty());
}

TEST_F(VonbFixture, RealizarDrawsTheDisplayedValues) {
  fill_exact(ctx.state);
  open();
  get<QPushButton>("cmd_gra")->click();  // nothing selected, L_inf empty
  EXPECT_EQ(chart(), blank());
  EXPECT_TRUE(platform.messages.empty());

  // Ford-Walford's full-precision L_inf differs from the 4-decimal text; the
  // chart reads the text.
  ctx.state.talla(5) = ctx.state.talla(5).num + 0.01;
  option("opt_fw")->click();
  const QString linf_text = box("txt_linf")->text();
  EXPECT_NE(shortest_text(ctx.state.linf_vb), linf_text.toStdString());
  box("txt_t0")->setText("0.5");
  get<QPushButton>("cmd_gra")->click();
  // Val parses the box texts. After Realizar, linf_vb and k_vb must equal these parsed values
  // exactly, because the state is overwritten from the text.
  const double linf = Val(linf_text.toStdString()), k = Val(box("txt_k")->text().toStdString());
  EXPECT_EQ(ctx.state.linf_vb, linf);
  EXPECT_EQ(ctx.state.k_vb, k);
  EXPECT_EQ(chart(), expected(linf, k, 0.5));

  // Zero or an empty L_inf: silent, the chart stays.
  const QImage before = chart();
  // Both "0" and "" are ignored without a message. In contrast, an empty t0 is refused with a
  // warning, as the refused cases below show.
  for (const char* text : {"0", ""}) {
    box("txt_linf")->setText(text);
    get<QPushButton>("cmd_gra")->click();
    EXPECT_EQ(chart(), before) << text;
  }
  EXPECT_TRUE(platform.messages.empty());

  // A typed L_inf or t0 that is not a number: refused before anything
  // changes, quoted in a warning.
  const double linf_before = ctx.state.linf_vb, k_before = ctx.state.k_vb;
  const struct {
    const char* linf;
    const char* t0;
    const char* message;
  } refused[] = {
      {"abc", "0.5", "L_Inf: «abc» no es un número."},
      {"12,5x", "0.5", "L_Inf: «12,5x» no es un número."},
      {"12", "0.5.1", "t0: «0.5.1» no es un número."},
      {"12", "", "t0: «» no es un número."},
  };
  // "12,5x" is refused while "12,5" is accepted further on, so the number is read whole and not by
  // its leading digits.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.message);
    platform.messages.clear();
    box("txt_linf")->setText(r.linf);
    box("txt_t0")->setText(r.t0);
    get<QPushButton>("cmd_gra")->click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(r.message));
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(chart(), before);
    EXPECT_EQ(ctx.state.linf_vb, linf_before);
    EXPECT_EQ(ctx.state.k_vb, k_before);
    EXPECT_EQ(box("txt_linf")->text(), r.linf);
    EXPECT_EQ(box("txt_t0")->text(), r.t0);
  }
  // A decimal comma is a decimal point.
  platform.messages.clear();
  // "12,5" becomes 12.5 and "0,5" becomes 0.5. K still comes from the box, the Ford-Walford value
  // read into `k` earlier.
  box("txt_linf")->setText("12,5");
  box("txt_t0")->setText("0,5");
  get<QPushButton>("cmd_gra")->click();
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(chart(), expected(12.5, k, 0.5));
  // Putting back the Ford-Walford L_inf text and redrawing must reproduce `before`, so the checks
  // that follow compare against that chart again.
  box("txt_linf")->setText(linf_text);
  get<QPushButton>("cmd_gra")->click();
  ASSERT_EQ(chart(), before);

  // An overflowing exponential, or a number no double holds: reported, the
  // chart keeps what it showed.
  box("txt_linf")->setText("12");
  // In L_inf(1 - exp(-K(t - t0))), K = -200 makes the exponent 200(t - 0.5). That passes the
  // largest double exponent, about 709.8, from t ≈ 4.05, inside ages 1 to 5.
  box("txt_k")->setText("-200");
  get<QPushButton>("cmd_gra")->click();
  box("txt_k")->setText("0.5");
  // 1e999 is beyond the largest double (about 1.8e308), so the message says it is too large rather
  // than not a number.
  box("txt_t0")->setText("1e999");
  get<QPushButton>("cmd_gra")->click();
  // Messages were last cleared before the "12,5" draw, and that draw and the restore added none.
  // Only the two failures here are counted.
  ASSERT_EQ(platform.messages.size(), 2u);
  EXPECT_EQ(platform.messages[0].text.toStdString(), fail::kExpOverflow);
  EXPECT_EQ(platform.messages[1].text, QString::fromUtf8("t0: «1e999» es demasiado grande."));
  EXPECT_EQ(chart(), before);
}

TEST_F(VonbFixture, BevertonHoltAsksForLinf) {
  fill_exact(ctx.state);
  open();
  w->show();
  QApplication::setActiveWindow(w);
  // t0 is set to "7" so each failed answer can be shown to leave it alone; only a successful
  // Beverton-Holt fit replaces it.
  box("txt_t0")->setText("7");

  // Not a number, empty (cancelled), 0: the warning, nothing else changes.
  for (const char* answer : {"abc", "", "0", "12abc", "1.2.3"}) {
    SCOPED_TRACE(answer);
    platform.messages.clear();
    // One reply is queued per click, and each opt_bh click consumes it through an "input" prompt.
    platform.answers.push_back(answer);
    option("opt_bh")->click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QString::fromUtf8("Error, ingrese un valor numérico"));
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(platform.messages[0].caption, QString::fromUtf8("¡!"));
    EXPECT_EQ(ctx.state.linf_vb, 0);
    EXPECT_EQ(box("txt_t0")->text(), "7");
    EXPECT_EQ(box("txt_k")->text(), "");
  }
  EXPECT_EQ(platform.prompts.back().kind, "input");
  EXPECT_EQ(platform.prompts.back().title, "L_Inf");
  EXPECT_EQ(platform.prompts.back().prompt, "Ingrese un valor para L_Inf:");

  // Read whole: a decimal comma and an exponent.
  platform.messages.clear();
  // Spaces are trimmed, the comma becomes a point and the exponent applies: " 1,2e1 " reads as 12.
  // Beverton-Holt then locks K and t0 grey and leaves L_inf editable and focused, the reverse of
  // the linear options.
  platform.answers.push_back(" 1,2e1 ");
  option("opt_bh")->click();
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_EQ(box("txt_k")->text(), "0.6931");
  EXPECT_EQ(box("txt_t0")->text(), "0.5");
  EXPECT_EQ(box("txt_linf")->text(), "12");
  EXPECT_TRUE(box("txt_k")->isReadOnly() && grey(box("txt_k")));
  EXPECT_TRUE(box("txt_t0")->isReadOnly() && grey(box("txt_t0")));
  EXPECT_TRUE(!box("txt_linf")->isReadOnly() && white(box("txt_linf")));
  EXPECT_EQ(QApplication::focusWidget(), box("txt_linf"));

  // An edited L_inf is drawn with the t0 of the first one.
  box("txt_linf")->setText("13");
  get<QPushButton>("cmd_gra")->click();
  // The chart uses K as its 4-decimal text, 0.6931, and not ln 2.
  EXPECT_EQ(chart(), expected(13, 0.6931, 0.5));

  // An L_inf below every length leaves no point to fit: reported, boxes kept.
  platform.answers.push_back("2");
  option("opt_bh")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_EQ(box("txt_linf")->text(), "13");
  EXPECT_EQ(box("txt_t0")->text(), "0.5");
}

// Switching from Beverton-Holt to Gulland unlocks t0 and locks L_inf. Realizar then draws with
// Gulland's 12 and 0.6931 and the t0 that Beverton-Holt left.
TEST_F(VonbFixture, FromBevertonHoltToGullandKeepsT0) {
  fill_exact(ctx.state);
  open();
  platform.answers.push_back("12");
  option("opt_bh")->click();
  ASSERT_EQ(box("txt_t0")->text(), "0.5");
  option("opt_gul")->click();
  EXPECT_FALSE(option("opt_bh")->isChecked());
  EXPECT_EQ(box("txt_t0")->text(), "0.5");
  EXPECT_TRUE(!box("txt_t0")->isReadOnly() && white(box("txt_t0")));
  EXPECT_TRUE(box("txt_linf")->isReadOnly() && grey(box("txt_linf")));
  get<QPushButton>("cmd_gra")->click();
  EXPECT_EQ(chart(), expected(12, 0.6931, 0.5));
  EXPECT_TRUE(platform.messages.empty());
}

}  // namespace
}  // namespace nalvi
