"""The hexagonal room of the room sequence, data/meshes/hexaroom.fbx.

A room of six walls, 9 units from the centre to each inner corner (7.8 to
each wall), 9.2 high, around the figure that stands at the origin (engine
space, Y up, floor at y = 0). It keeps within x, z of +-9.8 and below
y = 9.7, so the noise cube that the room scene lays around it (x, z from -10
to 10, y from 10 to 30) never cuts into it and shows through the opening in
the middle of the ceiling. Four walls carry tall windows, the other two
(facing each other) doorways; a square pillar with a glowing strip stands in
every corner, roof beams run from the pillars to the ceiling's opening, and
the floor has a dark glossy centre ringed by a glowing inlay where the
figure stands.

The file has no lights: the room scene lights it with one warm point lamp
at (0, 5, 0) whose reach ends 10 units away, so the materials are dark and
plain (colours, a little specular, no textures) and the light falls off
towards the corners. Materials: "RoomFloor", "RoomInlay", "RoomWall",
"RoomPillar", "RoomTrim", "RoomCeiling" and the emissive "RoomGlow".

The camera "HexaroomCam" circles the figure once in 24 s at 30 fps (one
stack; the scene stretches it over the sequence anyway): from low in front
it rises round the figure's side to its head by 14 s, as the figure begins
to come apart, then draws back and up behind it to look down on the whole
from a corner. The script refuses to export a path that leaves the room,
comes near a wall, a pillar or the ceiling, or comes within MIN_AXIS of the
figure's axis. Run through tools/content/fbx/build.sh."""

import math
import os
import sys

import bpy
import mathutils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402

FPS = 30
DURATION = 24.0
VERTICAL_FOV = 60.0        # what the room scene gives the camera
ASPECT = 16.0 / 9.0

CORNER = 9.0               # centre to the walls' inner corners
APOTHEM = CORNER * math.cos(math.radians(30))
WALL = 0.4
HEIGHT = 9.2               # walls; the ceiling slab lies on them
CEILING = 0.3
OCULUS = 3.6               # corner radius of the ceiling's opening
FIGURE_HEIGHT = 7.8        # the figure of humanoid.fbx

MIN_WALL = 0.9             # camera to a wall
MIN_CORNER = 1.8           # camera to a corner's vertical line (the pillars)
MIN_AXIS = 3.2             # camera to the figure's axis
Y_RANGE = (0.8, 8.3)       # camera heights

UP = mathutils.Vector((0, 1, 0))


def corner(k, radius=CORNER):
    """Corner k of a hexagon with `radius` (engine space, on the floor),
    counter-clockwise seen from above."""
    a = math.radians(60 * k)
    return mathutils.Vector((radius * math.cos(a), 0, -radius * math.sin(a)))


def frame_box(b, origin, e_u, e_d, u, y, d, material, skip=()):
    """A box in the frame (e_u, up, e_d) at `origin`: u, y, d are (from, to)
    along each. The frame must be right-handed (e_u x up = e_d)."""
    assert (e_u.cross(UP) - e_d).length < 1e-9
    corners = [tuple(origin + e_u * u[i & 1] + UP * y[(i >> 1) & 1] + e_d * d[(i >> 2) & 1]) for i in range(8)]
    b.hexahedron(corners, material, skip)


def hex_ring(b, r_in, r_out, y0, y1, materials):
    """A hexagonal ring between corner radii r_in and r_out, from y0 to y1;
    `materials` names the material of the faces 'top', 'bottom', 'inner',
    'outer' to build (r_in 0: a solid hexagon)."""
    for k in range(6):
        a_in, b_in = corner(k, r_in), corner(k + 1, r_in)
        a_out, b_out = corner(k, r_out), corner(k + 1, r_out)
        lift0, lift1 = UP * y0, UP * y1
        if "top" in materials:
            pts = [a_out + lift1, b_out + lift1, b_in + lift1, a_in + lift1]
            b.polygon([tuple(p) for p in (pts if r_in > 0 else pts[:3])], materials["top"])
        if "bottom" in materials:
            pts = [a_in + lift0, b_in + lift0, b_out + lift0, a_out + lift0]
            b.polygon([tuple(p) for p in (pts if r_in > 0 else pts[1:])], materials["bottom"])
        if "inner" in materials and r_in > 0:
            b.polygon([tuple(p) for p in (a_in + lift0, a_in + lift1, b_in + lift1, b_in + lift0)],
                      materials["inner"])
        if "outer" in materials:
            b.polygon([tuple(p) for p in (a_out + lift0, b_out + lift0, b_out + lift1, a_out + lift1)],
                      materials["outer"])


# Wall k runs from corner k to corner k + 1; its outward normal points at
# 60k + 30 degrees. Openings: (u from, u to), (y from, y to) along the wall.
DOORWAYS = {2, 5}
WINDOW = ((CORNER / 2 - 1.6, CORNER / 2 + 1.6), (2.0, 6.6))
DOOR = ((CORNER / 2 - 1.5, CORNER / 2 + 1.5), (0.0, 5.6))


