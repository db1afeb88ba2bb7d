#!/usr/bin/env python3
"""Draws the Windows programs' icon, tools/cross/yrd.ico (made once with Pillow and kept in the
repository): a red-capped mushroom with white spots, as in the show's mushroom scene, over a
dark disc with a violet glow at its rim, at 16, 24, 32, 48, 64 and 256 pixels.

    /usr/bin/python3 tools/cross/make_icon.py tools/cross/yrd.ico
"""
import sys

from PIL import Image, ImageDraw, ImageFilter

SIZE = 1024  # drawn once this large, then scaled down for each size


def draw():
    picture = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    d = ImageDraw.Draw(picture)
    # The disc: deep blue, a violet glow at its rim.
    glow = Image.new("RGBA", (SIZE, SIZE), (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse((40, 40, SIZE - 40, SIZE - 40), fill=(170, 90, 255, 255))
    glow = glow.filter(ImageFilter.GaussianBlur(28))
    picture.alpha_composite(glow)
    d.ellipse((70, 70, SIZE - 70, SIZE - 70), fill=(16, 20, 58, 255))
    # The stem, then the cap over it, then the spots.
    d.rounded_rectangle((400, 470, 624, 880), radius=90, fill=(238, 230, 214, 255))
    d.pieslice((150, 170, 874, 810), 180, 360, fill=(214, 36, 40, 255))
    d.rectangle((150, 486, 874, 520), fill=(214, 36, 40, 255))
    d.ellipse((150, 440, 874, 560), fill=(214, 36, 40, 255))
    for x, y, r in ((330, 330, 62), (520, 250, 56), (690, 360, 64), (450, 430, 44), (250, 470, 38), (780, 480, 36)):
        d.ellipse((x - r, y - r, x + r, y + r), fill=(250, 246, 236, 255))
    return picture


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "yrd.ico"
    big = draw()
    sizes = [16, 24, 32, 48, 64, 256]
    big.resize((256, 256), Image.LANCZOS).save(out, format="ICO", sizes=[(s, s) for s in sizes])


if __name__ == "__main__":
    main()
