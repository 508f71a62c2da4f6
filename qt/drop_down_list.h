// A drop-down list whose pop-up is its own, and the typed text that finds an item of either.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QWidget>

namespace qt {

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

}  // namespace qt
