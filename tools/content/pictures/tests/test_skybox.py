"""Tests of the sky cube map: the face orientation against OpenGL's cube-map
rule, and the shipped faces meeting without visible seams, the right way up."""
import os
import unittest

from pictures_path import TEXTURES

import numpy as np  # noqa: E402  (after the path helper)
from PIL import Image  # noqa: E402

import skybox as sb  # noqa: E402

SHIPPED = os.path.join(TEXTURES, "HornstullsStrand")


class OrientationTest(unittest.TestCase):
    # Where OpenGL samples a direction: face, s, t (t = 0 is the file's top row).
    GL_CASES = [
        ((1, 0, 0), "posx", 0.5, 0.5), ((1, 0.999, 0), "posx", 0.5, 0.0),
        ((1, 0, 0.999), "posx", 0.0, 0.5), ((-1, 0, 0.999), "negx", 1.0, 0.5),
        ((-1, -0.999, 0), "negx", 0.5, 1.0), ((0, 1, -0.999), "posy", 0.5, 0.0),
        ((0.999, 1, 0), "posy", 1.0, 0.5), ((0, -1, 0.999), "negy", 0.5, 0.0),
        ((0.999, 0, 1), "posz", 1.0, 0.5), ((0, 0.999, 1), "posz", 0.5, 0.0),
        ((-0.999, 0, -1), "negz", 1.0, 0.5), ((0, -0.999, -1), "negz", 0.5, 1.0),
    ]

    def test_directions_land_where_opengl_samples_them(self):
        for direction, face, s, t in self.GL_CASES:
            with self.subTest(direction=direction):
                index, got_s, got_t = sb.direction_to_face(np.array(direction, np.float64))
                self.assertEqual(sb.FACES[int(index)], face)
                self.assertAlmostEqual(float(got_s), s, delta=1e-3)
                self.assertAlmostEqual(float(got_t), t, delta=1e-3)

    def test_every_pixel_direction_samples_back_to_its_own_pixel(self):
        size = 16
        centres = (np.arange(size) + 0.5) / size
        for face in range(6):
            with self.subTest(face=sb.FACES[face]):
                index, s, t = sb.direction_to_face(sb.face_directions(face, size))
                self.assertTrue(np.all(index == face))
                np.testing.assert_allclose(s, np.broadcast_to(centres[None, :], s.shape), atol=1e-9)
                np.testing.assert_allclose(t, np.broadcast_to(centres[:, None], t.shape), atol=1e-9)


def load_faces():
    return [np.asarray(Image.open(os.path.join(SHIPPED, name + ".jpg")).convert("RGB"), np.float32)
            for name in sb.FACES]


class ShippedFacesTest(unittest.TestCase):
    EDGES = {  # edge: (column or row picker, step outwards in pixels (s, t))
        "top": (lambda n, k: (k, 0), (0, -1)), "bottom": (lambda n, k: (k, n - 1), (0, 1)),
        "left": (lambda n, k: (0, k), (-1, 0)), "right": (lambda n, k: (n - 1, k), (1, 0)),
    }

    @classmethod
    def setUpClass(cls):
        cls.faces = load_faces()
        cls.size = cls.faces[0].shape[0]

    def test_faces_are_square_and_equal(self):
        for face, name in zip(self.faces, sb.FACES):
            with self.subTest(face=name):
                self.assertEqual(face.shape, (self.size, self.size, 3))

    def edge_steps(self, face, picker, outward):
        """Mean colour step across the edge into the neighbouring face, and
        the mean step between the edge pixels and the pixels just inside."""
        n = self.size
        i, j = picker(n, np.arange(n))
        i, j = np.broadcast_to(i, (n,)), np.broadcast_to(j, (n,))
        beyond = sb.face_direction(face, (i + 0.5 + outward[0]) / n, (j + 0.5 + outward[1]) / n)
        other, s, t = sb.direction_to_face(beyond)
        col = np.clip((s * n).astype(int), 0, n - 1)
        row = np.clip((t * n).astype(int), 0, n - 1)
        edge = self.faces[face][j, i]
        across = np.stack([self.faces[g][r, c] for g, r, c in zip(other, row, col)])
        inside = self.faces[face][j - outward[1], i - outward[0]]
        self.assertTrue(np.all(other != face))
        return np.abs(edge - across).mean(), np.abs(edge - inside).mean()

    def test_no_seam_is_steeper_than_the_picture_beside_it(self):
        for face in range(6):
            for edge, (picker, outward) in self.EDGES.items():
                with self.subTest(face=sb.FACES[face], edge=edge):
                    seam, interior = self.edge_steps(face, picker, outward)
                    self.assertLess(seam, 2.0 * interior + 1.0)   # levels of 255; JPEG adds about 1
                    self.assertLess(seam, 4.0)

    def test_sky_above_city_below_and_the_sunset_towards_minus_z(self):
        brightness = [face.mean(axis=2) for face in self.faces]
        up, down = sb.FACES.index("posy"), sb.FACES.index("negy")
        self.assertGreater(brightness[up].mean(), 2.0 * brightness[down].mean())
        middle = self.size // 2
        for side in ("posx", "negx", "posz", "negz"):
            with self.subTest(face=side):
                rows = brightness[sb.FACES.index(side)]
                self.assertGreater(rows[: middle - 40].mean(), 2.0 * rows[middle + 40:].mean())
        horizon = slice(middle - 60, middle)
        red = {side: self.faces[sb.FACES.index(side)][horizon, :, 0].mean() for side in ("negz", "posz")}
        self.assertGreater(red["negz"], 1.5 * red["posz"])


if __name__ == "__main__":
    unittest.main()
