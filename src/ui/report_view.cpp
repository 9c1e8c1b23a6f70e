// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/report_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstring>
#include <iterator>

namespace nalvi {
namespace {

// The space a plain text box leaves between its frame and the text.
constexpr int kMargin = 4;

// Where the line that starts at `begin` ends (its break left out) and where
// the next one starts; past the text's size for its last line. A line ends at
// CR LF, LF or CR.
struct LineEnd {
  std::uint32_t end;
  std::uint32_t next;
};
LineEnd line_end(const std::string& t, std::uint32_t begin) {
  const char* s = t.data();
  const auto size = static_cast<std::uint32_t>(t.size());
  const auto* lf = static_cast<const char*>(std::memchr(s + begin, '\n', size - begin));
  const std::uint32_t stop = lf ? static_cast<std::uint32_t>(lf - s) : size;
  if (const auto* cr = static_cast<const char*>(std::memchr(s + begin, '\r', stop - begin))) {
    const auto at = static_cast<std::uint32_t>(cr - s);
    return {at, at + 1 == stop && lf ? stop + 1 : at + 1};
  }
  return {stop, stop + 1};
}

}  // namespace

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  horizontalScrollBar()->setSingleStep(20);
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int action) { snapToLine(action); });
  updateScrollBars();
}

// The scroll bar counts pixels so that the end can show the last line at
// the foot of the box; keys, wheel and bar still move by whole lines, with a
// line's top at the top of the box, as a plain text box scrolls.
void ReportView::snapToLine(int action) {
  QScrollBar* v = verticalScrollBar();
  const int pos = v->sliderPosition();
  if (pos <= 0 || pos >= v->maximum()) return;
  const int height = lineHeight();
  const bool down = action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
  if (pos < kMargin) {
    v->setSliderPosition(down ? kMargin : 0);
    return;
  }
  int aligned = kMargin + (pos - kMargin) / height * height;
  if (aligned < pos && (down || (action == QAbstractSlider::SliderMove && pos - aligned > height / 2)))
    aligned += height;
  v->setSliderPosition(std::min(aligned, v->maximum()));
}

