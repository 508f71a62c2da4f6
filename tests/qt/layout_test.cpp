// The widgets the backend builds match the control table: places, fonts, colours, captions, tab
// order and opening states, and the window around them.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPaintEvent>
#include <QPainter>
#include <QRadioButton>
#include <QStaticText>
#include <QStyleOptionTitleBar>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <iterator>
#include <vector>

#include "qt/appearance.h"
#include "qt/artwork.h"
#include "qt/drop_down_list.h"
#include "qt/frame_box.h"
#include "qt/text.h"
#include "qt/text_label.h"
#include "qt/title_bar.h"
#include "qt_support.h"

namespace qttest {
namespace {

using form1::ControlId;
using form1::ControlKind;
using form1::ControlSpec;
using qt::DisplayText;
using qt::ToQRect;

// Passes the length along, because a string_view need not end in a null character.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

class Layout : public FormFixture {};

TEST_F(Layout, TheScreenIsAt96DpiSoThePixelsBelowAreTheDesignedOnes) {
  EXPECT_EQ(form->dpi(), 96);
  EXPECT_EQ(form->size(), QSize(380, 309));
  EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "the window must not be resizable";
}

TEST_F(Layout, EachControlHasItsWidgetWhereTheTableSays) {
  for (const ControlSpec& spec : form1::kControls) {
    SCOPED_TRACE(std::string(spec.name));
    QWidget* w = form->widget(spec.id);
    // A timer is checked for having no widget and then skipped, since the checks below all need
    // one.
    if (spec.kind == ControlKind::Timer) {
      EXPECT_EQ(w, nullptr) << "a timer is not drawn";
      continue;
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), Q(spec.name));
    // A control placed in the window is a child of the client area, not of the form, so its
    // position counts from the client area's corner.
    QWidget* container =
        spec.container == ControlId::Window ? form->clientArea() : form->widget(spec.container);
    EXPECT_EQ(w->parentWidget(), container);
    const QRect table = ToQRect(spec.rect, form->dpi());
    // For a label only the table's top-left corner binds. Its size follows the text and font, so
    // it is held against the size hint instead of the table.
    if (spec.kind == ControlKind::Label) {
      EXPECT_EQ(w->pos(), table.topLeft());
      EXPECT_EQ(w->size(), w->sizeHint()) << "a label sizes itself to its text";
    } else {
      EXPECT_EQ(w->geometry(), table);
    }
  }
}

// Fixed numbers, unlike the test above, which converts the table with the same ToQRect: an error
// in that conversion shows up here.
TEST_F(Layout, ThePixelRectanglesOfTheVisibleControls) {
  struct Case {
    ControlId id;
    QRect rect;  // labels: only the top-left is fixed
  };
  const Case cases[] = {
      {ControlId::Heading, {24, 48, 0, 0}},        {ControlId::HoursList, {96, 80, 57, 40}},
      {ControlId::MinutesList, {232, 80, 57, 40}}, {ControlId::StartButton, {160, 120, 57, 55}},
      {ControlId::TimeFrame, {14, 188, 351, 105}}, {ControlId::StatusLabel, {10, 30, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(form1::Spec(c.id).name));
    QWidget* w = form->widget(c.id);
    EXPECT_EQ(w->pos(), c.rect.topLeft());
    // A size of 0 by 0 is null and marks a label, whose size is left unchecked; {24, 48, 0, 0}
    // tests only the point (24, 48).
    if (!c.rect.size().isNull()) {
      EXPECT_EQ(w->size(), c.rect.size());
    }
  }
}

TEST_F(Layout, FontsAreBoldArialOrItsMetricTwinAtTheTablesSizes) {
  const struct {
    ControlId id;
    int pixels;  // at 96 DPI
  } cases[] = {
      {ControlId::Heading, 27},        {ControlId::HoursList, 27},   {ControlId::MinutesList, 27},
      {ControlId::SecondsList, 16},    {ControlId::FirstOption, 13}, {ControlId::SecondOption, 13},
      {ControlId::ReminderOption, 16}, {ControlId::StartButton, 15}, {ControlId::AbortButton, 19},
      {ControlId::TimeFrame, 27},      {ControlId::StatusLabel, 29}, {ControlId::NameLabel, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(form1::Spec(c.id).name));
    const QFontInfo info(form->widget(c.id)->font());
    EXPECT_TRUE(info.family() == "Arial" || info.family() == "Liberation Sans")
        << info.family().toStdString();
    EXPECT_EQ(info.weight(), 700);
    EXPECT_FALSE(info.italic());
    EXPECT_FALSE(info.underline());
    EXPECT_EQ(info.pixelSize(), c.pixels);
  }
  // At 96 DPI a point is 96/72 of a pixel, so 8.25 points make 8.25 * 96 / 72 = 11 pixels.
  EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 11);  // 8.25 pt
}

TEST_F(Layout, ColoursAreTheTablesWithSystemColoursFromThePalette) {
  // The system colours are read from the running application's palette, so the expected values
  // follow whatever theme the test runs under. Colours the table gives outright are written as
  // literals.
  const QPalette system = QGuiApplication::palette();
  const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 255, 0), black(0, 0, 0),
      white(255, 255, 255);
  const struct {
    ControlId id;
    QPalette::ColorRole role;
    QColor colour;
  } cases[] = {
      {ControlId::Heading, QPalette::WindowText, red},  // 0x0000FF is red in 0x00BBGGRR
      {ControlId::HoursList, QPalette::Text, black},
      {ControlId::HoursList, QPalette::Base, system.color(QPalette::Base)},
      {ControlId::SecondsList, QPalette::Text, blue},
      {ControlId::FirstOption, QPalette::WindowText, system.color(QPalette::WindowText)},
      {ControlId::ReminderOption, QPalette::Window, system.color(QPalette::Base)},
      {ControlId::StartButton, QPalette::ButtonText, system.color(QPalette::ButtonText)},
      {ControlId::AbortButton, QPalette::Button, system.color(QPalette::Button)},
      {ControlId::TimeFrame, QPalette::WindowText, white},
      {ControlId::TimeFrame, QPalette::Window, black},
      {ControlId::StatusLabel, QPalette::WindowText, green},
      {ControlId::NameLabel, QPalette::WindowText, black},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << form1::Spec(c.id).name << " role " << c.role);
    // Asks for the active group by name, so the result does not depend on whether the window has
    // the focus or the control is enabled, as it would with the current group.
    EXPECT_EQ(form->widget(c.id)->palette().color(QPalette::Active, c.role), c.colour);
  }
  for (ControlId id : {ControlId::Heading, ControlId::StatusLabel, ControlId::NameLabel}) {
    EXPECT_FALSE(form->widget(id)->autoFillBackground()) << "labels are transparent";
  }
  for (ControlId id : {ControlId::FirstOption, ControlId::TimeFrame}) {
    EXPECT_TRUE(form->widget(id)->autoFillBackground());
  }
}

