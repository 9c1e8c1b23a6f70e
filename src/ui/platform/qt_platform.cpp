// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "core/data/version.h"
#include "ui/platform/help_viewer.h"
#include "ui/platform/platform.h"

namespace nalvi {

namespace {

QSettings store() {
  // ~/.config/Nalvi/Nalvi.conf on Linux; keys are "Section/Key".
  return QSettings(QString::fromUtf8(kAppTitle), QString::fromUtf8(kAppTitle));
}

// Ends the modal wait when the window is closed: deleted (WA_DeleteOnClose)
// or merely hidden (a window the caller owns). Minimising is no close.
class CloseWatcher : public QObject {
 public:
  CloseWatcher(QWidget* window, QEventLoop* loop) : window_(window), loop_(loop) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Hide && !window_->isMinimized()) loop_->quit();
    return false;
  }

 private:
  QWidget* window_;
  QEventLoop* loop_;
};

}  // namespace

QtPlatform::~QtPlatform() { delete help_.data(); }

void QtPlatform::message(QWidget* owner, const QString& text, MsgIcon icon, const QString& caption) {
  QMessageBox box(icon == MsgIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                  caption.isEmpty() ? QString::fromUtf8(kAppTitle) : caption, text, QMessageBox::Ok, owner);
  box.exec();
}

bool QtPlatform::ask(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption.isEmpty() ? QString::fromUtf8(kAppTitle) : caption, text,
                  QMessageBox::Yes | QMessageBox::No, owner);
  box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Sí"));
  box.button(QMessageBox::No)->setText(QString::fromUtf8("No"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QString QtPlatform::input(QWidget* owner, const QString& prompt, const QString& title) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, QString(), &ok);
  return ok ? text : QString();
}

// The folder of the last file chosen in any file dialog, kept between runs.
static QString last_folder() { return store().value("Settings/LastFolder", QString()).toString(); }

static void remember_folder(const QString& path) {
  if (path.isEmpty()) return;
  QSettings s = store();
  s.setValue("Settings/LastFolder", QFileInfo(path).absolutePath());
}

QString QtPlatform::openPath(QWidget* owner, const QString& title, const QStringList& filters) {
  const QString path = QFileDialog::getOpenFileName(owner, title, last_folder(), filters.join(";;"));
  remember_folder(path);
  return path;
}

// The file extension of a filter such as "Mapa de Bits(*.bmp)": "bmp".
static QString suffix_of(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
  const QRegularExpressionMatch m = pattern.match(filter);
  return m.hasMatch() ? m.captured(1) : QString();
}

QFileDialog* make_save_dialog(QWidget* owner, const QString& title, const QStringList& filters) {
  auto* dialog = new QFileDialog(owner, title, last_folder());
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setNameFilters(filters);
  // Never written over without asking: the platform's confirmation before an
  // existing file is replaced stays on, whatever the defaults become.
  dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
  // A name typed without an extension gets the selected filter's, so the file
  // opens anywhere ("grafico" -> "grafico.bmp").
  if (!filters.isEmpty()) dialog->setDefaultSuffix(suffix_of(filters.first()));
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                   [dialog](const QString& f) { dialog->setDefaultSuffix(suffix_of(f)); });
  return dialog;
}

QString QtPlatform::savePath(QWidget* owner, const QString& title, const QStringList& filters) {
  int chosen = 0;
  return saveChoice(owner, title, filters, chosen);
}

QString QtPlatform::saveChoice(QWidget* owner, const QString& title, const QStringList& filters, int& chosen) {
  const std::unique_ptr<QFileDialog> dialog(make_save_dialog(owner, title, filters));
  chosen = 0;
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return {};
  chosen = std::max(0, static_cast<int>(filters.indexOf(dialog->selectedNameFilter())));
  const QString path = dialog->selectedFiles().constFirst();
  remember_folder(path);
  return path;
}

void QtPlatform::showModal(QWidget* window, QWidget* owner) {
  if (owner) window->setParent(owner, window->windowFlags() | Qt::Window);
  window->setWindowModality(Qt::WindowModal);
  QPointer<QWidget> guard(window);
  QEventLoop loop;
  CloseWatcher watcher(window, &loop);
  window->installEventFilter(&watcher);
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  if (guard && window->isVisible()) loop.exec();
  if (guard) window->removeEventFilter(&watcher);
}

QString QtPlatform::setting(const QString& section, const QString& key, const QString& fallback) {
  return store().value(section + "/" + key, fallback).toString();
}

void QtPlatform::setSetting(const QString& section, const QString& key, const QString& value) {
  QSettings s = store();
  s.setValue(section + "/" + key, value);
}

void QtPlatform::showHelp(QWidget*, const QString& topic) {
  // One help window for the whole program, not owned by the caller: it stays
  // open when the window that asked for it closes.
  if (!help_) help_ = new HelpViewer;
  help_->showTopic(topic);
  if (help_->isMinimized()) help_->showNormal();
  help_->show();
  help_->raise();
  help_->activateWindow();
}

// There is no system-information tool to start on this platform.
bool QtPlatform::startSystemInfo() { return false; }

QWidget* QtPlatform::helpWindow() const { return help_.data(); }

}  // namespace nalvi
