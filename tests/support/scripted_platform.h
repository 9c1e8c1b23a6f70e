// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

#include "ui/platform/platform.h"

namespace nalvi::testing {

// A platform whose dialogs answer from a script and record what was asked.
// A dialog the script did not expect fails the test; nothing ever blocks.
class ScriptedPlatform : public Platform {
 public:
  struct Message {
    QString text;
    MsgIcon icon;
    QString caption;  // as passed; "" means the application title
  };
  struct Prompt {
    QString kind;  // "input", "open", "save"
    QString title;
    QString prompt;
    QStringList filters;
  };

  // Answers for input/open/save, consumed in order.
  std::deque<QString> answers;
  std::deque<bool> replaceAnswers;  // answers to "replace the existing file?"
  std::deque<bool> askAnswers;      // answers to ask(), consumed in order
  std::deque<int> filterAnswers;    // filters chosen in saveChoice, in order
  std::vector<Message> messages;
  std::vector<Prompt> prompts;
  // Windows passed to showModal, in order. They are shown (not executed);
  // a test may inspect and then close them.
  std::vector<QWidget*> modals;
  std::function<void(QWidget*)> onModal;  // optional: inspect before returning
  QMap<QString, QString> settings;        // "Section/Key" -> value
  int helpCalls = 0;
  QString lastHelpTopic;
  bool systemInfoAvailable = false;

  void message(QWidget*, const QString& text, MsgIcon icon, const QString& caption) override {
    messages.push_back({text, icon, caption});
  }
  // Recorded as an "ask" prompt (the question in `prompt`).
  bool ask(QWidget*, const QString& text, const QString& caption) override {
    prompts.push_back({"ask", caption, text, {}});
    if (askAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: " << text.toStdString();
      return false;
    }
    const bool yes = askAnswers.front();
    askAnswers.pop_front();
    return yes;
  }
  QString input(QWidget*, const QString& prompt, const QString& title) override {
    prompts.push_back({"input", title, prompt, {}});
    return next("input " + title);
  }
  QString openPath(QWidget*, const QString& title, const QStringList& filters) override {
    prompts.push_back({"open", title, {}, filters});
    return next("open " + title);
  }
  // As the real save dialog, asks before a name that exists is replaced: the
  // question is recorded as a "replace" prompt and answered from
  // replaceAnswers (true: replace; false: the user backs out, nothing chosen).
  QString savePath(QWidget*, const QString& title, const QStringList& filters) override {
    prompts.push_back({"save", title, {}, filters});
    const QString path = next("save " + title);
    if (path.isEmpty() || !QFileInfo::exists(path)) return path;
    prompts.push_back({"replace", title, path, {}});
    if (replaceAnswers.empty()) {
      ADD_FAILURE() << "unexpected question: replace " << path.toStdString();
      return QString();
    }
    const bool replace = replaceAnswers.front();
    replaceAnswers.pop_front();
    return replace ? path : QString();
  }
  // The filter chosen in a save dialog that offers several: from
  // filterAnswers, in order; the first filter when it is empty.
  QString saveChoice(QWidget* owner, const QString& title, const QStringList& filters, int& chosen) override {
    chosen = 0;
    if (!filterAnswers.empty()) {
      chosen = filterAnswers.front();
      filterAnswers.pop_front();
    }
    return savePath(owner, title, filters);
  }
  void showModal(QWidget* window, QWidget* owner) override {
    if (owner) {
      window->setParent(owner, window->windowFlags() | Qt::Window);
    }
    window->show();
    modals.push_back(window);
    if (onModal) onModal(window);
  }
  QString setting(const QString& section, const QString& key, const QString& fallback) override {
    return settings.value(section + "/" + key, fallback);
  }
  void setSetting(const QString& section, const QString& key, const QString& value) override {
    settings[section + "/" + key] = value;
  }
  void showHelp(QWidget*, const QString& topic) override {
    ++helpCalls;
    lastHelpTopic = topic;
  }
  bool startSystemInfo() override { return systemInfoAvailable; }

  // Last message text, or "" when none was shown.
  QString lastMessage() const { return messages.empty() ? QString() : messages.back().text; }

 private:
  QString next(const QString& what) {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected dialog: " << what.toStdString();
      return {};
    }
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
};

}  // namespace nalvi::testing
