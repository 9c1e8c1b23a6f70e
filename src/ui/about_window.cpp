// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/about_window.h"

#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <exception>

#include "ui/app_context.h"
#include "ui/logo.h"
#include "core/data/version.h"
#include "ui/platform/help_key.h"
#include "ui/platform/twips.h"

namespace nalvi {

namespace {

constexpr const char* kNoSystemInfo = "La información del sistema no está disponible en este momento";

QLabel* make_label(QWidget* parent, const char* name, const QString& text, int left, int top, int width, int height) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(l, left, top, width, height);
  return l;
}

// A button placed in twips that still shows its whole caption: when the
// font needs more room it grows to the left, keeping its right edge.
QPushButton* make_button(QWidget* parent, const char* name, const char* caption, int left, int top, int width,
                         int height) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(name);
  place(b, left, top, width, height);
  const int need = b->sizeHint().width();
  if (need > b->width()) b->setGeometry(b->x() + b->width() - need, b->y(), need, b->height());
  return b;
}

void black_text(QLabel* l) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Qt::black);
  l->setPalette(p);
}

// One stroke of the etched separator, `thickness` pixels high.
void line(QWidget* parent, const char* name, int x1, int x2, int y, int thickness, const QColor& colour) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setAutoFillBackground(true);
  QPalette p = f->palette();
  p.setColor(QPalette::Window, colour);
  f->setPalette(p);
  f->setGeometry(px(x1), px(y), px(x2) - px(x1) + 1, thickness);
}

}  // namespace

AboutWindow::AboutWindow(AppContext& ctx)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      ctx_(ctx) {
  setObjectName("frmAbout");
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QString::fromUtf8("Acerca de Nalvi"));

  auto* logo = new QLabel(this);
  logo->setObjectName("imgLogo");
  logo->setPixmap(program_logo());
  logo->setScaledContents(true);
  place(logo, 0, 120, 855, 825);

  auto* title = make_label(this, "lblTitle", QString::fromUtf8(kAppTitle), 1050, 240, 4092, 480);
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  big.setBold(true);
  title->setFont(big);
  make_label(this, "lblVersion", QString::fromStdString(version_text()), 1050, 780, 4092, 225);
  auto* description = make_label(
      this, "lblDescription",
      QString::fromUtf8(
          "Métodos para la determinacion de los parametros de la funcion de crecimiento de von Bertalanffy. "),
      1050, 1125, 4092, 1170);
  description->setWordWrap(true);
  black_text(description);

  // The licence's full text is a help page, so it opens in the help viewer.
  auto* license =
      make_label(this, "lblLicense", QString::fromUtf8("<a href=\"licencia.html\">Licencia: GPL-3.0 o posterior</a>"),
                 1050, 2025, 4092, 225);
  license->setTextFormat(Qt::RichText);
  license->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(license, &QLabel::linkActivated, this, [this](const QString& page) { ctx_.platform.showHelp(this, page); });

  line(this, "Line1", 225, 5657, 2430, 1, QColor(0x80, 0x80, 0x80));
  line(this, "Line2", 240, 5657, 2445, 2, Qt::white);

  auto* disclaimer =
      make_label(this, "lblDisclaimer", QString::fromUtf8("Para acceder a la ayuda presione F1"), 255, 2625, 3870, 825);
  disclaimer->setWordWrap(true);
  black_text(disclaimer);

  auto* ok = make_button(this, "cmdOK", "Aceptar", 4245, 2625, 1467, 345);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QWidget::close);

  auto* sysinfo = make_button(this, "cmdSysInfo", "Info. del &sistema...", 4260, 3075, 1452, 345);
  connect(sysinfo, &QPushButton::clicked, this, &AboutWindow::startSystemInfo);

  // Esc ends the dialog through reject(); make that a real close, so the
  // window is destroyed like every other and the next command opens it afresh.
  connect(this, &QDialog::finished, this, &QWidget::close);

  set_form_size(this, 5865, 3525);
  setFixedSize(size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  install_help_key(this, ctx_.platform);
  ctx_.track(this);
  ok->setFocus();
}

void AboutWindow::startSystemInfo() {
  bool started = false;
  try {
    started = ctx_.platform.startSystemInfo();
  } catch (const std::exception&) {
    // Any failure to start the tool ends in the same message.
  }
  if (!started) ctx_.platform.message(this, QString::fromUtf8(kNoSystemInfo), MsgIcon::None, QString());
}

QWidget* create_frmAbout(AppContext& ctx) { return new AboutWindow(ctx); }

}  // namespace nalvi
