// The platform services on Qt: the question and warning boxes, see-through, and the failure box.
#include "qt/services.h"

#include <QGridLayout>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QString>
#include <algorithm>

#include "platform/effects.h"
#include "qt/text.h"

namespace qt {
namespace {

// A box is only as wide as its text; a short prompt would leave the window manager too little room
// for the title ("System Message"), so the box is widened to hold it.
void KeepTitleWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  // The title in a bold title-bar font, and the title bar's icon and buttons besides.
  const int wanted =
      box.fontMetrics().horizontalAdvance(box.windowTitle()) + 10 * box.fontMetrics().height();
  grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// `text` with a line-break opportunity (U+200B ZERO WIDTH SPACE) between the characters of every
// run of more than a few without a space. A box wraps its text at spaces alone, and makes room for
// a longer run by breaking it anywhere, but then sizes itself for the text as it was before: one
// line too short, the last one hidden. Broken up, a run wraps like words do, and shows to its end.
QString Breakable(const QString& text) {
  constexpr qsizetype kLongest = 16;  // UTF-16 units of a run that is left whole
  QString out;
  out.reserve(text.size() + text.size() / 2);
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = start;
    while (end < text.size() && !text.at(end).isSpace()) ++end;
    for (qsizetype i = start; i < end; ++i) {
      out += text.at(i);
      // Never inside a character, nor between one and a mark that goes with it.
      if (end - start > kLongest && i + 1 < end && !text.at(i + 1).isLowSurrogate() &&
          !text.at(i + 1).isMark())
        out += QChar(0x200B);
    }
    if (end < text.size()) out += text.at(end);
    start = end + 1;
  }
  return out;
}

// A box that grows wider, up to the screen's width, where its wrapped text would make it taller
// than the screen, and is never wider than the screen: a box sizes itself for a width of its own
// choosing, a narrow one on a small screen, however many lines that wraps its text into.
class FittedBox final : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sized, and placed
    const QRect screen = this->screen()->availableGeometry();
    // The window manager's frame, or room for one while it has none yet.
    const QSize frame =
        (frameGeometry().size() - size()).expandedTo(QSize(2, 2) * fontMetrics().height());
    const int widest = screen.width() - frame.width();
    const int step = 4 * fontMetrics().height();
    int width = std::min(this->width(), widest);
    while (width < widest &&
           layout()->totalHeightForWidth(width) > screen.height() - frame.height())
      width = std::min(widest, width + step);
    if (width == this->width()) return;
    setFixedSize(width,
                 std::min(layout()->totalHeightForWidth(width), screen.height() - frame.height()));
    adjustPosition(parentWidget());
  }
};

}  // namespace

bool Services::Confirm(std::string_view prompt, std::string_view title) {
  QMessageBox box(QMessageBox::NoIcon, FromUtf8(title), FromUtf8(prompt), QMessageBox::NoButton,
                  window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.setDefaultButton(box.addButton(QMessageBox::Yes));
  box.setEscapeButton(box.addButton(QMessageBox::No));
  box.exec();
  return box.clickedButton() == box.button(QMessageBox::Yes);
}

void Services::Warn(std::string_view prompt, std::string_view title) {
  QMessageBox box(QMessageBox::Warning, FromUtf8(title), FromUtf8(prompt), QMessageBox::Ok,
                  window_.BoxOwner());
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

void Services::MakeColourSeeThrough(platform::Colour key) {
  window_.MakeColourSeeThrough(key);
}

void ShowFailureBox(QWidget* owner, std::string_view message) {
  FittedBox box(QMessageBox::Critical, QString::fromLatin1(platform::kReportTitle),
                Breakable(FromUtf8(message)), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.exec();
}

}  // namespace qt
