"""The camera paths of the two fractal sequences, under data/meshes/:

- fractalPath.fbx (fractal1, 16 s) and fractalNoisePath.fbx (fractal2, 24 s):
  one camera "FractalCam" under the empty "FractalRig", keyed on every frame
  at 30 fps from frame 0, so the file's one animation stack spans exactly the
  sequence.

The fractal of data/shaders/raycast-fractal_frag.glsl is an endless lattice
of square tunnels: along each axis, through every point whose other two
coordinates are even, half-width 1/3 (world units, Y up). Finer levels only
carve more free space and the noise erosion of the second sequence only
eats pits into the walls, so a camera that stays near the axes of
these coarse tunnels can never touch a surface. Each path runs along tunnel axes from
junction to junction (the corners below), rounds every corner with a
circular arc, weaves gently inside the tunnel, and moves at constant speed;
the camera looks a little ahead along the path, carries its up vector along
by parallel transport (so vertical stretches are well defined) and banks
into the turns. The script checks the clearance of every frame against the
coarse tunnels and refuses to export a path that comes closer than
`MIN_CLEARANCE` to a wall.

Engine space is Y up; Blender is Z up: engine (x, y, z) is Blender
(x, -z, y). Run through tools/content/fbx/build.sh."""

import math
import os
import sys

import mathutils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402

FPS = 30
CELL = 2.0                 # world units between neighbouring coarse tunnels (shader: cellSize)
HALF_WIDTH = CELL / 6.0    # coarse tunnel half-width (shader: cellSize * holeRatio)
EDGE_RADIUS = 0.35         # rounding per half-width (shader: edgeRadius)
MIN_CLEARANCE = 0.13       # world units
CORNER_RADIUS = 0.55       # world units
LOOK_AHEAD = 0.7           # world units along the path
MAX_BANK_DEG = 20.0        # degrees of roll at most
BANK_PER_TURN = 0.3        # degrees of roll per degree per second of turn

Vector = mathutils.Vector


def rounded_square(x, y, h, r):
    qx, qy = abs(x) - (h - r), abs(y) - (h - r)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def coarse_clearance(p):
    """Depth of `p` inside the coarse tunnels: a lower bound of its distance
    to any surface of the fractal (finer levels only add free space)."""
    half = CELL / 2.0
    q = [((c + half) % CELL) - half for c in p]
    r = HALF_WIDTH * EDGE_RADIUS
    return -min(rounded_square(q[1], q[2], HALF_WIDTH, r), rounded_square(q[0], q[2], HALF_WIDTH, r),
                rounded_square(q[0], q[1], HALF_WIDTH, r))


def rounded_polyline(corners, radius, samples_per_unit=200):
    """Points along the polyline through `corners` (engine space) with every
    inner corner replaced by a circular arc of `radius`, about evenly spaced."""
    pts = [Vector(c) for c in corners]
    out = [pts[0]]
    for i in range(1, len(pts) - 1):
        a, b, c = pts[i - 1], pts[i], pts[i + 1]
        d_in, d_out = (b - a).normalized(), (c - b).normalized()
        angle = d_in.angle(d_out)
        reach = radius * math.tan(angle / 2)      # corner to the arc's tangent points
        start, end = b - d_in * reach, b + d_out * reach
        out.extend(_line(out[-1], start, samples_per_unit))
        centre = start + _towards_centre(d_in, d_out) * radius
        steps = max(2, int(radius * angle * samples_per_unit))
        out.extend(_arc_point(centre, start, end, k / steps) for k in range(1, steps + 1))
    out.extend(_line(out[-1], pts[-1], samples_per_unit))
    return out


def _towards_centre(d_in, d_out):
    return (d_out - d_in * d_in.dot(d_out)).normalized()


def _arc_point(centre, start, end, t):
    a, b = start - centre, end - centre
    return centre + a.slerp(b, t).normalized() * a.length   # slerp of unequal lengths comes back unit


def _line(a, b, samples_per_unit):
    n = max(1, int((b - a).length * samples_per_unit))
    return [a.lerp(b, k / n) for k in range(1, n + 1)]


class Path:
    """Arc-length parametrisation of a dense point list."""

    def __init__(self, points):
        self.points = points
        self.lengths = [0.0]
        for a, b in zip(points, points[1:]):
            self.lengths.append(self.lengths[-1] + (b - a).length)
        self.length = self.lengths[-1]

    def at(self, s):
        s = min(max(s, 0.0), self.length)
        lo, hi = 0, len(self.lengths) - 1
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self.lengths[mid] <= s:
                lo = mid
            else:
                hi = mid
        span = self.lengths[hi] - self.lengths[lo]
        t = 0.0 if span == 0 else (s - self.lengths[lo]) / span
        return self.points[lo].lerp(self.points[hi], t)

    def tangent(self, s, h=0.05):
        return (self.at(s + h) - self.at(s - h)).normalized()


