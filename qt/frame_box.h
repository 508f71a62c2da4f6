// A frame whose caption, laid out once per change, breaks its etched border at the top left.
#pragma once

#include <QGroupBox>
#include <QStaticText>
#include <QString>
#include <QWidget>

namespace qt {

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

}  // namespace qt
