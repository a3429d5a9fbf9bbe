"""Tests of the material textures: the building blocks (periodic noise,
wrapped stamps, the normal map's axis conventions) and the shipped maps
(each tiles without a seam, each normal map holds unit normals and
describes the relief its diffuse map shows, with +Y towards the top)."""
import os
import unittest

from pictures_path import TEXTURES

import numpy as np  # noqa: E402  (after the path helper)
from PIL import Image  # noqa: E402

import materials  # noqa: E402
import surfaces  # noqa: E402

NAMES = [name for name, _ in materials.MATERIALS]


def wrap_and_interior_steps(field, axis):
    """Mean absolute step across the wrap (last line to first line) and
    mean absolute step between neighbouring lines inside the field."""
    wrap = np.abs(np.take(field, 0, axis) - np.take(field, -1, axis)).mean()
    return wrap, np.abs(np.diff(field, axis=axis)).mean()


def wrap_and_interior_likeness(picture, axis):
    """Correlation of the last line with the first (across the wrap), and
    of each pair of neighbouring lines inside; each line (rows for axis 0,
    columns for axis 1) is centred per colour channel."""
    lines = np.moveaxis(picture, axis, 0)
    lines = (lines - lines.mean(axis=1, keepdims=True)).reshape(lines.shape[0], -1)
    lines = lines / np.linalg.norm(lines, axis=1, keepdims=True)
    return float(lines[0] @ lines[-1]), np.sum(lines[1:] * lines[:-1], axis=1)


class SurfacesTest(unittest.TestCase):
    NOISE_CASES = [  # beta, stretch (x, y), cutoff
        (2.6, (1.0, 1.0), 0.5), (0.2, (1.0, 1.0), 0.3), (1.8, (1.0, 7.0), 0.08), (1.6, (7.0, 1.0), 0.2),
    ]

    def test_noise_is_normalised_and_continues_across_its_edges(self):
        for beta, stretch, cutoff in self.NOISE_CASES:
            with self.subTest(beta=beta, stretch=stretch):
                field = surfaces.spectral_noise(128, 5, beta, stretch, cutoff)
                self.assertAlmostEqual(float(field.mean()), 0.0, places=4)
                self.assertAlmostEqual(float(field.std()), 1.0, places=3)
                for axis in (0, 1):
                    wrap, interior = wrap_and_interior_steps(field, axis)
                    self.assertLess(wrap, 1.5 * interior)

    def test_a_stamp_over_a_corner_lands_on_all_four_corners_whole(self):
        field = np.zeros((64, 64), np.float32)
        surfaces.stamp(field, 1.0, 1.0, 5.0, lambda d: 1.0 - d)
        centred = np.zeros((64, 64), np.float32)
        surfaces.stamp(centred, 33.0, 33.0, 5.0, lambda d: 1.0 - d)
        for row, col in ((0, 0), (0, 63), (63, 0), (63, 63)):
            self.assertGreater(field[row, col], 0.0)
        self.assertAlmostEqual(float(field.sum()), float(centred.sum()), places=4)
        np.testing.assert_allclose(np.roll(field, (32, 32), axis=(0, 1)), centred, atol=1e-6)

    def test_normal_map_tilts_away_from_the_uphill_side(self):
        rows, cols = np.mgrid[0:32, 0:32].astype(np.float32)
        bump = np.exp(-((cols - 16) ** 2 + (rows - 16) ** 2) / 20.0) * 10.0
        cases = [  # where, expected sign of red (+X right), green (+Y up)
            ((16, 20), +1, 0), ((16, 12), -1, 0),   # right and left flank of the bump
            ((12, 16), 0, +1), ((20, 16), 0, -1),   # upper (smaller row) and lower flank
        ]
        normals = surfaces.normal_map(bump, 1.0) / 127.5 - 1.0
        for (row, col), red, green in cases:
            with self.subTest(row=row, col=col):
                n = normals[row, col]
                self.assertAlmostEqual(float(np.linalg.norm(n)), 1.0, places=5)
                self.assertGreater(n[2], 0.0)
                for value, sign in ((n[0], red), (n[1], green)):
                    if sign:
                        self.assertGreater(value * sign, 0.05)
                    else:
                        self.assertAlmostEqual(float(value), 0.0, places=5)

    def test_normal_map_treats_the_edges_like_the_interior(self):
        """Shifting a periodic height shifts its normal map the same way:
        the slopes at the edges are taken across the wrap, not clamped."""
        height = surfaces.spectral_noise(64, 9, beta=1.5) * 4.0
        normals = surfaces.normal_map(height, 0.5)
        for shift in ((0, 7), (11, 0), (-5, 3)):
            with self.subTest(shift=shift):
                shifted = surfaces.normal_map(np.roll(height, shift, axis=(0, 1)), 0.5)
                np.testing.assert_allclose(shifted, np.roll(normals, shift, axis=(0, 1)), atol=1e-3)