def walls(materials):
    b = fbxkit.MeshBuilder()
    for k in range(6):
        start, end = corner(k), corner(k + 1)
        e_u = (end - start).normalized()
        e_d = e_u.cross(UP)                      # outwards
        length = (end - start).length
        (u0, u1), (y0, y1) = opening = DOOR if k in DOORWAYS else WINDOW
        for u, y in fbxkit.rectangles_around((0.0, length), (0.0, HEIGHT), [opening]):
            frame_box(b, start, e_u, e_d, u, y, (0.0, WALL), "RoomWall")
        # skirting and cornice, stopping short of the pillars and the doorway
        spans = [(0.6, u0), (u1, length - 0.6)] if k in DOORWAYS else [(0.6, length - 0.6)]
        for u in spans:
            frame_box(b, start, e_u, e_d, u, (0.0, 0.35), (-0.05, 0.0), "RoomTrim", skip=('-y',))
        frame_box(b, start, e_u, e_d, (0.6, length - 0.6), (HEIGHT - 0.6, HEIGHT), (-0.15, 0.0), "RoomTrim")
        # the opening's surround: jambs and head, and a sill under a window
        frame_box(b, start, e_u, e_d, (u0 - 0.18, u0), (y0, y1 + 0.18), (-0.08, WALL + 0.08), "RoomTrim")
        frame_box(b, start, e_u, e_d, (u1, u1 + 0.18), (y0, y1 + 0.18), (-0.08, WALL + 0.08), "RoomTrim")
        frame_box(b, start, e_u, e_d, (u0, u1), (y1, y1 + 0.18), (-0.08, WALL + 0.08), "RoomTrim")
        if k not in DOORWAYS:
            frame_box(b, start, e_u, e_d, (u0 - 0.25, u1 + 0.25), (y0 - 0.15, y0), (-0.2, WALL + 0.1), "RoomTrim")
    fbxkit.mesh_object("Walls", b.build("WallsData", {k: materials[k] for k in ("RoomWall", "RoomTrim")}))


def pillars(materials):
    b = fbxkit.MeshBuilder()
    for k in range(6):
        radial = corner(k).normalized()
        side = UP.cross(radial)
        origin = corner(k)
        frame_box(b, origin, side, radial, (-0.55, 0.55), (0.0, HEIGHT), (-0.55, 0.75), "RoomPillar", skip=('-y',))
        frame_box(b, origin, side, radial, (-0.7, 0.7), (0.0, 0.5), (-0.7, 0.75), "RoomPillar", skip=('-y',))
        frame_box(b, origin, side, radial, (-0.7, 0.7), (HEIGHT - 0.7, HEIGHT), (-0.7, 0.75), "RoomTrim")
        frame_box(b, origin, side, radial, (-0.05, 0.05), (0.9, HEIGHT - 1.0), (-0.58, -0.55), "RoomGlow")
        # a roof beam from the pillar to the ceiling's opening
        frame_box(b, mathutils.Vector((0, 0, 0)), radial, radial.cross(UP), (OCULUS - 0.2, CORNER - 0.55),
                  (HEIGHT - 0.45, HEIGHT), (-0.2, 0.2), "RoomPillar")
    fbxkit.mesh_object("Pillars", b.build("PillarsData", {k: materials[k] for k in
                                                         ("RoomPillar", "RoomTrim", "RoomGlow")}))


def floor_and_ceiling(materials):
    f = fbxkit.MeshBuilder()
    hex_ring(f, 0.0, 2.8, -0.2, 0.0, {"top": "RoomInlay"})
    hex_ring(f, 2.8, 3.05, -0.2, 0.0, {"top": "RoomGlow"})
    hex_ring(f, 3.05, CORNER + 0.6, -0.2, 0.0, {"top": "RoomFloor", "outer": "RoomFloor", "bottom": "RoomFloor"})
    fbxkit.mesh_object("Floor", f.build("FloorData", {k: materials[k] for k in ("RoomFloor", "RoomInlay", "RoomGlow")}))
    c = fbxkit.MeshBuilder()
    hex_ring(c, OCULUS, CORNER + 0.6, HEIGHT, HEIGHT + CEILING,
             {"top": "RoomCeiling", "bottom": "RoomCeiling", "outer": "RoomCeiling", "inner": "RoomTrim"})
    hex_ring(c, OCULUS - 0.25, OCULUS, HEIGHT - 0.3, HEIGHT + CEILING + 0.1,
             {"top": "RoomTrim", "bottom": "RoomTrim", "inner": "RoomTrim"})
    fbxkit.mesh_object("Ceiling", c.build("CeilingData", {k: materials[k] for k in ("RoomCeiling", "RoomTrim")}))


# --- camera -----------------------------------------------------------------

