// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QDate>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <string>
#include <vector>

#include "ui/shell_fixture.h"

namespace nalvi::testing {
namespace {

// The whole menu tree, in order: each entry is a menu's objectName and the
// objectNames of its items ("" would be an unnamed item, which must not exist).
struct MenuSpec {
  const char* menu;
  const char* caption;
  std::vector<const char*> items;
};

// Checks the full menu bar: names, order, captions, enabled and visible state, shortcuts and
// separators. Any item that is added, renamed or moved makes it fail.
TEST_F(ShellTest, MenuTreeHasEveryItemWithItsCaptionInOrder) {
  MainWindow& w = makeMain();
  EXPECT_EQ(w.objectName(), "frmMain");
  EXPECT_EQ(w.windowTitle(), "Nalvi");

  const std::vector<MenuSpec> menus = {
      {"mnuFile",
       "&Archivo",
       {"mnuFileOpen", "mnuFileImport", "mnuFileData", "mnuFileMarcado", "mnuFileOpenLfq", "mnuFileBarRecent",
        "mnuFileRecent1", "mnuFileRecent2", "mnuFileRecent3", "mnuFileRecent4", "mnuFileBar0", "mnuFileExit"}},
      {"mnumetodos", "Métodos", {"mnulin", "mnumetodosBar4", "mnunolin"}},
      {"mnulin",
       "Lineales",
       {"mnumetodosfordw", "mnumetodosBar1", "mnumetodosGul", "mnumetodosBar2", "mnumetodosgulh", "mnumetodosBar3",
        "mnumetodosbevh"}},
      {"mnunolin", "No Lineales", {"dnrp"}},
      {"mnu_est",
       "Estimación",
       {"mnu_vb", "mnu_analisis", "mnu_grupos", "mnu_marcado", "mnu_frecuencias", "mnu_modelos"}},
      {"mnuHelp", "Ay&uda", {"mnu_cont", "mnuHelpAbout"}},
  };
  // The same checks run once for each of the six menus, so the trace labels every failure with the
  // menu it came from.
  for (const MenuSpec& m : menus) {
    SCOPED_TRACE(m.menu);
    // The lookup is by objectName anywhere under the window. Submenus such as mnulin are found
    // this way even though they hang under mnumetodos.
    auto* menu = w.findChild<QMenu*>(m.menu);
    ASSERT_NE(menu, nullptr);
    // Captions are compared after UTF-8 decoding, so accented titles such as Métodos match. The &
    // mnemonic markers are part of the expected title.
    EXPECT_EQ(menu->title(), QString::fromUtf8(m.caption));
    std::vector<std::string> names;
    // The whole list of names is compared, not just its length. This catches reordering, and an
    // unnamed action shows up as an empty string.
    for (QAction* a : menu->actions()) names.push_back(a->objectName().toStdString());
    EXPECT_EQ(names, std::vector<std::string>(m.items.begin(), m.items.end()));
  }

  // The top level, in order.
  std::vector<std::string> top;
  // The bar must hold only the four top-level menus. The Lineales and No Lineales submenus sit
  // inside mnumetodos and must not show up here.
  for (QAction* a : w.menuBar()->actions()) top.push_back(a->objectName().toStdString());
  EXPECT_EQ(top, (std::vector<std::string>{"mnuFile", "mnumetodos", "mnu_est", "mnuHelp"}));

  // Captions are checked only for these items. The recent-file slots, import, data, analysis and
  // models items are checked above only for name and position.
  const std::vector<std::pair<const char*, const char*>> captions = {
      {"mnuFileOpen", "A&brir..."},
      {"mnuFileExit", "&Salir"},
      {"mnumetodosfordw", "Ford-Walford"},
      {"mnumetodosGul", "Gulland"},
      {"mnumetodosgulh", "Gulland-Holt"},
      {"mnumetodosbevh", "Beverton-Holt"},
      {"dnrp", "Marquardt-Levenberg"},
      {"mnu_vb", "von Bertalanffy"},
      {"mnu_grupos", "Comparar grupos..."},
      {"mnu_marcado", "Marcado y recaptura..."},
      {"mnuFileMarcado", "Abrir marcado y recaptura..."},
      {"mnu_frecuencias", "Frecuencias de tallas..."},
      {"mnuFileOpenLfq", "Abrir &frecuencias de tallas..."},
      {"mnu_cont", "Contenido"},
      {"mnuHelpAbout", "&Acerca de ..."},
  };
  for (const auto& [name, caption] : captions) {
    SCOPED_TRACE(name);
    auto* a = w.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), QString::fromUtf8(caption));
    // Every listed item must be enabled and visible straight after makeMain, before any data is
    // loaded.
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(a->isVisible());
    // Only the file commands have keys: Ctrl+O, Ctrl+I, Ctrl+Q.
    const QString name_text = QString::fromUtf8(name);
    // QKeySequence::Open is the platform's standard open key. Every listed item other than Open
    // and Exit must have an empty sequence, so a stray key on any item fails.
    const QKeySequence key = name_text == "mnuFileOpen"   ? QKeySequence(QKeySequence::Open)
                             : name_text == "mnuFileExit" ? QKeySequence(Qt::CTRL | Qt::Key_Q)
                                                          : QKeySequence();
    EXPECT_EQ(a->shortcut(), key);
  }
  EXPECT_EQ(w.findChild<QAction*>("mnuFileImport")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  // Each name must be a separator action, not a captioned item. mnuFileBarRecent is not listed, so
  // it is not required to be a separator.
  for (const char* bar : {"mnuFileBar0", "mnumetodosBar1", "mnumetodosBar2", "mnumetodosBar3", "mnumetodosBar4"}) {
    auto* a = w.findChild<QAction*>(bar);
    ASSERT_NE(a, nullptr) << bar;
    EXPECT_TRUE(a->isSeparator()) << bar;
  }
}

// The status bar must carry exactly three labels: the state text, the date and the time.
TEST_F(ShellTest, StatusBarShowsStateDateAndTime) {
  MainWindow& w = makeMain();
  auto* bar = w.findChild<QStatusBar*>("sbStatusBar");
  ASSERT_NE(bar, nullptr);
  // FindDirectChildrenOnly keeps labels nested inside other children of the bar from being
  // counted.
  const QList<QLabel*> panels = bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(panels.size(), 3);
  EXPECT_EQ(w.findChild<QLabel*>("sbStatusBarText")->text(), "Estado :");
  const QString today = QDate::currentDate().toString("dd/MM/yyyy");
  const QString date = w.findChild<QLabel*>("sbStatusBarDate")->text();
  // Midnight may pass between the two readings.
  EXPECT_TRUE(date == today || date == QDate::currentDate().addDays(-1).toString("dd/MM/yyyy")) << date.toStdString();
  // Only the HH:mm shape is checked, not the value, because the clock moves. Seconds or an AM/PM
  // suffix would make fromString fail and isValid return false.
  EXPECT_TRUE(QTime::fromString(w.findChild<QLabel*>("sbStatusBarTime")->text(), "HH:mm").isValid());
}

// Every window-opening command, with the window it opens.
struct Opener {
  // item is the objectName of the action to trigger.
  const char* item;
  // window is the objectName that open_windows looks for after the trigger.
  const char* window;
};
// Ten commands that each open a window. mnu_cont is absent because it opens the help rather than a
// window.
const Opener kOpeners[] = {
    {"mnumetodosfordw", "frmfordw"},       {"mnumetodosGul", "frmgul"},  {"mnumetodosgulh", "frmgulh"},
    {"mnumetodosbevh", "frmbevh"},         {"dnrp", "frmMarq"},          {"mnu_vb", "frmvonb"},
    {"mnu_grupos", "frmgrupos"},           {"mnuHelpAbout", "frmAbout"}, {"mnu_marcado", "frmMarcado"},
    {"mnu_frecuencias", "frmFrecuencias"},
};

// For each command, checks three things: one top-level, non-modal instance; the live instance is
// reused on a second trigger; after close and destruction, a fresh instance is built.
TEST_F(ShellTest, EachCommandKeepsOneInstanceAndReopensAfterClose) {
  makeMain();
  for (const Opener& o : kOpeners) {
    SCOPED_TRACE(o.item);
    trigger(o.item);
    ASSERT_EQ(open_windows(ctx, o.window).size(), 1);
    // The QPointer nulls itself when the window is deleted. That lets the destruction check below
    // run without touching freed memory.
    QPointer<QWidget> first = open_windows(ctx, o.window).front();
    EXPECT_EQ(first->parentWidget(), nullptr);  // no owner
    EXPECT_FALSE(first->isModal());
    // What the window shows survives a second command.
    first->setProperty("marker", 42);
    trigger(o.item);
    ASSERT_EQ(open_windows(ctx, o.window).size(), 1);
    EXPECT_EQ(open_windows(ctx, o.window).front(), first.data());
    EXPECT_EQ(first->property("marker").toInt(), 42);

    // Closed, it is destroyed, and the next command opens a fresh one.
    first->close();
    // Destruction is checked only after flush_deletes, so deletion may be deferred rather than
    // done inside close.
    flush_deletes();
    EXPECT_TRUE(first.isNull());
    trigger(o.item);
    ASSERT_EQ(open_windows(ctx, o.window).size(), 1);
    // No marker means this instance is new, not the one closed above.
    EXPECT_FALSE(open_windows(ctx, o.window).front()->property("marker").isValid());
  }
}

// Exit must hide the main window and close the three opened windows in reverse order of opening.
TEST_F(ShellTest, ClosingMainClosesEveryOtherWindowNewestFirst) {
  MainWindow& w = makeMain();
  std::vector<std::string> closed;
  // Logs the objectName of each watched object that gets a Close event. It returns false so every
  // close still goes through.
  struct CloseLog : QObject {
    std::vector<std::string>* log;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Close) log->push_back(o->objectName().toStdString());
      return false;
    }
  } spy;
  spy.log = &closed;
  // The windows open in the order gul, About, Marq. Newest-first closing therefore logs frmMarq,
  // frmAbout, frmgul.
  for (const char* item : {"mnumetodosGul", "mnuHelpAbout", "dnrp"}) trigger(item);
  std::vector<QPointer<QWidget>> others;
  // The filter goes on whatever ctx.loadedWindows lists. The size check below requires that to be
  // exactly the three opened windows, without the main one.
  for (QWidget* o : ctx.loadedWindows()) {
    o->installEventFilter(&spy);
    others.emplace_back(o);
  }
  ASSERT_EQ(others.size(), 3u);

  trigger("mnuFileExit");
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(closed, (std::vector<std::string>{"frmMarq", "frmAbout", "frmgul"}));
  flush_deletes();
  // Being hidden is not enough: every other window must be destroyed once deferred deletes are
  // processed.
  for (const auto& o : others) EXPECT_TRUE(o.isNull());
}

