"""Tileable surface building blocks for the material textures: periodic
noise shaped in the frequency domain, marks stamped with wrap-around, and
the tangent-space normal map of a height field.

Every field is a square float array whose right edge continues into its
left edge and its bottom into its top, so the textures tile without seams.
Rows run top to bottom as in the image files.
"""
import numpy as np


def spectral_noise(size, seed, beta=2.0, stretch=(1.0, 1.0), cutoff=0.5):
    """Periodic noise with power falling as 1/f^beta (beta 2: cloudy,
    0: white); stretch (x, y) > 1 squeezes features along that axis, so
    (1, 6) gives streaks running down; cutoff (cycles per pixel) softens the
    finest detail. Normalised to mean 0, standard deviation 1."""
    rng = np.random.default_rng(seed)
    spectrum = np.fft.fft2(rng.standard_normal((size, size)))
    fx = np.fft.fftfreq(size)[None, :] * stretch[0]
    fy = np.fft.fftfreq(size)[:, None] * stretch[1]
    f = np.hypot(fx, fy)
    f[0, 0] = 1.0
    shaping = f ** (-beta / 2.0) * np.exp(-(f / cutoff) ** 2)
    shaping[0, 0] = 0.0
    field = np.real(np.fft.ifft2(spectrum * shaping))
    return ((field - field.mean()) / field.std()).astype(np.float32)


def stamp(field, x, y, radius, profile):
    """Adds profile(d) (d = distance in pixels from (x, y) divided by
    radius, evaluated where d < 1) to `field`, wrapping round its edges."""
    size = field.shape[0]
    reach = int(np.ceil(radius)) + 1
    cols = np.arange(int(x) - reach, int(x) + reach + 1)
    rows = np.arange(int(y) - reach, int(y) + reach + 1)
    d = np.hypot(cols[None, :] + 0.5 - x, rows[:, None] + 0.5 - y) / radius
    inside = d < 1.0
    patch = np.where(inside, profile(np.minimum(d, 1.0)), 0.0)
    field[np.ix_(rows % size, cols % size)] += patch


def crack_path(size, rng, length, step=2.0, drift=0.04, jag=0.5):
    """Points of a crack: a course that bends slowly (drift, radians per
    step, accumulates) with jagged steps off it (jag, radians, does not
    accumulate), so it runs fairly straight but never smooth."""
    x, y = rng.uniform(0, size, 2)
    course = rng.uniform(0, 2 * np.pi)
    points = []
    for _ in range(int(length / step)):
        course += rng.normal(0.0, drift)
        heading = course + rng.normal(0.0, jag)
        x += step * np.cos(heading)
        y += step * np.sin(heading)
        points.append((x % size, y % size))
    return points


def normal_map(height, strength):
    """Tangent-space normals of `height` (pixels of height per unit) as RGB
    0..255: red = +X to the right, green = +Y towards the top of the
    picture (the OpenGL convention), blue = out of the surface. Slopes use
    central differences that wrap, so the map tiles like its height."""
    dx = (np.roll(height, -1, axis=1) - np.roll(height, 1, axis=1)) * 0.5
    dy_down = (np.roll(height, -1, axis=0) - np.roll(height, 1, axis=0)) * 0.5
    nx = -strength * dx
    ny = strength * dy_down           # rows grow downwards, +Y points up
    nz = np.ones_like(height)
    length = np.sqrt(nx * nx + ny * ny + nz * nz)
    normals = np.stack([nx, ny, nz], axis=-1) / length[..., None]
    return (normals * 0.5 + 0.5) * 255.0


def smoothstep(edge0, edge1, x):
    t = np.clip((x - edge0) / (edge1 - edge0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def blur_wrapped(field, radius):
    """Gaussian blur of a periodic field (in the frequency domain)."""
    size = field.shape[0]
    f2 = np.fft.fftfreq(size)[None, :] ** 2 + np.fft.fftfreq(size)[:, None] ** 2
    kernel = np.exp(-2.0 * (np.pi * radius) ** 2 * f2)
    return np.real(np.fft.ifft2(np.fft.fft2(field) * kernel)).astype(np.float32)
