#!/usr/bin/python3
"""Draws the show's three cards at 1920x1080, the warehouse screen's signal
and the particle sprite:
  loading.jpg  the title card "prolusa", shown while loading and as the
               intro's second mosaic; the bottom fifth stays calm, because the
               loading screen draws its progress line there;
  credits.png  who made the show, the intro's first mosaic; names are large
               enough to read when the picture is cut into 80x45 tiles;
  outro.png    the closing card, warmer, a rising arc of light;
  signal.png   what the warehouse's projection screen shows until the cubes
               arrive: a glowing trace of the soundtrack's pulse over a
               faint scope grid, 960x540 (the screen is a third of the frame
               at most);
  particle.png a 128x128 soft round white sprite with alpha.
All three cards share the dialog banner's palette and lettering (look.py):
night-blue ground, teal glow, amber accent, DejaVu ExtraLight titles with
wide tracking over a hairline, spaced small capitals beneath.

Usage: /usr/bin/python3 tools/content/pictures/cards.py [output directory]
       (default data/textures)
"""
import os
import sys

import numpy as np

from look import (GLOW_AMBER, GLOW_TEAL, HAIRLINE, INK, LABEL_INK, TAGLINE_INK, TEXT_FONT,
                  TITLE_FONT, Canvas, to_image)

WIDTH, HEIGHT = 1920, 1080
GROUP = "NOLVAR"
YEAR = "2026"
CREDITS = (("CODE", "vesper"), ("MUSIC", "dovan"), ("GRAPHICS", "ashling"))
JPEG_OPTIONS = {"quality": 93, "subsampling": 0, "optimize": True}
TITLE_GLOW = (14, GLOW_TEAL * 1.7, 1.0)
SMALL_GLOW = (5, GLOW_TEAL * 1.4, 0.6)


def title_card():
    c = Canvas(WIDTH, HEIGHT)
    c.glow(GLOW_TEAL, (960, 470), (820, 330), 0.55)
    c.glow(GLOW_AMBER, (1660, 1010), (560, 250), 0.3)
    c.glow(GLOW_TEAL, (180, -40), (620, 260), 0.2)
    c.dust(900, seed=1, brightness=34.0, band=(0.42, 0.28))
    c.ring((960, 478), 292, 1.3, HAIRLINE, 0.22)
    c.ring((960, 478), 292, 14.0, GLOW_TEAL, 0.12)
    c.lettering(f"{GROUP}  PRESENTS", TEXT_FONT, 21, (960, 262), 11, TAGLINE_INK)
    c.lettering("prolusa", TITLE_FONT, 228, (960, 566), 30, INK, TITLE_GLOW)
    c.hairline(640.5, 960, 380, 1.3)
    c.lettering("A REAL-TIME AUDIO-VISUAL DEMO", TEXT_FONT, 25, (960, 700), 9, TAGLINE_INK)
    c.vignette(0.5)
    return to_image(c.rgb, seed=11)


def credits_card():
    c = Canvas(WIDTH, HEIGHT)
    c.glow(GLOW_TEAL, (760, 560), (900, 360), 0.5)
    c.glow(GLOW_AMBER, (1720, 980), (520, 260), 0.28)
    c.glow(GLOW_TEAL, (1800, -80), (520, 240), 0.15)
    c.dust(700, seed=2, brightness=30.0, band=(0.5, 0.3))
    c.lettering("prolusa", TITLE_FONT, 92, (960, 262), 13, INK, SMALL_GLOW)
    c.hairline(306.5, 960, 170, 1.1)
    columns = (480, 960, 1440)
    for x, (role, name) in zip(columns, CREDITS):
        c.lettering(role, TEXT_FONT, 27, (x, 500), 11, LABEL_INK)
        c.lettering(name, TITLE_FONT, 104, (x, 632), 6, INK, (9, GLOW_TEAL * 1.5, 0.8))
    for x in (720, 1200):
        separator = np.exp(-((c.xs - x) / 0.7) ** 2) * np.exp(-((c.ys - 575) / 95) ** 4)
        c.rgb += HAIRLINE * (0.35 * separator)[..., None]
    c.lettering(f"{GROUP}  \u00b7  {YEAR}", TEXT_FONT, 22, (960, 836), 12, TAGLINE_INK)
    c.vignette(0.5)
    return to_image(c.rgb, seed=12)