TEST_F(Layout, CaptionsAndOpeningStates) {
  for (const ControlSpec& spec : form1::kControls) {
    if (spec.kind == ControlKind::Timer) continue;
    SCOPED_TRACE(std::string(spec.name));
    QWidget* w = form->widget(spec.id);
    // Each kind keeps its caption in a different class, so the cast depends on the kind. A label's
    // caption is compared after DisplayText, the others as they stand in the table.
    switch (spec.kind) {
      case ControlKind::Label:
        EXPECT_EQ(dynamic_cast<qt::TextLabel*>(w)->text(), DisplayText(spec.caption));
        break;
      case ControlKind::Frame:
        EXPECT_EQ(qobject_cast<QGroupBox*>(w)->title(), Q(spec.caption));
        break;
      case ControlKind::OptionButton:
        EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->text(), Q(spec.caption));
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(w)->isChecked());
        break;
      case ControlKind::CommandButton: {
        auto* button = qobject_cast<QToolButton*>(w);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Q(spec.caption));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon)
            << "picture above caption";
        EXPECT_FALSE(button->icon().isNull());
        // actualSize never gives more than the size asked for, and gives less when the icon's
        // picture is smaller. Getting the full 32 by 32 back shows that the icon can fill it.
        EXPECT_EQ(button->icon().actualSize(QSize(32, 32)), QSize(32, 32));
        break;
      }
      case ControlKind::DropDownList: {
        auto* list = qobject_cast<QComboBox*>(w);
        EXPECT_FALSE(list->isEditable()) << "a drop-down list takes no typing";
        break;
      }
      // Not reached, as timers are skipped at the top of the loop; it keeps the switch complete
      // over the kinds handled here.
      case ControlKind::Timer:
        break;
    }
    EXPECT_EQ(w->isEnabled(), spec.enabled);
    // isHidden is the widget's own setting. isVisible would also depend on whether the window
    // around it has been shown.
    EXPECT_EQ(w->isHidden(), !spec.visible);
  }
  EXPECT_FALSE(form->timerRunning());
}

TEST_F(Layout, ListsHoldZeroToFiftyNineWithNothingPicked) {
  for (ControlId id : {ControlId::HoursList, ControlId::MinutesList, ControlId::SecondsList}) {
    SCOPED_TRACE(std::string(form1::Spec(id).name));
    auto* list = Widget<QComboBox>(id);
    ASSERT_EQ(list->count(), 60);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(list->itemText(i), QString::number(i));
    // Index -1 is the combo box's state for no pick, and its text is then empty. It has to be told
    // apart from row 0, whose text is "0".
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), QString());
  }
}

