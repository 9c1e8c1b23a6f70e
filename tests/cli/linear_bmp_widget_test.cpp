// SPDX-License-Identifier: GPL-3.0-or-later
// The bitmap nalvi-cli writes is byte for byte the one the window's save icon
// writes after "Realizar" on the same file.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

#include "ui/app_context.h"
#include "core/data/data_file.h"
#include "ui/windows.h"
#include "ui/chart_view.h"
#include "support/scripted_platform.h"
#include "support/test_data.h"

namespace nalvi {
namespace {

// Returns the file's bytes, or an empty array when it cannot be opened, so a missing output fails
// the comparison rather than stopping the test.
QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(LinearBitmap, WindowAndCliWriteTheSameBytes) {
  struct Case {
    const char* command;
    // create builds the verb's window over the given context; run is the object name of its
    // calculate button, looked up with findChild.
    QWidget* (*create)(AppContext&);
    const char* run;
  };
  const Case cases[] = {
      {"ford-walford", create_frmfordw, "cmdfordw"},
      {"gulland", create_frmgul, "cmdgul"},
      {"gulland-holt", create_frmgulh, "cmdgulh"},
      {"beverton-holt", create_frmbevh, "cmdbevh"},
  };
  QTemporaryDir dir;
  for (const char* fixture : {"lin_croaker2_agg.csv", "lin_worked.csv"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.command) + " " + fixture);
      // A fresh platform and context for each case keep one case's dialog answers and messages out
      // of the next.
      testing::ScriptedPlatform platform;
      AppContext ctx(platform);
      ASSERT_EQ(load_data_file(ctx.state, test_data(fixture)), LoadResult::Loaded);
      std::unique_ptr<QWidget> window(c.create(ctx));
      window->findChild<QPushButton*>(c.run)->click();
      const QString from_window =
          dir.filePath(QString(c.command) + "-" + fixture + "-ventana.bmp");  // new: no replace question
      // The scripted platform answers the save dialog with this path, and an empty message list
      // shows the save went through without a complaint.
      platform.answers = {from_window};
      window->findChild<SaveIcon*>("imgSave")->click();
      ASSERT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();

      const QString from_cli = dir.filePath(QString(c.command) + "-" + fixture + "-cli.bmp");
      QProcess cli;
      cli.start(QString::fromUtf8(NALVI_CLI_EXE),
                {c.command, QString::fromStdString(test_data(fixture)), "--bmp", from_cli});
      ASSERT_TRUE(cli.waitForFinished(60000));
      EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

      const QByteArray a = read_all(from_window), b = read_all(from_cli);
      // 54 header bytes plus 385 rows of 569 pixels at 3 bytes each, each row padded to a multiple
      // of 4: 1707 rounds up to 1708, so 54 + 385 × 1708 = 657634 bytes.
      EXPECT_EQ(a.size(), 54 + 385 * ((569 * 3 + 3) / 4 * 4));
      EXPECT_TRUE(a == b);
    }
  }
}

}  // namespace
}  // namespace nalvi
