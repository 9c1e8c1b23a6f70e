// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>
#include <string>
#include <vector>

#include "ui/report_view.h"

namespace nalvi {
namespace {

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent press(QEvent::KeyPress, k, mods, text);
  QApplication::sendEvent(w, &press);
}

void mouse(QWidget* viewport, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(viewport, &event);
}

// What Ctrl+A, Ctrl+C gives in a plain text box fed the same appends, the
// way the report box used to be fed (its CR LF made one line break first).
struct PlainBox {
  QPlainTextEdit box;
  void append(const std::string& utf8) {
    QString text = QString::fromStdString(utf8);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QTextCursor cursor = box.textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    box.setTextCursor(cursor);
  }
  QString copied() {
    box.selectAll();
    box.copy();
    return QApplication::clipboard()->text();
  }
};

std::string numbered_lines(int from, int to) {
  std::string text;
  for (int i = from; i < to; ++i) text += "linea " + std::to_string(i) + "\r\n";
  return text;
}

struct ViewTest : ::testing::Test {
  ReportView view;
  void SetUp() override {
    view.resize(300, 200);
    view.show();
  }
  // Copy through the keys a user presses.
  QString copiedAll() {
    QApplication::clipboard()->clear();
    key(&view, Qt::Key_A, Qt::ControlModifier, "a");
    key(&view, Qt::Key_C, Qt::ControlModifier, "c");
    return QApplication::clipboard()->text();
  }
  void appendLines(int from, int to) { view.append(numbered_lines(from, to)); }
};

TEST_F(ViewTest, ReadsAndCopiesAsThePlainTextBoxDid) {
  const std::vector<std::vector<std::string>> cases = {
      {numbered_lines(0, 48) + "abierta", " sigue\r\n" + numbered_lines(48, 83), numbered_lines(83, 90)},
      {"Suma\r\nITERACION      1\r\n", "Par\xc3\xa1metros ....\r\n\r\n"},
      {"sin salto final", " sigue la misma l\xc3\xadnea", "\r\notra"},
      {"lf\nsolo\n", "cr\rsolo\r", "\n"},  // a CR ending one append and an LF starting the next are two breaks
      {"\r\n\r\n", "x"},
      {"uno"},
  };
  for (const auto& appends : cases) {
    SCOPED_TRACE(appends.front());
    ReportView v;
    PlainBox old;
    for (const std::string& a : appends) {
      v.append(a);
      old.append(a);
    }
    EXPECT_EQ(v.text(), old.box.toPlainText());
    EXPECT_EQ(v.lineCount(), old.box.blockCount());
    for (int i = 0; i < v.lineCount(); ++i) {
      EXPECT_EQ(v.line(i), old.box.document()->findBlockByNumber(i).text()) << i;
    }
    const QString copied = old.copied();
    QApplication::clipboard()->clear();
    v.selectAll();
    v.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), copied);
    // Saved with CR LF between the lines, as the window's report text.
    QString crlf = old.box.toPlainText();
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    EXPECT_EQ(v.text(u"\r\n"), crlf);
  }
}

TEST_F(ViewTest, CtrlACtrlCCopiesEverythingAppended) {
  EXPECT_EQ(copiedAll(), "");  // nothing to copy: the clipboard is left alone
  appendLines(0, 3);
  appendLines(3, 5);
  EXPECT_EQ(copiedAll(), "linea 0\nlinea 1\nlinea 2\nlinea 3\nlinea 4\n");
}

TEST_F(ViewTest, EachAppendScrollsToTheEndAndPaintsOnlyTheLinesInView) {
  appendLines(0, 100000);
  QScrollBar* v = view.verticalScrollBar();
  EXPECT_EQ(v->value(), v->maximum());
  view.grab();
  const auto [first, end] = view.paintedLines();
  EXPECT_EQ(end, 100001);  // through the empty line after the last break
  const int in_view = view.viewport()->height() / view.fontMetrics().lineSpacing();
  EXPECT_LE(end - first, in_view + 1);
  EXPECT_GE(end - first, in_view - 1);

  v->setValue(4 + 50000 * view.fontMetrics().lineSpacing());  // line 50000 at the top
  view.grab();
  EXPECT_EQ(view.paintedLines().first, 50000);
  EXPECT_LE(view.paintedLines().second - 50000, in_view + 1);

  appendLines(100000, 100010);
  EXPECT_EQ(v->value(), v->maximum());
  view.grab();
  EXPECT_EQ(view.paintedLines().second, 100011);
  EXPECT_EQ(view.line(100009), "linea 100009");
}