TEST_F(Layout, TheUnseenControlsAreMadeOnceTheFirstFrameIsShownAndShowTheForm) {
  // Collects the ids that have a widget by now, in table order, so the comparison with `seen`
  // checks the order as well as the set. Timers drop out by having no widget.
  auto made = [&](qt::FormWindow& w) {
    std::vector<ControlId> ids;
    for (const ControlSpec& spec : form1::kControls) {
      if (w.widget(spec.id)) ids.push_back(spec.id);
    }
    return ids;
  };
  // A window made for this test and loaded without being shown, because the state before the first
  // frame can be looked at only once.
  qt::FormWindow fresh(recorder.EndHooks());
  fresh.Load();
  std::vector<ControlId> seen, unseen;
  for (const ControlSpec& spec : form1::kControls) {
    if (spec.kind == ControlKind::Timer) continue;
    (form1::BelowTheClientArea(spec) ? unseen : seen).push_back(spec.id);
  }
  ASSERT_EQ(unseen.size(), 6u) << "Combo3, the option buttons, ABORT and Label10";
  EXPECT_EQ(made(fresh), seen) << "before the first frame only what it shows";
  fresh.ShowAtStoredPlace();
  // The wait ends as soon as the seconds list exists, and the count right after it expects the
  // other late controls to have come with it.
  ASSERT_TRUE(WaitFor([&] { return fresh.widget(ControlId::SecondsList) != nullptr; }));
  EXPECT_EQ(made(fresh).size(), seen.size() + unseen.size());
  // Made late, they show the form all the same, and the keyboard reaches them in the table's order.
  auto* seconds = qobject_cast<QComboBox*>(fresh.widget(ControlId::SecondsList));
  ASSERT_NE(seconds, nullptr);
  EXPECT_EQ(seconds->count(), 60);
  EXPECT_EQ(seconds->currentIndex(), -1);
  EXPECT_FALSE(fresh.widget(ControlId::AbortButton)->isEnabled());
  EXPECT_EQ(qobject_cast<QAbstractButton*>(fresh.widget(ControlId::ReminderOption))->text(),
            Q(form1::Spec(ControlId::ReminderOption).caption));
  // Qt puts a new child at the end of the window's focus chain. These links show that the late
  // controls were moved to their place in the table: minutes, seconds, first option. Making them
  // must not take the focus from the hours list either.
  EXPECT_EQ(fresh.widget(ControlId::MinutesList)->nextInFocusChain(), seconds);
  EXPECT_EQ(seconds->nextInFocusChain(), fresh.widget(ControlId::FirstOption));
  EXPECT_EQ(fresh.focusWidget(), fresh.widget(ControlId::HoursList));
}

TEST(Artwork, CompiledInPixelForPixelAsQtsReaderHasTheFile) {
  for (const char* file : {"waktoria.png", "waktoria-16.png", "waktoria-32.png", "waktoria-48.png",
                           "smile.png", "sad.png"}) {
    SCOPED_TRACE(file);
    const QImage compiled = qt::CompiledArtwork(file);
    // Both images are brought to one format first, because QImage compares unequal when the
    // formats differ, even if each pixel shows the same colour.
    const QImage qt = SourceArtwork(file).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(compiled.isNull());
    ASSERT_FALSE(qt.isNull());
    EXPECT_EQ(compiled.convertToFormat(QImage::Format_ARGB32), qt);
  }
  // The window's picture has a GIF's colours: kept a byte a pixel, transparent where the file is.
  const QImage picture = qt::CompiledArtwork("waktoria.png");
  EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
  EXPECT_EQ(picture.size(), QSize(381, 307));
  EXPECT_TRUE(picture.hasAlphaChannel());
  // An unknown name gives a null image. The extension counts as part of the name: waktoria.png is
  // there, waktoria.gif is not.
  EXPECT_TRUE(qt::CompiledArtwork("none.png").isNull());
  EXPECT_TRUE(qt::CompiledArtwork("waktoria.gif").isNull());
}

// Catches the region of each paint event of the object it watches.
class PaintWatch final : public QObject {
 public:
  // The union of all regions since the filter was installed, in the watched widget's coordinates.
  // Nothing resets it or the count, so each measurement needs its own watch.
  QRegion painted;
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      painted += static_cast<QPaintEvent*>(event)->region();
      ++paints;
    }
    // Returning false passes the event on to the widget. Returning true would swallow the paint
    // and leave the widget undrawn.
    return false;
  }
};

