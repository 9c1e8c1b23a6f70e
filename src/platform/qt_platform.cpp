/*
 * Implements the platform interface with Qt: message boxes, a text prompt, open and save file
 * pickers, modal display of a self-deleting window, and string settings kept under the application
 * title. Help does nothing here, and startSystemInfo always reports false.
 */
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include "app/version.h"
#include "platform/platform.h"

namespace nalvi {

void QtPlatform::message(QWidget* owner, const QString& text, MsgIcon icon, const QString& caption) {
  // An empty caption falls back to the application title; any icon other than Warning shows no
  // icon.
  QMessageBox box(icon == MsgIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                  caption.isEmpty() ? QString::fromUtf8(kAppTitle) : caption, text, QMessageBox::Ok, owner);
  box.exec();
}

QString QtPlatform::input(QWidget* owner, const QString& prompt, const QString& title) {
  bool ok = false;
  const QString text = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, QString(), &ok);
  // A cancelled prompt returns an empty string, the same as an accepted empty entry.
  return ok ? text : QString();
}

QString QtPlatform::openPath(QWidget* owner, const QString& title, const QStringList& filters) {
  return QFileDialog::getOpenFileName(owner, title, QString(), filters.join(";;"));
}

QString QtPlatform::savePath(QWidget* owner, const QString& title, const QStringList& filters) {
  // No default suffix: the name is used exactly as typed.
  return QFileDialog::getSaveFileName(owner, title, QString(), filters.join(";;"));
}

void QtPlatform::showModal(QWidget* window, QWidget* owner) {
  // Reparenting with the Window flag keeps it a separate top-level window while tying its modality
  // to the owner.
  if (owner) window->setParent(owner, window->windowFlags() | Qt::Window);
  window->setWindowModality(Qt::WindowModal);
  // The guard catches a window already destroyed during show, so exec is not entered on a loop
  // whose quit signal has already fired.
  QPointer<QWidget> guard(window);
  QEventLoop loop;
  window->installEventFilter(nullptr);
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  // Windows given here delete themselves on close; wait for that.
  if (guard) loop.exec();
}

QString QtPlatform::setting(const QString& section, const QString& key, const QString& fallback) {
  // Organisation and application names are both the title, so every value lives in one store under
  // the key "section/key".
  QSettings s(QString::fromUtf8(kAppTitle), QString::fromUtf8(kAppTitle));
  return s.value(section + "/" + key, fallback).toString();
}

void QtPlatform::setSetting(const QString& section, const QString& key, const QString& value) {
  QSettings s(QString::fromUtf8(kAppTitle), QString::fromUtf8(kAppTitle));
  s.setValue(section + "/" + key, value);
}

void QtPlatform::showHelp(QWidget*, const QString&) {}

bool QtPlatform::startSystemInfo() { return false; }

}  // namespace nalvi
