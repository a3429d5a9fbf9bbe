#!/usr/bin/python3
"""Draws the warehouse's three materials, each a tileable 1024x1024 diffuse
map with the tangent-space normal map of the same height field:
  ConcreteFloors0088_11_S.jpg  cast floor slab: mottled warm grey, trowel
                               sweeps, aggregate, pores, stains, hairline
                               cracks, a saw-cut joint round the slab;
  ConcreteNew0023_2_S.jpg      formed concrete wall: four formwork panels
                               with tie holes, board grain, panel seams,
                               pores and rain streaks below the ties;
  RustPaint0296_5_S.jpg        painted steel: worn teal paint flaking off
                               orange-brown rust, with rust bleeding out
                               of the chips and running down;
and the *_NRM.jpg normal maps beside them. Colour and relief come from one
height field per material, so light falls on what the diffuse map shows.

Usage: /usr/bin/python3 tools/content/pictures/materials.py [output directory]
       (default data/textures)
"""
import os
import sys

import numpy as np
from PIL import Image

from look import to_image
from surfaces import (blur_wrapped, crack_path, normal_map, smoothstep, spectral_noise,
                      stamp)

SIZE = 1024
JPEG_OPTIONS = {"quality": 92, "subsampling": 0}


def colour_ramp(t, stops):
    """Piecewise-linear colour of t (array) through (position, rgb) stops."""
    positions = np.array([p for p, _ in stops], np.float32)
    colours = np.array([c for _, c in stops], np.float32)
    t = np.clip(t, positions[0], positions[-1])
    return np.stack([np.interp(t, positions, colours[:, k]) for k in range(3)], axis=-1)


def pores(height, rng, count, radius_range, depth):
    bowl = lambda d: -depth * (1.0 - d * d) ** 2  # noqa: E731
    for _ in range(count):
        x, y = rng.uniform(0, SIZE, 2)
        stamp(height, x, y, rng.uniform(*radius_range), bowl)


def grooves(height, points, radius, depth):
    groove = lambda d: -depth * (1.0 - d * d)  # noqa: E731
    for x, y in points:
        stamp(height, x, y, radius, groove)


def edge_joint(width, depth):
    """A saw-cut groove all round the square, split across the wrap so
    tiled copies meet in one groove."""
    coords = np.arange(SIZE, dtype=np.float32) + 0.5
    to_edge = np.minimum(coords, SIZE - coords)
    profile = -depth * np.exp(-(to_edge / width) ** 4)
    return np.minimum(profile[None, :], profile[:, None])


def concrete_floor():
    rng = np.random.default_rng(88)
    mottle = spectral_noise(SIZE, 1, beta=2.6)
    sweeps = spectral_noise(SIZE, 2, beta=1.8, stretch=(1.0, 7.0), cutoff=0.08)
    grain = spectral_noise(SIZE, 3, beta=0.6)
    aggregate = spectral_noise(SIZE, 4, beta=0.2, cutoff=0.3)
    stains = smoothstep(1.1, 2.2, spectral_noise(SIZE, 5, beta=3.0))

    height = 0.6 * grain + 0.8 * sweeps + 2.0 * mottle
    pores(height, rng, 900, (0.8, 2.4), 6.0)
    cracks = np.zeros((SIZE, SIZE), np.float32)
    for _ in range(3):
        grooves(cracks, crack_path(SIZE, rng, rng.uniform(250, 600)), 1.1, 5.0)
    joint = edge_joint(4.0, 14.0)
    height += cracks + joint

    tone = 0.55 + 0.06 * mottle + 0.03 * sweeps + 0.035 * grain - 0.07 * stains
    tone += 0.12 * np.clip(aggregate - 1.3, 0.0, None) - 0.12 * np.clip(-aggregate - 1.4, 0.0, None)
    rgb = colour_ramp(tone, [(0.2, (70, 66, 61)), (0.55, (152, 146, 137)), (0.85, (206, 200, 190))])
    shade = 1.0 + 0.045 * np.clip(height - blur_wrapped(height, 3.0), -6, 6)
    rgb *= shade[..., None]
    rgb *= (1.0 - 0.55 * np.clip(-cracks / 4.0, 0.0, 1.0))[..., None]
    rgb *= (1.0 - 0.6 * np.clip(-joint / 10.0, 0.0, 1.0))[..., None]
    return rgb, normal_map(height, 0.45)