// Contents must make exactly one help call with an empty topic and show no message box.
TEST_F(ShellTest, ContentsCommandOpensTheHelpAtItsContentsPage) {
  makeMain();
  trigger("mnu_cont");
  EXPECT_EQ(platform.helpCalls, 1);
  EXPECT_TRUE(platform.lastHelpTopic.isEmpty());
  EXPECT_TRUE(platform.messages.empty());
}

// Geometry ----------------------------------------------------------------

class RecordingPlatform : public ScriptedPlatform {
 public:
  // Keys are kept in the order setSetting received them, duplicates included, so tests can check
  // both which keys were written and in what order.
  std::vector<std::string> written;  // keys in write order
  // Forwards to the base class after recording, so platform.settings still holds the value that
  // stored() and later windows read back.
  void setSetting(const QString& section, const QString& key, const QString& value) override {
    written.push_back(key.toStdString());
    ScriptedPlatform::setSetting(section, key, value);
  }
};

// Builds MainWindow directly rather than through the shell fixture, so only load and close decide
// what is read and written.
class GeometryTest : public ::testing::Test {
 protected:
  RecordingPlatform platform;
  // ctx is declared after platform, so it is built on a fully constructed platform. Swapping the
  // two members would break that.
  AppContext ctx{platform};

  void TearDown() override { flush_deletes(); }

