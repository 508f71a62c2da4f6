// A transparent label sized to its text, each line laid out once per change.
#pragma once

#include <QSize>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <vector>

namespace qt {

// A transparent label sized to its text. Each line is laid out on its own and kept while it stays
// the same, and a change repaints only the part of a line from its first changed character on: a
// tick changes the clock at the end of the status's second line and nothing else.
class TextLabel final : public QWidget {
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

}  // namespace qt
