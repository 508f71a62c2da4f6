// The window is transparent, and its mask has a hole, exactly where it would draw cyan, from the
// first frame on and after changes; without a mask the controls' own cyan is erased.
#include "qt/shape.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QToolButton>
#include <QWindow>
#include <array>
#include <optional>

#include "qt/appearance.h"
#include "qt/artwork.h"
#include "qt/drop_down_list.h"
#include "qt_support.h"

namespace qttest {
namespace {

using form1::ControlId;

constexpr QRgb kCyan = 0xFF00FFFF;

// The window drawn afresh, whole, onto nothing: what a compositor gets, apart from the mask.
QImage Render(QWidget& w) {
  QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  w.render(&image, QPoint(), QRegion(),
           QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  return image;
}

// A pixel as the window system shows it: not at all when fully transparent, nor where it is
// exactly the opaque key; a translucent one is drawn, whatever its colour.
bool SeeThrough(QRgb pixel) {
  return qAlpha(pixel) == 0 || pixel == kCyan;
}

// Counts the pixels where the mask and the drawing disagree; reports the first.
int Mismatches(const QImage& drawn, const QRegion& mask) {
  int wrong = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const bool hidden = SeeThrough(drawn.pixel(x, y));
      if (mask.contains(QPoint(x, y)) == hidden) {
        if (wrong++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y << (hidden ? " is see-through" : " is drawn");
      }
    }
  }
  return wrong;
}

// Opaque pixels of exactly cyan: none of them may reach a compositor.
int OpaqueCyan(const QImage& drawn) {
  int found = 0;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) found += drawn.pixel(x, y) == kCyan;
  return found;
}

class Shape : public FormFixture {};

TEST_F(Shape, TheMaskIsThePixelsDrawnNeitherTransparentNorCyan) {
  Show();
  const QRegion mask = form->mask();
  ASSERT_FALSE(mask.isEmpty()) << "Load makes the window see-through";
  const QImage drawn = Render(*form);
  EXPECT_EQ(Mismatches(drawn, mask), 0);
  EXPECT_EQ(OpaqueCyan(drawn), 0) << "the background and the picture leave the key out";

  // The controls are opaque; somewhere in the picture it is see-through.
  for (ControlId id : {ControlId::HoursList, ControlId::MinutesList, ControlId::StartButton}) {
    const QRect r = form->widget(id)->geometry().adjusted(4, 4, -4, -4);  // inside rounded corners
    EXPECT_EQ(QRegion(r).subtracted(mask), QRegion()) << form1::Spec(id).name;
  }
  const QRect frameInside = form->widget(ControlId::TimeFrame)->geometry().adjusted(4, 40, -4, -4);
  EXPECT_EQ(QRegion(frameInside).subtracted(mask), QRegion());

  const QImage picture = SourceArtwork("waktoria.png");
  int holes = 0;
  for (int y = 0; y < form->height() && y < picture.height(); ++y) {
    for (int x = 0; x < form->width(); ++x) {
      if (form->childAt(x, y) || qAlpha(picture.pixel(x, y)) != 0) continue;
      EXPECT_FALSE(mask.contains(QPoint(x, y))) << x << "," << y;
      EXPECT_EQ(qAlpha(drawn.pixel(x, y)), 0) << x << "," << y;
      ++holes;
    }
  }
  EXPECT_GT(holes, 100);
  EXPECT_FALSE(mask.contains(QPoint(379, 308))) << "the background beyond the picture";
  EXPECT_EQ(qAlpha(drawn.pixel(379, 308)), 0);
}

TEST_F(Shape, TheWindowHasAnAlphaChannelAndItsPopupsAndBoxesNone) {
  Show();
  EXPECT_TRUE(form->testAttribute(Qt::WA_TranslucentBackground));
  ASSERT_NE(form->windowHandle(), nullptr);
  // What the window system is asked for; the offscreen one makes no alpha of its own.
  EXPECT_TRUE(form->windowHandle()->requestedFormat().hasAlpha());

  // What a compositor would blend with the desktop behind: nothing outside the window itself.
  auto opaque = [](QWidget& w) {
    const QImage image = Render(w);
    int seeThrough = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) seeThrough += qAlpha(image.pixel(x, y)) != 255;
    return seeThrough;
  };
  auto* list = dynamic_cast<qt::DropDownList*>(form->widget(ControlId::HoursList));
  ASSERT_NE(list, nullptr);
  list->showPopup();
  QWidget* popup = list->popup();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
  EXPECT_FALSE(popup->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_EQ(opaque(*popup), 0) << "the list's popup";
  list->hidePopup();

  bool translucent = true;
  int boxSeeThrough = -1;
  const auto seen = OnNextBox([&](QMessageBox& box) {
    translucent = box.testAttribute(Qt::WA_TranslucentBackground);
    boxSeeThrough = opaque(box);
    box.button(QMessageBox::Ok)->click();
  });
  QTest::mouseClick(Widget<QToolButton>(ControlId::StartButton), Qt::LeftButton);  // lists empty
  ASSERT_TRUE(seen->shown);
  EXPECT_FALSE(translucent);
  EXPECT_EQ(boxSeeThrough, 0) << "the warning box";
}

TEST_F(Shape, TheMaskFollowsWhatIsDrawnAfterChanges) {
  Show();
  Form1()[ControlId::HoursList].text = "0";
  Form1()[ControlId::MinutesList].text = "2";
  form->Raise(ControlId::StartButton, form1::Event::Click);  // the status shown, controls greyed
  form->Tick();
  QTest::qWait(20);
  EXPECT_EQ(Mismatches(Render(*form), form->mask()), 0);
  EXPECT_EQ(OpaqueCyan(Render(*form)), 0);

  // A cyan text over the black frame is cut out as well, wherever it is drawn.
  Form1()[ControlId::StatusLabel].foreColour = form1::kKeyColour;
  form->Tick();
  QTest::qWait(20);
  const QImage drawn = Render(*form);
  EXPECT_EQ(Mismatches(drawn, form->mask()), 0);
  const QRect label = QRect(form->widget(ControlId::StatusLabel)->mapTo(form.get(), QPoint()),
                            form->widget(ControlId::StatusLabel)->size());
  EXPECT_FALSE(QRegion(label).subtracted(form->mask()).isEmpty()) << "holes where the text is";
}

TEST_F(Shape, NotSeeThroughBeforeLoad) {
  qt::FormWindow fresh(recorder.EndHooks());
  fresh.RebuildShape();
  EXPECT_TRUE(fresh.mask().isEmpty());
  EXPECT_EQ(fresh.shapeRenders(), 0);
}

using qt::VisiblePixels;

// `image` a byte a pixel with a colour table of exactly its own colours (at most 256).
QImage ByteAPixel(const QImage& image) {
  QImage indexed(image.size(), QImage::Format_Indexed8);
  QList<QRgb> table;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      qsizetype index = table.indexOf(pixel);
      if (index < 0) {
        index = table.size();
        table.append(pixel);
      }
      indexed.setColorCount(static_cast<int>(table.size()));
      indexed.setColor(static_cast<int>(index), pixel);
      indexed.setPixel(x, y, static_cast<uint>(index));
    }
  }
  return indexed;
}

