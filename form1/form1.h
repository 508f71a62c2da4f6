// Form1: the control table of the one window, its run-time state, the load and hover handlers and
// the wiring from each control event to its handler. Backends build their widgets from the table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "countdown/countdown.h"
#include "platform/forms.h"
#include "platform/services.h"

namespace form1 {

using platform::Colour;

enum class ControlKind { Label, DropDownList, OptionButton, CommandButton, Frame, Timer };

// Each control by its role, in tab-index order; the window itself comes last so that it can be
// named as an event source. The table below keeps each one's designer name.
enum class ControlId : std::size_t {
  Heading,         // Label1: "JAM MENIT" over the two lists
  HoursList,       // Combo1
  MinutesList,     // Combo2
  SecondsList,     // Combo3, below the client area
  FirstOption,     // Option1
  SecondOption,    // Option2
  ReminderOption,  // Option3: "Klik Disini Sebelum Menjalankan Waktu"
  StartButton,     // cmdexecute: MULAI
  AbortButton,     // cmdabort: ABORT
  TimeFrame,       // Frame1: "Waktu Tersisa"
  StatusLabel,     // Label2, in the frame: the time left
  NameLabel,       // Label10: "Waktoria"
  Timer,           // Timer1
  Window,          // Form1
};

inline constexpr std::size_t Index(ControlId id) {
  return static_cast<std::size_t>(id);
}

// Every control of the window; the window itself, last in ControlId, is none.
inline constexpr std::size_t kControlCount = Index(ControlId::Window);

struct TwipsRect {
  int left, top, width, height;
};

inline constexpr int kTwipsPerInch = 1440;

// The dots per inch the design was drawn at: its pixels (a picture's, the measures below) are
// pixels at this DPI, and a window starts at it until the system says otherwise.
inline constexpr int kDesignDpi = 96;
inline constexpr int kTwipsPerDesignPixel = kTwipsPerInch / kDesignDpi;

// Twips to pixels at the given dots per inch (kTwipsPerDesignPixel a pixel at kDesignDpi), rounded
// to the nearest one.
inline constexpr int TwipsToPixels(int twips, int dpi) {
  long long scaled = static_cast<long long>(twips) * dpi;
  return static_cast<int>((scaled >= 0 ? scaled + kTwipsPerInch / 2 : scaled - kTwipsPerInch / 2) /
                          kTwipsPerInch);
}

struct PixelRect {
  int left, top, width, height;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A rectangle of the table in pixels at the given dots per inch, each number rounded on its own.
inline constexpr PixelRect ToPixels(const TwipsRect& r, int dpi) {
  return {TwipsToPixels(r.left, dpi), TwipsToPixels(r.top, dpi), TwipsToPixels(r.width, dpi),
          TwipsToPixels(r.height, dpi)};
}

struct FontSpec {
  std::string_view face;
  double points;
  int weight;
  int charset;
  bool italic;
  bool underline;
};

inline constexpr FontSpec ArialBold(double points) {
  return {"Arial", points, 700, 0, false, false};
}

// The height of a font's characters in whole pixels at the given dots per inch, rounded to the
// nearest, as the table's sizes were chosen to give (20.25 pt is 27 px at 96 DPI).
inline constexpr int FontPixels(const FontSpec& font, int dpi) {
  const double pixels = font.points * dpi / 72.0;
  return static_cast<int>(pixels + 0.5);
}

inline constexpr Colour kWindowColour = platform::Role(platform::ColourRole::Window);
inline constexpr Colour kWindowTextColour = platform::Role(platform::ColourRole::WindowText);
inline constexpr Colour kButtonFaceColour = platform::Role(platform::ColourRole::ButtonFace);
inline constexpr Colour kButtonTextColour = platform::Role(platform::ColourRole::ButtonText);

// One row of the control table. The rows list the controls in tab-index order, which is each one's
// index in the table; a row names what differs from these defaults.
struct ControlSpec {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  std::string_view caption = "";
  TwipsRect rect = {};  // in the container's client area
  FontSpec font = ArialBold(8.25);
  Colour foreColour = {};
  std::optional<Colour> backColour = std::nullopt;  // none: transparent
  bool enabled = true;
  bool visible = true;
  ControlId container = ControlId::Window;
  std::string_view picture = "";  // a file in resources/, or empty
  int interval = 0;               // timers only, in milliseconds
};

struct FormSpec {
  std::string_view name;
  std::string_view caption;
  TwipsRect client;  // the stored position and size of the client area on the screen
  FontSpec font;
  Colour backColour;  // until the load handler sets the key colour
  std::string_view picture;
  std::string_view icon;
};

inline constexpr FormSpec kForm1Spec{.name = "Form1",
                                     .caption = "Waktoria",
                                     .client = {9555, 3285, 5700, 4635},
                                     .font = ArialBold(8.25),
                                     .backColour = kButtonFaceColour,
                                     .picture = "waktoria.gif",
                                     .icon = "waktoria.ico"};

inline constexpr std::array<ControlSpec, kControlCount> kControls{{
    {.id = ControlId::Heading,
     .name = "Label1",
     .kind = ControlKind::Label,
     .caption = "         JAM         MENIT   ",
     .rect = {360, 720, 4620, 480},
     .font = ArialBold(20.25),
     .foreColour = platform::Bgr(0x0000FF)},
    {.id = ControlId::HoursList,
     .name = "Combo1",
     .kind = ControlKind::DropDownList,
     .rect = {1440, 1200, 855, 600},
     .font = ArialBold(20.25),
     .foreColour = platform::Bgr(0x000000),
     .backColour = kWindowColour},
    {.id = ControlId::MinutesList,
     .name = "Combo2",
     .kind = ControlKind::DropDownList,
     .rect = {3480, 1200, 855, 600},
     .font = ArialBold(20.25),
     .foreColour = platform::Bgr(0x000000),
     .backColour = kWindowColour},
    {.id = ControlId::SecondsList,
     .name = "Combo3",
     .kind = ControlKind::DropDownList,
     .rect = {5880, 5520, 855, 405},
     .font = ArialBold(12),
     .foreColour = platform::Bgr(0xFF0000),
     .backColour = kWindowColour},
    {.id = ControlId::FirstOption,
     .name = "Option1",
     .kind = ControlKind::OptionButton,
     .caption = "Klik Disini",
     .rect = {6240, 6480, 1335, 255},
     .font = ArialBold(9.75),
     .foreColour = kWindowTextColour,
     .backColour = kWindowColour},
    {.id = ControlId::SecondOption,
     .name = "Option2",
     .kind = ControlKind::OptionButton,
     .caption = "Klik Disini",
     .rect = {6240, 6120, 1305, 255},
     .font = ArialBold(9.75),
     .foreColour = kWindowTextColour,
     .backColour = kWindowColour},
    {.id = ControlId::ReminderOption,
     .name = "Option3",
     .kind = ControlKind::OptionButton,
     .caption = "Klik Disini Sebelum Menjalankan Waktu",
     .rect = {2280, 6840, 5295, 255},
     .font = ArialBold(12),
     .foreColour = kWindowTextColour,
     .backColour = kWindowColour},
    {.id = ControlId::StartButton,
     .name = "cmdexecute",
     .kind = ControlKind::CommandButton,
     .caption = "MULAI",
     .rect = {2400, 1800, 855, 825},
     .font = ArialBold(11.25),
     .foreColour = kButtonTextColour,
     .backColour = kButtonFaceColour,
     .picture = "smile.ico"},
    {.id = ControlId::AbortButton,
     .name = "cmdabort",
     .kind = ControlKind::CommandButton,
     .caption = "ABORT",
     .rect = {6840, 5520, 615, 525},
     .font = ArialBold(14.25),
     .foreColour = kButtonTextColour,
     .backColour = kButtonFaceColour,
     .enabled = false,
     .picture = "sad.ico"},
    {.id = ControlId::TimeFrame,
     .name = "Frame1",
     .kind = ControlKind::Frame,
     .caption = "        Waktu Tersisa          ",
     .rect = {210, 2820, 5265, 1575},
     .font = ArialBold(20.25),
     .foreColour = platform::Bgr(0xFFFFFF),
     .backColour = platform::Bgr(0x000000)},
    {.id = ControlId::StatusLabel,
     .name = "Label2",
     .kind = ControlKind::Label,
     .caption = "Sisa Waktu Anda",
     .rect = {150, 450, 3495, 510},
     .font = ArialBold(21.75),
     .foreColour = platform::Bgr(0x00FF00),
     .visible = false,
     .container = ControlId::TimeFrame},
    {.id = ControlId::NameLabel,
     .name = "Label10",
     .kind = ControlKind::Label,
     .caption = "Waktoria",
     .rect = {3000, 6240, 1920, 330},
     .font = ArialBold(14.25),
     .foreColour = platform::Bgr(0x000000)},
    {.id = ControlId::Timer,
     .name = "Timer1",
     .kind = ControlKind::Timer,
     .enabled = false,
     .interval = 990},
}};

inline constexpr const ControlSpec& Spec(ControlId id) {
  return kControls[Index(id)];
}

// A control's tab index: its row in the table; the timer, which takes no focus, has none (-1).
inline constexpr int TabIndex(const ControlSpec& spec) {
  return spec.kind == ControlKind::Timer ? -1 : static_cast<int>(Index(spec.id));
}

// Whether the control is a tab stop: one the keyboard focus can rest on while it is enabled and
// visible (the lists, the option buttons and the command buttons; labels and the frame never).
inline constexpr bool IsTabStop(const ControlSpec& spec) {
  return spec.kind == ControlKind::DropDownList || spec.kind == ControlKind::OptionButton ||
         spec.kind == ControlKind::CommandButton;
}

// The option buttons, which share the window as their group: at most one of them is selected.
inline constexpr auto kOptionGroup = [] {
  constexpr std::size_t count = [] {
    std::size_t n = 0;
    for (const ControlSpec& c : kControls) n += c.kind == ControlKind::OptionButton ? 1 : 0;
    return n;
  }();
  std::array<ControlId, count> group{};
  std::size_t n = 0;
  for (const ControlSpec& c : kControls) {
    if (c.kind == ControlKind::OptionButton) group[n++] = c.id;
  }
  return group;
}();

// Measures of the design that the table's twips do not give, the first two in design pixels:
// where a frame's caption starts from its left edge (as the system's group box draws it), the side
// of a command button's picture (its icon's), and how many items a list shows when it drops down.
inline constexpr int kFrameCaptionInset = 7;
inline constexpr int kButtonPictureSide = 32;
inline constexpr int kDropDownRows = 8;

// A length of the design, `pixels` at kDesignDpi, at `dpi`: rounded to the nearest pixel, and at
// least one for any length that is not zero, so that a line never vanishes.
inline constexpr int DesignPixels(int pixels, int dpi) {
  const int scaled = TwipsToPixels(pixels * kTwipsPerDesignPixel, dpi);
  return pixels > 0 && scaled < 1 ? 1 : scaled;
}

// A control of the window that lies below its client area and so is never seen (it still takes
// the focus and is enabled and disabled).
inline constexpr bool BelowTheClientArea(const ControlSpec& spec) {
  return spec.container == ControlId::Window && spec.rect.top >= kForm1Spec.client.height;
}

inline constexpr Colour kKeyColour = platform::Bgr(0xFFFF00);
inline constexpr Colour kHoverColour = platform::Bgr(0xFF0000);
inline constexpr Colour kRestColour = platform::Bgr(0x000000);
inline constexpr int kListFirst = 0;
inline constexpr int kListLast = 59;

// The window's run-time state: what the handlers read and write, and what a backend shows. It owns
// every control and the countdown's values; the countdown's part of it is the handlers' own view.
struct Form1 : countdown::CountdownControls {
  Form1();

