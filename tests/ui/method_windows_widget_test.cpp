// SPDX-License-Identifier: GPL-3.0-or-later
// The four method windows on the offscreen platform, driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <memory>

#include "ui/app_context.h"
#include "core/data/data_file.h"
#include "ui/windows.h"
#include "render/bmp_file.h"
#include "ui/chart_view.h"
#include "ui/growth_curve_window.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Each method window is described by its object name, its factory, the object name of its run
// button and the expected title. Cases pick out Beverton-Holt by comparing addresses with kBevh,
// so the four constants must stay distinct objects.
struct WindowKind {
  const char* name;
  QWidget* (*create)(AppContext&);
  const char* run;
  const char* caption;
};
const WindowKind kFordw{"frmfordw", create_frmfordw, "cmdfordw", "Método de Ford-Walford"};
const WindowKind kGul{"frmgul", create_frmgul, "cmdgul", "Método de Gulland"};
const WindowKind kGulh{"frmgulh", create_frmgulh, "cmdgulh", "Método de Gulland-Holt"};
const WindowKind kBevh{"frmbevh", create_frmbevh, "cmdbevh", "Método de Beverton-Holt"};

// Members are built in declaration order: platform before ctx, which is constructed from it, and
// the window last.
class MethodWindows : public ::testing::Test {
 protected:
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  // QPointer becomes null once the window is deleted, whether explicitly or through
  // WA_DeleteOnClose, so later reads and TearDown see null instead of a dangling pointer.
  QPointer<QWidget> window;

  // Deleting a null pointer does nothing, so this also covers tests that already deleted or closed
  // their window.
  void TearDown() override { delete window.data(); }

  // ASSERT_EQ inside this void helper only returns from load itself, so a test keeps running after
  // a failed load; the fixture is loaded into ctx.state, which every window opened afterwards
  // reads.
  void load(const char* fixture) { ASSERT_EQ(load_data_file(ctx.state, test_data(fixture)), LoadResult::Loaded); }
  // Only the pointer is replaced: a window still open from an earlier call is not deleted here,
  // which is why the loops delete each window before opening the next.
  QWidget* open(const WindowKind& kind) {
    window = kind.create(ctx);
    return window;
  }
  // The named box must exist, because the result of findChild is dereferenced without a check.
  QString text(const char* box) const { return window->findChild<QLineEdit*>(box)->text(); }
  QPushButton* button(const char* name) const { return window->findChild<QPushButton*>(name); }
  ChartView* chart() const { return window->findChild<ChartView*>("Picture1"); }
  // Reads the chart canvas's own image rather than a screen grab, so child widgets drawn over the
  // chart are not part of it.
  QImage image() const { return chart()->canvas().Image(); }
  // Order is L_inf, k, a, b, r2, the same as the cases' lists; for Beverton-Holt, txt_linf is an
  // input, so t0 takes the first place.
  QStringList results(bool bevh = false) const {
    return {text(bevh ? "txt_t0" : "txt_linf"), text("txt_k"), text("txt_a"), text("txt_b"), text("txt_r2")};
  }
  // True only when every pixel equals white in a copy of the same size and format.
  bool blank() const {
    QImage white(image().size(), image().format());
    white.fill(Qt::white);
    return image() == white;
  }
};

