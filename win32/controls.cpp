// The control factory and the owner-drawn controls: labels, command buttons and the frame.
#include "win32/controls.h"

#include "win32/artwork.h"
#include "win32/text.h"

namespace win32 {
namespace {

using form1::ControlId;
using form1::ControlKind;

// Where a command button's focus rectangle lies inside its edge, in design pixels.
constexpr int kFocusInset = 3;

// An etched border (a groove: shadow then highlight on the top and left, the other way round on the
// bottom and right) whose two lines are `line` pixels wide each.
void DrawEtched(HDC dc, RECT r, int line) {
  for (int i = 0; i < 2 * line; ++i) {
    DrawEdge(dc, &r, i < line ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    InflateRect(&r, -1, -1);
  }
}

}  // namespace

bool CreateControl(const form1::ControlSpec& spec, const platform::Control& now, HWND parent,
                   HINSTANCE instance, int dpi, GdiCache& gdi, void* self, Widget& w) {
  const wchar_t* cls = L"STATIC";
  DWORD style = WS_CHILD;
  DWORD exStyle = 0;
  switch (spec.kind) {
    case ControlKind::Label:
      // Drawn by the window, over whatever lies behind it; it takes the mouse as a label does.
      style |= SS_OWNERDRAW | SS_NOTIFY;
      break;
    case ControlKind::DropDownList:
      cls = L"COMBOBOX";
      style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
      break;
    case ControlKind::OptionButton:
      cls = L"BUTTON";
      style |= BS_AUTORADIOBUTTON;
      // The group is one tab stop, as on a form: the arrow keys move within it.
      if (spec.id == form1::kOptionGroup.front()) style |= WS_GROUP | WS_TABSTOP;
      break;
    case ControlKind::CommandButton:
      cls = L"BUTTON";
      style |= BS_OWNERDRAW | WS_TABSTOP | WS_GROUP;
      {
        const int side = form1::DesignPixels(form1::kButtonPictureSide, dpi);
        w.picture = static_cast<HICON>(LoadImageW(
            instance, MAKEINTRESOURCEW(ArtworkResource(spec.picture)), IMAGE_ICON, side, side, 0));
      }
      break;
    case ControlKind::Frame:
      cls = kFrameClass;
      style |= WS_GROUP | WS_CLIPCHILDREN;
      exStyle |= WS_EX_CONTROLPARENT;
      break;
    case ControlKind::Timer:
      return true;
  }
  if (now.visible) style |= WS_VISIBLE;
  if (!now.enabled) style |= WS_DISABLED;

  const form1::PixelRect r = form1::ToPixels(spec.rect, dpi);
  const int id = kFirstControlId + static_cast<int>(form1::Index(spec.id));
  w.display = DisplayText(now.caption);
  w.hwnd =
      CreateWindowExW(exStyle, cls, w.display.c_str(), style, r.left, r.top, r.width, r.height,
                      parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, self);
  if (!w.hwnd) return false;
  w.font = gdi.Font(spec.font, dpi);
  SendMessageW(w.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(w.font), FALSE);

  if (spec.kind == ControlKind::DropDownList) {
    // A combo box's window height includes its drop-down list; the field's height follows the font.
    RECT field;
    GetWindowRect(w.hwnd, &field);
    const int itemHeight = static_cast<int>(SendMessageW(w.hwnd, CB_GETITEMHEIGHT, 0, 0));
    SetWindowPos(w.hwnd, nullptr, 0, 0, r.width,
                 field.bottom - field.top + form1::kDropDownRows * itemHeight + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (spec.kind == ControlKind::Label) AutoSize(w);
  return true;
}

void AutoSize(Widget& w) {
  HDC dc = GetDC(w.hwnd);
  HGDIOBJ old = SelectObject(dc, w.font);
  RECT r{0, 0, 0, 0};
  if (w.display.empty()) {
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &r,
              DT_CALCRECT | DT_LEFT | DT_NOPREFIX);
  }
  SelectObject(dc, old);
  ReleaseDC(w.hwnd, dc);
  SetWindowPos(w.hwnd, nullptr, 0, 0, r.right, r.bottom,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void DrawLabel(const Drawing& d, const Widget& w, const platform::Control& c, bool onSurface,
               const Surface& surface, HWND window, COLORREF containerBack) {
  RECT r = d.area;
  // A label has no background of its own: what lies behind it shows through.
  if (onSurface) {
    surface.Paint(d.dc, window, w.hwnd, r, d.gdi);
  } else {
    FillRect(d.dc, &r, d.gdi.Brush(containerBack));
  }
  SetBkMode(d.dc, TRANSPARENT);
  SetTextColor(d.dc, c.enabled ? Resolve(c.foreColour) : GetSysColor(COLOR_GRAYTEXT));
  HGDIOBJ old = SelectObject(d.dc, w.font);
  DrawTextW(d.dc, w.display.c_str(), static_cast<int>(w.display.size()), &r, DT_LEFT | DT_NOPREFIX);
  SelectObject(d.dc, old);
}

void DrawButton(const Drawing& d, const Widget& w, const platform::Control& c, UINT state) {
  HDC dc = d.dc;
  RECT r = d.area;
  const bool pushed = state & ODS_SELECTED;
  const bool disabled = state & ODS_DISABLED;
  const bool focused = state & ODS_FOCUS;
  const int one = form1::DesignPixels(1, d.dpi);
  const int picture = form1::DesignPixels(form1::kButtonPictureSide, d.dpi);

  FillRect(dc, &r, d.gdi.Brush(Resolve(c.backColour)));
  if (focused) {
    // The button with the focus is the default one: a dark outline round the raised edge.
    FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&r, -1, -1);
  }
  DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const int shift = pushed ? one : 0;

  HGDIOBJ old = SelectObject(dc, w.font);
  RECT text{0, 0, r.right - r.left, 0};
  DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &text,
            DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  const int textHeight = text.bottom - text.top;
  // The picture above the caption, the two centred together.
  const int top = r.top + (r.bottom - r.top - picture - textHeight) / 2 + shift;
  const int left = r.left + (r.right - r.left - picture) / 2 + shift;
  if (w.picture) {
    if (disabled) {
      DrawStateW(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(w.picture), 0, left, top, picture,
                 picture, DST_ICON | DSS_DISABLED);
    } else {
      DrawIconEx(dc, left, top, w.picture, picture, picture, 0, nullptr, DI_NORMAL);
    }
  }
  RECT caption{r.left + shift, top + picture, r.right + shift, top + picture + textHeight};
  SetBkMode(dc, TRANSPARENT);
  const UINT format = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (disabled) {
    // Engraved, as the system draws a disabled caption.
    RECT light = caption;
    OffsetRect(&light, one, one);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &light, format);
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  } else {
    SetTextColor(dc, Resolve(c.foreColour));
  }
  DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &caption, format);
  SelectObject(dc, old);

  if (focused) {
    RECT f = r;
    InflateRect(&f, -form1::DesignPixels(kFocusInset, d.dpi),
                -form1::DesignPixels(kFocusInset, d.dpi));
    DrawFocusRect(dc, &f);
  }
}

void DrawFrame(const Drawing& d, const Widget& w, const platform::Control& c) {
  HDC dc = d.dc;
  const RECT& r = d.area;
  const COLORREF back = Resolve(c.backColour);
  FillRect(dc, &r, d.gdi.Brush(back));
  HGDIOBJ oldFont = SelectObject(dc, w.font);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  RECT border = r;
  border.top += tm.tmHeight / 2;
  DrawEtched(dc, border, form1::DesignPixels(1, d.dpi));
  if (!w.display.empty()) {
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, back);
    SetTextColor(dc, Resolve(c.foreColour));
    const int textLeft = form1::DesignPixels(form1::kFrameCaptionInset, d.dpi);
    RECT t{textLeft, 0, r.right - textLeft, tm.tmHeight};
    DrawTextW(dc, w.display.c_str(), static_cast<int>(w.display.size()), &t,
              DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  }
  SelectObject(dc, oldFont);
}

void DestroyWidget(Widget& w) {
  if (w.picture) DestroyIcon(w.picture);
  w.picture = nullptr;
}

}  // namespace win32
