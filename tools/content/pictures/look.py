"""The show's shared look for its cards and sprites: the palette of the
configuration dialog's banner (night-blue ground, teal glow, amber accent,
pale ink), DejaVu lettering, and the drawing helpers the card scripts share.

Pictures are built as float RGB arrays in 0..255 at their final size; text
comes from PIL's antialiased rasteriser, glows and hairlines are analytic.
`to_image` dithers before quantising, so the dark gradients do not band.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "dialog"))

from make_pictures import (GLOW_AMBER, GLOW_TEAL, GROUND_BOTTOM, GROUND_TOP,  # noqa: E402
                           HAIRLINE, INK, TAGLINE_INK)

__all__ = ["GLOW_AMBER", "GLOW_TEAL", "GROUND_BOTTOM", "GROUND_TOP", "HAIRLINE", "INK",
           "TAGLINE_INK", "LABEL_INK", "TITLE_FONT", "TEXT_FONT", "Canvas", "to_image"]

FONT_DIR = "/usr/share/fonts/truetype/dejavu"
TITLE_FONT = os.path.join(FONT_DIR, "DejaVuSans-ExtraLight.ttf")
TEXT_FONT = os.path.join(FONT_DIR, "DejaVuSans.ttf")
LABEL_INK = np.array([96, 182, 212], dtype=np.float32)   # teal small caps over names


class Canvas:
    """A float RGB picture (0..255) with pixel-centre coordinates xs, ys."""

    def __init__(self, width, height):
        self.size = (width, height)
        ys, xs = np.mgrid[0:height, 0:width].astype(np.float32)
        self.xs, self.ys = xs + 0.5, ys + 0.5
        t = (self.ys / height)[..., None]
        self.rgb = GROUND_TOP * (1.0 - t) + GROUND_BOTTOM * t

    def glow(self, colour, centre, radius, strength):
        """Adds an elliptical Gaussian light; centre and radius in pixels."""
        dx = (self.xs - centre[0]) / radius[0]
        dy = (self.ys - centre[1]) / radius[1]
        self.rgb += np.asarray(colour, np.float32) * (strength * np.exp(-(dx * dx + dy * dy)))[..., None]

    def ring(self, centre, radius, width, colour, strength):
        """A thin circle of light, `width` pixels across (Gaussian profile)."""
        distance = np.hypot(self.xs - centre[0], self.ys - centre[1]) - radius
        self.rgb += np.asarray(colour, np.float32) * (strength * np.exp(-(distance / width) ** 2))[..., None]

    def hairline(self, y, centre_x, half_length, strength, colour=HAIRLINE):
        """A horizontal hairline that fades out towards both ends."""
        across = np.exp(-((self.ys - y) / 0.7) ** 2)
        along = np.exp(-((self.xs - centre_x) / half_length) ** 4)
        self.rgb += np.asarray(colour, np.float32) * (strength * across * along)[..., None]

    def dust(self, count, seed, brightness, band=(0.45, 0.3)):
        """Faint soft specks, denser around the row band[0] (fraction of the
        height) with spread band[1]; deterministic for a seed."""
        rng = np.random.default_rng(seed)
        width, height = self.size
        xs = rng.uniform(0, width, count)
        ys = np.clip(rng.normal(height * band[0], height * band[1], count), 0, height - 1)
        levels = rng.uniform(0.15, 1.0, count) ** 2 * brightness
        sizes = rng.uniform(0.6, 1.6, count)
        for x, y, level, size in zip(xs, ys, levels, sizes):
            x0, x1 = int(max(x - 4, 0)), int(min(x + 5, width))
            y0, y1 = int(max(y - 4, 0)), int(min(y + 5, height))
            dx = self.xs[y0:y1, x0:x1] - x
            dy = self.ys[y0:y1, x0:x1] - y
            self.rgb[y0:y1, x0:x1] += level * np.exp(-(dx * dx + dy * dy) / (size * size))[..., None]

    def vignette(self, amount):
        u = self.xs / self.size[0] * 2.0 - 1.0
        v = self.ys / self.size[1] * 2.0 - 1.0
        self.rgb *= (1.0 - amount * np.clip(u * u * 0.5 + v * v * 0.7, 0.0, 1.0) ** 1.5)[..., None]

    def text_mask(self, text, font_path, pixels, centre, tracking=0.0, anchor="ms"):
        """Greyscale mask (float 0..1) of `text` set letter by letter with
        `tracking` extra pixels between letters, centred horizontally on
        centre[0]; centre[1] is the baseline ("ms") or the middle ("mm")."""
        font = ImageFont.truetype(font_path, int(round(pixels)))
        mask = Image.new("L", self.size, 0)
        draw = ImageDraw.Draw(mask)
        advances = [font.getlength(ch) for ch in text]
        x = centre[0] - (sum(advances) + tracking * (len(text) - 1)) / 2.0
        for ch, advance in zip(text, advances):
            draw.text((x, centre[1]), ch, font=font, fill=255, anchor="l" + anchor[1])
            x += advance + tracking
        return mask

    def add_glow(self, mask, blur, colour, strength):
        halo = np.asarray(mask.filter(ImageFilter.GaussianBlur(blur)), np.float32) / 255.0
        self.rgb += np.asarray(colour, np.float32) * (strength * halo)[..., None]

    def paint(self, mask, ink, opacity=1.0):
        alpha = (np.asarray(mask, np.float32) / 255.0 * opacity)[..., None]
        self.rgb = self.rgb * (1.0 - alpha) + np.asarray(ink, np.float32) * alpha

    def lettering(self, text, font_path, pixels, centre, tracking, ink, glow=None, anchor="ms"):
        """Text with an optional (blur, colour, strength) glow beneath it."""
        mask = self.text_mask(text, font_path, pixels, centre, tracking, anchor)
        if glow:
            self.add_glow(mask, *glow)
        self.paint(mask, ink)


def to_image(rgb, alpha=None, seed=7):
    """Quantises with triangular dither of one step, so gradients stay smooth."""
    rng = np.random.default_rng(seed)
    dither = rng.random(rgb.shape[:2], np.float32) - rng.random(rgb.shape[:2], np.float32)
    rgb8 = np.clip(rgb + dither[..., None] + 0.5, 0, 255).astype(np.uint8)
    if alpha is None:
        return Image.fromarray(rgb8, "RGB")
    a8 = np.clip(alpha * 255.0 + 0.5, 0, 255).astype(np.uint8)
    return Image.fromarray(np.dstack([rgb8, a8]), "RGBA")
