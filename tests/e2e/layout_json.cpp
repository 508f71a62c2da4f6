// Writes the window's control table as JSON to the file named by its one argument, so that the
// end-to-end scripts place their clicks and checks where the program itself puts its controls.
#include <cstdio>
#include <string_view>

#include "form1/form1.h"

namespace {

// The pixel rectangles' DPI: the design's, the one the harness's X session has.
constexpr int kPixelDpi = form1::kDesignDpi;

std::string_view KindName(form1::ControlKind kind) {
  using form1::ControlKind;
  switch (kind) {
    case ControlKind::Label:
      return "Label";
    case ControlKind::DropDownList:
      return "DropDownList";
    case ControlKind::OptionButton:
      return "OptionButton";
    case ControlKind::CommandButton:
      return "CommandButton";
    case ControlKind::Frame:
      return "Frame";
    case ControlKind::Timer:
      return "Timer";
  }
  return "?";
}

// An exact colour as its 0x00BBGGRR number, a role of the desktop's scheme by its name.
void Colour(std::FILE* out, platform::Colour colour) {
  switch (colour.role) {
    case platform::ColourRole::Exact:
      std::fprintf(out, "%lu", static_cast<unsigned long>(colour.bgr));
      return;
    case platform::ColourRole::Window:
      std::fputs("\"Window\"", out);
      return;
    case platform::ColourRole::WindowText:
      std::fputs("\"WindowText\"", out);
      return;
    case platform::ColourRole::ButtonFace:
      std::fputs("\"ButtonFace\"", out);
      return;
    case platform::ColourRole::ButtonText:
      std::fputs("\"ButtonText\"", out);
      return;
  }
}

void Text(std::FILE* out, std::string_view text) {
  std::fputc('"', out);
  for (char ch : text) {
    if (ch == '"' || ch == '\\') {
      std::fprintf(out, "\\%c", ch);
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      std::fprintf(out, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(ch)));
    } else {
      std::fputc(ch, out);
    }
  }
  std::fputc('"', out);
}

void Rects(std::FILE* out, const form1::TwipsRect& r) {
  const form1::PixelRect p = form1::ToPixels(r, kPixelDpi);
  std::fprintf(out, "\"rect\": [%d, %d, %d, %d], \"pixels\": [%d, %d, %d, %d]", r.left, r.top,
               r.width, r.height, p.left, p.top, p.width, p.height);
}

// The designer's name of a control's container: another control's, or the window's for the window.
std::string_view ContainerName(const auto& control) {
  const std::size_t index = form1::Index(control.container);
  return index < form1::kControlCount ? form1::kControls[index].name : form1::kForm1Spec.name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: layout_json OUT.json\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const auto& form = form1::kForm1Spec;
  std::fprintf(out, "{\"designDpi\": %d, \"pixelDpi\": %d,\n", form1::kDesignDpi, kPixelDpi);
  std::fputs(" \"form\": {\"name\": ", out);
  Text(out, form.name);
  std::fputs(", \"caption\": ", out);
  Text(out, form.caption);
  std::fputs(", ", out);
  Rects(out, form.client);
  std::fputs("},\n \"controls\": [", out);
  const char* separator = "\n  ";
  for (const auto& control : form1::kControls) {
    std::fprintf(out, "%s{\"name\": ", separator);
    Text(out, control.name);
    std::fputs(", \"kind\": ", out);
    Text(out, KindName(control.kind));
    std::fputs(", \"caption\": ", out);
    Text(out, control.caption);
    std::fputs(", ", out);
    Rects(out, control.rect);
    std::fputs(", \"container\": ", out);
    Text(out, ContainerName(control));
    std::fprintf(out,
                 ", \"visible\": %s, \"enabled\": %s, \"tabIndex\": %d, \"interval\": %d, "
                 "\"foreColour\": ",
                 control.visible ? "true" : "false", control.enabled ? "true" : "false",
                 form1::TabIndex(control), control.interval);
    Colour(out, control.foreColour);
    std::fputs(", \"backColour\": ", out);
    if (control.backColour) {
      Colour(out, *control.backColour);
    } else {
      std::fputs("null", out);
    }
    std::fputs("}", out);
    separator = ",\n  ";
  }
  std::fputs("\n ]}\n", out);
  return std::fclose(out) == 0 ? 0 : 1;
}
