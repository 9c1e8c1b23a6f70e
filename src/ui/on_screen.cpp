// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/on_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace nalvi {

QRect fit_on_screen(const QRect& frame, const QRect& available) {
  if (available.isEmpty()) return frame;
  QRect out = frame;
  if (out.right() > available.right()) out.moveRight(available.right());
  if (out.bottom() > available.bottom()) out.moveBottom(available.bottom());
  if (out.left() < available.left()) out.moveLeft(available.left());
  if (out.top() < available.top()) out.moveTop(available.top());
  return out;
}

namespace {

// Before the window manager has framed a window, its frame is unknown: take
// a typical title bar and border, as the twips layouts do.
constexpr QMargins kTypicalFrame(4, 26, 4, 4);

class OnScreenGuard : public QObject {
 public:
  explicit OnScreenGuard(QWidget* window) : QObject(window), window_(window) { setObjectName(kName); }
  static constexpr const char* kName = "on_screen_guard";

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && window_->isWindow()) {
      if (event->type() == QEvent::Show) {
        settle();
        // The window manager's own placement arrives as moves shortly after.
        settling_ = true;
        QTimer::singleShot(1000, this, [this] { settling_ = false; });
      } else if (settling_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        settle();
      }
    }
    return false;
  }

 private:
  void settle() {
    if (busy_) return;
    QScreen* screen = window_->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window_->frameGeometry();
    const QRect inner = window_->geometry();
    const bool framed = frame != inner;
    // Unframed, the position is where the frame's corner will go.
    if (!framed) frame = QRect(inner.topLeft(), inner.size().grownBy(kTypicalFrame));
    const QRect fitted = fit_on_screen(frame, screen->availableGeometry());
    if (fitted.topLeft() == frame.topLeft()) return;
    busy_ = true;
    // move() places the frame's top-left corner.
    window_->move(fitted.topLeft());
    busy_ = false;
  }

  QPointer<QWidget> window_;
  bool settling_ = false;
  bool busy_ = false;
};

}  // namespace

void keep_on_screen(QWidget* window) {
  if (window == nullptr ||
      window->findChild<QObject*>(QString::fromLatin1(OnScreenGuard::kName), Qt::FindDirectChildrenOnly)) {
    return;
  }
  window->installEventFilter(new OnScreenGuard(window));
}

}  // namespace nalvi
