// SPDX-License-Identifier: GPL-3.0-or-later
// The save icon's dialog flow around the bitmap writer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <memory>
#include <QFile>
#include <QTemporaryDir>

#include "core/data/data_file.h"
#include "render/bmp_file.h"
#include "ui/chart_view.h"
#include "support/scripted_platform.h"
#include "ui/platform/platform.h"

namespace nalvi {
namespace {

// The first reply is an empty QString, which the dialog flow treats as a cancel: one "save" prompt
// is recorded and nothing is written. The second reply is a real path, and the file there must
// hold exactly bmp_bytes of the canvas image.
TEST(SaveChart, AsksOnceAndWritesTheChartOrNothing) {
  QTemporaryDir dir;
  ChartView view(569, 385, nullptr);
  // The canvas is drawn on before saving, so the bytes compared below come from a changed image
  // rather than a fresh canvas.
  view.canvas().PSet(10, 10);
  testing::ScriptedPlatform platform;

  // Assigning `answers` replaces the queue, so each save_chart_dialog call below starts from
  // exactly one scripted reply.
  platform.answers = {QString()};  // cancel
  save_chart_dialog(platform, &view, view.canvas());
  ASSERT_EQ(platform.prompts.size(), 1u);
  EXPECT_EQ(platform.prompts[0].kind, "save");
  EXPECT_EQ(platform.prompts[0].title, QString::fromUtf8("Guardar Imagen"));
  EXPECT_EQ(platform.prompts[0].filters, QStringList{"Mapa de Bits(*.bmp)"});
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  // The path has no ".bmp". The file must appear under exactly this name, so save_chart_dialog
  // writes where the platform answered and adds no extension itself; the real dialog adds it, as a
  // later test checks.
  const QString path = dir.filePath("sin extension");
  platform.answers = {path};
  save_chart_dialog(platform, &view, view.canvas());
  EXPECT_TRUE(platform.messages.empty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bmp_bytes(view.canvas().Image()));
}

// A path inside a folder that does not exist makes the write fail. The single message must start
// with the failure text and have no icon and an empty caption.
TEST(SaveChart, ReportsAFailureWithoutACaptionOfItsOwn) {
  QTemporaryDir dir;
  ChartView view(569, 385, nullptr);
  testing::ScriptedPlatform platform;
  platform.answers = {dir.filePath("no-existe/grafico.bmp")};
  save_chart_dialog(platform, &view, view.canvas());
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(platform.messages[0].text.startsWith(QString::fromUtf8("No se pudo guardar la imagen")));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_EQ(platform.messages[0].caption, QString());
}

// The real dialog is a save dialog that asks before replacing a file and
// completes a bare name with the filter's extension.
TEST(SaveChart, TheDialogAsksBeforeReplacing) {
  QWidget owner;
  // The dialog is declared after `owner`, so the unique_ptr destroys it before `owner` goes out of
  // scope.
  const std::unique_ptr<QFileDialog> dialog(make_save_dialog(&owner, "Guardar Imagen", {"Mapa de Bits(*.bmp)"}));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  // A name typed without an extension gets ".bmp", so the file opens anywhere.
  EXPECT_EQ(dialog->defaultSuffix(), "bmp");
}

TEST(SaveChart, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
  QTemporaryDir dir;
  ChartView view(569, 385, nullptr);
  testing::ScriptedPlatform platform;
  const QString path = dir.filePath("grafico.bmp");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("anterior");
  }
  // The file is reopened on every call. An unreadable file gives an empty QByteArray, which fails
  // both comparisons that follow.
  const auto content = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  platform.answers = {path};
  // The replace question takes its reply from `replaceAnswers`, separately from the file name in
  // `answers`. Answering false must leave "anterior" in place after the second, "replace", prompt.
  platform.replaceAnswers = {false};
  save_chart_dialog(platform, &view, view.canvas());
  EXPECT_EQ(content(), QByteArray("anterior"));
  ASSERT_EQ(platform.prompts.size(), 2u);
  EXPECT_EQ(platform.prompts[1].kind, "replace");

  platform.answers = {path};
  platform.replaceAnswers = {true};
  save_chart_dialog(platform, &view, view.canvas());
  EXPECT_EQ(content(), bmp_bytes(view.canvas().Image()));
  EXPECT_TRUE(platform.messages.empty());
}

// Even when the user says yes, the data file that was read is not replaced.
TEST(SaveChart, NeverReplacesTheLoadedDataFile) {
  QTemporaryDir dir;
  const QString data = dir.filePath("datos.csv");
  {
    QFile f(data);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("1,10\n2,20\n3,30\n");
  }
  // `s` is a local Workspace that is never passed to save_chart_dialog. The refusal therefore
  // depends on load_data_file recording the loaded path somewhere that call can reach.
  Workspace s;
  // QFile::encodeName turns the QString path into the local 8-bit encoding for the std::string
  // interface.
  ASSERT_EQ(load_data_file(s, QFile::encodeName(data).toStdString()), LoadResult::Loaded);
  ChartView view(569, 385, nullptr);
  testing::ScriptedPlatform platform;
  platform.answers = {data};
  platform.replaceAnswers = {true};
  save_chart_dialog(platform, &view, view.canvas());
  ASSERT_EQ(platform.messages.size(), 1u);
  // The streamed text prints the actual message when the contains check fails.
  EXPECT_TRUE(platform.messages[0].text.contains(QString::fromUtf8("es el archivo de datos leído")))
      << platform.messages[0].text.toStdString();
  QFile f(data);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("1,10\n2,20\n3,30\n"));
}

}  // namespace
}  // namespace nalvi
