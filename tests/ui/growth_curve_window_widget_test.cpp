// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <tuple>

#include "ui/app_context.h"
#include "core/data/data_file.h"
#include "core/data/numtext.h"
#include "ui/windows.h"
#include "render/bmp_file.h"
#include "ui/chart_view.h"
#include "core/charts/growth_chart.h"
#include "support/scripted_platform.h"
#include "support/state_builder.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

using testing::ScriptedPlatform;

// Ten ages with rising lengths give the chart a full set of observations.
void fill_ages_1_to_10(Workspace& s) {
  testing::fill_state(s, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {18, 33, 45, 55, 63, 70, 75, 80, 83, 86});
}

// The reference image draws the same chart on a canvas of the window's chart size. Tests compare
// it with the window's canvas pixel for pixel.
QImage expected_chart(const Workspace& s, double linf, double k, double t0) {
  ImageCanvas c(kGrowthChartWidth, kGrowthChartHeight);
  draw_growth_chart(c, s, linf, k, t0);
  return c.Image();
}

QString text_of(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(name)->text(); }

// TearDown deletes every modal still listed. A test that closes its window itself must clear
// platform.modals, as the first test does, so the window is not deleted twice.
struct GraphFixture : ::testing::Test {
  ScriptedPlatform platform;
  AppContext ctx{platform};
  QWidget owner;
  void TearDown() override {
    for (QWidget* w : platform.modals) delete w;  // those a test has not closed
  }
  QWidget* open(double linf, double k, double t0) {
    // Each call must register exactly one new modal with the platform; the newest one is returned.
    const std::size_t before = platform.modals.size();
    open_frmgraph(ctx, &owner, linf, k, t0);
    EXPECT_EQ(platform.modals.size(), before + 1);
    return platform.modals.back();
  }
};

TEST_F(GraphFixture, OpensModalOverItsOwnerWithTextsAndChart) {
  fill_ages_1_to_10(ctx.state);
  // As a double, 0.1 + 0.2 is 0.30000000000000004, and Text3 shows exactly that, as the shortest
  // text that reads back to the same value.
  QWidget* w = open(100, 0.2, 0.1 + 0.2);
  EXPECT_EQ(w->objectName(), "frmgraph");
  EXPECT_EQ(w->windowTitle(), QString::fromUtf8("Gráfico de von Bertalanffy"));
  EXPECT_EQ(w->parentWidget(), &owner);
  EXPECT_TRUE(w->isWindow());
  EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
  // Full-precision shortest texts.
  EXPECT_EQ(text_of(w, "Text1"), "100");
  EXPECT_EQ(text_of(w, "Text2"), "0.2");
  EXPECT_EQ(text_of(w, "Text3"), "0.30000000000000004");
  EXPECT_EQ(w->findChild<QLabel*>("Label1")->text(), " L_Inf");
  EXPECT_EQ(w->findChild<QLabel*>("Label2")->text(), " K");
  EXPECT_EQ(w->findChild<QLabel*>("Label3")->text(), " t0");
  EXPECT_EQ(w->findChild<QPushButton*>("Command1")->text(), "Cerrar");
  EXPECT_EQ(w->findChild<SaveIcon*>("imgSave")->geometry(), QRect(88, 192, 32, 32));

  auto* chart = w->findChild<ChartView*>("Picture1");
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->geometry(), QRect(128, 0, 601, 417));
  EXPECT_EQ(chart->canvas().Image(), expected_chart(ctx.state, 100, 0.2, 0.1 + 0.2));
  EXPECT_TRUE(platform.messages.empty());

  // Editing a box changes nothing.
  w->findChild<QLineEdit*>("Text1")->setText("50");
  // The chart is drawn once from the opening parameters; the boxes do not feed back into it.
  EXPECT_EQ(chart->canvas().Image(), expected_chart(ctx.state, 100, 0.2, 0.1 + 0.2));

  // WA_DeleteOnClose only posts a deferred delete. Processing DeferredDelete events carries it
  // out, and the QPointer going null proves the window was deleted. The list is then cleared for
  // TearDown.
  QPointer<QWidget> guard(w);
  w->findChild<QPushButton*>("Command1")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
  platform.modals.clear();
}

TEST_F(GraphFixture, EveryOpeningIsAFreshWindowWithItsOwnCurve) {
  fill_ages_1_to_10(ctx.state);
  QWidget* first = open(100, 0.2, 0);
  QWidget* second = open(90, 0.3, -0.5);
  EXPECT_NE(first, second);
  EXPECT_EQ(text_of(first, "Text1"), "100");
  EXPECT_EQ(text_of(second, "Text1"), "90");
  EXPECT_EQ(second->findChild<ChartView*>()->canvas().Image(), expected_chart(ctx.state, 90, 0.3, -0.5));
  EXPECT_NE(first->findChild<ChartView*>()->canvas().Image(), second->findChild<ChartView*>()->canvas().Image());
}

