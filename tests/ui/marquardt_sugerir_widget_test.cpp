// SPDX-License-Identifier: GPL-3.0-or-later
// The non-linear window's "Sugerir" button: it fills the three initial
// values with the suggested start, as nalvi-cli sugerir prints it, and does
// nothing else.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "core/data/data_file.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"
#include "ui/app_context.h"
#include "ui/marquardt_window.h"
#include "ui/windows.h"

namespace nalvi {
namespace {

// The "textos" that nalvi-cli sugerir --json prints for a file.
QStringList cli_texts(const std::string& file, bool weighted) {
  // --ponderado is added only for the weighted case, matching the window's opt_pn option.
  std::vector<std::string> args = {"sugerir", file, "--json"};
  if (weighted) args.push_back("--ponderado");
  const testing::CliResult r = testing::run_cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  const QString json = QString::fromStdString(r.out);
  // Expects exactly three quoted strings without embedded quotes, separated by ", ". Otherwise
  // hasMatch fails and the captures come back empty.
  const QRegularExpressionMatch m =
      QRegularExpression(R"re("textos": \["([^"]*)", "([^"]*)", "([^"]*)"\])re").match(json);
  EXPECT_TRUE(m.hasMatch()) << r.out;
  return {m.captured(1), m.captured(2), m.captured(3)};
}

// Each test opens its own window through open. TearDown closes it and processes pending events.
struct SugerirTest : ::testing::Test {
  testing::ScriptedPlatform platform;
  AppContext ctx{platform};
  MarquardtWindow* w = nullptr;

  // The file is loaded into ctx.state before create_frmMarq, so the window opens with data and
  // with Sugerir enabled.
  void open(const char* file) {
    ASSERT_EQ(load_data_file(ctx.state, test_data(file)), LoadResult::Loaded);
    w = static_cast<MarquardtWindow*>(create_frmMarq(ctx));
    w->show();
  }
  void TearDown() override {
    if (w) w->close();
    QApplication::processEvents();
  }
  // Text2, Text3 and Text4 hold the L_inf, K and t0 starts, in that order.
  QStringList boxes() const {
    return {w->findChild<QLineEdit*>("Text2")->text(), w->findChild<QLineEdit*>("Text3")->text(),
            w->findChild<QLineEdit*>("Text4")->text()};
  }
};

TEST_F(SugerirTest, FillsTheBoxesOnlyAndTheFitThenRuns) {
  // Aggregated cabezon unweighted: the default start overflows, the
  // suggested one converges.
  open("real/cabezon_agg.csv");
  auto* sugerir = w->findChild<QPushButton*>("cmd_sugerir");
  ASSERT_NE(sugerir, nullptr);
  EXPECT_EQ(sugerir->text(), "Sugerir");
  auto* realizar = w->findChild<QPushButton*>("Command1");
  const bool realizar_enabled = realizar->isEnabled();

  // The boxes must equal the CLI's unweighted texts, since no option is chosen yet.
  sugerir->click();
  const QStringList texts = boxes();
  EXPECT_EQ(texts, cli_texts(test_data("real/cabezon_agg.csv"), false));
  // Each value must be fixed-point with exactly four decimals and an optional minus, for example
  // -0.1234. An exponent or a bare integer fails.
  for (const QString& t : texts)
    EXPECT_TRUE(QRegularExpression(R"(^-?\d+\.\d{4}$)").match(t).hasMatch()) << t.toStdString();
  // Nothing else moved: no option chosen, no report, no results, no message.
  EXPECT_FALSE(w->findChild<QRadioButton*>("opt_npn")->isChecked());
  EXPECT_FALSE(w->findChild<QRadioButton*>("opt_pn")->isChecked());
  EXPECT_EQ(realizar->isEnabled(), realizar_enabled);
  EXPECT_TRUE(w->reportText().isEmpty());
  // MSHFlexGrid1 cell (1,1) holds the L_inf estimate. It stays empty when no fit has run.
  EXPECT_TRUE(w->findChild<QTableWidget*>("MSHFlexGrid1")->item(1, 1)->text().isEmpty());
  EXPECT_TRUE(platform.messages.empty());

  // From the suggested start, an unweighted run must finish without any message and fill the grid.
  w->findChild<QRadioButton*>("opt_npn")->click();
  realizar->click();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  EXPECT_FALSE(w->findChild<QTableWidget*>("MSHFlexGrid1")->item(1, 1)->text().isEmpty());
}

TEST_F(SugerirTest, WeightedWhenTheWeightedOptionIsChosen) {
  open("real/cabezon_agg.csv");
  w->findChild<QRadioButton*>("opt_pn")->click();
  w->findChild<QPushButton*>("cmd_sugerir")->click();
  EXPECT_EQ(boxes(), cli_texts(test_data("real/cabezon_agg.csv"), true));
  // The two suggestions differ for this file, so the button must follow the chosen option rather
  // than a fixed mode.
  EXPECT_NE(boxes(), cli_texts(test_data("real/cabezon_agg.csv"), false));
}

// Opened with no data loaded, the window starts with Sugerir disabled.
TEST_F(SugerirTest, OffWithoutData) {
  w = static_cast<MarquardtWindow*>(create_frmMarq(ctx));
  w->show();
  EXPECT_FALSE(w->findChild<QPushButton*>("cmd_sugerir")->isEnabled());
}

}  // namespace
}  // namespace nalvi
