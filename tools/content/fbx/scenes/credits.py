"""The greetings sequence's text model, data/meshes/credits.fbx ("longtext",
56 to 72 s): greeting names as meshes on animated nodes, and the camera that
films them, keyed on every frame at 30 fps from frame 0, one animation stack
of 16 s.

The particle text scene never draws these meshes: it seeds particles over
their surfaces (6000 per square unit of triangle area, in mesh space) and
draws the clouds on the text nodes, so the clouds follow the nodes. It also
grows two tubes braided round the names, 2.8 and 3.2 units from the y axis,
from height 0 to 22 (the tips climb with the sequence time, complete by 16 s at
the latest), inside a cube 100 units across centred on the origin, and hangs
a point light on the camera that reaches 60 units.

The names stand around the spirals like a winding stair: text k (0 the
header "greetings to", 1 to 6 the groups) has its bar, bar 28 + k of the
music (local time 2 k to 2 k + 2), and is centred at height 0.5 + 3.5 k, 2
units behind the spirals' axis as seen from the camera in the middle of its
bar, facing the axis and reading left to right from that side. Each name
swings round from 70 degrees away to face the camera on its bar's downbeat,
then turns a little after the camera as it passes, and bobs gently with the
two-bar phrase; from 12.5 to 14.5 s all of them turn to face the point where
the camera's last move ends. The texts are extruded Bfont, 1.5 units to the
line (capitals about 1 unit high, names 4 to 8.5 units long, 0.08 deep),
each mesh centred on its node; their surface, front, back and sides, comes
to about 51 square units, about 296 000 particles.

The camera (GreetingsCam under GreetingsRig) circles the axis at a radius of
7.5 units, 22.5 degrees per second, rising 3.5 units every two seconds so
that each name is centred, whole and square on to it in its bar, with the
tubes braided round it (the scene winds them up to 3.6 units from the axis,
behind each name at its height and in front between names); from 13 s it
pulls out to 22 units, sinking to a height of 18, and looks down on the
whole column, every name read from the front, as the sequence cuts to the
burn. The farthest tube point is then about 29 units
away, well within the light's reach.

Before exporting, the script checks the framing (every name whole inside a
thin border, large and square on to the camera in its bar; every name in frame facing the camera
within 60 degrees, never seen side-on or from behind; the whole column in
view at the end, braids included), that the camera keeps clear of the texts
and the braids and
stays inside the cube, and smooth motion of the camera and the texts; it
prints the particle count the meshes make. Run through
tools/content/fbx/build.sh."""

import math
import os
import sys

import bmesh
import bpy
import mathutils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402
from camerawork import (TAN_X, Spline, check_motion, in_view, key_camera, key_node, rigged_camera,  # noqa: E402
                        smoothstep, view_matrix)

Vector = mathutils.Vector
Matrix = mathutils.Matrix

FPS = 30
DURATION = 16.0
PARTICLES_PER_UNIT = 6000       # particle seeding density of the scene

# The texts, bottom to top; node name and body.
TEXTS = [
    ("GreetingsTo", "greetings to"),
    ("NimbusVarga", "Nimbus Varga"),
    ("TealOrchard", "Teal Orchard"),
    ("Quillfire", "Quillfire"),
    ("Brassmoth", "Brassmoth"),
    ("Lumoknot", "Lumoknot"),
    ("VelvetAxiom", "Velvet Axiom"),
]
TEXT_SIZE = 1.5
TEXT_DEPTH = 0.04               # extrusion on each side of the text plane
TEXT_RADIUS = 2.0               # text centres behind the axis
RISE = 3.5                      # height between texts
BAR = 2.0                       # seconds


def text_height(k):
    return 0.5 + RISE * k


def text_time(k):
    """Local time at which text k is centred in the frame (mid-bar)."""
    return BAR * k + 1.0


CIRCLE_RADIUS = 7.5             # the camera's distance from the axis while it reads the names
BRAID_RADIUS = 3.6              # the tubes' farthest reach from the axis (the scene's braids)

# Camera: angle about the axis (degrees; at angle a the camera stands at
# (sin a, 0, cos a) times its radius), radius, height, and the height of the
# point on the axis it looks at.
ANGULAR_SPEED = Spline([(0.0, 10.0), (1.5, 22.5, 0.0), (12.5, 22.5, 0.0), (16.0, 8.0)])
RADIUS = Spline([(0.0, 13.0, -3.0), (2.5, CIRCLE_RADIUS, 0.0), (13.0, CIRCLE_RADIUS, 0.0), (16.0, 22.0, 4.0)])
LOOK_HEIGHT = Spline([(0.0, 0.3)] + [(text_time(k), text_height(k)) for k in range(len(TEXTS) - 1)]
                     + [(text_time(len(TEXTS) - 1), text_height(len(TEXTS) - 1), 1.0), (16.0, 11.0, -2.0)])