TEST_F(MethodWindows, RealizarShowsTheRoundedResults) {
  struct Case {
    const WindowKind& kind;
    const char* fixture;
    QStringList shown;  // L_inf (t0 for Beverton-Holt), k, a, b, r2
  };
  // On both fixtures Gulland shows the Ford-Walford L_inf, k and a, with b lowered by exactly 1
  // (0.5 to -0.5, 0.835 to -0.165) and a different r2.
  const Case cases[] = {
      {kFordw, "lin_worked.csv", {"100", "0.6931", "50", "0.5", "1"}},
      {kGul, "lin_worked.csv", {"100", "0.6931", "50", "-0.5", "1"}},
      {kGulh, "lin_worked.csv", {"100", "0.6667", "66.6667", "-0.6667", "1"}},
      {kBevh, "lin_worked.csv", {"0", "0.6931", "4.6052", "-0.6931", "1"}},
      // A real data set: per-age means of Atlantic croaker.
      {kFordw, "lin_croaker2_agg.csv", {"435.6557", "0.1803", "71.8803", "0.835", "0.857"}},
      {kGul, "lin_croaker2_agg.csv", {"435.6557", "0.1803", "71.8803", "-0.165", "0.1896"}},
      {kGulh, "lin_croaker2_agg.csv", {"501.2054", "0.107", "53.6475", "-0.107", "0.0695"}},
      {kBevh, "lin_croaker2_agg.csv", {"-5.2618", "0.1091", "5.6432", "-0.1091", "0.9269"}},
  };
  // Each case loads its fixture into the shared state, opens a fresh window and deletes it at the
  // end, so ctx.find only ever sees the window of the current case.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind.name) + " " + c.fixture);
    load(c.fixture);
    open(c.kind);
    EXPECT_EQ(window->objectName(), c.kind.name);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.kind.caption));
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(ctx.find(c.kind.name) == window);
    const bool bevh = &c.kind == &kBevh;
    // The proposed L_inf is captured before the run so the check after it can show the run left
    // the input box alone.
    const QString proposed = bevh ? text("txt_linf") : QString();
    button(c.kind.run)->click();
    // The streamed text is printed only on failure and shows whatever message the run raised.
    EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
    EXPECT_EQ(results(bevh), c.shown);
    if (bevh) {
      EXPECT_EQ(text("txt_linf"), proposed);  // the input is not rewritten
    }
    EXPECT_FALSE(blank());
    // A second run draws the same picture.
    const QImage first = image();
    button(c.kind.run)->click();
    EXPECT_EQ(image(), first);
    // Deleting nulls the QPointer, so TearDown finds nothing left over.
    delete window.data();
  }
}

// No fixture is loaded here, so each window opens on empty state.
TEST_F(MethodWindows, WithoutDataRealizarIsDisabledAndTheSaveIsWhite) {
  QTemporaryDir dir;
  for (const WindowKind* kind : {&kFordw, &kGul, &kGulh, &kBevh}) {
    SCOPED_TRACE(kind->name);
    open(*kind);
    EXPECT_FALSE(button(kind->run)->isEnabled());
    EXPECT_TRUE(button("cmdend")->isEnabled());
    if (kind == &kBevh) {
      EXPECT_EQ(text("txt_linf"), "");
      EXPECT_FALSE(button("cmd_graph")->isEnabled());
    }
    const QString path = dir.filePath(kind->name);
    // The save dialog takes its path from the front of platform.answers.
    platform.answers = {path};
    window->findChild<SaveIcon*>("imgSave")->click();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QImage saved;
    ASSERT_TRUE(saved.loadFromData(f.readAll(), "BMP"));
    // 569 x 385 is the chart's size, checked in LayoutAndPerWindowDifferences.
    EXPECT_EQ(saved.size(), QSize(569, 385));
    EXPECT_TRUE(blank());
    EXPECT_TRUE(platform.messages.empty());
    // The window has WA_DeleteOnClose, so closing it only posts a deferred delete; sending the
    // posted DeferredDelete events runs it, and the QPointer is then null before the next kind is
    // opened.
    button("cmdend")->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
  }
}

TEST_F(MethodWindows, LayoutAndPerWindowDifferences) {
  load("lin_worked.csv");
  open(kFordw);
  // Worked numbers: Label1 sits at x 552 with width 17, so it covers the chart's last columns, 552
  // to 568, over its full 385-pixel height.
  EXPECT_EQ(chart()->geometry(), QRect(304, 16, 569, 385));
  auto* strip = chart()->findChild<QLabel*>("Label1");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->geometry(), QRect(552, 0, 17, 385));
  EXPECT_EQ(window->findChild<QWidget*>("imgSave")->geometry(), QRect(88, 248, 32, 32));
  EXPECT_EQ(button("cmdfordw")->geometry(), QRect(48, 160, 81, 25));
  EXPECT_EQ(button("cmdend")->text(), "Cerrar");
  EXPECT_TRUE(window->findChild<QLineEdit*>("txt_k")->isReadOnly());
  EXPECT_TRUE(window->findChild<QLineEdit*>("txt_k")->font().italic());
  EXPECT_FALSE(window->findChild<QLineEdit*>("txt_a")->isReadOnly());
  for (const char* label : {"lbl_k", "lbl_linf", "lbl_a", "lbl_b", "lbl_r2"})
    EXPECT_NE(window->findChild<QLabel*>(label), nullptr) << label;
  delete window.data();

  // Unlike Ford-Walford, the k box of Gulland-Holt is editable.
  open(kGulh);
  EXPECT_FALSE(window->findChild<QLineEdit*>("txt_k")->isReadOnly());
  EXPECT_FALSE(window->findChild<QLineEdit*>("txt_linf")->isReadOnly());
  EXPECT_EQ(window->pos(), QPoint(120, 106));
  delete window.data();

  open(kBevh);
  auto* linf = window->findChild<QLineEdit*>("txt_linf");
  EXPECT_FALSE(linf->isReadOnly());
  EXPECT_EQ(linf->toolTip(), "Ingrese un Valor de L_Inf");
  EXPECT_EQ(linf->y(), 80);
  EXPECT_TRUE(window->findChild<QLineEdit*>("txt_t0")->isReadOnly());
  EXPECT_EQ(window->findChild<QLabel*>("lbl_linf")->text(), "L_Inf");
  EXPECT_EQ(button("cmd_graph")->text(), QString::fromUtf8("Gráfico VB"));
}