TEST_F(GraphFixture, AFailingDrawingIsReportedAndTheWindowStillOpens) {
  fill_ages_1_to_10(ctx.state);
  QWidget* w = open(100, -200, 0);  // exp(200 t) overflows
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text.toStdString(), fail::kExpOverflow);
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_EQ(platform.messages[0].caption, "");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(text_of(w, "Text1"), "100");
  EXPECT_EQ(text_of(w, "Text2"), "-200");
  EXPECT_EQ(text_of(w, "Text3"), "0");
  // When drawing fails, the canvas keeps its white fill.
  QImage white(kGrowthChartWidth, kGrowthChartHeight, QImage::Format_RGB32);
  white.fill(Qt::white);
  EXPECT_EQ(w->findChild<ChartView*>()->canvas().Image(), white);
}

// Coordinates a double holds but single precision does not fail like the
// method charts, instead of leaving a blank chart without a word.
TEST_F(GraphFixture, CoordinatesBeyondSinglePrecisionAreAnOverflow) {
  fill_ages_1_to_10(ctx.state);
  // The two cases reach a too-large coordinate differently: through L_inf itself, and through an
  // age offset of t0 = 500.
  for (const auto& [linf, k, t0] : {std::tuple{1e39, 0.3, 0.0}, std::tuple{100.0, 0.3, 500.0}}) {
    platform.messages.clear();
    open(linf, k, t0);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].text.toStdString(), fail::kOverflow);
  }
}

TEST_F(GraphFixture, SaveIconWritesTheChartOrNothingOnCancel) {
  fill_ages_1_to_10(ctx.state);
  QWidget* w = open(100, 0.2, 0);
  auto* save = w->findChild<SaveIcon*>("imgSave");
  QTemporaryDir dir;
  const QString path = dir.filePath("curva");  // no extension added

  // An empty answer stands for a cancelled dialog, and nothing is written into the directory.
  platform.answers.push_back("");
  save->click();
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  platform.answers.push_back(path);
  save->click();
  ASSERT_EQ(platform.prompts.size(), 2u);
  EXPECT_EQ(platform.prompts[1].kind, "save");
  EXPECT_EQ(platform.prompts[1].title, "Guardar Imagen");
  EXPECT_EQ(platform.prompts[1].filters, QStringList{"Mapa de Bits(*.bmp)"});
  // The file is written at the path exactly as answered, with no ".bmp" added.
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bmp_bytes(expected_chart(ctx.state, 100, 0.2, 0)));
  EXPECT_TRUE(platform.messages.empty());
}

// The bitmap the window saves and the one nalvi-cli curva writes for the
// same file and parameters are the same bytes.
TEST_F(GraphFixture, SavedBitmapEqualsTheCommandLineOne) {
  const std::string file = test_data("gc_croaker2_agg.csv");
  ASSERT_EQ(load_data_file(ctx.state, file), LoadResult::Loaded);
  // The same strings go to Val for the window and to the command line, so both sides parse
  // identical text.
  const char *linf = "452.1234", *k = "0.2817", *t0 = "-0.9351";
  QWidget* w = open(Val(linf), Val(k), Val(t0));
  ASSERT_TRUE(platform.messages.empty());

  QTemporaryDir dir;
  const QString from_window = dir.filePath("ventana.bmp");
  const QString from_cli = dir.filePath("cli.bmp");
  platform.answers.push_back(from_window);
  w->findChild<SaveIcon*>("imgSave")->click();

  QProcess cli;
  cli.start(NALVI_CLI_EXE,
            {"curva", QString::fromStdString(file), "--linf", linf, "--k", k, "--t0", t0, "--bmp", from_cli});
  // Waits up to 60 seconds for the command-line run to finish.
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

  QFile a(from_window), b(from_cli);
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  const QByteArray window_bytes = a.readAll();
  // 601 × 417 × 3 is 751,851 bytes. A larger file holds more than three bytes for each pixel of
  // the chart, so it is not empty or cut short.
  EXPECT_GT(window_bytes.size(), 601 * 417 * 3);
  EXPECT_TRUE(window_bytes == b.readAll());
}

TEST_F(GraphFixture, F1OpensTheHelp) {
  fill_ages_1_to_10(ctx.state);
  QWidget* w = open(100, 0.2, 0);
  auto* f1 = w->findChild<QShortcut*>();
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->key(), QKeySequence(Qt::Key_F1));
  // Emitting activated stands in for pressing F1, and the platform counts the help call.
  emit f1->activated();
  EXPECT_EQ(platform.helpCalls, 1);
}

}  // namespace
}  // namespace nalvi