TEST(TextLabel, DrawsItsLinesAsOneTextLayoutAndATickRepaintsOnlyTheClock) {
  const QFont font = qt::TableFont(form1::Spec(ControlId::StatusLabel).font, 96);
  // The two captions differ only in the last four places of the clock, 5:00 against 4:59, which
  // lie at the right end of the second line. The repaint checks at the end rely on this.
  const QString before = QStringLiteral("Biling anda akan habis\n  Sisa waktu  : 01:05:00");
  const QString after = QStringLiteral("Biling anda akan habis\n  Sisa waktu  : 01:04:59");
  // What the label drew when it laid its text out as one: its lines stacked by a text layout.
  auto asOne = [&](const QString& text, QSize size) {
    QStaticText whole;
    QString laidOut = text;
    // A line separator breaks the line inside a single paragraph, so both lines are laid out
    // together by one layout.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    whole.setTextFormat(Qt::PlainText);
    whole.setText(laidOut);
    // Laid out with the label's font beforehand, so that the size read below belongs to this font.
    whole.prepare(QTransform(), font);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::green);
    p.drawStaticText(QPointF(0, 0), whole);
    // The layout's size has fractions. Rounding up keeps the last partly covered pixel: a width of
    // 210.3 needs 211.
    return std::pair{image, QSize(static_cast<int>(std::ceil(whole.size().width())),
                                  static_cast<int>(std::ceil(whole.size().height())))};
  };
  QWidget window;
  // Green text on black, the same as in the reference image, so that the smoothed edges of the
  // letters blend to equal values in both.
  window.setAutoFillBackground(true);
  QPalette black = window.palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::green);
  window.setPalette(black);
  auto* label = new qt::TextLabel(&window);
  label->setFont(font);
  // Sets the caption, fits the label to it and renders it into an image. It leaves the caption and
  // size changed, so the order of calls matters to whatever follows.
  auto drawn = [&](const QString& text) {
    label->SetCaption(text);
    label->resize(label->sizeHint());
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    label->render(&image);
    return image;
  };
  for (const QString& text : {before, after, QStringLiteral("Sisa Waktu Anda"), QString()}) {
    SCOPED_TRACE(text.toStdString());
    const QImage image = drawn(text);
    const auto [want, wantSize] = asOne(text, image.size());
    // With no text only the picture is compared; the size hint of an empty label is not held to
    // the layout's size.
    if (!text.isEmpty()) {
      EXPECT_EQ(label->sizeHint(), wantSize);
    }
    EXPECT_EQ(image, want);
  }

  window.resize(600, 120);
  label->SetCaption(before);
  label->resize(label->sizeHint());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const QImage now = drawn(after);  // rendered, not watched: a render paints the whole label
  // Rendered last, so the label is left holding `before`, the caption from which the watched
  // change starts.
  const QImage old = drawn(before);
  // Lets the repaints that the calls above have queued arrive before the watch is installed; they
  // would otherwise be counted as the tick's.
  QTest::qWait(20);
  PaintWatch watch;
  label->installEventFilter(&watch);
  label->SetCaption(after);
  ASSERT_TRUE(WaitFor([&] { return watch.paints > 0; }));
  // Gathers the pixels that differ between the two renderings. The repainted region must cover
  // them all, or part of the old clock would stay on the screen.
  QRegion differs;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x)
      if (old.pixel(x, y) != now.pixel(x, y)) differs += QRect(x, y, 1, 1);
  EXPECT_FALSE(differs.isEmpty());
  EXPECT_TRUE(differs.subtracted(watch.painted).isEmpty()) << "every changed pixel is repainted";
  // The other side of the check: the repaint must not be too large. Repainting the whole label
  // would put the region's corner at (0, 0) and fail both comparisons.
  const QRect bounds = watch.painted.boundingRect();
  EXPECT_GT(bounds.top(), label->height() / 4) << "the first line stands";
  EXPECT_GT(bounds.left(), label->width() / 2) << "and so does the second line's start";
}

TEST(FrameBox, APartOfItRepaintedIsDrawnAsWhenItIsDrawnWhole) {
  QWidget window;
  window.resize(300, 140);
  auto* frame = new qt::FrameBox(&window, 8);
  // The frame is 240 by 100, and the parts below are chosen for that size: QRect(228, 88, 12, 12)
  // ends exactly at its bottom-right corner, as 228 + 12 = 240 and 88 + 12 = 100. Change them
  // together.
  frame->setGeometry(10, 10, 240, 100);
  frame->SetCaption(QStringLiteral("Sisa Waktu Anda"));
  auto drawn = [&](const QRect& part) {
    QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The target offset is the part's own top-left, so what is drawn lands at the same coordinates
    // as in the whole picture and the two can be cut out alike.
    frame->render(&image, part.topLeft(), QRegion(part));
    return image.copy(part);
  };
  const QImage whole = drawn(frame->rect());
  // Without this, a frame that drew nothing would pass each comparison below, blank against blank.
  ASSERT_NE(whole, QImage(whole.size(), whole.format())) << "the frame draws something";
  // Inside the frame (a tick's label), across each edge, the caption alone and a part of it, and
  // the corners.
  for (const QRect& part : {QRect(20, 40, 100, 30), QRect(0, 30, 40, 20), QRect(200, 30, 40, 20),
                            QRect(40, 85, 100, 15), QRect(100, 0, 20, 12), QRect(8, 0, 60, 20),
                            QRect(30, 2, 6, 6), QRect(0, 0, 12, 14), QRect(228, 88, 12, 12),
                            QRect(2, 9, 236, 89), QRect(1, 20, 10, 10), QRect(230, 20, 9, 10)}) {
    SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4")
                     .arg(part.x())
                     .arg(part.y())
                     .arg(part.width())
                     .arg(part.height())
                     .toStdString());
    EXPECT_EQ(drawn(part), whole.copy(part));
  }
}

TEST(TitleBar, ACaptionChangeRepaintsEveryPixelItChangesAndLittleElse) {
  QWidget window;
  window.resize(380, 60);
  window.setWindowTitle(QStringLiteral("Waktoria"));
  auto* bar = new qt::TitleBar(window);
  bar->setGeometry(0, 0, 380, bar->BarHeight());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto drawn = [&] {
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bar->render(&image);
    return image;
  };
  bar->UpdateCaption();  // the first after the bar is shown repaints the caption's whole place
  QTest::qWait(20);
  QImage before = drawn();
  // Each title is compared with the one before it, starting from "Waktoria", so the changes cover
  // name to clock, clock to clock and clock to words.
  for (const QString& title :
       {QStringLiteral("00:01:00"), QStringLiteral("00:00:59"), QStringLiteral("TIME OUT")}) {
    SCOPED_TRACE(title.toStdString());
    window.setWindowTitle(title);
    const QImage after = drawn();  // rendered before it is watched: a render paints it whole
    // A new watch for each title keeps the region to this one change. It is removed again before
    // the next rendering, whose paint of the whole bar would count.
    PaintWatch watch;
    bar->installEventFilter(&watch);
    // This call is what asks for the repaint under test; the title itself was already set on the
    // window above.
    bar->UpdateCaption();
    ASSERT_TRUE(WaitFor([&] { return watch.paints > 0; }));
    bar->removeEventFilter(&watch);
    QRegion differs;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x)
        if (before.pixel(x, y) != after.pixel(x, y)) differs += QRect(x, y, 1, 1);
    EXPECT_FALSE(differs.isEmpty());
    EXPECT_TRUE(differs.subtracted(watch.painted).isEmpty()) << "every changed pixel is repainted";
    // Repainting the whole bar would also cover every changed pixel, so the width is capped at
    // half of the bar, 190 of its 380 pixels.
    EXPECT_LT(watch.painted.boundingRect().width(), bar->width() / 2) << "around the caption only";
    before = after;
  }
}

