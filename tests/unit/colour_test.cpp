// The colours a control is shown in: a fixed colour stands while it reads on the system's, else the
// system's pair is taken whole; and the contrast measure itself.
#include "platform/colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "form1/form1.h"

namespace {

using platform::Bgr;
using platform::Colour;
using platform::ColourRole;
using platform::Role;

// A system's scheme: its window and button colours, each a background and its text.
struct Scheme {
  std::string name;
  std::uint32_t window, windowText, buttonFace, buttonText;

  std::uint32_t operator()(Colour c) const {
    switch (c.role) {
      case ColourRole::Window:
        return window;
      case ColourRole::WindowText:
        return windowText;
      case ColourRole::ButtonFace:
        return buttonFace;
      case ColourRole::ButtonText:
        return buttonText;
      case ColourRole::Exact:
        break;
    }
    return c.bgr;
  }
};

const Scheme kDefault{"default", 0xFFFFFF, 0x000000, 0xF0F0F0, 0x000000};
// qt6ct's "darker": a dark grey window, light text.
const Scheme kDark{"dark", 0x353535, 0xF0F0F0, 0x424242, 0xF0F0F0};
const Scheme kHighContrast{"high contrast", 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
// A scheme of odd colours, whose window is the seconds list's own fixed blue.
const Scheme kBlue{"blue", 0xFF0000, 0xFFFFFF, 0xC0C0C0, 0x000000};

TEST(Contrast, MeasuresAsTheStandardDoes) {
  EXPECT_DOUBLE_EQ(platform::ContrastRatio(0x000000, 0xFFFFFF), 21.0);
  EXPECT_DOUBLE_EQ(platform::ContrastRatio(0xFFFFFF, 0x000000), 21.0);
  EXPECT_DOUBLE_EQ(platform::ContrastRatio(0x808080, 0x808080), 1.0);
  EXPECT_NEAR(platform::ContrastRatio(0xFF0000, 0xFFFFFF), 8.59, 0.01);  // pure blue on white
  EXPECT_NEAR(platform::ContrastRatio(0x767676, 0xFFFFFF), 4.54, 0.01);  // the grey that just reads
}

TEST(Contrast, EachListOfTheTableReadsOnEveryScheme) {
  for (form1::ControlId id : {form1::ControlId::HoursList, form1::ControlId::MinutesList,
                              form1::ControlId::SecondsList}) {
    const form1::ControlSpec& spec = form1::Spec(id);
    ASSERT_TRUE(spec.backColour.has_value());
    for (const Scheme& scheme : {kDefault, kDark, kHighContrast, kBlue}) {
      const platform::ColourPair shown =
          platform::Readable(spec.foreColour, *spec.backColour, scheme);
      const double ratio = platform::ContrastRatio(scheme(shown.fore), scheme(shown.back));
      EXPECT_GE(ratio, platform::kReadableContrast) << spec.name << " on " << scheme.name;
      if (scheme.name == "default") {
        EXPECT_EQ(shown.fore, spec.foreColour) << spec.name << ": the table's own, as it was made";
        EXPECT_EQ(shown.back, *spec.backColour) << spec.name;
      }
    }
  }
}

TEST(Contrast, AFixedColourGivesWayToTheSystemsPairOnlyWhereItWouldNotRead) {
  struct Case {
    const char* what;
    Colour fore, back;
    const Scheme& scheme;
    Colour shownFore, shownBack;
  };
  const Colour window = Role(ColourRole::Window), text = Role(ColourRole::WindowText);
  const Colour face = Role(ColourRole::ButtonFace), buttonText = Role(ColourRole::ButtonText);
  const Case cases[] = {
      {"black text on the default window stands", Bgr(0), window, kDefault, Bgr(0), window},
      {"black text on a dark window: the window's text", Bgr(0), window, kDark, text, window},
      {"black text on High Contrast's black", Bgr(0), window, kHighContrast, text, window},
      {"blue text on High Contrast's black", Bgr(0xFF0000), window, kHighContrast, text, window},
      {"a fixed back under the system's text that reads stands", text, Bgr(0xFFFFFF), kDefault,
       text, Bgr(0xFFFFFF)},
      {"a fixed back under light text: the text's own back", buttonText, Bgr(0xFFFFFF), kDark,
       buttonText, face},
      {"both fixed: the table's, whatever they are", Bgr(0x00FF00), Bgr(0x00FF00), kDark,
       Bgr(0x00FF00), Bgr(0x00FF00)},
      {"both the system's: the system's", text, window, kHighContrast, text, window},
  };
  for (const Case& c : cases) {
    const platform::ColourPair shown = platform::Readable(c.fore, c.back, c.scheme);
    EXPECT_EQ(shown.fore, c.shownFore) << c.what;
    EXPECT_EQ(shown.back, c.shownBack) << c.what;
  }
}

}  // namespace
