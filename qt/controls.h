// The few widgets that Form1 needs beyond Qt's own: a label and a frame that lay their text out
// once per change (they are painted every tick, on screen and for the window's shape), a command
// button that Return presses, and an option button that reports the mouse moving over it.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QToolButton>
#include <functional>

namespace platform::qt {

// A transparent label sized to its text.
class TextLabel final : public QLabel {
 public:
  explicit TextLabel(QWidget* parent);

  // Shows `shown` ('\n' breaks a line) and takes the size of it, where the label stands.
  void SetCaption(const QString& shown);

  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void LayOut();

  QStaticText text_;
  QSize size_;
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