TEST(TitleBar, MovesTheWindowItselfWhereTheWindowSystemHasNoMoveAndOnlyAsksToMinimise) {
  // Qt's offscreen platform, like an X11 window manager without _NET_WM_MOVERESIZE, refuses the
  // window system's move.
  QWidget window;
  window.resize(380, 60);
  window.move(100, 100);
  window.setWindowTitle(QStringLiteral("Waktoria"));
  int minimises = 0;
  auto* bar = new qt::TitleBar(window, [&] { ++minimises; });
  bar->setGeometry(0, 0, 380, bar->BarHeight());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QWindow* handle = window.windowHandle();
  // Read back after the window is shown, as the window system need not put it exactly where it was
  // asked to.
  const QPoint start = handle->position();
  const QPoint grab(120, bar->height() / 2);  // on the caption
  QTest::mousePress(bar, Qt::LeftButton, {}, grab);
  // The pointer moves 30 right and 20 down from where it was pressed, and the window has to move
  // by the same amount, so that the grabbed point stays under the pointer.
  QTest::mouseMove(bar, grab + QPoint(30, 20));
  ASSERT_TRUE(WaitFor([&] { return handle->position() != start; }));
  EXPECT_EQ(handle->position(), start + QPoint(30, 20)) << "the window follows the pointer";
  QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->mapFromGlobal(bar->mapToGlobal(grab)));
  const QPoint moved = handle->position();
  QTest::mouseMove(bar, grab + QPoint(60, 60));
  QTest::qWait(20);
  EXPECT_EQ(handle->position(), moved) << "no move without the button";

  // The minimise button asks, and the window is not taken for minimised: the window manager says
  // when it is.
  QStyleOptionTitleBar option;
  // The bar's button is painted by the style and is no widget of its own, so its place has to be
  // asked of the style. The parts and flags given here decide the layout, and must match what the
  // bar uses for the click to hit.
  option.initFrom(bar);
  option.rect = bar->rect();
  option.subControls = QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarLabel |
                       QStyle::SC_TitleBarMinButton | QStyle::SC_TitleBarCloseButton;
  option.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
  const QRect button =
      bar->style()->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarMinButton, bar);
  QTest::mouseClick(bar, Qt::LeftButton, {}, button.center());
  EXPECT_EQ(minimises, 1);
  EXPECT_FALSE(window.isMinimized());
}