TEST(VisiblePixels, AgreesWithThePixels) {
  QRandomGenerator noise(20261218);  // seeded: a failure shows again on the next run
  struct Case {
    const char* what;
    QSize size;
    std::function<QRgb(int x, int y)> pixel;
    int maxRects;  // no more than a rectangle for each run of shown pixels in a row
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
       20 + 10 * 2},
      {"stripes",
       {40, 30},
       [](int x, int) { return x % 4 == 0 ? kCyan : qRgb(200, 0, 0); },
       30 * 10},
      {"noise",
       {64, 48},
       [&noise](int, int) { return noise.bounded(2) ? kCyan : qRgb(0, 255, 0); },
       64 * 48},
      {"fully transparent is see-through, whatever its colour",
       {8, 8},
       [](int x, int) { return x % 2 ? qRgba(0, 255, 255, 0) : qRgba(200, 0, 0, 0); },
       0},
      {"the faintest alpha is drawn", {8, 8}, [](int, int) { return qRgba(200, 0, 0, 1); }, 1},
      {"a translucent cyan is drawn: only the opaque key is see-through",
       {8, 8},
       [](int, int) { return qRgba(0, 255, 255, 9); },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage image(c.size, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, c.pixel(x, y));
    // As the pixels' own words, and a byte a pixel with a colour table, as the layer is.
    for (const QImage& drawn : {image, ByteAPixel(image)}) {
      SCOPED_TRACE(drawn.format());
      const QRegion region = VisiblePixels(drawn, kCyan);
      int wrong = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          wrong += region.contains(QPoint(x, y)) == SeeThrough(image.pixel(x, y));
      EXPECT_EQ(wrong, 0);
      EXPECT_LE(region.rectCount(), c.maxRects);
      EXPECT_TRUE(QRect(QPoint(), c.size).contains(region.boundingRect()) || region.isEmpty());
    }
  }
}