// Ford-Walford refuses a slope of 1 or more, while Gulland and Gulland-Holt refuse 0 or more; each
// case first makes a good run, so there is a screen to compare against.
TEST_F(MethodWindows, SlopeCheckWarnsAndChangesNothingOnScreen) {
  struct Case {
    const WindowKind& kind;
    const char* message;
    const char* caption;
    double slope_at_least;
  };
  const Case cases[] = {
      {kFordw, "Error, la pendiente es igual o mayor a 1", "b=>1", 1},
      {kGul, "Error, la pendiente es igual o mayor a 0", "b=>0", 0},
      // Growth that speeds up: K = -b would be negative.
      {kGulh, "Error, la pendiente es igual o mayor a 0", "b=>0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    // The fixture and its platform live across the whole loop, so messages from earlier cases must
    // be cleared.
    platform.messages.clear();
    load("lin_worked.csv");
    open(c.kind);
    button(c.kind.run)->click();
    const QStringList before = results();
    const QImage picture = image();
    // New data is loaded under the open window, and the next run reads the current state.
    load("lin_steep.csv");  // lengths doubling each year: slope 2 and 1
    button(c.kind.run)->click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(platform.messages[0].caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(results(), before);
    EXPECT_EQ(image(), picture);
    // The slope check comes after the fit is stored in state, so b_reg holds the rejected slope
    // even though the screen is unchanged.
    EXPECT_GE(ctx.state.b_reg, c.slope_at_least);  // the state holds the rejected fit
    delete window.data();
  }
}

// A computation failure, unlike the slope check, is reported with no icon and an empty caption,
// and the displayed results of the earlier run remain.
TEST_F(MethodWindows, FailuresAreReportedWithoutRollingBack) {
  load("lin_worked.csv");
  open(kFordw);
  button("cmdfordw")->click();
  const QStringList before = results();
  load("lin_zigzag.csv");  // negative slope: the logarithm fails
  button("cmdfordw")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(fail::kLogDomain));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_EQ(platform.messages[0].caption, QString());
  EXPECT_EQ(results(), before);
  EXPECT_LT(ctx.state.b_reg, 0);  // the fit itself was written
}

TEST_F(MethodWindows, BevertonHoltReadsItsLinf) {
  load("lin_worked.csv");
  open(kBevh);
  EXPECT_EQ(text("txt_linf"), "100");  // the Gulland-Holt proposal
  auto* linf = window->findChild<QLineEdit*>("txt_linf");

  struct Case {
    const char* typed;
    QStringList shown;  // t0, k, a, b, r2; empty when the run is rejected
    const char* message;
  };
  // "90" and " 9e1 " give the same results, so surrounding spaces and exponent notation are
  // accepted; "95,5" is accepted with no message, though its results are not compared.
  const Case cases[] = {
      {"90", {"0.5125", "1.3863", "5.2103", "-1.3863", "0.9723"}, nullptr},
      {" 9e1 ", {"0.5125", "1.3863", "5.2103", "-1.3863", "0.9723"}, nullptr},
      {"95,5", {}, nullptr},  // a decimal comma
      {"0",
       {},
       "Ninguna talla es menor que L_Inf = 0: Beverton-Holt usa ln(L_Inf − talla) y necesita al menos dos "
       "tallas menores, de edades distintas. No hay suficientes puntos para el cálculo (intervalo de índices "
       "vacío)."},
      {"", {}, "Error, ingrese un valor para L_Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    platform.messages.clear();
    // -1 is set before each case, so the checks show whether this run wrote linf_vb.
    ctx.state.linf_vb = -1;
    const QStringList before = results(true);
    linf->setText(QString::fromUtf8(c.typed));
    button("cmdbevh")->click();
    EXPECT_EQ(text("txt_linf"), QString::fromUtf8(c.typed));
    if (!c.shown.isEmpty()) {
      EXPECT_EQ(results(true), c.shown);
    }
    if (c.message == nullptr) {
      EXPECT_TRUE(platform.messages.empty());
      // A decimal comma is read as a point: "95,5" is stored as 95.5, while "90" and " 9e1 " both
      // store 90.
      EXPECT_EQ(ctx.state.linf_vb, std::string(c.typed) == "95,5" ? 95.5 : 90);
    } else {
      ASSERT_EQ(platform.messages.size(), 1u);
      EXPECT_EQ(platform.messages[0].text, QString::fromUtf8(c.message));
      EXPECT_EQ(results(true), before);
      // For both "0" and the empty text, 0 is stored before the run is refused.
      EXPECT_EQ(ctx.state.linf_vb, 0);  // stored before the check
    }
  }
  // messages[0] now holds the warning from the last case, the empty input.
  EXPECT_EQ(platform.messages[0].caption, QString::fromUtf8("¡L_Inf!"));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(window->focusWidget(), linf);
  // Enabled by the successful runs of "90", " 9e1 " and "95,5"; the refused runs after them do not
  // turn it off.
  EXPECT_TRUE(button("cmd_graph")->isEnabled());  // a later failure leaves it enabled

  // Text that is not a number is refused before anything is computed.
  button("cmdbevh")->click();
  // Unlike "0" and the empty text, these are refused before anything is stored: linf_vb keeps its
  // -1, and the warning quotes the typed text.
  for (const char* typed : {"abc", "12abc", "4,5,6", "1.2.3", "9O"}) {
    SCOPED_TRACE(typed);
    platform.messages.clear();
    ctx.state.linf_vb = -1;
    const QStringList before = results(true);
    const QImage picture = image();
    linf->setText(typed);
    button("cmdbevh")->click();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text,
              QString::fromUtf8("L_Inf: «") + typed + QString::fromUtf8("» no es un número."));
    EXPECT_EQ(platform.messages[0].icon, MsgIcon::Warning);
    EXPECT_EQ(results(true), before);
    EXPECT_EQ(image(), picture);
    EXPECT_EQ(text("txt_linf"), typed);
    EXPECT_EQ(ctx.state.linf_vb, -1);
  }
}

// The L_inf proposal runs while the window opens; its failure leaves the box empty and raises no
// message, and the run button stays enabled.
TEST_F(MethodWindows, BevertonHoltOpensEvenWhenTheProposalFails) {
  load("lin_repeated.csv");  // repeated ages: Gulland-Holt divides by zero
  open(kBevh);
  EXPECT_EQ(text("txt_linf"), "");
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(button("cmdbevh")->isEnabled());
  EXPECT_FALSE(button("cmd_graph")->isEnabled());
  // Running with the empty box raises the L_inf warning.
  button("cmdbevh")->click();
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].caption, QString::fromUtf8("¡L_Inf!"));
}

