"""The camera path of the cubes sequence, data/meshes/cube-cam.fbx: one camera
(CubeCam under CubeRig) keyed on every frame at 30 fps from frame 0, one
animation stack of 20 s.

The cubes sequence runs from 92 s to 112 s of the show (local time L = 0 to
20): until 96 s it is seen on a screen inside the warehouse of the burn
scene, then full screen from the bar-48 downbeat (L = 4), with a phrase at
bar 52 (L = 12), the build-up from bar 54 (L = 16) and the climax at bar 56
(L = 20), where it fades into the last fractal. The scene draws 2000
rounded cubes about one unit across: 1500 normally distributed around the
origin (12.25 units standard deviation on each axis) and 500 spread evenly
over the box x 0..96, y -64..64, z -32..32, with a depth of field focused 20
units from the camera. Their exact places come from the demo's random
generator after the earlier scenes' draws, so the path is planned against
the distributions:

- L 0-4: a wide establishing view of the whole cloud, drifting in;
- L 4-12: a descending sweep round the dense core, from the -x side over
  the front (+z) to the +x side, closing in from 85 to 42 units from its
  centre, looking at it (and so at the core's near side, about 20 units
  away, in focus);
- L 12-16: still facing the core, the camera backs out along the sweep's
  tangent, 36 units through the sparse field of the box, its cubes passing
  it from behind, and comes to rest on the build-up's downbeat;
- L 16-20: it comes back along the same lane, speeding up with the riser
  (13 units/s at most) and easing almost to a stop, 42 units from the core,
  at the climax while the picture fades out.

The camera never comes nearer the core's centre than 42 units (3.4 standard
deviations). Before exporting, the script integrates the cubes' density over
the volume the camera sweeps and refuses a path whose expected number of
cubes touching the camera exceeds MAX_EXPECTED_HITS (it also prints how many
cubes are expected to pass within 3 units); it limits speed, acceleration
and turning, and keeps the path inside the scene's dust box.
Run through tools/content/fbx/build.sh."""

import math
import os
import sys

import mathutils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402
from camerawork import Spline, check_motion, key_camera, rigged_camera  # noqa: E402

Vector = mathutils.Vector

FPS = 30
DURATION = 20.0

# The cloud, as the cubes scene seeds it.
CORE_COUNT, CORE_SIGMA = 1500, 12.25
FIELD_COUNT, FIELD_LOW, FIELD_HIGH = 500, Vector((0, -64, -32)), Vector((96, 64, 32))
FIELD_VOLUME = (FIELD_HIGH - FIELD_LOW)[0] * (FIELD_HIGH - FIELD_LOW)[1] * (FIELD_HIGH - FIELD_LOW)[2]
# A cube reaches about 0.8 from its centre and the near plane's corners
# about 0.15 from the eye.
HIT_RADIUS = 1.0
NEAR_RADIUS = 3.0
MAX_EXPECTED_HITS = 0.12


def cube_density(p):
    """Expected cube centres per cubic unit at `p`."""
    core = CORE_COUNT * math.exp(-p.length_squared / (2 * CORE_SIGMA ** 2)) / (2 * math.pi * CORE_SIGMA ** 2) ** 1.5
    inside = all(FIELD_LOW[i] <= p[i] <= FIELD_HIGH[i] for i in range(3))
    return core + (FIELD_COUNT / FIELD_VOLUME if inside else 0.0)


def expected_cubes_within(frames, radius):
    """Expected number of cubes whose centres come within `radius` of the
    camera's eye: the density integrated over the volume the eye sweeps
    (counted once where the path passes the same place twice), summed over
    cells a quarter of `radius` across."""
    cell = radius / 4
    reach = int(math.ceil(radius / cell))
    cells = set()
    points = [frames[0][0]]
    for (a, _), (b, _) in zip(frames, frames[1:]):
        steps = max(1, int(math.ceil((b - a).length / (cell / 2))))
        points.extend(a.lerp(b, k / steps) for k in range(1, steps + 1))
    for p in points:
        centre = [int(round(c / cell)) for c in p]
        for i in range(centre[0] - reach, centre[0] + reach + 1):
            for j in range(centre[1] - reach, centre[1] + reach + 1):
                for k in range(centre[2] - reach, centre[2] + reach + 1):
                    if (Vector((i, j, k)) * cell - p).length <= radius:
                        cells.add((i, j, k))
    return sum(cube_density(Vector(c) * cell) for c in cells) * cell ** 3


