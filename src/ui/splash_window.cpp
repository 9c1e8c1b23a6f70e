// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/splash_window.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

#include "ui/app_context.h"
#include "ui/logo.h"
#include "core/data/version.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"

namespace nalvi {

namespace {

QLabel* make_label(QWidget* parent, const char* name, double points, bool bold) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f("Arial");
  f.setPointSizeF(points);
  f.setBold(bold);
  l->setFont(f);
  return l;
}

// A label sized to its text with its left edge fixed.
void autosize(QLabel* l, int left, int top) {
  l->adjustSize();
  l->move(px(left), px(top));
}

}  // namespace

SplashWindow::SplashWindow(AppContext& ctx) : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("frmSplash");
  setAttribute(Qt::WA_DeleteOnClose);
  // No title bar, so no caption shows; the taskbar entry still needs a name.
  setWindowTitle(QString::fromUtf8(kAppTitle));

  frame_ = new QFrame(this);
  frame_->setObjectName("Frame1");
  frame_->setFrameShape(QFrame::Box);
  frame_->setFrameShadow(QFrame::Sunken);
  place(frame_, 0, 0, 5760, 3315);

  auto* logo = new QLabel(frame_);
  logo->setObjectName("imgLogo");
  logo->setPixmap(program_logo());
  logo->setScaledContents(true);
  place(logo, 0, 120, 2655, 3225);

  auto* product = make_label(frame_, "lblProductName", 32.25, true);
  product->setText(QString::fromUtf8(kAppTitle));
  autosize(product, 2760, 1320);

  // Right-aligned over "Aceptar" (4440 to 5655): sized to its text, it grows
  // to the left, so a wider font never pushes it past the window's edge.
  auto* version = make_label(frame_, "lblVersion", 12, true);
  version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  version->setText(QString::fromStdString(version_text()));
  version->adjustSize();
  version->move(px(5655) - version->width(), px(2160));

  // Right-aligned, ending near the frame's right edge.
  auto* license = make_label(frame_, "lblLicenseTo", 8.25, false);
  license->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  license->setText(QString::fromUtf8("Licencia: GPL-3.0 o posterior"));
  license->adjustSize();
  license->move(px(5640) - license->width(), px(240));

  auto* company = make_label(frame_, "lblCompanyProduct", 18, true);
  company->setText(QString::fromUtf8("Ictiología"));
  autosize(company, 3360, 600);

  // On the form, above the frame.
  command1_ = new QPushButton(QString::fromUtf8("Aceptar"), this);
  command1_->setObjectName("Command1");
  place(command1_, 4440, 2640, 1215, 375);
  command1_->raise();
  connect(command1_, &QPushButton::clicked, this, &QWidget::close);

  setFixedSize(px(5760), px(3345));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - rect().center());
  }

  // Key preview: every key reaches the window first, whichever control has the
  // focus; the frame reports clicks on its bare area.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  install_help_key(this, ctx.platform);
  command1_->setFocus();
}

bool SplashWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab only moves the focus; every other key with a character closes.
    const bool focus_move = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!key->text().isEmpty() && !focus_move) {
      close();
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease && watched == frame_) {
    // Labels pass their clicks up to the frame; only the bare area counts.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    if (mouse->button() == Qt::LeftButton && frame_->rect().contains(at) && frame_->childAt(at) == nullptr) {
      close();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace nalvi
