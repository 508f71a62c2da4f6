// The few widgets that Form1 needs beyond Qt's own: a label and a frame that lay their text out
// once per change (the label is painted every tick), a list whose pop-up waits for it, a command
// button that Return presses, and an option button that reports the mouse moving over it.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QTextLayout>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

namespace qt {

// A transparent label sized to its text. Each line is laid out on its own and kept while it stays
// the same, and a change repaints only the part of a line from its first changed character on: a
// tick changes the clock at the end of the status's second line and nothing else.
class TextLabel final : public QWidget {
  Q_OBJECT

 public:
  explicit TextLabel(QWidget* parent);

  // Shows `shown` ('\n' breaks a line) and takes the size of it, where the label stands.
  void SetCaption(const QString& shown);
  QString text() const { return text_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Line {
    QString text;
    // Laid out as a static text lays its text out, once for as long as the line stays the same,
    // and drawn from its shaped glyphs. None until it is first laid out.
    std::unique_ptr<QTextLayout> laidOut;
    qreal width() const { return laidOut ? laidOut->boundingRect().width() : 0; }
  };
  // Lays every line out again (a new font) and takes the label's size for them.
  void LayOutAll();
  QSize Measure() const;

  QString text_;
  std::vector<Line> lines_;
  qreal lineHeight_ = 0;
  QSize size_;
  bool stale_ = true;  // the lines are not laid out in the label's font yet
};

// A frame whose caption breaks its etched border at the top left, in the caption's own background.
class FrameBox final : public QGroupBox {
 public:
  // `captionIndent`: pixels from the frame's left edge to its caption, at the window's scale.
  FrameBox(QWidget* parent, int captionIndent);

  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QStaticText title_;
  int captionIndent_;
};

class ListPopup;

// Typed text that finds the next item of a list it begins; keys that come quickly add to it.
class TypeAhead {
 public:
  // The item `text`, typed now, finds after `current` (from `current` itself when it adds to
  // what was typed before), or -1.
  int Find(const QComboBox& list, int current, const QString& text);
  void Clear() { typed_.clear(); }

 private:
  QString typed_;
  QElapsedTimer since_;  // the last key
};

// A drop-down list whose pop-up is its own, made as it opens and let go as it closes: Qt's own
// pop-up is a list view over an item model, whose code and objects cost the program a mebibyte
// for a list of short numbers, and Qt makes it as soon as the list is given a font or a click.
class DropDownList final : public QComboBox {
 public:
  // Its items are plain strings: Qt's own list keeps an item object for each, with a map of roles.
  explicit DropDownList(QWidget* parent);

  void showPopup() override;
  void hidePopup() override;
  // The pop-up while the list is open, else null.
  ListPopup* popup() const { return popup_; }
  // What a pick in the pop-up does: the item becomes the list's, and the list reports it as
  // Qt's own pop-up does.
  void Pick(int index);
  // The pop-up has closed: it goes.
  void PopupClosed(ListPopup* popup);

 protected:
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ListPopup* popup_ = nullptr;
  TypeAhead typed_;
};

// The items of a drop-down list in rows below it, as many as the list shows at once, with a
// scroll bar where there are more. The mouse over a row or the arrow keys highlight it; a click,
// Return or Enter picks it; Escape, F4 and Alt+Down close the pop-up without a pick.
class ListPopup final : public QWidget {
 public:
  explicit ListPopup(DropDownList& list);

  // Below the list (above it where the screen ends first), its current item highlighted.
  void Open();
  int highlighted() const { return highlighted_; }
  int firstShown() const { return first_; }
  int rows() const { return rows_; }
  int rowHeight() const { return rowHeight_; }
  DropDownList& list() const { return list_; }
  // Where item `item`'s row is in the pop-up; empty while the row is scrolled out of sight.
  QRect RowRect(int item) const;
  // The item under a point of the pop-up, or -1.
  int ItemAt(QPoint at) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // Highlights `item` (kept within the items) and scrolls it into sight.
  void Highlight(int item);
  void ShowFrom(int first);
  QRect Rows() const;

  DropDownList& list_;
  QScrollBar* bar_ = nullptr;
  int highlighted_ = -1;
  int first_ = 0;
  int rows_ = 1;
  int rowHeight_ = 1;
  TypeAhead typed_;
};

// A command button with its picture above its caption; Return and Enter press it when it has the
// focus, as Space does, the way a focused push button behaves on the original platform.
class CommandButton final : public QToolButton {
 public:
  explicit CommandButton(QWidget* parent);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// An option button whose MouseMove goes to `onMove`; the move does not go on to the window beneath.
class OptionButton final : public QRadioButton {
 public:
  OptionButton(QWidget* parent, std::function<void()> onMove);

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onMove_;
};

}  // namespace qt