  platform::Control& operator[](ControlId id);
  const platform::Control& operator[](ControlId id) const;

  platform::Control heading;
  platform::Control timeFrame;
  platform::Control nameLabel;
};

// The user picked item `index` of a list (-1 or out of range: none); its Text follows. A disabled
// list takes no pick, whoever sends it: false, and the backend shows the form's item again.
bool PickListItem(Form1& form, ControlId list, int index);

// The user selected an option button: the three share the window as their group, so that is the
// one selected. A disabled option takes no selection: false, and the backend shows the form's
// again.
bool SelectOption(Form1& form, ControlId option);

// Load: fills the three lists with "0".."59" and makes the key colour see-through.
void FormLoad(Form1& form, platform::Services& services);

// MouseMove over the window surface: all option captions back to the rest colour.
void FormMouseMove(Form1& form);

// MouseMove over one option button: its caption takes the hover colour.
void OptionMouseMove(Form1& form, ControlId option);

enum class Event { Load, MouseMove, Unload, Click, Timer };

// What an event came to: the close request's answer and the effects the handler asked for, which
// the host carries out once the window shows the form.
struct Outcome {
  int cancel = 0;  // non-zero: a refused close, the window stays
  platform::Effects effects;
};

// A handler as the wiring calls it.
using Handler = void (*)(Form1& form, ControlId source, platform::Services& services,
                         Outcome& outcome);

struct Wiring {
  ControlId source;
  Event event;
  Handler handler;
};

// Runs the handler wired to this event, if any, while its source takes events: the window always,
// a control only while Enabled. A disabled control's event may still arrive from another program
// (a posted click, an accessibility tool), and must not start or stop a period.
Outcome Raise(Form1& form, ControlId source, Event event, platform::Services& services);

}  // namespace form1
