#!/usr/bin/python3
"""Draws the configuration dialog's pictures: the 256x96 banner at the top of
the dialog (24-bit RGB) and the 64x64 program icon (RGBA), both on a dark
night-blue ground with a soft teal glow and the name in DejaVu lettering.

Everything is drawn at four times the final size and scaled down, so edges
and hairlines come out smooth. The output is deterministic (seeded dust).

Usage: /usr/bin/python3 tools/content/dialog/make_pictures.py [output directory]
       (default: app/dialog, relative to the repository root)
Needs: python3-pil, python3-numpy, fonts-dejavu-core, fonts-dejavu-extra.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
TITLE_FONT = os.path.join(FONT_DIR, "DejaVuSans-ExtraLight.ttf")
SMALL_FONT = os.path.join(FONT_DIR, "DejaVuSans.ttf")
ICON_FONT = os.path.join(FONT_DIR, "DejaVuSans.ttf")

SUPERSAMPLE = 4
GROUND_TOP = np.array([14, 19, 33], dtype=np.float32)     # RGB 0..255
GROUND_BOTTOM = np.array([4, 6, 12], dtype=np.float32)
GLOW_TEAL = np.array([38, 128, 168], dtype=np.float32)
GLOW_AMBER = np.array([170, 92, 40], dtype=np.float32)
INK = (236, 242, 248)
HAIRLINE = np.array([120, 205, 235], dtype=np.float32)
TAGLINE_INK = (128, 150, 172)


def pixel_grid(width, height):
    """Pixel centre coordinates in final-size pixels, for a supersampled canvas."""
    ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)
    return (xs + 0.5) / SUPERSAMPLE, (ys + 0.5) / SUPERSAMPLE


def gaussian_glow(xs, ys, centre, radius, strength):
    """Elliptical Gaussian falloff, 1 at the centre; radius in final pixels (x, y)."""
    dx = (xs - centre[0]) / radius[0]
    dy = (ys - centre[1]) / radius[1]
    return strength * np.exp(-(dx * dx + dy * dy))


def ground(width, height, glows):
    """Vertical gradient with additive coloured glows, as a float RGB array."""
    xs, ys = pixel_grid(width, height)
    t = (ys / (height / SUPERSAMPLE))[..., None]
    rgb = GROUND_TOP * (1.0 - t) + GROUND_BOTTOM * t
    for colour, centre, radius, strength in glows:
        rgb += colour * gaussian_glow(xs, ys, centre, radius, strength)[..., None]
    return rgb, xs, ys


def vignette(rgb, xs, ys, size, amount):
    """Darkens towards the corners; size in final pixels."""
    u = xs / size[0] * 2.0 - 1.0
    v = ys / size[1] * 2.0 - 1.0
    rgb *= (1.0 - amount * np.clip(u * u * 0.6 + v * v * 0.8, 0.0, 1.0))[..., None]


def dust(rgb, count, seed, brightness):
    """Faint scattered specks, denser near the middle row."""
    rng = np.random.default_rng(seed)
    height, width, _ = rgb.shape
    xs = rng.integers(0, width, count)
    ys = np.clip(rng.normal(height * 0.45, height * 0.22, count), 0, height - 1).astype(int)
    level = rng.uniform(0.2, 1.0, count)[:, None] * brightness
    for dy in range(SUPERSAMPLE):
        for dx in range(SUPERSAMPLE):
            rgb[np.clip(ys + dy, 0, height - 1), np.clip(xs + dx, 0, width - 1)] += level


def hairline(rgb, xs, ys, y, half_width, centre_x, strength):
    """A thin horizontal light line that fades out towards both ends."""
    across = np.exp(-((ys - y) / 0.45) ** 2)
    along = np.exp(-((xs - centre_x) / half_width) ** 2)
    rgb += HAIRLINE * (strength * across * along)[..., None]


def spaced_text_mask(size, text, font, tracking, centre):
    """Text drawn letter by letter with extra spacing (final pixels), centred
    on `centre`; returns a greyscale mask of the supersampled canvas."""
    mask = Image.new("L", size, 0)
    draw = ImageDraw.Draw(mask)
    advances = [font.getlength(ch) for ch in text]
    total = sum(advances) + tracking * SUPERSAMPLE * (len(text) - 1)
    x = centre[0] - total / 2.0
    for ch, advance in zip(text, advances):
        draw.text((x, centre[1]), ch, font=font, fill=255, anchor="ls")
        x += advance + tracking * SUPERSAMPLE
    return mask


def add_glow(rgb, mask, blur, colour, strength):
    """Adds a blurred copy of `mask` tinted with `colour`."""
    halo = np.asarray(mask.filter(ImageFilter.GaussianBlur(blur)), dtype=np.float32) / 255.0
    rgb += np.asarray(colour, dtype=np.float32) * (strength * halo)[..., None]


def paint(rgb, mask, ink):
    """Lays `ink` over `rgb` with `mask` as coverage."""
    alpha = (np.asarray(mask, dtype=np.float32) / 255.0)[..., None]
    rgb *= 1.0 - alpha
    rgb += np.asarray(ink, dtype=np.float32) * alpha


def to_image(rgb, mode="RGB"):
    return Image.fromarray(np.clip(rgb + 0.5, 0, 255).astype(np.uint8), mode)


def make_banner(width=256, height=96):
    size = (width * SUPERSAMPLE, height * SUPERSAMPLE)
    rgb, xs, ys = ground(size[0], size[1], [
        (GLOW_TEAL, (128, 46), (118, 34), 0.55),
        (GLOW_AMBER, (226, 104), (70, 30), 0.28),
        (GLOW_TEAL, (20, -6), (60, 26), 0.18),
    ])
    dust(rgb, 170, seed=132, brightness=26.0)
    hairline(rgb, xs, ys, 65.5, 70.0, 128.0, 1.4)

    title_font = ImageFont.truetype(TITLE_FONT, 40 * SUPERSAMPLE)
    title = spaced_text_mask(size, "prolusa", title_font, 3.0, (size[0] / 2, 52 * SUPERSAMPLE))
    add_glow(rgb, title, 7 * SUPERSAMPLE, GLOW_TEAL * 1.6, 0.9)
    add_glow(rgb, title, 2 * SUPERSAMPLE, HAIRLINE, 0.35)
    paint(rgb, title, INK)

    small_font = ImageFont.truetype(SMALL_FONT, 7 * SUPERSAMPLE)
    tagline = spaced_text_mask(size, "REAL-TIME AUDIO-VISUAL DEMO", small_font, 1.6,
                               (size[0] / 2, 80 * SUPERSAMPLE))
    paint(rgb, tagline, TAGLINE_INK)

    vignette(rgb, xs, ys, (width, height), 0.55)
    return to_image(rgb).resize((width, height), Image.LANCZOS)


def rounded_square_alpha(size, radius):
    mask = Image.new("L", (size, size), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, size - 1, size - 1), radius, fill=255)
    return mask


def make_icon(size=64):
    big = size * SUPERSAMPLE
    rgb, xs, ys = ground(big, big, [
        (GLOW_TEAL, (size * 0.5, size * 0.46), (size * 0.42, size * 0.38), 0.75),
        (GLOW_AMBER, (size * 0.85, size * 0.95), (size * 0.35, size * 0.25), 0.3),
    ])

    font = ImageFont.truetype(ICON_FONT, int(size * 0.72 * SUPERSAMPLE))
    letter = Image.new("L", (big, big), 0)
    ImageDraw.Draw(letter).text((big * 0.5, big * 0.52), "p", font=font, fill=255, anchor="mm")
    add_glow(rgb, letter, size * 0.09 * SUPERSAMPLE, GLOW_TEAL * 1.6, 1.0)
    paint(rgb, letter, INK)
    vignette(rgb, xs, ys, (size, size), 0.45)

    rgba = np.dstack([np.clip(rgb + 0.5, 0, 255).astype(np.uint8),
                      np.asarray(rounded_square_alpha(big, big * 0.2))])
    return Image.fromarray(rgba, "RGBA").resize((size, size), Image.LANCZOS)


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "app", "dialog")
    os.makedirs(out_dir, exist_ok=True)
    make_banner().save(os.path.join(out_dir, "banner.png"), optimize=True)
    make_icon().save(os.path.join(out_dir, "icon.png"), optimize=True)


if __name__ == "__main__":
    main()
