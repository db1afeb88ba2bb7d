"""Reference pictures for the image tests, made and decoded by Pillow and ImageMagick.

make DIR [KIND] random 8-bit pictures written as PCX by Pillow (pil_*.pcx) and ImageMagick
                (im_*.pcx), and RLE 16-bit TGA files by ImageMagick (im_*.tga); KIND pcx or
                tga makes only those
decode FILE...  for every .pcx: FILE.idx (Pillow's indices, rows of width bytes) and FILE.pal
                (the 768-byte palette Pillow reports); for every .tga: FILE.words (Pillow's
                pixels as 1-5-5-5 words, little-endian)
Every made file is decoded as well. Sizes go in the names: pil_101x7.pcx.
"""
import os
import random
import subprocess
import sys

from PIL import Image

SIZES = [(1, 1), (3, 2), (101, 7), (64, 33), (256, 256)]


def runs_of(rng, count, values):
    out = []
    while len(out) < count:
        value = rng.choice(values)
        out.extend([value] * rng.choice([1, 1, 1, 2, 3, 7, 64, 70]))
    return bytes(out[:count])


def make(folder, kind):
    rng = random.Random(20240611)
    for width, height in SIZES:
        # Values at and above 0xC0 on purpose: they must travel as runs.
        indices = runs_of(rng, width * height, list(range(256)))
        palette = [rng.randrange(256) for _ in range(768)]
        if kind != "tga":
            picture = Image.frombytes("P", (width, height), indices)
            picture.putpalette(palette)
            picture.save(os.path.join(folder, f"pil_{width}x{height}.pcx"), format="PCX")
        if kind != "tga":
            make_im_pcx(folder, rng, width, height)
        if kind != "pcx":
            make_im_tga(folder, rng, width, height)
    decode([os.path.join(folder, name) for name in sorted(os.listdir(folder))
            if name.endswith((".pcx", ".tga"))])


def make_im_pcx(folder, rng, width, height):
    # ImageMagick from a true-colour PNG of at least 17 colours, so it writes 8 bits.
    colours = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(40)]
    rgb = Image.new("RGB", (width, height))
    rgb.putdata([colours[i % 40] for i in runs_of(rng, width * height, list(range(40)))])
    png = os.path.join(folder, f"src_{width}x{height}.png")
    rgb.save(png)
    subprocess.run(["convert", png, "-type", "palette",
                    os.path.join(folder, f"im_{width}x{height}.pcx")], check=True)


def make_im_tga(folder, rng, width, height):
    # 5-bit channels widened the way Pillow narrows them again, so nothing is lost.
    def widen(v):
        return (v << 3) | (v >> 2)
    fives = [tuple(rng.randrange(32) for _ in range(3)) for _ in range(20)]
    tga = Image.new("RGB", (width, height))
    tga.putdata([tuple(widen(c) for c in fives[i % 20])
                 for i in runs_of(rng, width * height, list(range(20)))])
    png = os.path.join(folder, f"tsrc_{width}x{height}.png")
    tga.save(png)
    subprocess.run(["convert", png, "-compress", "RLE", "-depth", "5", "-orient", "TopLeft",
                    os.path.join(folder, f"im_{width}x{height}.tga")], check=True)


def decode(paths):
    for path in paths:
        picture = Image.open(path)
        if path.endswith(".pcx"):
            with open(path + ".idx", "wb") as out:
                out.write(picture.tobytes())
            palette = bytes(picture.getpalette() or [])
            with open(path + ".pal", "wb") as out:
                out.write(palette.ljust(768, b"\0")[:768])
        else:
            words = bytearray()
            for r, g, b in picture.convert("RGB").getdata():
                word = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
                words += bytes([word & 0xFF, word >> 8])
            with open(path + ".words", "wb") as out:
                out.write(words)


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "all")
    else:
        decode(sys.argv[2:])
