"""The intro sequence's choreography, data/meshes/intro.fbx (0 to 16 s): two
mosaic nodes and the camera that films them, keyed on every frame at 30 fps
from frame 0, one animation stack of 16 s.

The intro scene draws a mosaic of 80 x 45 tiles on the node of each mesh
actor: in node space tile centres run over x -40..39 and y -22..22, the
flat picture lies at z = -0.5 facing +z (upright seen from +z with +y up),
and "mosaic.offset" (tools/content/tracks/sync.tracks) spreads the tiles over
depths -16..32 times the offset. The meshes here only mark where each
picture lands (a quad over the picture's rectangle); the scene reads nodes
and the camera. World space (Y up):

- MosaicCredits (mesh actor 0, the credits card): picture centred near the
  origin, facing +z; while its tiles fly in (offset 2.5 -> 0 by 6 s) it rises
  3 units and turns 20 degrees to face the camera.
- MosaicTitle (mesh actor 1, the title card): scaled 1.2 times, picture
  centred on (-102, 0, -6) beyond the scene's particle box (x -95..-60,
  y -20..20, z -40..20), finally facing +x turned 20 degrees towards +z. It
  waits turned 50 degrees further away, its tiles flying in far off at the
  left edge of the frame and out of sight by 5 s, and turns to face the
  camera as the camera comes round (8 to 11.5 s).
- IntroCam under IntroRig: swings in from the upper right while the credits
  tiles fly in and faces the card squarely when it settles (6 s), then
  creeps straight towards it along its axis, so that the card stays square
  on and shows no edge until the camera sets off for the title; from the
  bass entry (8 s), while the tiles part and re-form, it turns 70 degrees
  left and travels to the title, arriving at 11.5 s with the particle box
  between it and the card; it creeps closer during the hold and dives into
  the particles as the tiles burst with the riser (14 to 16 s).

Before exporting, the script checks the framing against the offset track:
the credits card whole, square on and filling most of the frame once flat,
with no title tiles beside it; the title likewise during its hold, with the credits
tiles out of sight and the particle box in view; the camera never inside a
mosaic's tile volume before the burst; and smooth motion. Run through
tools/content/fbx/build.sh."""

import math
import os
import sys

import mathutils

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tracks"))
import compile_tracks  # noqa: E402
import fbxkit  # noqa: E402
from camerawork import (TAN_X, TAN_Y, Spline, check_motion, in_view, key_camera, key_node,  # noqa: E402
                        rigged_camera, smoothstep, view_matrix)

Vector = mathutils.Vector
Matrix = mathutils.Matrix

FPS = 30
DURATION = 16.0

# Picture in node space (tile quads reach 0.5 beyond the tile centres and
# sit at z = -0.5); tile depths are DEPTH_MIN..DEPTH_MAX times the offset.
PICTURE_X = (-40.5, 39.5)
PICTURE_Y = (-22.5, 22.5)
PICTURE_Z = -0.5
PICTURE_CENTRE = Vector((-0.5, 0.0, -0.5))
DEPTH_MIN, DEPTH_MAX = -16.0, 32.0

PARTICLE_BOX = (Vector((-95, -20, -40)), Vector((-60, 20, 20)))

TITLE_SCALE = 1.2
TITLE_CENTRE = Vector((-102.0, 0.0, -6.0))
TITLE_FACING = 70.0             # yaw of the title card once it faces the camera
TITLE_NORMAL = Vector((math.sin(math.radians(TITLE_FACING)), 0.0, math.cos(math.radians(TITLE_FACING))))


def track_value(keys, row):
    """A track's value at `row`, as the demo evaluates it."""
    r = math.floor(row)
    before = [i for i, key in enumerate(keys) if key[0] <= r]
    if not before:
        return keys[0][1]
    i = before[-1]
    if i > len(keys) - 2:
        return keys[-1][1]
    (row0, v0, kind), (row1, v1, _) = keys[i], keys[i + 1]
    t = (row - row0) / (row1 - row0)
    return [v0, v0 + t * (v1 - v0), v0 + t * t * (3 - 2 * t) * (v1 - v0), v0 + t * t * (v1 - v0)][kind]


def offset_track():
    path = os.path.join(HERE, "..", "..", "tracks", "sync.tracks")
    with open(path, encoding="utf-8") as source:
        keys = compile_tracks.parse(source.read(), path)["mosaic.offset"]
    return lambda t: track_value(keys, t * 16.0)