// Checks that cmd_graph hands over values from the run, not from the box text as it is edited
// afterwards.
TEST_F(MethodWindows, GrowthCurveGetsTheValuesAsShown) {
  load("lin_worked.csv");
  open(kBevh);
  EXPECT_FALSE(button("cmd_graph")->isEnabled());
  window->findChild<QLineEdit*>("txt_linf")->setText("90");
  button("cmdbevh")->click();
  ASSERT_TRUE(button("cmd_graph")->isEnabled());
  window->findChild<QLineEdit*>("txt_linf")->setText("95,5");  // changed after the run
  GrowthCurveWindow* shown = nullptr;
  double linf = 0, k = 0, t0 = 0;
  // The platform calls this when it shows a modal window; closing the window lets the click
  // return, and the parameters are read before that.
  platform.onModal = [&](QWidget* w) {
    shown = qobject_cast<GrowthCurveWindow*>(w);
    if (shown) linf = shown->parama, k = shown->paramb, t0 = shown->paramc;
    w->close();
  };
  button("cmd_graph")->click();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(linf, 95);
  // k and t0 are the values shown for the run with 90 (see BevertonHoltReadsItsLinf), not values
  // from "95,5".
  EXPECT_EQ(k, 1.3863);
  EXPECT_EQ(t0, 0.5125);
}