void ReportView::append(std::string utf8) {
  if (utf8.empty()) return;
  // The open last line (no line break after it yet) continues in the new
  // text; a report always ends its lines, so this copy is the rare case.
  if (!chunks_.empty()) {
    Chunk& last = chunks_.back();
    const std::string_view open = lineBytes(line_count_ - 1);
    utf8.insert(0, open);
    --last.line_count;
    --line_count_;
    if (last.line_count % kMarkEvery == 0) last.marks.pop_back();
    if (last.line_count == 0) chunks_.pop_back();
  }

  Chunk chunk;
  chunk.text = std::move(utf8);
  chunk.first_line = line_count_;
  const std::string& t = chunk.text;
  std::uint32_t begin = 0;
  std::string_view longest;
  for (;;) {
    if (chunk.line_count % kMarkEvery == 0) chunk.marks.push_back(begin);
    const LineEnd e = line_end(t, begin);
    if (e.end - begin > longest.size()) longest = std::string_view(t).substr(begin, e.end - begin);
    ++chunk.line_count;
    if (e.next > t.size()) break;
    begin = e.next;
  }
  line_count_ += chunk.line_count;

  // The longest line in bytes stands for the widest; a wider one found while
  // painting widens the range then.
  text_width_ =
      std::max(text_width_, lineWidth(QString::fromUtf8(longest.data(), static_cast<qsizetype>(longest.size()))));
  chunks_.push_back(std::move(chunk));

  // As a text box's cursor put at the end: no selection, the end in view.
  anchor_ = cursor_ = endPos();
  updateScrollBars();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

std::size_t ReportView::chunkOf(int line) const {
  const auto after =
      std::upper_bound(chunks_.begin(), chunks_.end(), line, [](int l, const Chunk& c) { return l < c.first_line; });
  return static_cast<std::size_t>(std::prev(after) - chunks_.begin());
}

std::string_view ReportView::lineBytes(int index) const {
  std::string_view out;
  eachLine(index, index + 1, [&](std::string_view bytes) { out = bytes; });
  return out;
}

template <class F>
void ReportView::eachLine(int from, int to, F&& visit) const {
  from = std::max(from, 0);
  to = std::min(to, line_count_);
  if (from >= to) return;
  std::size_t c = chunkOf(from);
  // From the nearest mark before `from`, line by line.
  int local = from - chunks_[c].first_line;
  std::uint32_t begin = chunks_[c].marks[static_cast<std::size_t>(local / kMarkEvery)];
  for (int skip = local % kMarkEvery; skip > 0; --skip) begin = line_end(chunks_[c].text, begin).next;
  for (int l = from; l < to; ++l) {
    if (local == chunks_[c].line_count) {
      ++c;
      local = 0;
      begin = 0;
    }
    const std::string& t = chunks_[c].text;
    const LineEnd e = line_end(t, begin);
    visit(std::string_view(t).substr(begin, e.end - begin));
    begin = e.next;
    ++local;
  }
}

ReportView::Pos ReportView::endPos() const {
  return line_count_ == 0 ? Pos{} : Pos{line_count_ - 1, static_cast<int>(line(line_count_ - 1).size())};
}

QString ReportView::line(int index) const {
  const std::string_view bytes = lineBytes(index);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ReportView::text(QStringView separator) const {
  std::string all;
  std::size_t size = 0;
  for (const Chunk& c : chunks_) size += c.text.size() + static_cast<std::size_t>(c.line_count * separator.size());
  all.reserve(size);
  const std::string end = separator.toString().toStdString();
  bool first = true;
  eachLine(0, line_count_, [&](std::string_view bytes) {
    if (!first) all += end;
    first = false;
    all += bytes;
  });
  return QString::fromStdString(all);
}

QString ReportView::selectedText() const {
  const Pos from = std::min(anchor_, cursor_);
  const Pos to = std::max(anchor_, cursor_);
  if (from == to) return {};
  if (from.line == to.line) return line(from.line).mid(from.col, to.col - from.col);
  // The whole lines between the ends in one conversion.
  std::string middle;
  eachLine(from.line + 1, to.line, [&](std::string_view bytes) {
    middle += '\n';
    middle += bytes;
  });
  middle += '\n';
  return line(from.line).mid(from.col) + QString::fromStdString(middle) + line(to.line).left(to.col);
}

void ReportView::selectAll() {
  if (line_count_ == 0) return;
  anchor_ = Pos{0, 0};
  cursor_ = endPos();
  publishSelection();
  viewport()->update();
}

void ReportView::copy() const {
  if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

QMenu* ReportView::createStandardContextMenu() {
  auto* menu = new QMenu(this);
  QAction* copy_action = menu->addAction(QString::fromUtf8("&Copiar"), this, [this] { copy(); });
  copy_action->setShortcut(QKeySequence::Copy);
  copy_action->setEnabled(hasSelection());
  menu->addSeparator();
  QAction* all = menu->addAction(QString::fromUtf8("Seleccionar todo"), this, [this] { selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(line_count_ > 0);
  return menu;
}

int ReportView::lineHeight() const { return std::max(1, fontMetrics().lineSpacing()); }

int ReportView::visibleLines() const { return std::max(1, viewport()->height() / lineHeight()); }

int ReportView::firstVisibleLine() const {
  return std::clamp((verticalScrollBar()->value() - kMargin) / lineHeight(), 0, std::max(0, line_count_ - 1));
}

int ReportView::lineTop(int index) const { return kMargin + index * lineHeight() - verticalScrollBar()->value(); }

int ReportView::lineWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

void ReportView::updateScrollBars() {
  // Scrolled in pixels, so that at the end the last line's foot is the
  // view's foot, as in a text box whose cursor was put at the end.
  QScrollBar* v = verticalScrollBar();
  v->setPageStep(visibleLines() * lineHeight());  // whole lines, so a page keeps the lines' alignment
  v->setSingleStep(lineHeight());
  v->setRange(0, std::max(0, kMargin + line_count_ * lineHeight() - viewport()->height()));
  QScrollBar* h = horizontalScrollBar();
  h->setPageStep(viewport()->width());
  h->setRange(0, std::max(0, text_width_ + 2 * kMargin + 1 - viewport()->width()));
}

void ReportView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
}

void ReportView::scrollContentsBy(int, int) { viewport()->update(); }

void ReportView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QFontMetrics fm = fontMetrics();
  const int height = lineHeight();
  const int x = kMargin - horizontalScrollBar()->value();
  const int first = firstVisibleLine();
  const Pos from = std::min(anchor_, cursor_);
  const Pos to = std::max(anchor_, cursor_);
  const QPalette& pal = palette();
  int widest = text_width_;
  int l = first;
  for (int top = lineTop(first); l < line_count_ && top < viewport()->height(); ++l, top += height) {
    const QString text = line(l);
    const int baseline = top + fm.ascent();
    p.setPen(pal.color(QPalette::Text));
    p.drawText(x, baseline, text);
    widest = std::max(widest, lineWidth(text));
    if (from < to && l >= from.line && l <= to.line) {
      const int c0 = l == from.line ? from.col : 0;
      const int c1 = l == to.line ? to.col : static_cast<int>(text.size());
      const int x0 = x + fm.horizontalAdvance(text.left(c0));
      // A selected line break shows as a space's width, as in a text box.
      const int x1 =
          x + fm.horizontalAdvance(text.left(c1)) + (l < to.line ? fm.horizontalAdvance(QLatin1Char(' ')) : 0);
      if (x1 > x0) {
        const QRect band(x0, top, x1 - x0, height);
        p.fillRect(band, pal.brush(QPalette::Highlight));
        p.save();
        p.setClipRect(band);
        p.setPen(pal.color(QPalette::HighlightedText));
        p.drawText(x, baseline, text);
        p.restore();
      }
    }
  }
  painted_ = {first, l};
  if (widest > text_width_) {
    text_width_ = widest;
    QMetaObject::invokeMethod(
        this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
  }
}

ReportView::Pos ReportView::posAt(const QPoint& at) const {
  if (line_count_ == 0) return {};
  const int y = at.y() + verticalScrollBar()->value() - kMargin;
  const int index = std::clamp(y < 0 ? -1 : y / lineHeight(), 0, line_count_ - 1);
  const QString text = line(index);
  const int x = at.x() - kMargin + horizontalScrollBar()->value();
  // The boundary nearest to x: the first whose advance passes x less half
  // of the character before it.
  const QFontMetrics fm = fontMetrics();
  int col = 0;
  int left = 0;
  while (col < text.size()) {
    const int right = fm.horizontalAdvance(text.left(col + 1));
    if (x < (left + right) / 2) break;
    left = right;
    ++col;
  }
  return Pos{index, col};
}

void ReportView::ensureVisible(Pos pos) {
  QScrollBar* v = verticalScrollBar();
  const int top = lineTop(pos.line);
  if (top < 0) v->setValue(v->value() + top);
  if (top + lineHeight() > viewport()->height()) v->setValue(v->value() + top + lineHeight() - viewport()->height());
  QScrollBar* h = horizontalScrollBar();
  const int x = kMargin + fontMetrics().horizontalAdvance(line(pos.line).left(pos.col));
  if (x < h->value()) h->setValue(x - kMargin);
  if (x >= h->value() + viewport()->width()) h->setValue(x - viewport()->width() + kMargin);
}

void ReportView::moveCursor(Pos to, bool extend) {
  cursor_ = to;
  if (!extend) anchor_ = to;
  ensureVisible(to);
  viewport()->update();
}

void ReportView::publishSelection() const {
  QClipboard* clipboard = QApplication::clipboard();
  if (hasSelection() && clipboard->supportsSelection()) clipboard->setText(selectedText(), QClipboard::Selection);
}

bool ReportView::event(QEvent* event) {
  // Copy and select-all belong to the box while it has the focus, before any
  // shortcut of the window.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void ReportView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  QScrollBar* v = verticalScrollBar();
  QScrollBar* h = horizontalScrollBar();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (shift && line_count_ > 0) {
    // Shift with a movement key extends the selection from its moving end.
    Pos to = cursor_;
    const int length = static_cast<int>(line(to.line).size());
    switch (event->key()) {
      case Qt::Key_Left:
        to = to.col > 0 ? Pos{to.line, to.col - 1} : to.line > 0 ? Pos{to.line - 1, int(line(to.line - 1).size())} : to;
        break;
      case Qt::Key_Right:
        to = to.col < length ? Pos{to.line, to.col + 1} : to.line + 1 < line_count_ ? Pos{to.line + 1, 0} : to;
        break;
      case Qt::Key_Up:
        to.line = std::max(0, to.line - 1);
        break;
      case Qt::Key_Down:
        to.line = std::min(line_count_ - 1, to.line + 1);
        break;
      case Qt::Key_PageUp:
        to.line = std::max(0, to.line - visibleLines());
        break;
      case Qt::Key_PageDown:
        to.line = std::min(line_count_ - 1, to.line + visibleLines());
        break;
      case Qt::Key_Home:
        to = event->modifiers() & Qt::ControlModifier ? Pos{0, 0} : Pos{to.line, 0};
        break;
      case Qt::Key_End:
        to.line = event->modifiers() & Qt::ControlModifier ? line_count_ - 1 : to.line;
        to.col = static_cast<int>(line(to.line).size());
        break;
      default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    to.col = std::min(to.col, static_cast<int>(line(to.line).size()));
    moveCursor(to, true);
    publishSelection();
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up:
      v->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Down:
      v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      v->triggerAction(QAbstractSlider::SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      v->triggerAction(QAbstractSlider::SliderPageStepAdd);
      break;
    case Qt::Key_Home:
      v->triggerAction(QAbstractSlider::SliderToMinimum);
      break;
    case Qt::Key_End:
      v->triggerAction(QAbstractSlider::SliderToMaximum);
      break;
    case Qt::Key_Left:
      h->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    case Qt::Key_Right:
      h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    default:
      QAbstractScrollArea::keyPressEvent(event);
  }
}

void ReportView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  dragging_ = true;
  moveCursor(posAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void ReportView::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
  // Past the top or bottom edge the posAt line lies outside the view, and
  // ensureVisible scrolls one line towards it per move.
  moveCursor(posAt(event->position().toPoint()), true);
}

void ReportView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    dragging_ = false;
    publishSelection();
  }
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click selects the word under the pointer, as in a text box.
  if (event->button() != Qt::LeftButton || line_count_ == 0) return;
  const Pos at = posAt(event->position().toPoint());
  const QString text = line(at.line);
  const auto in_word = [&](int i) { return i >= 0 && i < text.size() && !text[i].isSpace(); };
  int b = at.col;
  int e = at.col;
  while (in_word(b - 1)) --b;
  while (in_word(e)) ++e;
  anchor_ = Pos{at.line, b};
  cursor_ = Pos{at.line, e};
  dragging_ = false;
  publishSelection();
  viewport()->update();
}

}  // namespace nalvi