def outro_card():
    c = Canvas(WIDTH, HEIGHT)
    c.glow(GLOW_TEAL, (960, 330), (900, 340), 0.35)
    c.glow(GLOW_AMBER, (960, 1160), (980, 430), 0.75)
    c.glow(GLOW_AMBER * 1.3, (960, 1120), (420, 170), 0.35)
    c.dust(600, seed=3, brightness=28.0, band=(0.35, 0.25))
    c.ring((960, 1640), 760, 1.4, (250, 200, 150), 0.35)
    c.ring((960, 1640), 760, 22.0, GLOW_AMBER, 0.22)
    c.lettering("thank you", TITLE_FONT, 176, (960, 500), 22, INK, TITLE_GLOW)
    c.hairline(566.5, 960, 300, 1.2)
    c.lettering("FOR WATCHING", TEXT_FONT, 25, (960, 624), 12, TAGLINE_INK)
    c.lettering(f"PROLUSA  \u00b7  {GROUP}  \u00b7  {YEAR}", TEXT_FONT, 20, (960, 742), 10,
                LABEL_INK * 0.85)
    c.vignette(0.45)
    return to_image(c.rgb, seed=13)


def signal_card(width=960, height=540):
    """A scope picture: a hairline grid, a bright teal trace of a decaying
    pulse train (four beats across) with an amber echo, and the track's name.
    Kept well below white so the screen never clips under the light shafts."""
    c = Canvas(width, height)
    c.glow(GLOW_TEAL, (width * 0.5, height * 0.5), (width * 0.55, height * 0.4), 0.35)
    for x in np.arange(width / 16, width, width / 8):
        c.rgb += HAIRLINE * (0.10 * np.exp(-((c.xs - x) / 0.8) ** 2))[..., None]
    for y in np.arange(height / 12, height, height / 6):
        c.rgb += HAIRLINE * (0.10 * np.exp(-((c.ys - y) / 0.8) ** 2))[..., None]
    phase = (c.xs[0] / width) * 4.0                  # four beats across
    beat = phase - np.floor(phase)
    wave = np.sin(beat * 2 * np.pi * 6.0) * np.exp(-beat * 5.0)
    trace_y = height * 0.5 - wave * height * 0.28
    echo_y = height * 0.5 + wave * height * 0.12
    distance = np.abs(c.ys - trace_y[None, :])
    echo = np.abs(c.ys - echo_y[None, :])
    c.rgb += GLOW_TEAL[None, None, :] * (1.6 * np.exp(-(distance / 3.0) ** 2))[..., None]
    c.rgb += GLOW_TEAL[None, None, :] * (0.5 * np.exp(-(distance / 14.0) ** 2))[..., None]
    c.rgb += GLOW_AMBER[None, None, :] * (0.5 * np.exp(-(echo / 3.0) ** 2))[..., None]
    c.lettering("LUMENFALL", TEXT_FONT, 44, (width * 0.5, height * 0.17), 14, LABEL_INK)
    c.lettering(f"{GROUP}  \u00b7  {YEAR}", TEXT_FONT, 26, (width * 0.5, height * 0.9), 10, TAGLINE_INK)
    c.vignette(0.5)
    return to_image(np.clip(c.rgb, 0.0, 215.0), seed=15)


def particle_sprite(size=128):
    """White light with a bright core and a soft halo; alpha reaches exactly
    0 before the square's edge, so no sprite shows its outline."""
    ys, xs = np.mgrid[0:size, 0:size].astype(np.float32)
    r = np.hypot(xs + 0.5 - size / 2, ys + 0.5 - size / 2) / (size / 2)   # 0 centre, 1 edge
    core = np.exp(-(r / 0.18) ** 2)
    halo = np.exp(-(r / 0.45) ** 2) * 0.55
    window = np.clip((1.0 - r) / 0.12, 0.0, 1.0)
    alpha = np.clip(core + halo, 0.0, 1.0) * window * window
    rgb = np.full((size, size, 3), 255.0, np.float32)
    return to_image(rgb, alpha, seed=14)


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "textures")
    os.makedirs(out_dir, exist_ok=True)
    title_card().save(os.path.join(out_dir, "loading.jpg"), **JPEG_OPTIONS)
    credits_card().save(os.path.join(out_dir, "credits.png"), optimize=True)
    outro_card().save(os.path.join(out_dir, "outro.png"), optimize=True)
    signal_card().save(os.path.join(out_dir, "signal.png"), optimize=True)
    particle_sprite().save(os.path.join(out_dir, "particle.png"), optimize=True)


if __name__ == "__main__":
    main()
