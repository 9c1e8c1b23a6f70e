// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "core/data/version.h"
#include "ui/about_window.h"
#include "ui/shell_fixture.h"
#include "ui/splash_window.h"

namespace nalvi::testing {
namespace {

// Sends the press and then the release straight to the target, so the widget handles both before
// the call returns, whatever has focus. The text is what makes a key a character key; an empty
// string stands for a key with none, such as Shift or an arrow.
void press_key(QWidget* target, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &release);
}

// Gives a left click at a point in the target's own coordinates, with the global position mapped
// from it. The release reports no buttons still held, as a real release does.
void click_at(QWidget* target, QPoint at) {
  const QPointF local(at);
  const QPointF global(target->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// The window is closed once it is hidden and its deletion has run.
bool closed(const QPointer<QWidget>& w) {
  // A window that closes itself only queues its deletion. Without this flush the guard would still
  // hold the pointer, and every closing case would read as open.
  flush_deletes();
  return w.isNull();
}

// Splash windows are made one at a time on the shell fixture's context, so each test or case
// starts from a fresh window.
class SplashTest : public ShellTest {
 protected:
  // The caller gets a shown splash and must delete it. A closing action may already have deleted
  // it, so callers watch it through a QPointer.
  SplashWindow* splash() {
    auto* s = new SplashWindow(ctx);
    s->show();
    return s;
  }
};

TEST_F(SplashTest, ShowsTitleVersionLogoAndNoTitleBar) {
  SplashWindow* s = splash();
  QPointer<QWidget> guard(s);
  EXPECT_EQ(s->objectName(), "frmSplash");
  // A frameless window is what leaves the splash without a title bar.
  EXPECT_TRUE(s->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(s->findChild<QLabel*>("lblProductName")->text(), "Nalvi");
  EXPECT_EQ(s->findChild<QLabel*>("lblVersion")->text(), QString::fromStdString(version_text()));
  EXPECT_TRUE(s->findChild<QLabel*>("lblProductName")->font().bold());
  EXPECT_FALSE(s->findChild<QLabel*>("lblLicenseTo")->text().isEmpty());
  EXPECT_FALSE(s->findChild<QLabel*>("lblCompanyProduct")->text().isEmpty());
  const QLabel* logo = s->findChild<QLabel*>("imgLogo");
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->pixmap().isNull());  // the picture is built into the program
  EXPECT_EQ(s->findChild<QPushButton*>("Command1")->text(), "Aceptar");
  // Nothing in this test closes the splash, so it is removed here.
  delete s;
}

TEST_F(SplashTest, ClosesOnButtonOnCharacterKeysAnywhereAndOnBareFrame) {
  struct Case {
    const char* what;
    std::function<void(SplashWindow*)> act;
    bool closes;
  };
  // Each case gets its own splash. `closes` is the expected value of closed() after the action.
  const Case cases[] = {
      {"button", [](SplashWindow* s) { s->findChild<QPushButton*>("Command1")->click(); }, true},
      {"letter on button", [](SplashWindow* s) { press_key(s->findChild<QPushButton*>("Command1"), Qt::Key_A, "a"); },
       true},
      {"digit on frame", [](SplashWindow* s) { press_key(s->findChild<QFrame*>("Frame1"), Qt::Key_7, "7"); }, true},
      {"space on button",
       [](SplashWindow* s) { press_key(s->findChild<QPushButton*>("Command1"), Qt::Key_Space, " "); }, true},
      {"escape", [](SplashWindow* s) { press_key(s, Qt::Key_Escape, "\x1b"); }, true},
      {"bare frame", [](SplashWindow* s) { click_at(s->findChild<QFrame*>("Frame1"), QPoint(182, 200)); }, true},
      // Keys without a character, focus moves and clicks on the pictures and
      // texts leave it open.
      {"shift", [](SplashWindow* s) { press_key(s, Qt::Key_Shift, ""); }, false},
      {"arrow", [](SplashWindow* s) { press_key(s, Qt::Key_Left, ""); }, false},
      {"tab", [](SplashWindow* s) { press_key(s->findChild<QPushButton*>("Command1"), Qt::Key_Tab, "\t"); }, false},
      {"logo", [](SplashWindow* s) { click_at(s->findChild<QLabel*>("imgLogo"), QPoint(20, 20)); }, false},
      {"title",
       [](SplashWindow* s) {
         QLabel* l = s->findChild<QLabel*>("lblProductName");
         // The centre of the label's rect puts the click on the title text itself and not on the
         // frame around it.
         click_at(l, l->rect().center());
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SplashWindow* s = splash();
    QPointer<QWidget> guard(s);
    c.act(s);
    EXPECT_EQ(closed(guard), c.closes);
    // If the case closed the window, the guard is null and deleting null does nothing. Otherwise
    // this removes the still-open splash before the next case.
    delete guard.data();
  }
}

// Each test starts with a shown About window. It is held by a QPointer so a window that deletes
// itself on closing leaves a null pointer that closed() can detect.
class AboutTest : public ShellTest {
 protected:
  QPointer<QWidget> about;
  void SetUp() override {
    about = create_frmAbout(ctx);
    about->show();
  }
  template <class T>
  T* child(const char* name) {
    // A missing child is only a non-fatal failure naming it, and null is still returned.
    T* c = about->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
};

TEST_F(AboutTest, ShowsItsFixedTexts) {
  EXPECT_EQ(about->objectName(), "frmAbout");
  EXPECT_EQ(about->windowTitle(), "Acerca de Nalvi");
  EXPECT_EQ(child<QLabel>("lblTitle")->text(), "Nalvi");
  EXPECT_EQ(child<QLabel>("lblVersion")->text(), QString::fromStdString(version_text()));
  EXPECT_EQ(child<QLabel>("lblDescription")->text(),
            QString::fromUtf8("Métodos para la determinacion de los parametros de la funcion de crecimiento de "
                              "von Bertalanffy. "));
  EXPECT_EQ(child<QLabel>("lblDisclaimer")->text(), "Para acceder a la ayuda presione F1");
  EXPECT_EQ(child<QPushButton>("cmdOK")->text(), "Aceptar");
  // As the default button, Aceptar is the one Enter presses in this dialog.
  EXPECT_TRUE(child<QPushButton>("cmdOK")->isDefault());
  EXPECT_EQ(child<QPushButton>("cmdSysInfo")->text(), "Info. del &sistema...");
  EXPECT_FALSE(child<QLabel>("imgLogo")->pixmap().isNull());
  // An equal minimum and maximum size means the window cannot be resized.
  EXPECT_EQ(about->minimumSize(), about->maximumSize());
  EXPECT_FALSE(about->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST_F(AboutTest, SystemInformationIsUnavailableHere) {
  child<QPushButton>("cmdSysInfo")->click();
  // On the scripted platform the button shows exactly one message, recorded instead of displayed.
  ASSERT_EQ(platform.messages.size(), 1u);
  EXPECT_EQ(platform.messages[0].text,
            QString::fromUtf8("La información del sistema no está disponible en este momento"));
  EXPECT_EQ(platform.messages[0].icon, MsgIcon::None);
  EXPECT_TRUE(platform.messages[0].caption.isEmpty());
  EXPECT_FALSE(closed(about));

  // A platform that starts the tool shows nothing.
  platform.systemInfoAvailable = true;
  // With the tool available, a second click adds no message, so the count stays at one.
  child<QPushButton>("cmdSysInfo")->click();
  EXPECT_EQ(platform.messages.size(), 1u);
}

TEST_F(AboutTest, EnterOnSystemInformationDoesNotClose) {
  // Return goes to the system-information button itself. The single message shows that this button
  // acted, and the still-open window shows that the default Aceptar did not.
  press_key(child<QPushButton>("cmdSysInfo"), Qt::Key_Return, "\r");
  EXPECT_EQ(platform.messages.size(), 1u);
  EXPECT_FALSE(closed(about));
}

TEST_F(AboutTest, ClosesOnAceptarEnterAndEscape) {
  struct Case {
    const char* what;
    std::function<void(QWidget*)> act;
  };
  const Case cases[] = {
      {"click", [](QWidget* w) { w->findChild<QPushButton*>("cmdOK")->click(); }},
      {"enter", [](QWidget* w) { press_key(w->findChild<QPushButton*>("cmdOK"), Qt::Key_Return, "\r"); }},
      {"escape", [](QWidget* w) { press_key(w->findChild<QPushButton*>("cmdOK"), Qt::Key_Escape, "\x1b"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that closed the window leaves the guard null, so it is rebuilt here. The first case
    // uses the window from SetUp.
    if (!about) {
      about = create_frmAbout(ctx);
      about->show();
    }
    c.act(about);
    // closed() flushes deletions, so this holds only if the window deleted itself, not merely hid.
    EXPECT_TRUE(closed(about));
  }
  // None of the three ways of closing shows a message.
  EXPECT_TRUE(platform.messages.empty());
}

// The ":/" prefix is Qt's resource system, so the picture is looked up inside the program rather
// than on disk.
TEST(Resources, PicturesAreBuiltIn) { EXPECT_TRUE(QFile::exists(":/nalvi.png")); }

}  // namespace
}  // namespace nalvi::testing
