#!/usr/bin/python3
"""Draws the burn scene's sky cube map, data/textures/HornstullsStrand/
{posx,negx,posy,negy,posz,negz}.jpg: dusk over a city, the sun just set
behind the skyline, streaks of cloud lit from below, the first stars
overhead, lit windows in the towers and the lights of the streets below
the horizon. Faces are 1024x1024.

Every pixel's colour is a function of its view direction alone, so the
faces meet without seams. The direction of a pixel follows the OpenGL
cube-map rule (major axis, then sc/tc per face) with the file's top row at
t = 0, which is how the texture manager uploads cube faces (top row first).
World axes: +Y up; the sunset lies towards -Z.

Usage: /usr/bin/python3 tools/content/pictures/skybox.py [output directory]
       (default data/textures/HornstullsStrand)
"""
import math
import os
import sys

import numpy as np

from look import to_image
from surfaces import smoothstep

FACES = ("posx", "negx", "posy", "negy", "posz", "negz")   # GL_TEXTURE_CUBE_MAP_POSITIVE_X + i
FACE_SIZE = 1024
JPEG_OPTIONS = {"quality": 93, "subsampling": 0}

SUN_DIRECTION = np.array([0.25, -0.035, -1.0]) / math.hypot(0.25, 0.035, 1.0)
ZENITH = np.array([18, 28, 60], np.float32)
UPPER_SKY = np.array([30, 62, 104], np.float32)
HORIZON_SUNSIDE = np.array([236, 136, 70], np.float32)
HORIZON_FAR = np.array([92, 84, 116], np.float32)
BUILDING = np.array([22, 26, 40], np.float32)
WINDOW = np.array([255, 196, 120], np.float32)
STREET = np.array([255, 170, 90], np.float32)


def face_directions(face, size):
    """Unit view directions of the pixel centres of face `face` (index into
    FACES), shape (size, size, 3), rows from the file's top row."""
    s = (np.arange(size) + 0.5) / size
    return face_direction(face, s[None, :].repeat(size, axis=0), s[:, None].repeat(size, axis=1))


def face_direction(face, s, t):
    """Unit direction through texture coordinates (s, t) of face `face`;
    s and t may reach past 0..1, onto the plane of the face beyond it."""
    sc, tc = 2.0 * np.asarray(s, np.float64) - 1.0, 2.0 * np.asarray(t, np.float64) - 1.0
    one = np.ones_like(sc)
    x, y, z = {
        0: (one, -tc, -sc), 1: (-one, -tc, sc),
        2: (sc, one, tc), 3: (sc, -one, -tc),
        4: (sc, -tc, one), 5: (-sc, -tc, -one),
    }[face]
    d = np.stack([x, y, z], axis=-1)
    return d / np.linalg.norm(d, axis=-1, keepdims=True)


def direction_to_face(d):
    """Face index and texture coordinates (s, t) in 0..1 where OpenGL
    samples the direction(s) `d` (..., 3): the major axis picks the face."""
    x, y, z = d[..., 0], d[..., 1], d[..., 2]
    ax, ay, az = np.abs(x), np.abs(y), np.abs(z)
    face = np.where((ax >= ay) & (ax >= az), np.where(x > 0, 0, 1),
                    np.where(ay >= az, np.where(y > 0, 2, 3), np.where(z > 0, 4, 5)))
    table = {  # face: (sc, tc, ma)
        0: (-z, -y, ax), 1: (z, -y, ax), 2: (x, z, ay), 3: (x, -z, ay), 4: (x, -y, az), 5: (-x, -y, az),
    }
    s = np.zeros_like(x)
    t = np.zeros_like(x)
    for index, (sc, tc, ma) in table.items():
        chosen = face == index
        s = np.where(chosen, (sc / np.maximum(ma, 1e-12) + 1.0) * 0.5, s)
        t = np.where(chosen, (tc / np.maximum(ma, 1e-12) + 1.0) * 0.5, t)
    return face, s, t


# ------------------------------------------------------------------ noise

def hash_unit(*cells, seed=0):
    """A uniform value in [0, 1) for each integer lattice cell."""
    h = np.full(np.shape(cells[0]), (seed * 2246822519 + 3266489917) & 0xFFFFFFFF, np.uint64)
    for k, c in zip((374761393, 668265263, 1274126177), cells):
        h = (h + (np.asarray(c).astype(np.int64).astype(np.uint64) * k)) & 0xFFFFFFFF
        h = ((h ^ (h >> 15)) * 2246822519) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 3266489917) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFFFF).astype(np.float64) / float(1 << 24)