def load(name):
    return np.asarray(Image.open(os.path.join(TEXTURES, name + ".jpg")).convert("RGB"), np.float64)


def height_from_normals(normals):
    """Integrates a tangent-space normal map (RGB 0..255, +Y up) back to a
    height field in the frequency domain (least squares, periodic)."""
    n = normals / 127.5 - 1.0
    nz = np.maximum(n[..., 2], 0.05)
    slope_x, slope_down = -n[..., 0] / nz, n[..., 1] / nz
    size = n.shape[0]
    fx, fy = np.fft.fftfreq(size)[None, :], np.fft.fftfreq(size)[:, None]
    denominator = 2.0 * np.pi * (fx * fx + fy * fy)
    denominator[0, 0] = 1.0
    spectrum = -1j * (fx * np.fft.fft2(slope_x) + fy * np.fft.fft2(slope_down)) / denominator
    spectrum[0, 0] = 0.0
    return np.real(np.fft.ifft2(spectrum))


def detail(field, radius=8.0):
    """The field minus its Gaussian blur (periodic): the local relief."""
    return field - surfaces.blur_wrapped(field, radius)


def correlation(a, b):
    a, b = a - a.mean(), b - b.mean()
    return float((a * b).sum() / np.sqrt((a * a).sum() * (b * b).sum()))


class ShippedMaterialsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.maps = {name: (load(name), load(name + "_NRM")) for name in NAMES}

    def test_diffuse_and_normal_maps_are_square_powers_of_two_of_one_size(self):
        for name, (diffuse, normals) in self.maps.items():
            with self.subTest(material=name):
                self.assertEqual(diffuse.shape, normals.shape)
                size = diffuse.shape[0]
                self.assertEqual(diffuse.shape[1], size)
                self.assertEqual(size & (size - 1), 0)

    def test_every_map_tiles_without_a_seam(self):
        """Across the wrap the last and first lines are at least as alike as
        the least alike neighbouring lines inside; at a seam they would be as
        unrelated as distant lines (a map cropped by a tenth scores near 0)."""
        for name, pair in self.maps.items():
            for kind, picture in zip(("diffuse", "normals"), pair):
                for axis, direction in ((0, "top-bottom"), (1, "left-right")):
                    with self.subTest(material=name, map=kind, seam=direction):
                        wrap, interior = wrap_and_interior_likeness(picture, axis)
                        self.assertGreaterEqual(wrap, float(interior.min()))

    def test_normal_maps_hold_unit_normals_facing_out(self):
        for name, (_, normals) in self.maps.items():
            with self.subTest(material=name):
                n = normals / 127.5 - 1.0
                lengths = np.linalg.norm(n, axis=-1)
                self.assertLess(abs(float(np.median(lengths)) - 1.0), 0.03)
                self.assertGreater(float(n[..., 2].min()), 0.0)
                self.assertGreater(float(n[..., 2].mean()), 0.9)

    def test_normal_maps_describe_the_relief_of_their_diffuse_maps(self):
        """Crevices, pores and chips are darker in the diffuse maps; the height
        integrated from the matching normal map follows them. Read with
        green pointing down (the other convention) it does not."""
        for name, (diffuse, normals) in self.maps.items():
            with self.subTest(material=name):
                shade = detail(diffuse.mean(axis=-1))
                height = detail(height_from_normals(normals))
                flipped = normals * np.array([1.0, -1.0, 1.0]) + np.array([0.0, 255.0, 0.0])
                self.assertGreater(correlation(height, shade), 0.5)
                self.assertLess(correlation(detail(height_from_normals(flipped)), shade), 0.25)


if __name__ == "__main__":
    unittest.main()