// The saved BMP is compared byte for byte with bmp_bytes of the canvas image.
TEST_F(MethodWindows, SavedChartHasNoOverlayStrip) {
  QTemporaryDir dir;
  load("lin_worked.csv");
  open(kGul);
  button("cmdgul")->click();
  // Something under the strip, to tell the screen from the saved picture.
  chart()->canvas().Scale(0, 0, 569, 385);
  // The line at y 5 crosses the whole width, passing under Label1 (x 552 to 568).
  chart()->canvas().Line(0, 5, 568, 5);
  const QString path = dir.filePath("gulland.bmp");
  platform.answers = {path};
  window->findChild<SaveIcon*>("imgSave")->click();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray saved = f.readAll();
  EXPECT_EQ(saved, bmp_bytes(image()));
  QImage back;
  ASSERT_TRUE(back.loadFromData(saved, "BMP"));
  EXPECT_EQ(back.size(), QSize(569, 385));
  // Masking with 0xffffff drops alpha; 0 means black, so the saved file holds the canvas pixel
  // under the strip.
  EXPECT_EQ(back.pixel(560, 5) & 0xffffff, 0u);
  const QImage screen = chart()->grab().toImage();
  // A widget grab includes child widgets, so Label1 covers the same pixel on screen, while x 500
  // lies outside the strip.
  EXPECT_EQ(screen.pixel(560, 5) & 0xffffff, 0xffffffu);  // covered by Label1 on screen
  EXPECT_EQ(screen.pixel(500, 5) & 0xffffff, 0u);
}

TEST_F(MethodWindows, F1OpensTheHelp) {
  open(kGulh);
  window->show();
  const auto keys = window->findChildren<QShortcut*>();
  // Exactly one QShortcut is expected; emitting activated directly triggers its slot, which
  // helpCalls counts.
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys[0]->key(), QKeySequence(Qt::Key_F1));
  emit keys[0]->activated();
  EXPECT_EQ(platform.helpCalls, 1);
}

// The 317 croaker of croaker2.csv: the rows paired one after another give
// Ford-Walford's L_inf 346.7, which the check text warns about; with "Usar
// medias por edad" each window shows what it shows on the per-age means
// (lin_croaker2_agg.csv, RealizarShowsTheRoundedResults above).
TEST_F(MethodWindows, MeansPerAgeAndTheDataChecks) {
  struct Case {
    const WindowKind& kind;
    QStringList on_means;  // L_inf (t0 for Beverton-Holt), k, a, b, r2
  };
  // The same values as the lin_croaker2_agg.csv rows of RealizarShowsTheRoundedResults, so ticking
  // the means on the raw file must equal loading the file of means.
  const Case cases[] = {
      {kFordw, {"435.6557", "0.1803", "71.8803", "0.835", "0.857"}},
      {kGul, {"435.6557", "0.1803", "71.8803", "-0.165", "0.1896"}},
      {kGulh, {"501.2054", "0.107", "53.6475", "-0.107", "0.0695"}},
      {kBevh, {"-5.2618", "0.1091", "5.6432", "-0.1091", "0.9269"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.name);
    const bool bevh = &c.kind == &kBevh;
    load("real/croaker2.csv");
    open(c.kind);
    auto* means = window->findChild<QCheckBox*>("chk_medias");
    auto* checks = window->findChild<QPlainTextEdit*>("txt_comprobaciones");
    ASSERT_NE(means, nullptr);
    ASSERT_NE(checks, nullptr);
    EXPECT_EQ(means->text(), QString::fromUtf8("Usar medias por edad"));
    EXPECT_FALSE(means->isChecked());  // off: the method as it always was
    EXPECT_FALSE(checks->isHidden());
    // On failure the streamed text prints the whole check text.
    EXPECT_TRUE(checks->toPlainText().contains("Hay edades repetidas (filas 1-317)"))
        << checks->toPlainText().toStdString();
    // Beverton-Holt's proposal fails on repeated ages; ticking the means
    // proposes from them (Gulland-Holt's L_inf of the per-age means).
    if (bevh) {
      EXPECT_EQ(text("txt_linf"), "");
    }
    // Only Ford-Walford is run on the raw rows before the means are ticked.
    if (&c.kind == &kFordw) {
      button(c.kind.run)->click();
      EXPECT_TRUE(text("txt_linf").startsWith("346.")) << text("txt_linf").toStdString();
    }
    // Ticking the box recomputes at once: the checks box hides, and Beverton-Holt proposes
    // Gulland-Holt's L_inf on the means (501.2054).
    means->setChecked(true);
    EXPECT_TRUE(checks->isHidden());  // the means have no repeated ages
    if (bevh) {
      EXPECT_EQ(text("txt_linf"), "501.2054");
    }
    button(c.kind.run)->click();
    EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
    EXPECT_EQ(results(bevh), c.on_means);
    delete window.data();
  }
  // A file of means has nothing to say: the box stays hidden.
  load("lin_croaker2_agg.csv");
  open(kGul);
  EXPECT_TRUE(window->findChild<QPlainTextEdit*>("txt_comprobaciones")->isHidden());
}

}  // namespace
}  // namespace nalvi