TEST_F(ViewTest, KeysAndTheWheelScrollByWholeLines) {
  appendLines(0, 200);
  QScrollBar* v = view.verticalScrollBar();
  const int line = view.fontMetrics().lineSpacing();
  const int page = view.viewport()->height() / line;  // lines wholly in view
  // The first line in view, and whether its top is the box's top.
  const auto top = [&] { return std::pair((v->value() - 4) / line, (v->value() - 4) % line == 0); };
  key(&view, Qt::Key_Home);
  EXPECT_EQ(v->value(), 0);
  key(&view, Qt::Key_PageDown);
  EXPECT_EQ(top(), std::pair(page, true));
  key(&view, Qt::Key_Down);
  EXPECT_EQ(top(), std::pair(page + 1, true));
  key(&view, Qt::Key_PageUp);
  EXPECT_EQ(top(), std::pair(1, true));
  key(&view, Qt::Key_End);
  EXPECT_EQ(v->value(), v->maximum());
  // At the end the last line's foot is the box's foot.
  EXPECT_EQ(4 + view.lineCount() * line - v->value(), view.viewport()->height());

  const QPoint at(10, 10);
  QWheelEvent up(at, view.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &up);
  EXPECT_LT(v->value(), v->maximum());
  EXPECT_TRUE(top().second);
}

TEST_F(ViewTest, ALineWiderThanTheBoxBringsTheHorizontalBar) {
  QScrollBar* h = view.horizontalScrollBar();
  appendLines(0, 10);
  EXPECT_EQ(h->maximum(), 0);
  // More bytes but narrower than the wide line: the wide one is found when
  // it is painted.
  const std::string narrow(60, '.');
  const std::string wide(40, 'W');
  view.append(narrow + "\r\n" + wide + "\r\n");
  view.grab();
  QApplication::processEvents();
  const int wide_px = view.fontMetrics().horizontalAdvance(QString::fromStdString(wide));
  ASSERT_GT(wide_px, view.viewport()->width());
  EXPECT_GE(h->maximum(), wide_px - view.viewport()->width());
  key(&view, Qt::Key_Right);
  EXPECT_EQ(h->value(), h->singleStep());
}

TEST_F(ViewTest, MouseDragAndShiftArrowsSelectWhatIsCopied) {
  view.append("abcdef\r\nghijkl\r\nmnopqr\r\n");
  key(&view, Qt::Key_Home);
  QWidget* vp = view.viewport();
  const int line = view.fontMetrics().lineSpacing();
  // From before the first character of line 0 to the middle of line 2.
  const int mid_x = 4 + view.fontMetrics().horizontalAdvance("mno");
  mouse(vp, QEvent::MouseButtonPress, QPoint(1, 4 + line / 2), Qt::LeftButton);
  mouse(vp, QEvent::MouseMove, QPoint(mid_x, 4 + 2 * line + line / 2), Qt::LeftButton);
  mouse(vp, QEvent::MouseButtonRelease, QPoint(mid_x, 4 + 2 * line + line / 2), Qt::NoButton);
  EXPECT_EQ(view.selectedText(), "abcdef\nghijkl\nmno");
  key(&view, Qt::Key_C, Qt::ControlModifier, "c");
  EXPECT_EQ(QApplication::clipboard()->text(), "abcdef\nghijkl\nmno");

  // Shift+arrows move the selection's moving end.
  key(&view, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(view.selectedText(), "abcdef\nghijkl\nmn");
  key(&view, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(view.selectedText(), "abcdef\ngh");
  key(&view, Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(view.selectedText(), "abcdef\nghijkl");

  // A new append leaves no selection, as a text box's cursor moved to the end.
  view.append("stu");
  EXPECT_FALSE(view.hasSelection());
}

}  // namespace
}  // namespace nalvi