EYE_HEIGHT = Spline([(0.0, -0.5)] + [(text_time(k), text_height(k) - 0.8) for k in range(len(TEXTS))]
                    + [(16.0, 18.0, -1.5)])


def integrate(rate, end, step=1.0 / (FPS * 8)):
    """Samples of the integral of `rate` from 0, every `step` seconds."""
    values, total = [0.0], 0.0
    for i in range(int(round(end / step))):
        total += 0.5 * (rate(i * step) + rate((i + 1) * step)) * step
        values.append(total)
    return lambda t: values[min(len(values) - 1, max(0, int(round(t / step))))]


ANGLE = integrate(ANGULAR_SPEED, DURATION)


def eye_at(t):
    a = math.radians(ANGLE(t))
    return Vector((math.sin(a), 0.0, math.cos(a))) * RADIUS(t) + Vector((0.0, EYE_HEIGHT(t), 0.0))


def camera_frames():
    """(eye, forward) per frame."""
    frames = []
    for frame in range(int(round(DURATION * FPS)) + 1):
        t = frame / FPS
        eye = eye_at(t)
        frames.append((eye, (Vector((0.0, LOOK_HEIGHT(t), 0.0)) - eye).normalized()))
    return frames


# As the camera starts to pull out, every name turns on the spot, the
# shorter way round, to face the point where that move ends, so that the
# column seen from outside reads from the front; the names that faced away
# are out of frame until they have turned well past side-on.
FINALE_TURN = (12.5, 14.5)


def wrapped_degrees(angle):
    """`angle` brought into -180..180 degrees."""
    return (angle + 180.0) % 360.0 - 180.0


def text_matrix(k, t):
    """Node matrix of text k: opposite the camera's position at its moment,
    swinging round to face it by its downbeat, then turning a little after
    the passing camera, and round to face the pull-out's end in the finale;
    a bob over the two-bar phrase."""
    home = ANGLE(text_time(k))
    a = math.radians(home)
    centre = Vector((-math.sin(a), 0.0, -math.cos(a))) * TEXT_RADIUS
    centre.y = text_height(k) + 0.15 * math.sin(math.pi * t / (2 * BAR) + 0.9 * k)
    swing = -70.0 * (1.0 - smoothstep(BAR * k - 1.5, BAR * k, t))
    follow = 25.0 * math.tanh((ANGLE(t) - home) / 50.0)
    yaw = home + swing + follow
    end = eye_at(DURATION)
    towards_end = math.degrees(math.atan2(end.x - centre.x, end.z - centre.z))
    yaw += wrapped_degrees(towards_end - yaw) * smoothstep(*FINALE_TURN, t)
    return Matrix.Translation(centre) @ Matrix.Rotation(math.radians(yaw), 4, 'Y')


def text_mesh(name, body):
    """The text as a triangulated mesh, centred on its origin, in the xy
    plane facing +z."""
    curve = bpy.data.curves.new(name + "Text", 'FONT')
    curve.body = body
    curve.size = TEXT_SIZE
    curve.extrude = TEXT_DEPTH
    curve.align_x = 'CENTER'
    curve.align_y = 'CENTER'
    holder = bpy.data.objects.new(name + "Text", curve)
    bpy.context.scene.collection.objects.link(holder)
    depsgraph = bpy.context.evaluated_depsgraph_get()
    mesh = bpy.data.meshes.new_from_object(holder.evaluated_get(depsgraph))
    mesh.name = name + "Data"
    bpy.data.objects.remove(holder)
    bpy.data.curves.remove(curve)
    bm = bmesh.new()
    bm.from_mesh(mesh)
    bmesh.ops.triangulate(bm, faces=bm.faces)
    low = Vector([min(v.co[i] for v in bm.verts) for i in range(3)])
    high = Vector([max(v.co[i] for v in bm.verts) for i in range(3)])
    centre = (low + high) / 2
    centre.z = 0.0
    for v in bm.verts:
        v.co -= centre
    bm.to_mesh(mesh)
    bm.free()
    return mesh


def surface(mesh):
    """(area, particle count) of a triangle mesh as the scene seeds it: per
    triangle floor(area * 6000), from single-precision positions."""
    area, count = 0.0, 0
    for polygon in mesh.polygons:
        c0, c1, c2 = (mesh.vertices[i].co for i in polygon.vertices)
        a = (c1 - c0).cross(c2 - c0).length / 2
        area += a
        count += math.floor(a * PARTICLES_PER_UNIT)
    return area, count


# A name in frame faces the camera within 60 degrees: further round, its
# particles pile up into streaks, and from behind it reads mirrored.
MIN_FACING = 0.5


def facing(node, eye):
    """Cosine of the angle between text node `node`'s front and the
    direction to `eye`."""
    front = (node.to_3x3() @ Vector((0, 0, 1))).normalized()
    return front.dot((eye - node.translation).normalized())