TEST(WindowShape, RedrawnBandsGiveTheShapeOfTheWholeRender) {
  QWidget window;
  window.resize(50, 40);
  window.setAutoFillBackground(true);
  QPalette cyan = window.palette();
  cyan.setColor(QPalette::Window, QColor(0, 255, 255));
  window.setPalette(cyan);
  auto* patch = new QWidget(&window);
  patch->setAutoFillBackground(true);
  patch->hide();
  qt::WindowShape shape(window, true);
  shape.MakeColourSeeThrough(kCyan);
  shape.Rebuild();
  EXPECT_EQ(shape.shape(), QRegion(window.rect())) << "nothing shown: the window is kept whole";
  struct Change {
    QRect area;
    QColor colour;
  };
  const Change changes[] = {{{5, 5, 10, 10}, Qt::red},
                            {{0, 12, 50, 3}, Qt::black},
                            {{8, 0, 4, 40}, QColor(0, 255, 255)},
                            {{49, 39, 1, 1}, Qt::white},
                            {{0, 0, 50, 40}, QColor(0, 254, 255)}};
  for (const Change& c : changes) {
    const QRect before = patch->isHidden() ? QRect() : patch->geometry();
    QPalette p = patch->palette();
    p.setColor(QPalette::Window, c.colour);
    patch->setPalette(p);
    patch->setGeometry(c.area);
    patch->show();
    shape.MarkDrawn(before);
    shape.MarkDrawn(c.area);
    shape.Rebuild();
    QRegion whole = VisiblePixels(Render(window), kCyan);
    if (whole.isEmpty()) whole = QRegion(window.rect());
    EXPECT_TRUE(shape.shape().xored(whole).isEmpty()) << c.area.x() << "," << c.area.y();
  }
}

TEST(VisiblePixels, TakesOtherImageFormats) {
  QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 255, 255));
  {
    QPainter p(&image);
    p.fillRect(2, 3, 4, 5, Qt::red);
  }
  EXPECT_EQ(VisiblePixels(image, kCyan), QRegion(2, 3, 4, 5));
  EXPECT_EQ(VisiblePixels(image.convertToFormat(QImage::Format_RGB888), kCyan),
            QRegion(2, 3, 4, 5));
  EXPECT_EQ(VisiblePixels(image.convertToFormat(QImage::Format_RGB32), kCyan), QRegion(2, 3, 4, 5));
}

TEST(SeeThroughLayer, TheBackUnderThePictureWithTheKeyLeftOut) {
  // Transparent, red, cyan and a near-cyan, drawn at the top left of a larger layer.
  QImage picture(4, 1, QImage::Format_ARGB32);
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), nearCyan = qRgb(0, 255, 254);
  const QRgb none = qRgba(0, 0, 0, 0);
  for (int x = 0; const QRgb c : {none, red, kCyan, nearCyan}) picture.setPixel(x++, 0, c);
  struct Case {
    const char* what;
    QRgb back;
    std::optional<QRgb> key;
    std::array<QRgb, 4> overPicture;
    QRgb beyond;
  };
  const Case cases[] = {
      {"no key yet: the picture over the back", blue, {}, {blue, red, kCyan, nearCyan}, blue},
      {"no key yet, the key colour as back", kCyan, {}, {kCyan, red, kCyan, nearCyan}, kCyan},
      {"the key as back: nothing where it shows, nor where the picture is the key",
       kCyan,
       kCyan,
       {none, red, none, nearCyan},
       none},
      {"another back: only the picture's own key pixels",
       blue,
       kCyan,
       {blue, red, none, nearCyan},
       blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The picture's pixels as words give a layer of words; a byte a pixel, a layer of bytes.
    for (const QImage& from : {picture, ByteAPixel(picture)}) {
      const QImage layer = qt::SeeThroughLayer(QSize(6, 2), QColor::fromRgb(c.back), from, c.key);
      ASSERT_EQ(layer.size(), QSize(6, 2));
      EXPECT_EQ(layer.format(), from.format() == QImage::Format_Indexed8
                                    ? QImage::Format_Indexed8
                                    : QImage::Format_ARGB32_Premultiplied);
      for (int x = 0; const QRgb want : c.overPicture) EXPECT_EQ(layer.pixel(x++, 0), want);
      EXPECT_EQ(layer.pixel(5, 1), c.beyond);
      EXPECT_EQ(layer.pixel(2, 1), c.beyond) << "below the picture";
    }
  }
}

