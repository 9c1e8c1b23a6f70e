// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace nalvi {

// The program's own help window: the HTML pages embedded under qrc:/help,
// with back, forward and contents buttons. Non-modal and without an owner, so
// it stays usable next to any window, modal ones included.
class HelpViewer : public QWidget {
  Q_OBJECT

 public:
  explicit HelpViewer(QWidget* parent = nullptr);

  // The contents page, or `topic` ("metodos.html", "metodos.html#k" or
  // "metodos") when that page exists.
  void showTopic(const QString& topic);
  // The page a topic resolves to; the contents page when it does not exist.
  static QUrl topicUrl(const QString& topic);
  static QUrl contentsUrl();

  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
  QToolButton* back_;
  QToolButton* forward_;
  QToolButton* contents_;
};

}  // namespace nalvi