TEST(TitleBar, DrawsItsCaptionAsTheStyleWouldWhateverItsLength) {
  QWidget other;  // has the focus while the bar is to look inactive
  other.resize(100, 100);
  QWidget window;
  window.resize(380, 60);
  auto* bar = new qt::TitleBar(window);
  bar->setGeometry(0, 0, 380, bar->BarHeight());
  window.show();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // The helpers below capture this by reference, so setting it in the loop changes the size and
  // scale of what they all draw.
  qreal ratio = 1;  // device pixels a pixel of what the bar is drawn into
  auto blank = [&] {
    // The image is sized in device pixels and then told its ratio, so painting goes on in the
    // bar's own coordinates: a bar 380 wide gives 570 pixels at 1.5.
    QImage image(bar->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
  };
  // The whole pixels of `part` at the ratio: at 1.5 its edges may fall inside a pixel.
  auto inside = [&](const QRect& part) {
    // Drops pixels that the part covers only by half. A part from x = 7 and 10 wide spans 10.5 to
    // 25.5 at a ratio of 1.5; moving each edge in by 0.5 leaves 11 to 25, the whole pixels 11
    // through 24.
    return QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio)
        .adjusted(0.5, 0.5, -0.5, -0.5)
        .toRect();
  };
  // The whole bar, or a part of it as a tick repaints it.
  auto drawn = [&](const QRect& part) {
    QImage image = blank();
    bar->render(&image, part.topLeft(), QRegion(part));
    return image.copy(inside(part));
  };
  QStyleOptionTitleBar option;
  // The whole bar as the style draws it with the caption in it.
  auto styleDrawn = [&](bool active) {
    // `option` is shared with the loop below, which takes the label's place from it, so this has
    // to run before that place is asked for.
    option.initFrom(bar);
    option.rect = bar->rect();
    option.text = window.windowTitle();
    option.subControls = QStyle::SC_TitleBarSysMenu | QStyle::SC_TitleBarLabel |
                         QStyle::SC_TitleBarMinButton | QStyle::SC_TitleBarCloseButton;
    option.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    // The bar never has the real focus here, so initFrom reports it inactive. The title bar state,
    // the general state and the palette group each have to be set by hand, or the reference would
    // mix the two looks.
    option.titleBarState = active ? static_cast<int>(QStyle::State_Active) : 0;
    option.state =
        active ? option.state | QStyle::State_Active : option.state & ~QStyle::State_Active;
    option.palette.setCurrentColorGroup(active ? QPalette::Active : QPalette::Inactive);
    QImage image = blank();
    QPainter p(&image);
    p.setFont(bar->font());
    p.fillRect(bar->rect(), option.palette.color(QPalette::Window));
    bar->style()->drawComplexControl(QStyle::CC_TitleBar, &option, &p, bar);
    return image;
  };
  // Every length from a short clock to one cut with an ellipsis, through those at the edge; drawn
  // whole, and only the caption's place, as a tick repaints it over what the bar keeps of it; on
  // a screen of every kind of ratio.
  QStringList captions = {QString(), QStringLiteral("01:05:09"), QStringLiteral("TIME OUT")};
  // Gives captions of 2 to 80 letters in steps of two, and with the three above 43 in all.
  for (int n = 1; n <= 40; ++n) captions << QStringLiteral("Wi").repeated(n);
  for (qreal r : {1.0, 2.0, 1.5}) {
    ratio = r;
    for (bool active : {false, true, false}) {
      // The active look is had through the expected focus alone, as the other window keeps the
      // real one: 60000 milliseconds turns it on and 0 ends it.
      bar->ExpectActivation(active ? 60000 : 0);  // and back: the bar's kept part follows
      QTest::qWait(10);
      for (const QString& caption : captions) {
        SCOPED_TRACE(
            QStringLiteral("%1 (%2, at %3)")
                .arg(caption, active ? QStringLiteral("active") : QStringLiteral("inactive"))
                .arg(ratio)
                .toStdString());
        // UpdateCaption is not called, so the rendering has to take the window's title as it is
        // now, not as it was when last announced.
        window.setWindowTitle(caption);
        const QImage want = styleDrawn(active);
        // Asked anew for each caption, with the option that styleDrawn has just filled for the
        // current title and look.
        const QRect label = bar->style()->subControlRect(QStyle::CC_TitleBar, &option,
                                                         QStyle::SC_TitleBarLabel, bar);
        // The whole bar, the caption's place, and two parts cut inside that place. Those begin and
        // end amid the text or its background, so a partial repaint must keep the letters where a
        // whole one puts them.
        for (const QRect& part :
             {bar->rect(), label, label.adjusted(20, 4, -40, -2), label.adjusted(7, 0, -7, 0)}) {
          // Three ratios, three looks, 43 captions and four parts make 1548 comparisons. The
          // assertion stops at the first that fails, rather than printing each of them.
          ASSERT_EQ(drawn(part), want.copy(inside(part)));
        }
      }
    }
  }
}

TEST(TitleBar, LooksActiveWhileTheFocusIsExpectedAndNoLongerThanThat) {
  QWidget other;  // what has the focus instead, as another program's window would
  other.resize(100, 100);
  QWidget window;
  window.resize(380, 60);
  window.setWindowTitle(QStringLiteral("Waktoria"));
  auto* bar = new qt::TitleBar(window);
  bar->setGeometry(0, 0, 380, bar->BarHeight());
  auto drawn = [&] {
    QImage image(bar->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    bar->render(&image);
    return image;
  };
  // Waits until the window system has really handed over the activation, since activateWindow only
  // asks for it.
  auto activate = [](QWidget& w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
  };
  window.show();
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(activate(other));
  const QImage inactive = drawn();
  ASSERT_TRUE(activate(window));
  const QImage active = drawn();
  // If the style drew both looks alike, the comparisons below would hold whatever the bar did.
  ASSERT_NE(active, inactive) << "the style draws the two looks apart";

  // The focus expected, and not come: active at once, inactive once the wait is over, on the
  // screen too.
  ASSERT_TRUE(activate(other));
  EXPECT_EQ(drawn(), inactive);
  // The other window still has the focus, so the active look can come only from the expectation.
  // It runs out after 300 milliseconds, well after the 50 waited below.
  bar->ExpectActivation(300);
  EXPECT_EQ(drawn(), active);
  QTest::qWait(50);  // its own repaint in the active look
  // Installed once the repaint into the active look is done, so the first paint it sees is the one
  // that ends the wait.
  PaintWatch watch;
  bar->installEventFilter(&watch);
  EXPECT_TRUE(WaitFor([&] { return watch.paints > 0; })) << "repainted when the wait is over";
  bar->removeEventFilter(&watch);
  EXPECT_EQ(drawn(), inactive);

  // The focus come: the expectation ends with it, and a later loss shows at once.
  bar->ExpectActivation(60000);
  ASSERT_TRUE(activate(window));
  EXPECT_EQ(drawn(), active);
  ASSERT_TRUE(activate(other));
  EXPECT_EQ(drawn(), inactive);
}

TEST_F(Layout, AListsPopupIsItsOwnMadeWhenFirstOpenedInTheListsFontBelowIt) {
  Show();
  for (ControlId id : {ControlId::HoursList, ControlId::MinutesList, ControlId::SecondsList}) {
    SCOPED_TRACE(std::string(form1::Spec(id).name));
    // The cast also checks that each list is the drop-down of our own and not a plain combo box.
    auto* list = dynamic_cast<qt::DropDownList*>(form->widget(id));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->popup(), nullptr) << "no pop-up before it opens";
  }
  auto* list = dynamic_cast<qt::DropDownList*>(form->widget(ControlId::HoursList));
  QTest::mouseClick(list, Qt::LeftButton);  // as a user opens it
  qt::ListPopup* popup = list->popup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
  EXPECT_EQ(popup->font(), list->font());
  EXPECT_EQ(QFontInfo(popup->font()).pixelSize(),
            form1::FontPixels(form1::Spec(ControlId::HoursList).font, 96));
  EXPECT_EQ(popup->rows(), form1::kDropDownRows) << "of 60 items";
  // The pop-up's top-left corner is the list's bottom-left one in screen coordinates, so it opens
  // directly under the list.
  EXPECT_EQ(popup->geometry().topLeft(), list->mapToGlobal(QPoint(0, list->height())));
  EXPECT_EQ(popup->width(), list->width());
  // A lower bound only: a row may have room to spare, but a lower one would cut the letters.
  EXPECT_GE(popup->rowHeight(), QFontMetrics(list->font()).height());
  // Opened by a click, keys and typing, Qt's own pop-up and its list view are never made.
  QTest::keyClick(popup, Qt::Key_Down);
  QTest::keyClick(popup, Qt::Key_Escape);
  QTest::keyClicks(list, "3");
  // findChildren searches the whole tree under the list, so a view inside a pop-up container would
  // be found too.
  EXPECT_TRUE(list->findChildren<QAbstractItemView*>().isEmpty());
}

