"""How readable a text on the screen is: the contrast of its colour on its background's, as the
standard for accessible text measures it (relative luminance), found in a screenshot."""

READABLE = 4.5  # the least contrast of a text on its background that reads for everyone


def relative_luminance(colour):
    def linear(channel):
        c = channel / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = colour
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def colour_contrast(a, b):
    la, lb = relative_luminance(a), relative_luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def text_contrast(image, rect):
    """(ratio, backgrounds, text) of a text in a rectangle of the screen: the backgrounds the colours of
    its rows that hold no text (each row one colour: a field's vertical gradient gives several), the
    text the colour of enough pixels (a glyph's core, not its smoothed edge) that stands out from them
    most; the ratio against the nearest background."""
    x0, y0, w, h = rect
    columns = range(max(0, x0), min(image.width, x0 + w))
    backs, counts = set(), {}
    for y in range(max(0, y0), min(image.height, y0 + h)):
        row = [image.pixel(x, y) for x in columns]
        if row and all(colour == row[0] for colour in row):
            backs.add(row[0])
        for colour in row:
            counts[colour] = counts.get(colour, 0) + 1
    enough = max(12, w * h // 200)
    texts = [c for c, n in counts.items() if n >= enough and c not in backs]
    if not backs or not texts:
        return 1.0, sorted(backs), None

    def nearest(text):
        return min(colour_contrast(text, back) for back in backs)
    text = max(texts, key=nearest)
    return nearest(text), sorted(backs), text
