// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/platform/help_viewer.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace nalvi {

namespace {
constexpr const char* kHelpRoot = "qrc:/help/";

// Text shown when the pages were not built into the program.
constexpr const char* kNoPages =
    "<html><body><h2>Ayuda de Nalvi</h2><p>Las páginas de ayuda no están disponibles en esta "
    "instalación.</p></body></html>";

// Maps a qrc URL to its resource path by prefixing a colon, so qrc:/help/gulland.html is looked up
// as ":/help/gulland.html".
bool page_exists(const QUrl& url) { return QFile::exists(":" + url.path()); }
}  // namespace

QUrl HelpViewer::contentsUrl() { return QUrl(QString::fromLatin1(kHelpRoot) + "index.html"); }

QUrl HelpViewer::topicUrl(const QString& topic) {
  QString page = topic.trimmed();
  QString fragment;
  // Only the first '#' splits, so "metodos.html#a#b" keeps "a#b" as the fragment.
  const int hash = page.indexOf('#');
  if (hash >= 0) {
    fragment = page.mid(hash + 1);
    page = page.left(hash);
  }
  // Only plain page names: a topic never leaves the embedded help folder.
  if (page.isEmpty() || page.contains('/') || page.contains('\\') || page.contains(':')) return contentsUrl();
  // A bare name gets the .html suffix: "metodos#k" becomes page "metodos.html" with fragment "k",
  // giving qrc:/help/metodos.html#k.
  if (!page.contains('.')) page += ".html";
  QUrl url(QString::fromLatin1(kHelpRoot) + page);
  // A page that is not embedded falls back to the contents page, and its fragment is dropped with
  // it.
  if (!url.isValid() || !page_exists(url)) return contentsUrl();
  if (!fragment.isEmpty()) url.setFragment(fragment);
  return url;
}

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpViewer");
  setWindowTitle(QString::fromUtf8("Ayuda de Nalvi"));

  back_ = new QToolButton(this);
  back_->setObjectName("cmdBack");
  back_->setText(QString::fromUtf8("Atrás"));
  back_->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  forward_ = new QToolButton(this);
  forward_->setObjectName("cmdForward");
  forward_->setText(QString::fromUtf8("Adelante"));
  forward_->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
  forward_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  contents_ = new QToolButton(this);
  contents_->setObjectName("cmdContents");
  contents_->setText(QString::fromUtf8("Contenido"));
  contents_->setIcon(style()->standardIcon(QStyle::SP_DirHomeIcon));
  contents_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  browser_ = new QTextBrowser(this);
  browser_->setObjectName("txtHelp");
  browser_->setOpenExternalLinks(true);

  auto* bar = new QHBoxLayout;
  bar->addWidget(back_);
  bar->addWidget(forward_);
  bar->addWidget(contents_);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(bar);
  layout->addWidget(browser_, 1);

  // Both start disabled; from then on the browser's backwardAvailable and forwardAvailable signals
  // keep them in step with its history.
  back_->setEnabled(false);
  forward_->setEnabled(false);
  connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
  // An empty topic makes topicUrl return the contents page.
  connect(contents_, &QToolButton::clicked, this, [this] { showTopic({}); });
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
  // The title follows the page's own title on each navigation, including ones the back and forward
  // buttons make.
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QString::fromUtf8("Ayuda de Nalvi")
                                   : QString::fromUtf8("Ayuda de Nalvi - ") + title);
  });

  resize(720, 560);
}

void HelpViewer::showTopic(const QString& topic) {
  const QUrl url = topicUrl(topic);
  // topicUrl returns either an existing page or the contents URL, so this test fails only when
  // index.html itself is not embedded.
  if (!page_exists(url)) {
    browser_->setHtml(QString::fromUtf8(kNoPages));
    return;
  }
  browser_->setSource(url);
}

}  // namespace nalvi
