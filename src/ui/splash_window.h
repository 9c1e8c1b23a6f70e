// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace nalvi {

struct AppContext;

// frmSplash: shown modally before the main window exists. Closes on
// "Aceptar", on any key that produces a character wherever the focus is, and
// on a click on the bare area of its frame.
class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SplashWindow(AppContext& ctx);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QFrame* frame_;
  QPushButton* command1_;
};

}  // namespace nalvi
