/*
 * Widgets that add to Qt's own what the form needs: captions, signals, a radio group addressed by
 * index, tabs painted by a callback and a ring around the focused control. Most of them let the Qt
 * base class do its work and add a step before or after it. RadioGroup keeps an index that can be
 * set before its items, and FocusRing follows the application's focus changes.
 */
#include "app/form_widgets.h"

#include <QApplication>
#include <QFocusFrame>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStyleOptionFrame>
#include <QStyleOptionTab>
#include <QStylePainter>

namespace kelvo::app {

Panel::Panel(QWidget* parent, const QString& caption) : QFrame(parent), caption_(caption) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  setAutoFillBackground(true);
}

void Panel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

// Accepted here, so the double click does not go on to the parent widget.
void Panel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void Memo::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class goes first, so its word selection is already made when the signal's receivers
  // run.
  QPlainTextEdit::mouseDoubleClickEvent(event);
  emit doubleClicked();
}

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 4, 2);
  grid->setSpacing(2);
  connect(&buttons_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    // A change of choice toggles two buttons; the one going off is passed over, so going from item
    // 0 to item 2 emits once, with 2.
    if (!checked) return;
    index_ = id;
    emit itemIndexChanged(id);
  });
}

RadioGroup::RadioGroup(QWidget* parent, const QString& caption, const QStringList& items, int columns)
    : RadioGroup(parent) {
  setTitle(caption);
  // Lay divides by the column count, so anything below 1 becomes 1.
  columns_ = columns < 1 ? 1 : columns;
  setItems(items);
}

void RadioGroup::setColumns(int columns) {
  columns_ = columns < 1 ? 1 : columns;
  Lay();
}

void RadioGroup::setItems(const QStringList& items) {
  // The index outlives the old buttons and is applied to the new ones: index 2 stays with three
  // new items, but with two it ends as -1 and none is checked.
  const int index = index_;
  for (QAbstractButton* b : buttons_.buttons()) {
    buttons_.removeButton(b);
    delete b;
  }
  items_ = items;
  for (int i = 0; i < items_.size(); ++i) buttons_.addButton(new QRadioButton(items_[i], this), i);
  Lay();
  SetItemIndex(index);
}

void RadioGroup::Lay() {
  auto* grid = static_cast<QGridLayout*>(layout());
  // Items run down the first column, then the next, as a radio group does.
  const int rows = (static_cast<int>(items_.size()) + columns_ - 1) / columns_;
  // The row count is rounded up: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 rows, so item 3
  // lands in row 0 of column 1. Each button is taken out of the grid first, as it may already have
  // a cell from an earlier layout.
  for (int i = 0; i < items_.size(); ++i) {
    QAbstractButton* button = buttons_.button(i);
    grid->removeWidget(button);
    grid->addWidget(button, rows > 0 ? i % rows : 0, rows > 0 ? i / rows : 0);
  }
}

// Without buttons this is the index still waiting for its items; with them it is the checked
// button's id, -1 when none is checked.
int RadioGroup::ItemIndex() const { return buttons_.buttons().isEmpty() ? index_ : buttons_.checkedId(); }

void RadioGroup::SetItemIndex(int index) {
  index_ = index;
  if (QAbstractButton* b = buttons_.button(index)) {
    b->setChecked(true);
    return;
  }
  // Before the items are there the index waits for them; among items, one
  // that is not there checks none.
  if (!buttons_.buttons().isEmpty()) index_ = -1;
  // No item: uncheck all.
  buttons_.setExclusive(false);
  // An exclusive group does not let its checked button be unchecked, hence the switch around this
  // loop. No itemIndexChanged comes from it, since buttons going off are ignored.
  for (QAbstractButton* b : buttons_.buttons()) b->setChecked(false);
  buttons_.setExclusive(true);
}

void FileNameEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  // QLineEdit shows the placeholder for an empty text itself; this adds the case of a text made of
  // blanks alone.
  if (placeholderText().isEmpty() || text().isEmpty() || !text().trimmed().isEmpty()) return;
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  QPainter p(this);
  p.setPen(palette().color(QPalette::PlaceholderText));
  // Starts after the width of the blanks, and the text is elided to what is left.
  const QRect inner = area.adjusted(4 + fontMetrics().horizontalAdvance(text()), 0, -2, 0);
  p.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
             fontMetrics().elidedText(placeholderText(), Qt::ElideRight, inner.width()));
}

void DropDownComboBox::showPopup() {
  // Emitted before the list opens, so a directly connected slot can still refill the items.
  emit dropDown();
  QComboBox::showPopup();
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
  // Set before any page is added, as QTabWidget requires; SetDrawTab's cast relies on the bar
  // being of this type.
  setTabBar(new OwnerDrawnTabBar(this));
}

void PageControl::SetDrawTab(DrawTab draw) {
  static_cast<OwnerDrawnTabBar*>(tabBar())->drawTab = std::move(draw);
  tabBar()->update();
}

void OwnerDrawnTabBar::paintEvent(QPaintEvent* event) {
  if (!drawTab) {
    QTabBar::paintEvent(event);
    return;
  }
  QStylePainter painter(this);
  // The selected tab last, so that it overlaps its neighbours.
  const int selected = currentIndex();
  auto paintTab = [&](int i) {
    if (!isTabVisible(i)) return;
    QStyleOptionTab option;
    initStyleOption(&option, i);
    // With the text cleared the style draws the tab without its caption, which is left to drawTab.
    option.text.clear();
    painter.drawControl(QStyle::CE_TabBarTab, option);
    drawTab(painter, i, tabRect(i));
  };
  for (int i = 0; i < count(); ++i) {
    if (i != selected) paintTab(i);
  }
  // currentIndex is -1 when there are no tabs.
  if (selected >= 0) paintTab(selected);
}

FocusRing::FocusRing(QWidget* window, const QList<QWidget*>& ringed) : QObject(window) {
  setObjectName(QStringLiteral("FocusRing"));
  for (QWidget* w : ringed) ringed_.append(w);
  frame_ = new QFocusFrame(window);
  // The ring in the selection colour rather than the text colour.
  QPalette ring = frame_->palette();
  ring.setColor(QPalette::WindowText, ring.color(QPalette::Highlight));
  frame_->setPalette(ring);
  frame_->hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

QWidget* FocusRing::Around() const { return frame_ != nullptr && frame_->isVisible() ? frame_->widget() : nullptr; }

void FocusRing::FocusMoved(QWidget* now) {
  if (frame_ == nullptr) return;
  for (const QPointer<QWidget>& w : ringed_) {
    // Focus inside a listed widget counts as well, so a child editor gets the ring around its
    // listed ancestor. The first match in list order wins.
    if (w != nullptr && now != nullptr && (now == w || w->isAncestorOf(now))) {
      frame_->setWidget(w);
      return;
    }
  }
  // Focus on an unlisted widget, or none at all, takes the ring away.
  frame_->setWidget(nullptr);
}

}  // namespace kelvo::app
