// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

#include "ui/platform/help_viewer.h"
#include "ui/platform/platform.h"

namespace nalvi {
namespace {

// topicUrl resolves a topic inside qrc:/help, adds ".html" to a bare name and keeps a fragment;
// empty, unknown, path-escaping, absolute or external topics fall back to the contents page.
TEST(HelpViewer, TopicsResolveToEmbeddedPagesOrTheContents) {
  // The help pages must be compiled into the resources, or every case would fall back.
  ASSERT_TRUE(QFile::exists(":/help/index.html"));
  const QUrl contents("qrc:/help/index.html");
  struct Case {
    const char* topic;
    QUrl expected;
  };
  const Case cases[] = {
      {"", contents},
      {"gulland.html", QUrl("qrc:/help/gulland.html")},
      {"gulland", QUrl("qrc:/help/gulland.html")},
      {"marquardt.html#pesos", QUrl("qrc:/help/marquardt.html#pesos")},
      {"no-existe.html", contents},
      {"../../etc/passwd", contents},  // never outside the help folder
      {"/etc/passwd", contents},
      {"http://example.com/x.html", contents},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    EXPECT_EQ(HelpViewer::topicUrl(QString::fromUtf8(c.topic)), c.expected);
  }
}

TEST(HelpViewer, OneWindowShowsTheContentsAndNavigatesBackAndForward) {
  QtPlatform platform;
  EXPECT_EQ(platform.helpWindow(), nullptr);
  // A null parent gives a top-level window, and the empty topic gives the contents page.
  platform.showHelp(nullptr, {});
  QWidget* viewer = platform.helpWindow();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_EQ(viewer->parentWidget(), nullptr);
  EXPECT_FALSE(viewer->isModal());
  auto* browser = viewer->findChild<QTextBrowser*>("txtHelp");
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->source(), QUrl("qrc:/help/index.html"));
  EXPECT_FALSE(browser->toPlainText().isEmpty());

  platform.showHelp(nullptr, "gulland.html");
  // The second request reuses the window and navigates it, so its history has two entries and back
  // becomes enabled.
  EXPECT_EQ(platform.helpWindow(), viewer);  // still one window
  EXPECT_EQ(browser->source(), QUrl("qrc:/help/gulland.html"));

  auto* back = viewer->findChild<QToolButton*>("cmdBack");
  auto* forward = viewer->findChild<QToolButton*>("cmdForward");
  ASSERT_TRUE(back->isEnabled());
  back->click();
  EXPECT_EQ(browser->source(), QUrl("qrc:/help/index.html"));
  ASSERT_TRUE(forward->isEnabled());
  forward->click();
  EXPECT_EQ(browser->source(), QUrl("qrc:/help/gulland.html"));
  viewer->findChild<QToolButton*>("cmdContents")->click();
  EXPECT_EQ(browser->source(), QUrl("qrc:/help/index.html"));

  // Closed by the user, it comes back on the next request.
  viewer->close();
  platform.showHelp(nullptr, {});
  EXPECT_TRUE(platform.helpWindow()->isVisible());
}

// The pages share one linked style sheet: a page that lost the link, or a
// sheet missing from the resources, shows plain black headings.
TEST(HelpViewer, EveryPageTakesItsLookFromTheSharedStyleSheet) {
  ASSERT_TRUE(QFile::exists(":/help/estilo.css"));
  const QStringList pages = QDir(":/help").entryList({"*.html"});
  ASSERT_FALSE(pages.isEmpty());
  HelpViewer viewer;
  auto* browser = viewer.findChild<QTextBrowser*>("txtHelp");
  ASSERT_NE(browser, nullptr);
  for (const QString& page : pages) {
    SCOPED_TRACE(page.toStdString());
    viewer.showTopic(page);
    ASSERT_EQ(browser->source(), QUrl("qrc:/help/" + page));
    // Walks the blocks to the first level-1 heading and reads the foreground colour of its first
    // fragment, which is set by the shared sheet.
    QTextBlock heading = browser->document()->begin();
    while (heading.isValid() && heading.blockFormat().headingLevel() != 1) heading = heading.next();
    ASSERT_TRUE(heading.isValid());
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color().name().toStdString(), "#1f4e79");
  }
}

TEST(QtPlatformSettings, KeptUnderNalviInTheSettingsSection) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // User-scope native settings are redirected into the temporary directory, so the test writes
  // nowhere else.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
  QtPlatform platform;
  // The default is returned while the key is unset.
  EXPECT_EQ(platform.setting("Settings", "MainLeft", "1000"), "1000");
  platform.setSetting("Settings", "MainLeft", "1500");
  EXPECT_EQ(platform.setting("Settings", "MainLeft", "1000"), "1500");

  // The value must land in <dir>/Nalvi/Nalvi.conf, read as INI, with "Settings" as its section.
  QSettings file(dir.path() + "/Nalvi/Nalvi.conf", QSettings::IniFormat);
  EXPECT_EQ(file.value("Settings/MainLeft").toString(), "1500");
}

TEST(QtPlatformModal, ReturnsWhenTheWindowIsClosedWithoutBeingDeleted) {
  QtPlatform platform;
  QWidget owned;  // owned by the caller: closing only hides it
  bool closed_from_loop = false;
  // The queued lambda runs only once an event loop spins, which happens inside showModal, so close
  // is called while the modal waits.
  QMetaObject::invokeMethod(
      &owned, [&] { closed_from_loop = owned.close(); }, Qt::QueuedConnection);
  platform.showModal(&owned, nullptr);
  EXPECT_TRUE(closed_from_loop);
  EXPECT_FALSE(owned.isVisible());
}

}  // namespace
}  // namespace nalvi
