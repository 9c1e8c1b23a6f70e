// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>
#include <memory>

#include "support/scripted_platform.h"
#include "ui/plot_view.h"

namespace nalvi {
namespace {

// Three observed points and a three-point fitted line with axis titles; the SVG check looks for
// the point series name.
plot::Plot two_series() {
  plot::Plot p;
  p.x_title = "Edad";
  p.y_title = "Talla";
  plot::PointSeries obs;
  obs.name = "Observaciones";
  obs.x = {1, 2, 3};
  obs.y = {10, 20, 25};
  p.points.push_back(obs);
  plot::LineSeries fit;
  fit.name = "Curva";
  fit.x = {1, 2, 3};
  fit.y = {11, 19, 26};
  p.lines.push_back(fit);
  return p;
}

struct PlotViewTest : ::testing::Test {
  testing::ScriptedPlatform platform;
  std::unique_ptr<PlotView> view;
  QTemporaryDir dir;

  void SetUp() override {
    // The view is sized 320 x 240 and shown, so a copy gives 320 x 240 and a PNG at scale 2 gives
    // 640 x 480.
    view = std::make_unique<PlotView>(platform, nullptr);
    view->resize(320, 240);
    view->setPlot(two_series());
    view->show();
  }
};

TEST_F(PlotViewTest, MenuExportsPngAtTheChosenScaleAndSvg) {
  std::unique_ptr<QMenu> menu(view->makeContextMenu(nullptr));
  const auto action = [&](const char* name) { return menu->findChild<QAction*>(name); };
  ASSERT_TRUE(action("copiar_imagen") && action("exportar_png") && action("exportar_svg"));
  EXPECT_EQ(action("exportar_png")->text(), QString::fromUtf8("Exportar como PNG..."));

  // The scale is asked first, then the path; a name without a suffix gets one.
  platform.answers = {"2", dir.filePath("curva")};
  action("exportar_png")->trigger();
  EXPECT_TRUE(platform.messages.empty()) << platform.lastMessage().toStdString();
  // "curva" had no suffix, so the file is written as curva.png.
  EXPECT_EQ(QImage(dir.filePath("curva.png")).size(), QSize(640, 480));

  platform.answers = {dir.filePath("curva.svg")};
  action("exportar_svg")->trigger();
  QFile svg(dir.filePath("curva.svg"));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  EXPECT_TRUE(svg.readAll().contains("Observaciones"));

  action("copiar_imagen")->trigger();
  EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(320, 240));
}

TEST_F(PlotViewTest, BadScaleOrCancelWritesNothing) {
  platform.answers = {"3"};
  view->exportPng();
  EXPECT_EQ(platform.lastMessage(), QString::fromUtf8("La escala debe ser 1, 2 o 4, no «3»."));
  // An empty scale answer cancels, and only that one answer is consumed.
  platform.answers = {""};  // scale dialog cancelled: no save dialog follows
  view->exportPng();
  platform.answers = {"1", ""};  // save dialog cancelled
  view->exportPng();
  // An empty queue shows each dialog took exactly its own answer, and the only message is the
  // scale error.
  EXPECT_TRUE(platform.answers.empty());
  EXPECT_EQ(platform.messages.size(), 1u);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  // Without a chart the menu's actions are off.
  view->clear(QString::fromUtf8("Sin resultados"));
  std::unique_ptr<QMenu> menu(view->makeContextMenu(nullptr));
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled());
}

}  // namespace
}  // namespace nalvi
