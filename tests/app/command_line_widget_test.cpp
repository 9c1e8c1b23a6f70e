// SPDX-License-Identifier: GPL-3.0-or-later
// `nalvi ARCHIVO`: the desktop's "Abrir con" names the file after the program.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "support/test_data.h"
#include "ui/shell_fixture.h"

namespace nalvi::testing {
namespace {

// Each case pairs an argument list with the file name it should yield: the first entry is the
// program and gives nothing by itself, an empty list gives an empty string, an entry like
// "--opcion" is passed over, and after a bare "--" the next entry is taken even though it starts
// with "-".
TEST(DataFileArgument, FirstNonOptionAfterTheProgram) {
  struct Case {
    QStringList arguments;
    QString expected;
  };
  const Case cases[] = {
      {{"nalvi"}, ""},
      {{}, ""},
      {{"nalvi", "datos.csv"}, "datos.csv"},
      {{"nalvi", "/tmp/a b/datos.csv", "otro.csv"}, "/tmp/a b/datos.csv"},
      {{"nalvi", "--opcion", "datos.csv"}, "datos.csv"},
      {{"nalvi", "--", "-raro.csv"}, "-raro.csv"},
      {{"nalvi", "--"}, ""},
  };
  for (const Case& c : cases) {
    // The joined arguments name the failing case in the test output.
    EXPECT_EQ(dataFileArgument(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
  }
}

using CommandLineFileTest = ShellTest;

TEST_F(CommandLineFileTest, NamedFileIsLoadedIntoTheDataTable) {
  makeMain();
  const QString path = QString::fromStdString(test_data("shell_three.csv"));
  EXPECT_TRUE(openDataFileArgument(*main, {"nalvi", path}));
  // Its row without length is left out, and said once.
  EXPECT_EQ(platform.messages.size(), 1u);
  // Four rows are counted: the file's rows less the one without length, and one data window opens.
  EXPECT_EQ(ctx.state.n_datos, 4);
  EXPECT_EQ(open_windows(ctx, "frmdata").size(), 1);
}

// With no file argument nothing is loaded or said; a path that does not exist gives exactly one
// message naming that path, leaves the row count at zero and opens no data window.
TEST_F(CommandLineFileTest, NoFileOpensNothingAndAMissingOneSaysSo) {
  makeMain();
  EXPECT_FALSE(openDataFileArgument(*main, {"nalvi"}));
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(open_windows(ctx, "frmdata").isEmpty());

  EXPECT_FALSE(openDataFileArgument(*main, {"nalvi", "/no/existe/datos.csv"}));
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].text.contains("/no/existe/datos.csv")) << platform.lastMessage().toStdString();
  EXPECT_EQ(ctx.state.n_datos, 0);
  EXPECT_TRUE(open_windows(ctx, "frmdata").isEmpty());
}

}  // namespace
}  // namespace nalvi::testing