TEST_F(Layout, TheWindowItselfAfterLoad) {
  EXPECT_EQ(form->windowTitle(), "Waktoria");
  const Qt::WindowFlags flags = form->windowFlags();
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  const QList<QSize> sizes = form->windowIcon().availableSizes();
  for (QSize s : {QSize(16, 16), QSize(32, 32), QSize(48, 48)}) EXPECT_TRUE(sizes.contains(s));
  EXPECT_EQ(Form1().window.backColour, form1::kKeyColour);

  // The picture at the top-left; where it is transparent the background shows, which is the key
  // colour and so shows nothing.
  const QImage picture = SourceArtwork("waktoria.png");
  ASSERT_EQ(picture.size(), QSize(381, 307));
  const QImage drawn = form->grab().toImage();
  ASSERT_TRUE(drawn.hasAlphaChannel());
  int transparent = 0;
  // Each third pixel of each third row is enough here and keeps the loop short. The picture is 307
  // rows high and the window 309, so the rows stop at the shorter of the two.
  for (int y = 0; y < drawn.height() && y < picture.height(); y += 3) {
    for (int x = 0; x < drawn.width(); x += 3) {
      const QPoint p(x, y);
      // Points covered by a control are left out, as they show the control and not the picture.
      if (form->clientArea()->childAt(p)) continue;
      // A fully transparent pixel must come out as 0. Any other keeps its colour and is made
      // opaque by setting the top byte, so 0x80FF0000 would be expected as 0xFFFF0000.
      const QRgb want = qAlpha(picture.pixel(p)) == 0 ? 0u : picture.pixel(p) | 0xFF000000u;
      ASSERT_EQ(drawn.pixel(p), want) << x << "," << y;
      transparent += qAlpha(picture.pixel(p)) == 0;
    }
  }
  EXPECT_GT(transparent, 0) << "the picture has see-through areas";
  // The picture's last row is 306, so row 308 can show nothing but the background.
  EXPECT_EQ(drawn.pixel(379, 308), 0u) << "below and right of the picture: the background";
}

