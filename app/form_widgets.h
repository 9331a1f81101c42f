// The few kinds of control the form needs beyond the stock widgets: a panel
// with a caption, a memo that reports double clicks, a radio group with an
// item index, a combo box that reports its drop-down, and a page control
// whose tab captions the window draws.
#pragma once

#include <QButtonGroup>
#include <QFocusFrame>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace kelvo::app {

// A raised panel showing its caption in the middle. It takes double clicks
// for itself, so they never reach the window beneath it.
class Panel : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString caption READ Caption WRITE setCaption)
 public:
  explicit Panel(QWidget* parent = nullptr, const QString& caption = {});
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  void setCaption(const QString& caption) { SetCaption(caption); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QString caption_;
};

// A multi-line text whose double click is an event of the form.
class Memo : public QPlainTextEdit {
  Q_OBJECT
 public:
  // Tab and Shift+Tab move the focus on instead of typing a tab.
  explicit Memo(QWidget* parent = nullptr) : QPlainTextEdit(parent) { setTabChangesFocus(true); }

 signals:
  void doubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A captioned group of radio buttons laid out in columns; the item index is
// the checked button's position (-1 for none).
class RadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ Items WRITE setItems)
  Q_PROPERTY(int columns READ Columns WRITE setColumns)
  Q_PROPERTY(int itemIndex READ ItemIndex WRITE setItemIndex)
 public:
  explicit RadioGroup(QWidget* parent = nullptr);
  RadioGroup(QWidget* parent, const QString& caption, const QStringList& items, int columns = 1);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QStringList Items() const { return items_; }
  int Columns() const { return columns_; }
  // The items, each a radio button, laid out down the columns anew.
  void setItems(const QStringList& items);
  void setColumns(int columns);
  void setItemIndex(int index) { SetItemIndex(index); }

 signals:
  void itemIndexChanged(int index);

 private:
  void Lay();

  QStringList items_;
  int columns_ = 1;
  int index_ = -1;  // the item index, kept also while there are no items yet
  QButtonGroup buttons_;
};

// A file-name edit that shows its placeholder text while it holds nothing
// but blanks (the form's initial text is one blank).
class FileNameEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit FileNameEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A combo box that tells the window just before its list drops down.
class DropDownComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit DropDownComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}
  void showPopup() override;

 signals:
  void dropDown();
};

// The page control: the window draws the tab captions itself.
class PageControl : public QTabWidget {
  Q_OBJECT
 public:
  // Draws the caption of tab `index` into `rect`.
  using DrawTab = std::function<void(QPainter& painter, int index, const QRect& rect)>;

  explicit PageControl(QWidget* parent = nullptr);
  void SetDrawTab(DrawTab draw);
};

// Draws every tab's frame with the style, then hands its caption to the
// window's tab-drawing routine.
class OwnerDrawnTabBar : public QTabBar {
  Q_OBJECT
 public:
  explicit OwnerDrawnTabBar(QWidget* parent) : QTabBar(parent) {}
  PageControl::DrawTab drawTab;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A ring around whichever of a few widgets has the focus, for widgets whose
// style shows no focus of their own (the grid, the memos). Owned by the
// window; it follows the focus by itself.
class FocusRing : public QObject {
  Q_OBJECT
 public:
  FocusRing(QWidget* window, const QList<QWidget*>& ringed);
  // The widget the ring shows around, or nullptr.
  QWidget* Around() const;

 private:
  void FocusMoved(QWidget* now);

  QList<QPointer<QWidget>> ringed_;
  QPointer<QFocusFrame> frame_;
};

}  // namespace kelvo::app