  // Settings are keyed as section/key, and all main-window geometry lives in section Settings.
  QString stored(const char* key) { return platform.settings.value(QString("Settings/") + key); }
};

// With no stored keys, position comes from 1000 twips at 15 per pixel: 1000/15 is 66 after integer
// division. Size is 6500/15 = 433. load only reads, so nothing is written.
TEST_F(GeometryTest, FirstRunUsesDefaultsAndWritesNothingAtStart) {
  MainWindow w(ctx);
  w.load();
  EXPECT_EQ(w.pos(), QPoint(1000 / 15, 1000 / 15));
  EXPECT_EQ(w.size(), QSize(6500 / 15, 6500 / 15));
  EXPECT_TRUE(platform.written.empty());
}

// Each stored string must parse as a whole number; anything else falls back to the default for
// that field alone.
TEST_F(GeometryTest, StoredValuesAreReadAndNonNumbersFallBack) {
  struct Case {
    QString left, top, width, height;
    QRect expected;  // pixels
  };
  // Row one is 1500/15=100, 900/15=60, 7500/15=500, 6000/15=400. In row two, "abc" and "" fall
  // back to 66, while "7500.9" still yields 500 and blanks around 6000 are accepted. In row three
  // every field falls back, to 66, 66, 433 and 433.
  const Case cases[] = {
      {"1500", "900", "7500", "6000", QRect(100, 60, 500, 400)},
      {"abc", "", "7500.9", "  6000 ", QRect(66, 66, 500, 400)},  // text and empty fall back
      {"1E+30", "nan", "-", "6000x", QRect(66, 66, 433, 433)},    // absurd or malformed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left.toStdString() + "," + c.top.toStdString());
    platform.settings["Settings/MainLeft"] = c.left;
    platform.settings["Settings/MainTop"] = c.top;
    platform.settings["Settings/MainWidth"] = c.width;
    platform.settings["Settings/MainHeight"] = c.height;
    // A new window for each case, so load reads only this case's settings.
    MainWindow w(ctx);
    w.load();
    EXPECT_EQ(QRect(w.pos(), w.size()), c.expected);
  }
}