def check_text_turns(limit):
    """Refuses texts that turn faster than `limit` degrees per second."""
    rates = []
    for k in range(len(TEXTS)):
        fronts = [text_matrix(k, frame / FPS).to_3x3() @ Vector((0, 0, 1)) for frame in range(int(DURATION * FPS) + 1)]
        rates.append(max(math.degrees(a.angle(b, 0.0)) * FPS for a, b in zip(fronts, fronts[1:])))
    print("fbxkit: credits: fastest turn per text (degrees/s) " + ", ".join(f"{rate:.0f}" for rate in rates))
    for (_, body), rate in zip(TEXTS, rates):
        if rate > limit:
            raise ValueError(f"credits: {body!r} turns at {rate:.0f} degrees per second, beyond {limit}")


def check(frames, bounds):
    """`bounds`: per text the low and high corners of its mesh."""
    problems = {}
    column = [Vector((BRAID_RADIUS * math.sin(a * math.pi / 4), y, BRAID_RADIUS * math.cos(a * math.pi / 4)))
              for a in range(8) for y in (0.0, 22.0)]
    for frame, (eye, forward) in enumerate(frames):
        t = frame / FPS
        view = view_matrix(eye, forward)
        if max(abs(c) for c in eye) > 48.0:
            problems.setdefault("the camera leaves the cube", []).append(t)
        if math.hypot(eye.x, eye.z) < BRAID_RADIUS + 2.0 and -1.0 < eye.y < 23.0:
            problems.setdefault("the camera touches the braids", []).append(t)
        for k, (low, high) in enumerate(bounds):
            node = text_matrix(k, t)
            local = node.inverted() @ eye
            if all(low[i] - 1.0 < local[i] < high[i] + 1.0 for i in range(3)):
                problems.setdefault(f"the camera is in the text {TEXTS[k][1]!r}", []).append(t)
            corners = [node @ Vector((x, y, 0.0)) for x in (low.x, high.x) for y in (low.y, high.y)]
            if any(in_view(view, p) for p in corners) and facing(node, eye) < MIN_FACING:
                problems.setdefault(f"{TEXTS[k][1]!r} is seen side-on or from behind", []).append(t)
            # Whole means inside a thin border too: the particle clouds
            # stray a little beyond their meshes.
            whole = all(in_view(view, p, margin=0.04) for p in corners)
            if abs(t - text_time(k)) <= 0.5:
                if not whole:
                    problems.setdefault(f"{TEXTS[k][1]!r} is not whole in frame", []).append(t)
                xs = [(view @ p).x / (-(view @ p).z * TAN_X) for p in corners]
                if (max(xs) - min(xs)) / 2 < 0.22:
                    problems.setdefault(f"{TEXTS[k][1]!r} is small in frame", []).append(t)
                normal = (node.to_3x3() @ Vector((0, 0, 1))).normalized()
                if math.degrees(normal.angle(-forward)) > 25.0:
                    problems.setdefault(f"{TEXTS[k][1]!r} is not square on to the camera", []).append(t)
                reading = (node.to_3x3() @ Vector((1, 0, 0))).normalized()
                if reading.dot(forward.cross(Vector((0, 1, 0))).normalized()) < 0.9:
                    problems.setdefault(f"{TEXTS[k][1]!r} does not read left to right", []).append(t)
        if t >= DURATION - 0.35 and not all(in_view(view, p) for p in column):
            problems.setdefault("the braids are not all in view", []).append(t)
    if problems:
        raise ValueError("credits: " + "; ".join(f"{what} ({len(times)} frames, {times[0]:.2f} to {times[-1]:.2f} s)"
                                              for what, times in problems.items()))


def build():
    frames = camera_frames()
    fbxkit.reset(fps=FPS, frame_end=len(frames) - 1)
    texts, bounds, total_area, total_count = [], [], 0.0, 0
    for name, body in TEXTS:
        mesh = text_mesh(name, body)
        mesh.materials.append(fbxkit.material(name))
        area, count = surface(mesh)
        total_area += area
        total_count += count
        bounds.append((Vector([min(v.co[i] for v in mesh.vertices) for i in range(3)]),
                       Vector([max(v.co[i] for v in mesh.vertices) for i in range(3)])))
        texts.append(fbxkit.mesh_object(name, mesh))
    print(f"fbxkit: credits: {total_area:.2f} square units of text, {total_count} particles")
    check(frames, bounds)
    check_text_turns(limit=150.0)
    check_motion("greetings camera", frames, FPS, speed=12.0, acceleration=12.0, turn=32.0, turn_acceleration=40.0)

    cam = rigged_camera("GreetingsRig", "GreetingsCam")
    eulers = {}
    for frame, (eye, forward) in enumerate(frames):
        t = frame / FPS
        for k, ob in enumerate(texts):
            eulers[ob.name] = key_node(ob, frame, text_matrix(k, t), eulers.get(ob.name))
        eulers[cam.name] = key_camera(cam, frame, eye, forward, previous=eulers.get(cam.name))
    fbxkit.export("data/meshes/credits.fbx")


build()