def concrete_wall():
    rng = np.random.default_rng(23)
    panel = SIZE // 2
    board = spectral_noise(SIZE, 11, beta=1.6, stretch=(7.0, 1.0), cutoff=0.2)
    mottle = spectral_noise(SIZE, 12, beta=2.4)
    grain = spectral_noise(SIZE, 13, beta=0.7)
    streaks = spectral_noise(SIZE, 14, beta=1.5, stretch=(1.0, 9.0), cutoff=0.1)

    cols = np.arange(SIZE)
    panel_index = (cols[None, :] // panel) + 2 * (cols[:, None] // panel)
    panel_tone = rng.normal(0.0, 0.035, 4).astype(np.float32)[panel_index]
    height = 0.5 * grain + 0.7 * board + 1.2 * mottle
    seam_distance = np.minimum(cols % panel, panel - cols % panel).astype(np.float32)
    seam = np.exp(-(seam_distance / 1.6) ** 2)
    height += 5.0 * np.maximum(seam[None, :], seam[:, None])          # the formwork joint leaves a ridge
    pores(height, rng, 1400, (0.7, 2.2), 5.0)

    tie = lambda d: 3.0 * (1.0 - d) - 25.0 * (1.0 - smoothstep(0.5, 0.68, d))  # noqa: E731  hole with a raised rim
    for x, y in _tie_holes(panel):
        stamp(height, x, y, 13.0, tie)
    drip = np.zeros((SIZE, SIZE), np.float32)
    for shift in range(0, 260, 4):                                     # stains fade as they run down
        drip += np.roll(_tie_spots(panel), shift, axis=0) * np.exp(-shift / 120.0)
    drip = blur_wrapped(drip, 3.0) * (0.6 + 0.4 * smoothstep(-1.0, 1.0, streaks))
    tone = 0.55 + 0.045 * mottle + 0.035 * board + 0.03 * grain + panel_tone
    tone -= 0.16 * np.clip(drip / 1.2, 0.0, 1.0) + 0.025 * np.clip(streaks, 0.0, None)
    rgb = colour_ramp(tone, [(0.2, (58, 60, 62)), (0.55, (150, 152, 153)), (0.85, (206, 207, 205))])
    rgb *= (1.0 + 0.04 * np.clip(height - blur_wrapped(height, 3.0), -8, 8))[..., None]
    hole = np.clip(-height / 20.0, 0.0, 1.0)
    rgb *= (1.0 - 0.7 * hole)[..., None]
    return rgb, normal_map(height, 0.4)


def _tie_holes(panel):
    """Centres of the formwork tie holes: four per panel."""
    return [((px + hx) * panel, (py + hy) * panel)
            for py in range(2) for px in range(2) for hy in (0.25, 0.75) for hx in (0.25, 0.75)]


def _tie_spots(panel):
    """Where water leaves the tie holes: a soft spot just below each."""
    spots = np.zeros((SIZE, SIZE), np.float32)
    for x, y in _tie_holes(panel):
        stamp(spots, x, y + 14.0, 7.0, lambda d: 1.0 - d)
    return spots


def rust_paint():
    coverage = spectral_noise(SIZE, 21, beta=2.3) + 0.35 * spectral_noise(SIZE, 22, beta=1.2)
    paint = smoothstep(-0.55, -0.35, coverage)                       # 1 where the paint holds
    rust_tone = spectral_noise(SIZE, 23, beta=1.4)
    rust_grain = spectral_noise(SIZE, 24, beta=0.9, cutoff=0.3)
    fade = spectral_noise(SIZE, 25, beta=2.8)
    runs = spectral_noise(SIZE, 26, beta=1.4, stretch=(1.0, 10.0), cutoff=0.12)

    bare = 1.0 - paint
    bleed = blur_wrapped(bare, 10.0)
    running = np.zeros_like(bare)
    for shift in range(0, 200, 5):                                   # rust washed down the paint
        running += np.roll(bare, shift, axis=0) * np.exp(-shift / 70.0)
    running = np.clip(running / 8.0, 0.0, 1.0) * smoothstep(-0.2, 1.2, runs)

    height = 4.0 * paint + 0.9 * rust_grain * bare + 0.6 * rust_tone * bare + 0.25 * fade
    rust = colour_ramp(0.5 + 0.22 * rust_tone + 0.1 * rust_grain,
                       [(0.0, (54, 28, 18)), (0.4, (112, 54, 26)), (0.7, (160, 84, 38)),
                        (1.0, (188, 120, 62))])
    teal = colour_ramp(0.5 + 0.12 * fade, [(0.0, (36, 78, 90)), (0.5, (62, 118, 128)),
                                          (1.0, (104, 150, 152))])
    stain = np.clip(0.7 * bleed + 0.6 * running, 0.0, 0.85)[..., None]
    painted = teal * (1.0 - stain) + np.array([128, 70, 36], np.float32) * stain
    rgb = painted * paint[..., None] + rust * bare[..., None]
    lip = np.clip(paint - blur_wrapped(paint, 1.5), 0.0, None)       # light catches the chip edges
    rgb += 90.0 * lip[..., None]
    return rgb, normal_map(height, 0.5)


MATERIALS = (
    ("ConcreteFloors0088_11_S", concrete_floor),
    ("ConcreteNew0023_2_S", concrete_wall),
    ("RustPaint0296_5_S", rust_paint),
)


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "textures")
    os.makedirs(out_dir, exist_ok=True)
    for name, make in MATERIALS:
        diffuse, normals = make()
        to_image(diffuse, seed=31).save(os.path.join(out_dir, name + ".jpg"), **JPEG_OPTIONS)
        Image.fromarray(np.clip(normals + 0.5, 0, 255).astype(np.uint8), "RGB").save(
            os.path.join(out_dir, name + "_NRM.jpg"), **JPEG_OPTIONS)


if __name__ == "__main__":
    main()