// The window is moved to 120,90 and resized to 510x420. Close multiplies each value by 15 and
// writes 1800, 1350, 7650 and 6300, in the order left, top, width, height.
TEST_F(GeometryTest, NormalCloseWritesLeftTopWidthHeightInTwips) {
  platform.settings["Settings/MainLeft"] = "1500";
  platform.settings["Settings/MainTop"] = "900";
  platform.settings["Settings/MainWidth"] = "7500";
  platform.settings["Settings/MainHeight"] = "6000";
  MainWindow w(ctx);
  w.load();
  w.show();
  w.move(120, 90);
  w.resize(510, 420);
  w.close();
  EXPECT_EQ(platform.written, (std::vector<std::string>{"MainLeft", "MainTop", "MainWidth", "MainHeight"}));
  EXPECT_EQ(stored("MainLeft"), "1800");
  EXPECT_EQ(stored("MainTop"), "1350");
  EXPECT_EQ(stored("MainWidth"), "7650");
  EXPECT_EQ(stored("MainHeight"), "6300");

  // What was written comes back unchanged on the next run.
  MainWindow again(ctx);
  // Reading the twips back divides by 15. The window returns to exactly 120, 90, 510, 420 because
  // those pixel values were whole numbers.
  again.load();
  EXPECT_EQ(QRect(again.pos(), again.size()), QRect(120, 90, 510, 420));
}

// Only MainLeft is stored beforehand. A close while minimised must write nothing at all.
TEST_F(GeometryTest, MinimisedCloseKeepsThePreviousGeometry) {
  platform.settings["Settings/MainLeft"] = "1500";
  MainWindow w(ctx);
  w.load();
  w.show();
  w.showMinimized();
  ASSERT_TRUE(w.isMinimized());
  w.close();
  EXPECT_TRUE(platform.written.empty());
  EXPECT_EQ(stored("MainLeft"), "1500");
  // A single entry shows that the defaults used by load were not saved either.
  EXPECT_EQ(platform.settings.size(), 1);
}

// A maximised close stores the maximised rectangle times 15, not the geometry from before the
// maximise.
TEST_F(GeometryTest, MaximisedCloseStoresTheMaximisedBounds) {
  MainWindow w(ctx);
  w.load();
  w.show();
  w.showMaximized();
  // Lets the window system apply the maximise, so pos and size reflect it before bounds are read.
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.isMaximized());
  const QRect bounds(w.pos(), w.size());
  w.close();
  ASSERT_EQ(platform.written.size(), 4u);
  EXPECT_EQ(stored("MainLeft").toInt(), bounds.x() * 15);
  EXPECT_EQ(stored("MainTop").toInt(), bounds.y() * 15);
  EXPECT_EQ(stored("MainWidth").toInt(), bounds.width() * 15);
  EXPECT_EQ(stored("MainHeight").toInt(), bounds.height() * 15);
}

}  // namespace
}  // namespace nalvi::testing
