// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace nalvi {

// The main window's area while no data are loaded: the ways to start
// ("Abrir archivo...", "Importar...", the recent files, "Ayuda") as buttons,
// so that a first-time user does not face an empty window.
class StartPanel : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> open;
    std::function<void()> import;
    std::function<void(int)> openRecent;  // index into the list given to setRecent
    std::function<void()> help;
  };
  StartPanel(Actions actions, QWidget* parent);

  // The recent files, newest first (full paths); a button each.
  void setRecent(const QStringList& files);

 private:
  Actions actions_;
  QLabel* recentTitle_ = nullptr;
  QVBoxLayout* recentList_ = nullptr;
  QList<QPushButton*> recent_;
};

}  // namespace nalvi
