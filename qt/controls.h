// The few widgets that Form1 needs beyond Qt's own: a label and a frame that lay their text out
// once per change (the label is painted every tick), a list whose pop-up waits for it, a command
// button that Return presses, and an option button that reports the mouse moving over it.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QToolButton>
#include <functional>
#include <vector>

namespace platform::qt {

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
    QStaticText laidOut;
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

// A drop-down list whose pop-up is made when it is first opened: Qt's own list makes it, its list
// view and the layout of every item with it, as soon as it is given a font.
class DropDownList final : public QComboBox {
 public:
  explicit DropDownList(QWidget* parent) : QComboBox(parent) {}

  void showPopup() override;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  bool opened_ = false;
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

}  // namespace platform::qt