def value_noise(x, y, seed):
    ix, iy = np.floor(x), np.floor(y)
    fx, fy = x - ix, y - iy
    ux, uy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    a, b = hash_unit(ix, iy, seed=seed), hash_unit(ix + 1, iy, seed=seed)
    c, d = hash_unit(ix, iy + 1, seed=seed), hash_unit(ix + 1, iy + 1, seed=seed)
    return (a + (b - a) * ux) * (1 - uy) + (c + (d - c) * ux) * uy


def fbm(x, y, seed, octaves=5):
    total, amplitude, norm = 0.0, 1.0, 0.0
    for octave in range(octaves):
        total = total + amplitude * value_noise(x, y, seed + octave)
        norm += amplitude
        x, y = x * 2.03 + 17.1, y * 2.03 - 9.7
        amplitude *= 0.5
    return total / norm


# ------------------------------------------------------------------ the city

PIXEL_ANGLE = (math.pi / 2) / FACE_SIZE       # radians per pixel near a face centre
SKYLINE_BINS = 2880                           # azimuth resolution of the skyline, 1/8 degree


def skyline_profile(seed=5):
    """Building tops in radians above the horizon for each azimuth bin, and
    a per-bin building id (for window patterns). Tall towers cluster
    around the sunset; low blocks elsewhere."""
    rng = np.random.default_rng(seed)
    heights = np.zeros(SKYLINE_BINS)
    ids = np.zeros(SKYLINE_BINS, np.int64)
    start, building = 0, 0
    while start < SKYLINE_BINS:
        width = int(rng.integers(6, 40))
        azimuth = (start + width / 2) / SKYLINE_BINS * 2 * math.pi
        downtown = math.exp(-((math.remainder(azimuth - 0.25, 2 * math.pi)) / 0.6) ** 2)
        degrees = rng.uniform(0.8, 2.6) + downtown * rng.choice([1.0, 4.0, 9.0], p=[0.45, 0.4, 0.15])
        end = min(start + width, SKYLINE_BINS)
        heights[start:end] = math.radians(degrees)
        ids[start:end] = building
        start, building = end, building + 1
    return heights, ids


SKYLINE_HEIGHTS, SKYLINE_IDS = skyline_profile()


def azimuth_of(d):
    """0 towards -Z, growing towards +X, in [0, 2 pi)."""
    return np.mod(np.arctan2(d[..., 0], -d[..., 2]), 2 * math.pi)


def sky(d, elevation, azimuth):
    """Sky above and just below the horizon: gradient, sunset glow, clouds, stars."""
    sun_cos = d @ SUN_DIRECTION
    toward_sun = np.clip((np.cos(azimuth - math.atan2(SUN_DIRECTION[0], -SUN_DIRECTION[2])) + 1) / 2, 0, 1)
    horizon = HORIZON_FAR + (HORIZON_SUNSIDE - HORIZON_FAR) * (toward_sun ** 3)[..., None]
    up = np.clip(elevation, 0.0, None)
    low = np.exp(-up / 0.09)[..., None]
    high = smoothstep(0.25, 1.45, up)[..., None]
    rgb = horizon * low + UPPER_SKY * (1 - low)
    rgb = rgb * (1 - high) + ZENITH * high
    rgb += HORIZON_SUNSIDE * (0.9 * np.exp((sun_cos - 1) / 0.012) + 0.35 * np.exp((sun_cos - 1) / 0.12))[..., None]

    lift = np.maximum(d[..., 1], 0.0) + 0.06                            # clouds on a plane overhead
    px, pz = d[..., 0] / lift * 1.4, d[..., 2] / lift * 5.0
    density = smoothstep(0.5, 0.72, fbm(px, pz, seed=40))
    density *= smoothstep(0.01, 0.12, d[..., 1]) * (1 - smoothstep(0.55, 0.95, d[..., 1]))
    lit = np.clip(toward_sun ** 2 * 1.1, 0, 1)[..., None]
    cloud = np.array([52, 44, 70], np.float32) * (1 - lit) + np.array([246, 150, 112], np.float32) * lit
    rgb = rgb * (1 - 0.85 * density[..., None]) + cloud * (0.85 * density[..., None])

    rgb += stars(d) * smoothstep(0.35, 0.9, d[..., 1])[..., None] * (1 - density[..., None])
    return rgb


