// The save icon's dialog flow around the bitmap writer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "render/bmp_file.h"
#include "ui/chart_view.h"
#include "support/scripted_platform.h"

namespace nalvi {
namespace {

TEST(SaveChart, AsksOnceAndWritesTheChartOrNothing) {
  QTemporaryDir dir;
  ChartView view(569, 385, nullptr);
  view.canvas().PSet(10, 10);
  testing::ScriptedPlatform platform;

  platform.answers = {QString()};  // cancel
  save_chart_dialog(platform, &view, view.canvas());
  ASSERT_EQ(platform.prompts.size(), 1u);
  EXPECT_EQ(platform.prompts[0].kind, "save");
  EXPECT_EQ(platform.prompts[0].title, QString::fromUtf8("Guardar Imagen"));
  EXPECT_EQ(platform.prompts[0].filters, QStringList{"Mapa de Bits(*.bmp)"});
  EXPECT_TRUE(platform.messages.empty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  const QString path = dir.filePath("sin extension");
  platform.answers = {path};
  save_chart_dialog(platform, &view, view.canvas());
  EXPECT_TRUE(platform.messages.empty());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), bmp_bytes(view.canvas().Image()));
}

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

}  // namespace
}  // namespace nalvi