def mosaic_matrix(centre, yaw_deg, scale):
    """Node matrix that puts the picture's centre at `centre`, turned by
    `yaw_deg` about +y (0 faces +z) and scaled by `scale`."""
    return (Matrix.Translation(centre) @ Matrix.Rotation(math.radians(yaw_deg), 4, 'Y')
            @ Matrix.Diagonal((scale, scale, scale, 1.0)) @ Matrix.Translation(-PICTURE_CENTRE))


# Mosaic nodes: picture centre, yaw (degrees about +y) and scale over time.
# The credits card turns to face the camera while its tiles fly in; the
# title card waits turned away (its tiles fly in out of sight) and turns to
# face the camera as the camera comes round.
CREDITS_CENTRE = Vector((-0.5, 0.0, -0.5))
CREDITS_RISE = Spline([(0, -3.0), (6, 0.0)])
CREDITS_YAW = Spline([(0, -20.0), (6, 0.0)])
TITLE_YAW = Spline([(0, TITLE_FACING + 50.0), (8, TITLE_FACING + 50.0), (11.5, TITLE_FACING)])


def credits_matrix(t):
    return mosaic_matrix(CREDITS_CENTRE + Vector((0, CREDITS_RISE(t), 0)), CREDITS_YAW(t), 1.0)


def title_matrix(t):
    return mosaic_matrix(TITLE_CENTRE, TITLE_YAW(t), TITLE_SCALE)


# Camera: the eye follows Hermite keys; the camera looks at the credits
# card's centre, then turns (easing in and out, 7.75 to 11.5 s) to look at
# the title card's centre.
EYE = Spline([
    (0.0, (44, 16, 96), (-6, -2.5, -8)),
    (3.0, (24, 7, 66)),
    (6.0, (-0.5, 0.0, 43.5), (0.0, 0.0, -1.0)),
    (7.75, (-0.5, 0.0, 41.8), (-0.6, 0.0, -0.8)),
    (11.5, tuple(TITLE_CENTRE + TITLE_NORMAL * 51.0), tuple(TITLE_NORMAL * -1.5)),
    (14.0, tuple(TITLE_CENTRE + TITLE_NORMAL * 48.0), tuple(TITLE_NORMAL * -2.5)),
    (16.0, tuple(TITLE_CENTRE + TITLE_NORMAL * 28.0), tuple(TITLE_NORMAL * -18.0)),
])
CREDITS_LOOK = Spline([(0.0, (-0.5, -4, -0.5)), (6.0, tuple(CREDITS_CENTRE))])
TURN = (7.75, 11.5)


def heading(direction):
    """(yaw, pitch) in radians of a direction; yaw 0 looks down -z, positive
    turns left."""
    return math.atan2(-direction.x, -direction.z), math.asin(max(-1.0, min(1.0, direction.y)))


def direction_of(yaw, pitch):
    return Vector((-math.sin(yaw) * math.cos(pitch), math.sin(pitch), -math.cos(yaw) * math.cos(pitch)))


def camera_frames():
    """(eye, forward) per frame."""
    start_yaw, start_pitch = heading((CREDITS_LOOK(TURN[0]) - EYE(TURN[0])).normalized())
    end_yaw, end_pitch = heading((TITLE_CENTRE - EYE(TURN[1])).normalized())
    frames = []
    for frame in range(int(round(DURATION * FPS)) + 1):
        t = frame / FPS
        eye = EYE(t)
        if t <= TURN[0]:
            forward = (CREDITS_LOOK(t) - eye).normalized()
        elif t >= TURN[1]:
            forward = (TITLE_CENTRE - eye).normalized()
        else:
            w = smoothstep(*TURN, t)
            forward = direction_of(start_yaw + (end_yaw - start_yaw) * w, start_pitch + (end_pitch - start_pitch) * w)
        frames.append((eye, forward))
    return frames


def tile_volume(node, offset, steps=8):
    """Sample points of a mosaic's tile volume (world space) for `offset`."""
    z0, z1 = PICTURE_Z + DEPTH_MIN * offset, PICTURE_Z + DEPTH_MAX * offset
    points = []
    for i in range(steps + 1):
        for j in range(steps + 1):
            for k in range(3):
                x = PICTURE_X[0] + (PICTURE_X[1] - PICTURE_X[0]) * i / steps
                y = PICTURE_Y[0] + (PICTURE_Y[1] - PICTURE_Y[0]) * j / steps
                z = z0 + (z1 - z0) * k / 2
                points.append(node @ Vector((x, y, z)))
    return points


def picture_corners(node):
    return [node @ Vector((x, y, PICTURE_Z)) for x in PICTURE_X for y in PICTURE_Y]


def screen_height_share(view, corners):
    """Share of the frame's height that the picture spans."""
    ys = []
    for p in corners:
        q = view @ p
        ys.append(q.y / (-q.z * TAN_Y))
    return (max(ys) - min(ys)) / 2