# (seconds, distance from the figure's axis, angle round it in degrees (0 in
# front of the figure, +z; 90 at +x), height, height looked at on the axis)
ORBIT_KEYS = [
    (0.0, 6.6, 0.0, 1.3, 4.4),
    (4.0, 6.2, 25.0, 1.8, 4.8),
    (8.0, 5.6, 60.0, 3.0, 5.4),
    (12.0, 5.0, 100.0, 5.0, 6.2),
    (14.0, 5.0, 122.0, 6.0, 6.4),    # the figure starts to come apart
    (16.0, 5.4, 145.0, 6.6, 6.0),
    (18.0, 5.9, 165.0, 7.0, 5.4),
    (DURATION, 7.0, 210.0, 7.6, 4.2),  # a corner, looking down on the whole
]


def camera_frames():
    orbit = fbxkit.hermite_path([(t, (r, a, y, look)) for t, r, a, y, look in ORBIT_KEYS])
    frames = []
    for f in range(int(DURATION * FPS) + 1):
        r, a, y, look = orbit(f / FPS)
        eye = (r * math.sin(math.radians(a)), y, r * math.cos(math.radians(a)))
        frames.append((f / FPS, eye, (0.0, look, 0.0)))
    return frames


def check_camera(frames):
    worst = {"wall": 1e9, "corner": 1e9, "axis": 1e9}
    for t, eye, _ in frames:
        p = mathutils.Vector((eye[0], 0, eye[2]))
        wall = min(APOTHEM - p.dot(corner(k).lerp(corner(k + 1), 0.5).normalized()) for k in range(6))
        near_corner = min((p - corner(k)).length for k in range(6))
        axis = p.length
        for key, value in (("wall", wall), ("corner", near_corner), ("axis", axis)):
            worst[key] = min(worst[key], value)
        if wall < MIN_WALL or near_corner < MIN_CORNER or axis < MIN_AXIS or not Y_RANGE[0] <= eye[1] <= Y_RANGE[1]:
            raise ValueError(f"hexaroom: the camera at {t:.2f} s ({eye}) is {wall:.2f} from a wall, "
                             f"{near_corner:.2f} from a corner, {axis:.2f} from the figure's axis")
    speeds = [(mathutils.Vector(b[1]) - mathutils.Vector(a[1])).length * FPS for a, b in zip(frames, frames[1:])]
    tan_v = math.tan(math.radians(VERTICAL_FOV / 2))
    # the whole figure in the picture at the end
    t, eye, target = frames[-1]
    f = (mathutils.Vector(target) - mathutils.Vector(eye)).normalized()
    u = f.cross(UP).normalized().cross(f)
    for y in (0.0, FIGURE_HEIGHT):
        v = mathutils.Vector((0, y, 0)) - mathutils.Vector(eye)
        if abs(v.dot(u) / (v.dot(f) * tan_v)) > 0.95:
            raise ValueError(f"hexaroom: the figure's {'feet' if y == 0 else 'head'} leave the last picture")
    print(f"fbxkit: hexaroom camera at least {worst['wall']:.2f} from the walls, {worst['corner']:.2f} from the "
          f"corners, {worst['axis']:.2f} from the figure's axis; speed {min(speeds):.2f}..{max(speeds):.2f}")


def build():
    fbxkit.reset(fps=FPS, frame_end=int(DURATION * FPS))
    bpy.context.scene.name = "Hexaroom"
    materials = {
        "RoomFloor": fbxkit.material("RoomFloor", base_color=(0.09, 0.08, 0.075), specular=0.3, roughness=0.35),
        "RoomInlay": fbxkit.material("RoomInlay", base_color=(0.03, 0.03, 0.035), specular=2.0, roughness=0.1),
        "RoomWall": fbxkit.material("RoomWall", base_color=(0.28, 0.24, 0.2), specular=0.2, roughness=0.8),
        "RoomPillar": fbxkit.material("RoomPillar", base_color=(0.14, 0.13, 0.12), specular=0.6, roughness=0.45),
        "RoomTrim": fbxkit.material("RoomTrim", base_color=(0.35, 0.24, 0.12), specular=1.5, roughness=0.3),
        "RoomCeiling": fbxkit.material("RoomCeiling", base_color=(0.06, 0.055, 0.05), specular=0.1, roughness=0.9),
        "RoomGlow": fbxkit.material("RoomGlow", base_color=(0.05, 0.03, 0.02), emission=(1.0, 0.42, 0.12),
                                    emission_strength=1.0, specular=0.0),
    }
    walls(materials)
    pillars(materials)
    floor_and_ceiling(materials)

    frames = camera_frames()
    check_camera(frames)
    rig = fbxkit.empty("CameraRig")
    horizontal = math.degrees(2 * math.atan(math.tan(math.radians(VERTICAL_FOV / 2)) * ASPECT))
    cam = fbxkit.camera("HexaroomCam", rig, fov_deg=horizontal, clip=(0.1, 80.0))
    previous = None
    for frame, (_, eye, target) in enumerate(frames):
        previous = fbxkit.key_camera_look(cam, frame, eye, target, previous=previous)
    fbxkit.export("data/meshes/hexaroom.fbx")


build()