def woven(path, amplitude, spacing=0.01):
    """The path with a small sideways and vertical sway inside the tunnel,
    fading out near its ends. The sway's axes are carried along the path by
    parallel transport, so they turn smoothly wherever the path goes,
    vertical stretches included."""
    count = int(path.length / spacing)
    normal = Vector((0, 1, 0))
    points = []
    for k in range(count + 1):
        s = path.length * k / count
        tangent = path.tangent(s)
        normal = (normal - tangent * normal.dot(tangent)).normalized()
        side = tangent.cross(normal).normalized()
        fade = min(1.0, s, path.length - s)
        sway = side * math.sin(s * 1.7) + normal * 0.7 * math.sin(s * 2.3 + 1.0)
        points.append(path.at(s) + sway * amplitude * fade)
    return Path(points)


def camera_frames(corners, duration, amplitude=0.06):
    """(position, forward, up) in engine space for every frame, at constant
    speed along the swaying path."""
    path = woven(Path(rounded_polyline(corners, CORNER_RADIUS)), amplitude)
    frame_count = int(round(duration * FPS))
    up = Vector((0, 1, 0))
    frames = []
    previous_forward = None
    for frame in range(frame_count + 1):
        s = path.length * frame / frame_count
        position = path.at(s)
        ahead = path.at(min(s + LOOK_AHEAD, path.length))
        forward = (ahead - position).normalized() if s + 0.05 < path.length else previous_forward
        up = (up - forward * up.dot(forward)).normalized()   # parallel transport
        turn = 0.0 if previous_forward is None else previous_forward.cross(forward).dot(up)
        frames.append([position, forward, up, turn * FPS])
        previous_forward = forward
    return _banked(frames)


def _banked(frames):
    """Rolls each frame's up vector into the turn, in proportion to the turn
    rate smoothed over about a second, so the roll eases in and out."""
    rates = [f[3] for f in frames]
    sigma = 0.35 * FPS                                   # frames
    reach = int(3 * sigma)
    weights = [math.exp(-0.5 * (k / sigma) ** 2) for k in range(-reach, reach + 1)]
    out = []
    for i, (position, forward, up, _) in enumerate(frames):
        total = weight_sum = 0.0
        for k, w in zip(range(i - reach, i + reach + 1), weights):
            if 0 <= k < len(rates):
                total += w * rates[k]
                weight_sum += w
        rate = math.degrees(total / weight_sum)          # degrees per second
        bank = max(-MAX_BANK_DEG, min(MAX_BANK_DEG, -rate * BANK_PER_TURN))
        rolled = mathutils.Matrix.Rotation(math.radians(bank), 3, forward) @ up
        out.append((position, forward, rolled))
    return out


def check_clearance(name, frames):
    worst, where = min((coarse_clearance(p), tuple(round(c, 3) for c in p)) for p, _, _ in frames)
    if worst < MIN_CLEARANCE:
        raise ValueError(f"{name}: the camera comes {worst:.3f} units from a wall at {where} "
                         f"(minimum {MIN_CLEARANCE})")
    print(f"fbxkit: {name} clearance at least {worst:.3f} units")


def to_blender(v):
    return Vector((v.x, -v.z, v.y))


def key_camera(cam, frames):
    previous = None
    for frame, (position, forward, up) in enumerate(frames):
        f, u = to_blender(forward), to_blender(up)
        right = f.cross(u).normalized()
        u = right.cross(f).normalized()
        basis = mathutils.Matrix((right, u, -f)).transposed()   # Blender cameras look down -Z, up +Y
        euler = basis.to_euler('XYZ', previous) if previous else basis.to_euler('XYZ')
        cam.location = to_blender(position)
        cam.rotation_euler = euler
        cam.keyframe_insert("location", frame=frame)
        cam.keyframe_insert("rotation_euler", frame=frame)
        previous = euler


def build(path, name, corners, duration):
    frames = camera_frames(corners, duration)
    check_clearance(name, frames)
    fbxkit.reset(fps=FPS, frame_end=len(frames) - 1)
    rig = fbxkit.empty("FractalRig")
    # The shader's own field of view: 66 degrees vertical, 98 across at 16:9.
    cam = fbxkit.camera("FractalCam", rig, fov_deg=98.0, clip=(0.01, 20.0))
    key_camera(cam, frames)
    fbxkit.export(path)


# Corners are tunnel junctions (even coordinates, engine space).
build("data/meshes/fractalPath.fbx", "fractalPath",
      [(-0.5, 0, 0), (4, 0, 0), (4, 0, 4), (7.5, 0, 4)], 16.0)
build("data/meshes/fractalNoisePath.fbx", "fractalNoisePath",
      [(0, 0, -1.0), (0, 0, 4), (0, 4, 4), (6, 4, 4), (6, 4, 7.5)], 24.0)