TEST_F(Layout, TabOrderIsTheTablesTabIndexOrder) {
  std::vector<QWidget*> expected;
  for (const ControlSpec& spec : form1::kControls) {
    QWidget* w = form->widget(spec.id);
    // A control counts if the table makes it a tab stop, it has a widget, and that widget accepts
    // focus by Tab. Being disabled does not take it out, so the abort button is in the list.
    if (form1::IsTabStop(spec) && w && (w->focusPolicy() & Qt::TabFocus)) expected.push_back(w);
  }
  // Written out by hand so that a change in the table's order fails here, instead of changing the
  // expected and the actual order alike.
  const std::vector<ControlId> takesFocus{ControlId::HoursList,    ControlId::MinutesList,
                                          ControlId::SecondsList,  ControlId::FirstOption,
                                          ControlId::SecondOption, ControlId::ReminderOption,
                                          ControlId::StartButton,  ControlId::AbortButton};
  ASSERT_EQ(expected.size(), takesFocus.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(expected[i], form->widget(takesFocus[i]));

  std::vector<QWidget*> chain;
  // The focus chain is a ring that leads back to the form, which ends the walk. The limit of 100
  // stops the test if the ring goes round through the controls without passing the form.
  for (QWidget* w = form->nextInFocusChain(); w != form.get(); w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
    ASSERT_LT(chain.size(), 100u);
  }
  EXPECT_EQ(chain, expected);
}

TEST_F(Layout, TabbingVisitsTheEnabledControlsIncludingTheUnseenOnes) {
  Show();
  // Keys and focusWidget depend on the active window, so the test waits until the form is active
  // before it reads the focus.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  EXPECT_EQ(QApplication::focusWidget(), form->widget(ControlId::HoursList))
      << "first in tab order";
  // The three option buttons are one group and so one tab stop, entered at its first button (arrow
  // keys move inside it). The abort button opens disabled and takes no focus: the order wraps
  // around.
  auto tabs = [&](const std::vector<ControlId>& order) {
    // Each Tab goes to whatever has the focus at that moment, so the list is a path: one wrong
    // step puts the later ones off as well.
    for (ControlId id : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_EQ(QApplication::focusWidget(), form->widget(id))
          << form1::Spec(id).name << ", not "
          << QApplication::focusWidget()->objectName().toStdString();
    }
  };
  tabs({ControlId::MinutesList, ControlId::SecondsList, ControlId::FirstOption,
        ControlId::StartButton, ControlId::HoursList});
  form->widget(ControlId::FirstOption)->setFocus();
  QTest::keyClick(QApplication::focusWidget(),
                  Qt::Key_Up);  // the second option lies above the first
  EXPECT_EQ(QApplication::focusWidget(), form->widget(ControlId::SecondOption))
      << "arrows move in the group";
}

TEST_F(Layout, TheSixControlsBelowTheClientAreaExistButLieOutsideIt) {
  Show();
  for (ControlId id : {ControlId::SecondsList, ControlId::FirstOption, ControlId::SecondOption,
                       ControlId::ReminderOption, ControlId::AbortButton, ControlId::NameLabel}) {
    SCOPED_TRACE(std::string(form1::Spec(id).name));
    QWidget* w = form->widget(id);
    EXPECT_GE(form1::Spec(id).rect.top, 5520);
    // In Qt a widget counts as visible once it and its parents are shown, even if it lies outside
    // its parent's rectangle and nothing of it can be seen.
    EXPECT_TRUE(w->isVisible()) << "not hidden, or it could not take focus";
    EXPECT_FALSE(w->geometry().intersects(form->rect()));
  }
  // The counterpart: controls meant to be seen lie wholly inside the window, so none is cut off at
  // its edge.
  for (ControlId id : {ControlId::Heading, ControlId::HoursList, ControlId::MinutesList,
                       ControlId::StartButton, ControlId::TimeFrame}) {
    EXPECT_TRUE(form->rect().contains(form->widget(id)->geometry())) << form1::Spec(id).name;
  }
}

TEST(Scaling, ThePictureRepeatsItsPixelsByTheFactorTheControlsScaleBy) {
  // Red, cyan, transparent and blue: at 144 DPI each becomes 1.5 pixels, none blended.
  QImage picture(4, 2, QImage::Format_ARGB32_Premultiplied);
  // Chosen so that a blend is noticed: red and cyan mixed evenly give grey, which is not among the
  // four.
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 255), qRgba(0, 0, 0, 0), qRgb(0, 0, 255)};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) picture.setPixel(x, y, colours[x]);
  }
  const QImage scaled = qt::PictureAt(picture, 144);
  // 144 / 96 = 1.5, so 4 by 2 pixels become 6 by 3.
  ASSERT_EQ(scaled.size(), QSize(6, 3));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      const QRgb seen = scaled.pixel(x, y);
      EXPECT_NE(std::find(std::begin(colours), std::end(colours), seen), std::end(colours))
          << "no pixel blended from two";
    }
  }
  EXPECT_EQ(scaled.pixel(0, 0), colours[0]);
  EXPECT_EQ(scaled.pixel(5, 2), colours[3]);
  // Equal data pointers show that the returned image shares the pixels of the one passed in; equal
  // contents alone would not.
  EXPECT_EQ(qt::PictureAt(picture, 96).constBits(), picture.constBits())
      << "at 96 DPI the picture itself, no copy";
  // Qt's Round policy at 144 DPI lays the controls out at 72 DPI with a device pixel ratio of 2.
  EXPECT_EQ(qt::PictureAt(picture, 72 * 2.0).size(), QSize(6, 3));
}

// The window is laid out at the screen's DPI, but never below the design's 96 device pixels an
// inch, however Qt shares the scale between its device pixel ratio and the DPI it reports.
TEST(Scaling, NoScaleBelowTheDesign) {
  // The DPI is kept when DPI times ratio reaches 96, and is otherwise raised until it does. 72 * 2
  // = 144 keeps 72; 75 * 1 falls short and becomes 96; 96 * 0.78125 = 75 falls short too, and 96 /
  // 0.78125 = 122.88 rounds to 123.
  struct Case {
    double logicalDpi, ratio;
    int dpi;
  } cases[] = {
      {96, 1.0, 96},      {120, 1.0, 120},  // Xft.dpi as it is
      {96, 1.25, 96},                       // Qt takes the 120 DPI as its ratio
      {72, 2.0, 72},                        // the Round policy at 144 DPI: 72 times 2
      {75, 1.0, 96},                        // Enlightenment's 75 DPI
      {96, 0.78125, 123},                   // the same taken as a ratio below 1
      {48, 1.0, 96},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qt::LayoutDpi(c.logicalDpi, c.ratio), c.dpi)
        << c.logicalDpi << " DPI at a ratio of " << c.ratio;
  }
}

}  // namespace
}  // namespace qttest