def upright(view, node):
    """Whether the picture reads left to right and upright on screen."""
    axes = view.to_3x3() @ node.to_3x3()
    return axes.col[0].x > 0.5 * axes.col[0].length and axes.col[1].y > 0.5 * axes.col[1].length


def inside_tiles(node, offset, eye, margin):
    q = node.inverted() @ eye
    scale = node.to_scale()[0]
    m = margin / scale
    return (PICTURE_X[0] - m <= q.x <= PICTURE_X[1] + m and PICTURE_Y[0] - m <= q.y <= PICTURE_Y[1] + m
            and PICTURE_Z + DEPTH_MIN * offset - m <= q.z <= PICTURE_Z + DEPTH_MAX * offset + m)


def check(frames, offset):
    problems = {}
    box_centre = (PARTICLE_BOX[0] + PARTICLE_BOX[1]) / 2
    for frame, (eye, forward) in enumerate(frames):
        t = frame / FPS
        view = view_matrix(eye, forward)
        credits, title, m = credits_matrix(t), title_matrix(t), offset(t)
        if 5.5 <= t <= 8.0:
            if not all(in_view(view, p) for p in picture_corners(credits)):
                problems.setdefault("the credits card is cut by the frame", []).append(t)
            if screen_height_share(view, picture_corners(credits)) < 0.8:
                problems.setdefault("the credits card is small in frame", []).append(t)
        if 6.0 <= t <= 7.5:
            normal = (credits.to_3x3() @ Vector((0, 0, 1))).normalized()
            if math.degrees(normal.angle(-forward)) > 0.4:
                problems.setdefault("the credits card is not square on to the camera", []).append(t)
        if 5.0 <= t <= 8.0 and any(in_view(view, p) for p in tile_volume(title, m)):
            problems.setdefault("title tiles in sight beside the credits", []).append(t)
        for name, node, start, end in (("credits", credits, 5.5, 8.0), ("title", title, 11.5, 14.0)):
            if start <= t <= end and not upright(view, node):
                problems.setdefault(f"the {name} card is mirrored or not upright", []).append(t)
        if 11.5 <= t <= 14.0:
            if not all(in_view(view, p) for p in picture_corners(title)):
                problems.setdefault("the title card is cut by the frame", []).append(t)
            if screen_height_share(view, picture_corners(title)) < 0.8:
                problems.setdefault("the title card is small in frame", []).append(t)
        if t >= 11.0 and any(in_view(view, p) for p in tile_volume(credits, m)):
            problems.setdefault("credits tiles in sight over the title", []).append(t)
        if 11.0 <= t <= 15.0 and not in_view(view, box_centre):
            problems.setdefault("the particle box is out of view", []).append(t)
        if t <= 14.5:
            for name, node in (("credits", credits), ("title", title)):
                if inside_tiles(node, m, eye, 4.0):
                    problems.setdefault(f"the camera is inside the {name} tiles", []).append(t)
    if problems:
        raise ValueError("intro: " + "; ".join(f"{what} ({len(times)} frames, {times[0]:.2f} to {times[-1]:.2f} s)"
                                              for what, times in problems.items()))


def build():
    offset = offset_track()
    frames = camera_frames()
    check(frames, offset)
    check_motion("intro camera", frames, FPS, speed=40.0, acceleration=60.0, turn=30.0, turn_acceleration=60.0)

    fbxkit.reset(fps=FPS, frame_end=len(frames) - 1)
    quad = ([(PICTURE_X[0], PICTURE_Y[0], PICTURE_Z), (PICTURE_X[1], PICTURE_Y[0], PICTURE_Z),
             (PICTURE_X[1], PICTURE_Y[1], PICTURE_Z), (PICTURE_X[0], PICTURE_Y[1], PICTURE_Z)], [(0, 1, 2, 3)])
    mosaics = []
    for name, matrix in (("MosaicCredits", credits_matrix), ("MosaicTitle", title_matrix)):
        data = fbxkit.mesh_from(name + "Data", *quad)
        data.materials.append(fbxkit.material(name))
        mosaics.append((fbxkit.mesh_object(name, data), matrix))
    cam = rigged_camera("IntroRig", "IntroCam")

    eulers = {}
    for frame, (eye, forward) in enumerate(frames):
        t = frame / FPS
        for ob, matrix in mosaics:
            eulers[ob.name] = key_node(ob, frame, matrix(t), eulers.get(ob.name))
        eulers[cam.name] = key_camera(cam, frame, eye, forward, previous=eulers.get(cam.name))
    fbxkit.export("data/meshes/intro.fbx")


build()
