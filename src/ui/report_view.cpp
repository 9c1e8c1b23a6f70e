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
#include <iterator>

namespace nalvi {
namespace {

// The space a plain text box leaves between its frame and the text.
constexpr int kMargin = 4;

}  // namespace

ReportView::ReportView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  horizontalScrollBar()->setSingleStep(20);
  updateScrollBars();
}

void ReportView::append(std::string utf8) {
  if (utf8.empty()) return;
  // The open last line (no line break after it yet) continues in the new
  // text; a report always ends its lines, so this copy is the rare case.
  if (!chunks_.empty()) {
    Chunk& last = chunks_.back();
    const auto [begin, end] = last.lines.back();
    if (end > begin) utf8.insert(0, last.text, begin, end - begin);
    last.lines.pop_back();
    --line_count_;
    if (last.lines.empty()) chunks_.pop_back();
  }

  Chunk chunk;
  chunk.text = std::move(utf8);
  chunk.first_line = line_count_;
  const std::string& t = chunk.text;
  chunk.lines.reserve(static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n')) + 1);
  const auto size = static_cast<std::uint32_t>(t.size());
  std::uint32_t begin = 0;
  std::uint32_t longest = 0;
  std::size_t longest_index = 0;
  const auto close_line = [&](std::uint32_t end) {
    if (end - begin > longest) {
      longest = end - begin;
      longest_index = chunk.lines.size();
    }
    chunk.lines.emplace_back(begin, end);
  };
  for (std::uint32_t i = 0; i < size; ++i) {
    const char c = t[i];
    if (c != '\n' && c != '\r') continue;
    close_line(i);
    if (c == '\r' && i + 1 < size && t[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  close_line(size);
  line_count_ += static_cast<int>(chunk.lines.size());

  // The longest line in bytes stands for the widest; a wider one found while
  // painting widens the range then.
  const auto [lb, le] = chunk.lines[longest_index];
  text_width_ = std::max(text_width_, lineWidth(QString::fromUtf8(t.data() + lb, le - lb)));
  chunks_.push_back(std::move(chunk));

  // As a text box's cursor put at the end: no selection, the end in view.
  anchor_ = cursor_ = endPos();
  updateScrollBars();
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  viewport()->update();
}

const ReportView::Chunk& ReportView::chunkOf(int line) const {
  const auto after = std::upper_bound(chunks_.begin(), chunks_.end(), line,
                                      [](int l, const Chunk& c) { return l < c.first_line; });
  return *std::prev(after);
}

std::string_view ReportView::lineBytes(int index) const {
  if (index < 0 || index >= line_count_) return {};
  const Chunk& c = chunkOf(index);
  const auto [begin, end] = c.lines[static_cast<std::size_t>(index - c.first_line)];
  return std::string_view(c.text).substr(begin, end - begin);
}

ReportView::Pos ReportView::endPos() const {
  return line_count_ == 0 ? Pos{} : Pos{line_count_ - 1, static_cast<int>(line(line_count_ - 1).size())};
}

QString ReportView::line(int index) const {
  const std::string_view bytes = lineBytes(index);
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString ReportView::text(QStringView line_end) const {
  std::string all;
  std::size_t size = 0;
  for (const Chunk& c : chunks_) size += c.text.size() + c.lines.size() * static_cast<std::size_t>(line_end.size());
  all.reserve(size);
  const std::string end = line_end.toString().toStdString();
  bool first = true;
  for (const Chunk& c : chunks_) {
    for (const auto& [b, e] : c.lines) {
      if (!first) all += end;
      first = false;
      all.append(c.text, b, e - b);
    }
  }
  return QString::fromStdString(all);
}

QString ReportView::selectedText() const {
  const Pos from = std::min(anchor_, cursor_);
  const Pos to = std::max(anchor_, cursor_);
  if (from == to) return {};
  if (from.line == to.line) return line(from.line).mid(from.col, to.col - from.col);
  // The whole lines between the ends in one conversion.
  std::string middle;
  for (int l = from.line + 1; l < to.line; ++l) {
    middle += '\n';
    middle += lineBytes(l);
  }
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

int ReportView::visibleLines() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight()); }

int ReportView::firstVisibleLine() const { return verticalScrollBar()->value(); }

int ReportView::lineTop(int index) const {
  const int first = firstVisibleLine();
  return (first == 0 ? kMargin : 0) + (index - first) * lineHeight();
}

int ReportView::lineWidth(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

void ReportView::updateScrollBars() {
  QScrollBar* v = verticalScrollBar();
  const int page = visibleLines();
  v->setPageStep(page);
  v->setSingleStep(1);
  v->setRange(0, std::max(0, line_count_ - page));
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
      const int x1 = x + fm.horizontalAdvance(text.left(c1)) + (l < to.line ? fm.horizontalAdvance(QLatin1Char(' ')) : 0);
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
    QMetaObject::invokeMethod(this, [this] { updateScrollBars(); }, Qt::QueuedConnection);
  }
}

ReportView::Pos ReportView::posAt(const QPoint& at) const {
  if (line_count_ == 0) return {};
  const int first = firstVisibleLine();
  const int y = at.y() - lineTop(first);
  const int index = std::clamp(first + (y < 0 ? -1 : y / lineHeight()), 0, line_count_ - 1);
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
  if (pos.line < v->value()) v->setValue(pos.line);
  if (pos.line >= v->value() + visibleLines()) v->setValue(pos.line - visibleLines() + 1);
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
