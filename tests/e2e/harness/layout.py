"""Where the window's controls lie, as the program's own control table has it: layout.json, which the
build writes from that table (tests/e2e/layout_json.cpp). Controls are named as in the table ("Combo1",
"cmdexecute"); rectangles are (left, top, width, height) in their container's client area."""

import json

TWIPS_PER_INCH = 1440


def pixels(twips, dpi):
    """Twips to pixels at `dpi`, as the program places them: to the nearest, halves away from zero."""
    scaled = twips * dpi
    half = TWIPS_PER_INCH // 2
    return (scaled + half) // TWIPS_PER_INCH if scaled >= 0 else -((-scaled + half) // TWIPS_PER_INCH)


class Control:
    """One row of the table: name, kind ("DropDownList", ...), caption, rect (twips), pixels (at the
    file's DPI), container (a name), visible, enabled, tab_index, interval (a timer's, in ms; else 0),
    fore_colour, back_colour (each an exact 0x00BBGGRR number or the name of a role in the desktop's
    scheme; back None: transparent)."""

    def __init__(self, row):
        self.name, self.kind, self.caption = row["name"], row["kind"], row["caption"]
        self.twips, self.pixels = tuple(row["rect"]), tuple(row["pixels"])
        self.container, self.visible, self.enabled = row["container"], row["visible"], row["enabled"]
        self.tab_index, self.interval = row["tabIndex"], row["interval"]
        self.fore_colour, self.back_colour = row["foreColour"], row["backColour"]

    def rect(self, dpi):
        return tuple(pixels(v, dpi) for v in self.twips)


class Layout:
    """The window and its controls. `design_dpi` is the DPI the table was drawn at (96), `client` the
    client area's (width, height) in pixels at that DPI, `controls` the table's rows by name, in the
    table's order, `tick` the timer's interval in seconds: a period's clock goes down one second each
    `tick`."""

    def __init__(self, document):
        self.design_dpi = document["designDpi"]
        if document["pixelDpi"] != self.design_dpi:
            raise ValueError(f"layout.json has its pixels at {document['pixelDpi']} DPI, not at the design's "
                             f"{self.design_dpi}")
        form = document["form"]
        self.form_name, self.caption = form["name"], form["caption"]
        self.client_twips = tuple(form["rect"][2:])
        self.client = tuple(form["pixels"][2:])
        self.controls = {row["name"]: Control(row) for row in document["controls"]}
        self.tick = next(c.interval for c in self.controls.values() if c.kind == "Timer") / 1000
        width, height = self.client
        self._seen = [c for c in self.controls.values()
                      if c.visible and c.kind != "Timer" and c.container == self.form_name
                      and c.pixels[0] < width and c.pixels[1] < height]

    @classmethod
    def load(cls, path):
        with open(path) as f:
            return cls(json.load(f))

    def rect(self, name):
        """A control's rectangle in client pixels at 96 DPI."""
        return self.controls[name].pixels

    def client_at(self, dpi):
        return tuple(pixels(v, dpi) for v in self.client_twips)

    def seen(self):
        """The visible controls of the window itself that lie inside its client area (others of the
        table lie beyond it and are never on the screen), in the table's order."""
        return list(self._seen)

    def opaque(self):
        """The seen controls drawn over the picture with a background of their own."""
        return [c for c in self.seen() if c.back_colour is not None]

    def transparent(self):
        """The seen controls whose text lies on the picture itself (labels without a background)."""
        return [c for c in self.seen() if c.back_colour is None]

    def covered(self, point, margin=2):
        """Whether a client point at 96 DPI lies under a seen control, or within `margin` of one."""
        x, y = point
        return any(r[0] - margin <= x < r[0] + r[2] + margin and r[1] - margin <= y < r[1] + r[3] + margin
                   for r in (c.pixels for c in self._seen))

    def click_point(self, name):
        """Where a click lands on a control, in client pixels at 96 DPI: in the middle, a drop-down list
        14 px below its top, on its text field whatever height a backend gives the field."""
        x, y, w, h = self.rect(name)
        return x + w // 2, y + (14 if self.controls[name].kind == "DropDownList" else h // 2)


def rgb(colour):
    """The table's exact 0x00BBGGRR colour as (r, g, b); a role of the desktop's scheme (a name such as
    "ButtonFace") has none of its own."""
    return colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF
