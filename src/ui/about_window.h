// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

namespace nalvi {

struct AppContext;

// frmAbout, opened by "Ayuda > Acerca de ...": title, version, description, and the system-information button.
// Modeless; "Aceptar" is both the default (Enter) and the cancel (Esc) button.
class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(AppContext& ctx);

 private:
  void startSystemInfo();

  AppContext& ctx_;
};

// The constructor the main window's menu calls (see app/windows.h).
QWidget* create_frmAbout(AppContext& ctx);

}  // namespace nalvi
