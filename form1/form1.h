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

// Twips to pixels at the given dots per inch (15 twips a pixel at 96), rounded to the nearest one.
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

struct ControlSpec {
  ControlId id;
  std::string_view name;
  ControlKind kind;
  std::string_view caption;
  TwipsRect rect;  // in the container's client area
  FontSpec font;
  Colour foreColour;
  std::optional<Colour> backColour;  // none: transparent
  bool enabled;
  bool visible;
  int tabIndex;  // -1: takes no focus
  ControlId container;
  std::string_view picture;  // a file in resources/, or empty
  int interval;              // timers only, in milliseconds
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

inline constexpr FormSpec kForm1Spec{"Form1",         "Waktoria",        {9555, 3285, 5700, 4635},
                                     ArialBold(8.25), kButtonFaceColour, "waktoria.gif",
                                     "waktoria.ico"};

inline constexpr std::array<ControlSpec, kControlCount> kControls{{
    {ControlId::Heading,
     "Label1",
     ControlKind::Label,
     "         JAM         MENIT   ",
     {360, 720, 4620, 480},
     ArialBold(20.25),
     platform::Bgr(0x0000FF),
     std::nullopt,
     true,
     true,
     0,
     ControlId::Window,
     "",
     0},
    {ControlId::HoursList,
     "Combo1",
     ControlKind::DropDownList,
     "",
     {1440, 1200, 855, 600},
     ArialBold(20.25),
     platform::Bgr(0x000000),
     kWindowColour,
     true,
     true,
     1,
     ControlId::Window,
     "",
     0},
    {ControlId::MinutesList,
     "Combo2",
     ControlKind::DropDownList,
     "",
     {3480, 1200, 855, 600},
     ArialBold(20.25),
     platform::Bgr(0x000000),
     kWindowColour,
     true,
     true,
     2,
     ControlId::Window,
     "",
     0},
    {ControlId::SecondsList,
     "Combo3",
     ControlKind::DropDownList,
     "",
     {5880, 5520, 855, 405},
     ArialBold(12),
     platform::Bgr(0xFF0000),
     kWindowColour,
     true,
     true,
     3,
     ControlId::Window,
     "",
     0},
    {ControlId::FirstOption,
     "Option1",
     ControlKind::OptionButton,
     "Klik Disini",
     {6240, 6480, 1335, 255},
     ArialBold(9.75),
     kWindowTextColour,
     kWindowColour,
     true,
     true,
     4,
     ControlId::Window,
     "",
     0},
    {ControlId::SecondOption,
     "Option2",
     ControlKind::OptionButton,
     "Klik Disini",
     {6240, 6120, 1305, 255},
     ArialBold(9.75),
     kWindowTextColour,
     kWindowColour,
     true,
     true,
     5,
     ControlId::Window,
     "",
     0},
    {ControlId::ReminderOption,
     "Option3",
     ControlKind::OptionButton,
     "Klik Disini Sebelum Menjalankan Waktu",
     {2280, 6840, 5295, 255},
     ArialBold(12),
     kWindowTextColour,
     kWindowColour,
     true,
     true,
     6,
     ControlId::Window,
     "",
     0},
    {ControlId::StartButton,
     "cmdexecute",
     ControlKind::CommandButton,
     "MULAI",
     {2400, 1800, 855, 825},
     ArialBold(11.25),
     kButtonTextColour,
     kButtonFaceColour,
     true,
     true,
     7,
     ControlId::Window,
     "smile.ico",
     0},
    {ControlId::AbortButton,
     "cmdabort",
     ControlKind::CommandButton,
     "ABORT",
     {6840, 5520, 615, 525},
     ArialBold(14.25),
     kButtonTextColour,
     kButtonFaceColour,
     false,
     true,
     8,
     ControlId::Window,
     "sad.ico",
     0},
    {ControlId::TimeFrame,
     "Frame1",
     ControlKind::Frame,
     "        Waktu Tersisa          ",
     {210, 2820, 5265, 1575},
     ArialBold(20.25),
     platform::Bgr(0xFFFFFF),
     platform::Bgr(0x000000),
     true,
     true,
     9,
     ControlId::Window,
     "",
     0},
    {ControlId::StatusLabel,
     "Label2",
     ControlKind::Label,
     "Sisa Waktu Anda",
     {150, 450, 3495, 510},
     ArialBold(21.75),
     platform::Bgr(0x00FF00),
     std::nullopt,
     true,
     false,
     10,
     ControlId::TimeFrame,
     "",
     0},
    {ControlId::NameLabel,
     "Label10",
     ControlKind::Label,
     "Waktoria",
     {3000, 6240, 1920, 330},
     ArialBold(14.25),
     platform::Bgr(0x000000),
     std::nullopt,
     true,
     true,
     11,
     ControlId::Window,
     "",
     0},
    {ControlId::Timer,
     "Timer1",
     ControlKind::Timer,
     "",
     {0, 0, 0, 0},
     ArialBold(8.25),
     Colour{},
     std::nullopt,
     false,
     true,
     -1,
     ControlId::Window,
     "",
     990},
}};

inline constexpr const ControlSpec& Spec(ControlId id) {
  return kControls[Index(id)];
}

// Whether the control is a tab stop: one the keyboard focus can rest on while it is enabled and
// visible (the lists, the option buttons and the command buttons; labels and the frame never).
inline constexpr bool IsTabStop(const ControlSpec& spec) {
  return spec.tabIndex >= 0 &&
         (spec.kind == ControlKind::DropDownList || spec.kind == ControlKind::OptionButton ||
          spec.kind == ControlKind::CommandButton);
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