TEST(SeeThroughLayer, TheWindowsPictureStaysAByteAPixelAndDrawsAsItsWordsWould) {
  // Drawn as the window paints its layer: copied over what was there.
  auto drawnBack = [](const QImage& image) {
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::red);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
    return out;
  };
  const QImage compiled = qt::CompiledArtwork("waktoria.png");
  const QImage words = compiled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  struct Case {
    const char* what;
    QRgb back;
    std::optional<QRgb> key;
    double dpi;  // the picture scaled as the window scales it
  };
  const Case cases[] = {{"before the load: the back shows", qRgb(212, 208, 200), {}, 96},
                        {"the key as back, left out", kCyan, kCyan, 96},
                        {"another back, the key left out", qRgb(0, 0, 255), kCyan, 96},
                        {"at 144 DPI", kCyan, kCyan, 144},
                        {"at 192 DPI", kCyan, kCyan, 192}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QImage picture = qt::PictureAt(compiled, c.dpi);
    const QSize size = QSize(380, 309) * c.dpi / 96;
    const QImage layer = qt::SeeThroughLayer(size, QColor::fromRgb(c.back), picture, c.key);
    EXPECT_EQ(layer.format(), QImage::Format_Indexed8) << "a byte a pixel: the picture's colours";
    const QImage fromWords =
        qt::SeeThroughLayer(size, QColor::fromRgb(c.back), qt::PictureAt(words, c.dpi), c.key);
    EXPECT_EQ(drawnBack(layer), drawnBack(fromWords));
    if (c.key) {
      EXPECT_EQ(VisiblePixels(layer, *c.key), VisiblePixels(fromWords, *c.key));
    }
  }

  // A table full of other colours has no room for the back: the layer is made of words.
  QImage full(256, 1, QImage::Format_Indexed8);
  full.setColorCount(256);
  for (int i = 0; i < 256; ++i) {
    full.setColor(i, qRgb(i, 0, 0));
    full.setPixel(i, 0, static_cast<uint>(i));
  }
  const QImage wide = qt::SeeThroughLayer(QSize(257, 1), QColor(Qt::blue), full, kCyan);
  EXPECT_EQ(wide.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(wide.pixel(255, 0), qRgb(255, 0, 0));
  EXPECT_EQ(wide.pixel(256, 0), qRgb(0, 0, 255));
}

// A control that draws a bar in `bar` over red, the way a control's own key pixels reach the shape.
class Barred final : public QWidget {
 public:
  explicit Barred(QWidget* parent) : QWidget(parent) {}
  QColor bar = QColor::fromRgb(kCyan);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::red);
    p.fillRect(0, 0, width(), 4, bar);
  }
};

TEST(WindowShape, AControlsKeyPixelsAreCutOutByTheMaskOrErased) {
  for (const bool masks : {true, false}) {
    SCOPED_TRACE(masks ? "the window system takes masks" : "it shows only the window's alpha");
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(40, 30);
    auto* control = new Barred(&window);
    control->setGeometry(10, 10, 20, 10);
    qt::WindowShape shape(window, masks);
    shape.MakeColourSeeThrough(kCyan);
    shape.Rebuild();
    const QRegion red(10, 14, 20, 6);
    EXPECT_EQ(shape.shape(), red);
    EXPECT_EQ(window.mask(), masks ? red : QRegion());
    // With a mask the window system cuts the bar away; without one it must be transparent itself.
    const QRgb onBar = Render(window).pixel(15, 11);
    EXPECT_EQ(onBar, masks ? kCyan : qRgba(0, 0, 0, 0));

    control->bar = Qt::blue;
    control->update();
    shape.MarkDrawn(control->geometry());
    EXPECT_TRUE(WaitFor([&] { return shape.shape() == QRegion(control->geometry()); }));
    EXPECT_EQ(window.mask(), masks ? QRegion(control->geometry()) : QRegion());
    EXPECT_EQ(Render(window).pixel(15, 11), qRgb(0, 0, 255)) << "no longer the key: drawn";
    EXPECT_EQ(qAlpha(Render(window).pixel(5, 5)), 0) << "beside the control";
  }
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
    EXPECT_EQ(qt::BlendCanReach(c.fore, c.back, kCyan), c.reaches)
        << std::hex << c.fore << " over " << c.back;
    EXPECT_EQ(qt::BlendCanReach(c.back, c.fore, kCyan), c.reaches) << "symmetric";
  }
}

}  // namespace
}  // namespace qttest