CORE = Vector((0, 0, 0))

# The sweep round the core (4 to 12 s): angle about the y axis (degrees; at
# angle a the camera stands at (sin a, 0, cos a) times its distance from the
# axis), that distance and the height. It ends moving along the circle, and
# from there the camera backs out along the circle's tangent, through the
# box's field, and comes back along it. The pieces meet with equal
# velocities.
SWEEP = (4.0, 12.0)
LANE_SPEED = 7.0
LANE_LENGTH = 36.0
SWEEP_END_RADIUS = 42.0
SWEEP_ANGLE = Spline([(4.0, -45.0, 5.0), (12.0, 50.0, math.degrees(LANE_SPEED / SWEEP_END_RADIUS))])
SWEEP_RADIUS = Spline([(4.0, 60 * math.sqrt(2), -5.0), (8.0, 52.0), (12.0, SWEEP_END_RADIUS, 0.0)])
SWEEP_HEIGHT = Spline([(4.0, 19.0, -1.5), (12.0, 4.0, 0.0)])


def sweep(t):
    a = math.radians(SWEEP_ANGLE(t))
    return Vector((math.sin(a) * SWEEP_RADIUS(t), SWEEP_HEIGHT(t), math.cos(a) * SWEEP_RADIUS(t)))


def sweep_velocity(t, h=1e-4):
    """Velocity of the sweep at `t`, from inside its time span."""
    t = min(max(t, SWEEP[0] + h), SWEEP[1] - h)
    return (sweep(t + h) - sweep(t - h)) / (2 * h)


ARRIVAL = Spline([(0.0, (-82, 30, 86), (4.0, -1.5, -4.0)),
                  (SWEEP[0], tuple(sweep(SWEEP[0])), tuple(sweep_velocity(SWEEP[0])))])
LANE_START = sweep(SWEEP[1])
LANE = sweep_velocity(SWEEP[1]).normalized()
# Distance along the lane.
LANE_DISTANCE = Spline([(SWEEP[1], 0.0, LANE_SPEED), (16.0, LANE_LENGTH, 0.0), (19.0, 4.5, -13.0),
                        (20.0, -3.5, -3.0)])


def eye_at(t):
    if t <= SWEEP[0]:
        return ARRIVAL(t)
    if t <= SWEEP[1]:
        return sweep(t)
    return LANE_START + LANE * LANE_DISTANCE(t)


TARGET = Spline([
    (0.0, (20, -6, 0), (-3.0, 1.2, 0.0)),
    (4.0, (6, -1, 0)),
    (8.0, tuple(CORE), (0, 0, 0)),
    (20.0, tuple(CORE)),
])


def camera_frames():
    """(eye, forward) per frame, engine space."""
    frames = []
    for frame in range(int(round(DURATION * FPS)) + 1):
        t = frame / FPS
        eye = eye_at(t)
        frames.append((eye, (TARGET(t) - eye).normalized()))
    return frames


def check(frames):
    hits = expected_cubes_within(frames, HIT_RADIUS)
    near = expected_cubes_within(frames, NEAR_RADIUS)
    closest = min(eye.length for eye, _ in frames)
    print(f"fbxkit: cube camera: expected cubes touching the camera {hits:.3f}, "
          f"passing within {NEAR_RADIUS:g} units {near:.1f}; closest to the core centre {closest:.1f} units")
    if hits > MAX_EXPECTED_HITS:
        raise ValueError(f"cube camera: {hits:.3f} cubes expected to touch the camera (at most {MAX_EXPECTED_HITS})")
    if any(max(abs(c) for c in eye) > 95.0 for eye, _ in frames):
        raise ValueError("cube camera: the path leaves the dust box")


def build():
    frames = camera_frames()
    check(frames)
    check_motion("cube camera", frames, FPS, speed=20.0, acceleration=15.0, turn=25.0, turn_acceleration=30.0)
    fbxkit.reset(fps=FPS, frame_end=len(frames) - 1)
    cam = rigged_camera("CubeRig", "CubeCam")
    euler = None
    for frame, (eye, forward) in enumerate(frames):
        euler = key_camera(cam, frame, eye, forward, previous=euler)
    fbxkit.export("data/meshes/cube-cam.fbx")


build()
