// The window's mask has a hole exactly where cyan is drawn, from the first frame and after changes.
#include "platform/qt/shape.h"

#include <QBitmap>
#include <QPainter>
#include <QRandomGenerator>

#include "qt_support.h"

namespace qttest {
namespace {

using window::ControlId;

constexpr QRgb kCyan = 0xFF00FFFF;

// The window drawn afresh, whole, the way the screen shows it apart from the mask.
QImage Render(QWidget& w) {
  QImage image(w.size(), QImage::Format_RGB32);
  w.render(&image, QPoint(), QRegion(),
           QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  return image;
}

// Counts the pixels where the mask and the picture disagree; reports the first.
int Mismatches(const QImage& drawn, const QRegion& mask) {
  int wrong = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const bool cyan = (drawn.pixel(x, y) | 0xFF000000u) == kCyan;
      if (mask.contains(QPoint(x, y)) == cyan) {
        if (wrong++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y << (cyan ? " is cyan" : " is not cyan");
      }
    }
  }
  return wrong;
}

class Shape : public FormFixture {};

TEST_F(Shape, TheMaskIsTheNonCyanPixelsOfWhatIsDrawn) {
  Show();
  const QRegion mask = form->mask();
  ASSERT_FALSE(mask.isEmpty()) << "Load makes the window see-through";
  EXPECT_EQ(Mismatches(Render(*form), mask), 0);

  // The controls are opaque; somewhere in the picture it is see-through.
  for (ControlId id : {ControlId::Combo1, ControlId::Combo2, ControlId::cmdexecute}) {
    const QRect r = form->widget(id)->geometry().adjusted(4, 4, -4, -4);  // inside rounded corners
    EXPECT_EQ(QRegion(r).subtracted(mask), QRegion()) << window::Spec(id).name;
  }
  const QRect frameInside = form->widget(ControlId::Frame1)->geometry().adjusted(4, 40, -4, -4);
  EXPECT_EQ(QRegion(frameInside).subtracted(mask), QRegion());

  const QImage picture(QStringLiteral(":/art/waktoria.gif"));
  int holes = 0;
  for (int y = 0; y < form->height() && y < picture.height(); ++y) {
    for (int x = 0; x < form->width(); ++x) {
      if (form->childAt(x, y) || qAlpha(picture.pixel(x, y)) != 0) continue;
      EXPECT_FALSE(mask.contains(QPoint(x, y))) << x << "," << y;
      ++holes;
    }
  }
  EXPECT_GT(holes, 100);
  EXPECT_FALSE(mask.contains(QPoint(379, 308))) << "the background beyond the picture";
}

TEST_F(Shape, TheMaskFollowsWhatIsDrawnAfterChanges) {
  Show();
  Form1()[ControlId::Combo1].text = "0";
  Form1()[ControlId::Combo2].text = "2";
  form->Raise(ControlId::cmdexecute, window::Event::Click);  // Label2 shown, controls greyed
  form->Tick();
  QTest::qWait(20);
  EXPECT_EQ(Mismatches(Render(*form), form->mask()), 0);

  // A cyan text over the black frame is cut out as well, wherever it is drawn.
  Form1()[ControlId::Label2].foreColour = window::kKeyColour;
  form->Tick();
  QTest::qWait(20);
  const QImage drawn = Render(*form);
  EXPECT_EQ(Mismatches(drawn, form->mask()), 0);
  const QRect label = QRect(form->widget(ControlId::Label2)->mapTo(form.get(), QPoint()),
                            form->widget(ControlId::Label2)->size());
  EXPECT_FALSE(QRegion(label).subtracted(form->mask()).isEmpty()) << "holes where the text is";
}

TEST_F(Shape, NotSeeThroughBeforeLoad) {
  platform::qt::FormWindow fresh(recorder.Hooks());
  fresh.RebuildShape();
  EXPECT_TRUE(fresh.mask().isEmpty());
  EXPECT_EQ(fresh.shapeRenders(), 0);
}

// The shape of a whole image, scanned afresh.
QRegion OpaqueRegion(const QImage& image, QRgb key) {
  return platform::qt::ShapeScanner().Rescan(image, key, 0, image.height() - 1);
}

TEST(ShapeScanner, AgreesWithThePixels) {
  QRandomGenerator noise(20261218);  // seeded: a failure shows again on the next run
  struct Case {
    const char* what;
    QSize size;
    std::function<QRgb(int x, int y)> pixel;
    int maxRects;  // identical rows merge into bands, so shapes stay short
  };
  const Case cases[] = {
      {"all cyan", {40, 30}, [](int, int) { return kCyan; }, 0},
      {"no cyan", {40, 30}, [](int, int) { return qRgb(0, 0, 0); }, 1},
      {"near-cyan is not cyan",
       {8, 8},
       [](int x, int) { return x % 2 ? qRgb(0, 255, 254) : qRgb(1, 255, 255); },
       1},
      {"a cyan hole",
       {40, 30},
       [](int x, int y) { return x >= 10 && x < 20 && y >= 5 && y < 15 ? kCyan : qRgb(9, 9, 9); },
       4},
      {"stripes", {40, 30}, [](int x, int) { return x % 4 == 0 ? kCyan : qRgb(200, 0, 0); }, 10},
      {"noise",
       {64, 48},
       [&noise](int, int) { return noise.bounded(2) ? kCyan : qRgb(0, 255, 0); },
       64 * 48},
      {"alpha is ignored", {8, 8}, [](int, int) { return qRgba(0, 255, 255, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage image(c.size, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, c.pixel(x, y));
    const QRegion region = OpaqueRegion(image, kCyan);
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        wrong +=
            region.contains(QPoint(x, y)) == ((image.pixel(x, y) & RGB_MASK) == (kCyan & RGB_MASK));
    EXPECT_EQ(wrong, 0);
    EXPECT_LE(region.rectCount(), c.maxRects);
    EXPECT_TRUE(QRect(QPoint(), c.size).contains(region.boundingRect()) || region.isEmpty());
  }
}

TEST(ShapeScanner, RescanningTheChangedRowsGivesTheWholeImagesShape) {
  QImage image(50, 40, QImage::Format_RGB32);
  image.fill(QColor(0, 255, 255));
  platform::qt::ShapeScanner scanner;
  EXPECT_TRUE(scanner.Rescan(image, kCyan, 0, 39).isEmpty());
  struct Change {
    QRect area;
    QColor colour;
  };
  const Change changes[] = {{{5, 5, 10, 10}, Qt::red},
                            {{0, 12, 50, 3}, Qt::black},
                            {{8, 0, 4, 40}, QColor(0, 255, 255)},
                            {{49, 39, 1, 1}, Qt::white},
                            {{0, 0, 50, 40}, QColor(0, 255, 255)}};
  for (const Change& c : changes) {
    {
      QPainter p(&image);
      p.fillRect(c.area, c.colour);
    }
    EXPECT_EQ(scanner.Rescan(image, kCyan, c.area.top(), c.area.bottom()),
              OpaqueRegion(image, kCyan))
        << c.area.x() << "," << c.area.y();
  }
  // A new size or key rescans everything, whatever rows are named.
  const QImage larger = image.copy(0, 0, 60, 45);  // the new part is black
  EXPECT_EQ(scanner.Rescan(larger, kCyan, 0, 0), OpaqueRegion(larger, kCyan));
  EXPECT_EQ(scanner.Rescan(larger, qRgb(0, 0, 0), 0, 0), OpaqueRegion(larger, qRgb(0, 0, 0)));
}

TEST(ShapeScanner, TakesOtherImageFormats) {
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 255, 255));
  {
    QPainter p(&image);
    p.fillRect(2, 3, 4, 5, Qt::red);
  }
  EXPECT_EQ(OpaqueRegion(image, kCyan), QRegion(2, 3, 4, 5));
  EXPECT_EQ(OpaqueRegion(image.convertToFormat(QImage::Format_RGB888), kCyan), QRegion(2, 3, 4, 5));
}

TEST(BlendCanReach, OnlyColoursThatBracketTheKeyInEveryChannel) {
  struct Case {
    QRgb fore, back;
    bool reaches;
  } cases[] = {
      {qRgb(0, 255, 0), qRgb(0, 0, 0), false},        // the status: green on the black frame
      {qRgb(255, 255, 255), qRgb(0, 0, 0), true},     // white on black, subpixel: any channel mix
      {qRgb(255, 255, 255), qRgb(0, 0, 255), true},   // red stays off, green from the text
      {qRgb(0, 0, 255), qRgb(0, 255, 0), true},       // blue and green, channel by channel
      {qRgb(0, 255, 255), qRgb(10, 10, 10), true},    // the key itself
      {qRgb(0, 254, 255), qRgb(0, 0, 0), false},      // one step off in green
      {qRgb(1, 255, 255), qRgb(5, 255, 255), false},  // red never reaches 0
      {qRgb(255, 0, 0), qRgb(0, 0, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::qt::BlendCanReach(c.fore, c.back, kCyan), c.reaches)
        << std::hex << c.fore << " over " << c.back;
    EXPECT_EQ(platform::qt::BlendCanReach(c.back, c.fore, kCyan), c.reaches) << "symmetric";
  }
}

}  // namespace
}  // namespace qttest