def stars(d, cells=180.0):
    p = d * cells
    cell = np.floor(p)
    h = hash_unit(cell[..., 0], cell[..., 1], cell[..., 2], seed=77)
    jitter = np.stack([hash_unit(cell[..., 0], cell[..., 1], cell[..., 2], seed=78 + k) for k in range(3)], -1)
    offset = p - (cell + 0.2 + 0.6 * jitter)
    r2 = np.sum(offset * offset, axis=-1)
    brightness = np.where(h < 0.035, (h / 0.035) ** 2, 0.0) * np.exp(-r2 / 0.02)
    return np.array([200, 215, 255], np.float32) * brightness[..., None]


def city(d, elevation, azimuth, rgb):
    """Lays the skyline, its windows and the street lights over `rgb`."""
    bins = np.floor(azimuth / (2 * math.pi) * SKYLINE_BINS).astype(np.int64) % SKYLINE_BINS
    top = SKYLINE_HEIGHTS[bins]
    cover = np.clip((top - elevation) / PIXEL_ANGLE + 0.5, 0.0, 1.0)
    haze = np.exp(-np.clip(elevation, 0.0, None) / 0.02)[..., None]
    building = BUILDING * (1 - 0.5 * haze) + rgb * (0.5 * haze) * 0.55

    col = np.floor(azimuth / math.radians(0.3))
    row = np.floor(elevation / math.radians(0.35))
    lit = hash_unit(col, row, SKYLINE_IDS[bins], seed=91)
    fx = azimuth / math.radians(0.3) - col
    fy = elevation / math.radians(0.35) - row
    pane = smoothstep(0.15, 0.3, fx) * smoothstep(0.15, 0.3, 1 - fx) * smoothstep(0.2, 0.35, fy) * smoothstep(0.2, 0.35, 1 - fy)
    windows = np.where(lit < 0.22, 0.35 + 0.65 * (lit / 0.22), 0.0) * pane * (elevation > 0.0)
    building = building + WINDOW * (0.55 * windows)[..., None]
    rgb = rgb * (1 - cover[..., None]) + building * cover[..., None]

    street = street_lights(d)
    glow = np.exp(np.minimum(elevation, 0.0) / 0.05)[..., None]
    city_haze = 0.1 * np.exp(np.minimum(elevation, 0.0) / 0.08)[..., None]
    ground = BUILDING * 0.5 + rgb * 0.35 * glow + STREET * ((1.2 * street)[..., None] + city_haze)
    underground = smoothstep(0.0, PIXEL_ANGLE * 2, -elevation)[..., None]
    return rgb * (1 - underground) + ground * underground


def street_lights(d, scale=30.0, share=0.3):
    """Lights on the ground plane below the horizon: one in `share` of the
    cells of a grid on the plane. Where a cell shrinks below a few pixels
    (towards the horizon) the dots give way to their average glow, so the
    distance does not shimmer."""
    below = np.clip(-d[..., 1], 0.0, None) + 0.004
    gx, gz = d[..., 0] / below * scale, d[..., 2] / below * scale
    gcx, gcz = np.floor(gx), np.floor(gz)
    light = hash_unit(gcx, gcz, seed=123)
    centre_x = 0.35 + 0.3 * hash_unit(gcx, gcz, seed=124)           # jittered inside the cell, the
    centre_z = 0.35 + 0.3 * hash_unit(gcx, gcz, seed=125)           # spot fading out before its edge
    spot = np.exp(-((gx - gcx - centre_x) ** 2 + (gz - gcz - centre_z) ** 2) / 0.03)
    dots = np.where(light < share, spot * (0.4 + light / share), 0.0)
    cell_pixels = below * below / (scale * PIXEL_ANGLE)
    detail = smoothstep(1.5, 5.0, cell_pixels)
    average = share * math.pi * 0.03 * 0.9
    return (dots * detail + average * (1 - detail)) * (d[..., 1] < 0)


def render_face(face, size=FACE_SIZE):
    d = face_directions(face, size)
    elevation = np.arcsin(np.clip(d[..., 1], -1.0, 1.0))
    azimuth = azimuth_of(d)
    return city(d, elevation, azimuth, sky(d, elevation, azimuth)).astype(np.float32)


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../.."))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "data", "textures",
                                                                  "HornstullsStrand")
    os.makedirs(out_dir, exist_ok=True)
    for index, name in enumerate(FACES):
        to_image(render_face(index), seed=50 + index).save(os.path.join(out_dir, name + ".jpg"),
                                                           **JPEG_OPTIONS)


if __name__ == "__main__":
    main()
