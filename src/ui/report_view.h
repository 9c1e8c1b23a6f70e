// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QMenu;

namespace nalvi {

// A read-only box for a long report that only grows: it keeps the appended
// UTF-8 texts as they came, an index of their lines, and paints only the lines
// in view, so that an append costs the same whatever is already shown. The
// text reads and copies as a plain text box gives it: one line per CR LF, LF
// or CR, the lines joined by LF.
class ReportView : public QAbstractScrollArea {
 public:
  explicit ReportView(QWidget* parent = nullptr);

  // Puts `utf8` at the end of the text (the last line continues if the text
  // so far did not end in a line break), clears the selection and scrolls to
  // the end.
  void append(std::string utf8);

  // The whole text, its lines joined by `separator`.
  QString text(QStringView separator = u"\n") const;
  int lineCount() const { return line_count_; }
  QString line(int index) const;

  QString selectedText() const;
  bool hasSelection() const { return anchor_ != cursor_; }
  void selectAll();
  void copy() const;

  // Copy and "Seleccionar todo", enabled as they apply; the caller owns it.
  QMenu* createStandardContextMenu();

  // The lines the last paint drew: the first and one past the last.
  std::pair<int, int> paintedLines() const { return painted_; }
  // The first line in view.
  int firstVisibleLine() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // A place in the text: a line and a UTF-16 offset in it.
  struct Pos {
    int line = 0;
    int col = 0;
    auto operator<=>(const Pos&) const = default;
  };
  // One appended text as it came, with the byte offset of every
  // kMarkEvery-th of its lines: a line is found from the mark before it, so
  // the index stays a few pages however long the report.
  static constexpr int kMarkEvery = 16;
  struct Chunk {
    std::string text;
    int first_line = 0;
    int line_count = 0;  // its last line is the one after its last break
    std::vector<std::uint32_t> marks;
  };

  std::size_t chunkOf(int line) const;
  std::string_view lineBytes(int index) const;
  // Calls visit(bytes) for the lines [from, to), in order.
  template <class F>
  void eachLine(int from, int to, F&& visit) const;
  Pos endPos() const;
  int lineHeight() const;
  int visibleLines() const;     // lines wholly in view
  int lineTop(int line) const;  // in viewport pixels
  Pos posAt(const QPoint& at) const;
  int lineWidth(const QString& text) const;
  void updateScrollBars();
  void snapToLine(int action);
  void moveCursor(Pos to, bool extend);
  void ensureVisible(Pos pos);
  void publishSelection() const;

  std::vector<Chunk> chunks_;
  int line_count_ = 0;
  int text_width_ = 0;  // the widest line measured so far, in pixels
  Pos anchor_, cursor_;
  bool dragging_ = false;
  std::pair<int, int> painted_{0, 0};
};

}  // namespace nalvi
