// The platform services on Qt: the question and warning boxes, see-through, and the failure box.
#include "qt/services.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QString>

#include "platform/effects.h"
#include "qt/text.h"

namespace platform::qt {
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

void Services::MakeColourSeeThrough(Colour key) {
  window_.SeeThrough(key);
}

void ShowFailureBox(QWidget* owner, std::string_view message) {
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kReportTitle), FromUtf8(message),
                  QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  KeepTitleWhole(box);
  box.exec();
}

}  // namespace platform::qt
