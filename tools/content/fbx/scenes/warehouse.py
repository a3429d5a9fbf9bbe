"""The warehouse of the burn sequences, data/meshes/warehouse.fbx.

An industrial hall 28 x 18 m and 9 m high (engine space, Y up, floor at
y = 0, centred on the origin, so it sits well inside the 40 x 40 x 40 sky
box): concrete floor ("Floor"), concrete walls, pillars and roof ("Wall"),
and rusty steel for everything built of metal ("Rust": roof trusses and
purlins, a travelling crane, window grilles, a mezzanine with its stairs and
railings, containers, crates, two tanks, a wall fan and the screen's frame).
Texture coordinates are world-scaled (Floor 3 m, Wall 2.4 m, Rust 2 m per
repeat). The sky is seen through the window bands of both long walls, four
roof lights, two high windows in the east wall and the open gate in the west
wall.

Lights (under empties, as fbxkit requires):
- "Lamp_shafts": a warm point lamp outside the south wall, high up, whose
  light pours through the window grilles and the turning fan into the hall;
  its decay reaches the far wall;
- "Spot_window": a shadow-casting spot at the same place, so the window
  grilles and the fan lay their pattern on the floor where the shafts land;
- "Spot_hall": a shadow-casting spot in a pendant lamp that swings gently
  from the westmost roof truss;
- "Fill_gate" (cool, by the gate) and "Fill_screen" (the screen's glow):
  point fills without shadows.

"Screen" is a 16:9 quad on the east wall with its own material "Screen",
texture coordinates 0..1 with (0, 0) at its lower left as seen from the
hall. The camera "WarehouseCam" plays over the three burn sequences and the
transition after them: 26 s at 30 fps in one stack, keyed on every frame,
moving on the two-second bars. It enters by the gate on the drop, drifts
along the shafts (0-8 s), rises towards the fan (8-16 s) and from 16 s glides
down the hall's axis onto the screen, which stays whole in the picture from
then on and fills most of it at the end. The fan turns a quarter per beat.

The script refuses to export a camera path that comes closer than
MIN_CLEARANCE to any solid, or that loses sight of the screen after
SCREEN_FROM. Run through tools/content/fbx/build.sh."""

import math
import os
import sys

import bpy
import mathutils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402

FPS = 30
DURATION = 26.0            # seconds: 24 s of burn sequences and 2 s to spare
BEAT = 0.5                 # 120 BPM
MIN_CLEARANCE = 0.6        # metres from the camera to any solid
SCREEN_FROM = 16.0         # seconds: the screen is whole in the picture from here on
VERTICAL_FOV = 60.0        # what the burn scene gives the camera
ASPECT = 16.0 / 9.0
MAX_TRIANGLES = 40000

HALL_X, HALL_Z, HALL_H = 14.0, 9.0, 9.0    # interior half length, half width, wall height
WALL = 0.4                                  # wall thickness
ROOF = 0.3
BAYS = [-14.0, -7.0, 0.0, 7.0, 14.0]        # pillar lines along x

REPEAT = {"Floor": 3.0, "Wall": 2.4, "Rust": 2.0}

SOLIDS = []                # (lo, hi) boxes the camera must keep clear of, and that can hide the screen


def solid(lo, hi):
    SOLIDS.append((tuple(lo), tuple(hi)))


def add_box(b, lo, hi, material, skip=(), blocks=True):
    b.box(lo, hi, material, skip)
    if blocks:
        solid(lo, hi)


# --- shapes ---------------------------------------------------------------

def beam(b, p0, p1, width, height, material):
    """A square-section bar from p0 to p1, `height` across in the vertical
    plane through its axis and `width` across horizontally."""
    a = mathutils.Vector(p1) - mathutils.Vector(p0)
    length = a.length
    a.normalize()
    up = mathutils.Vector((0, 1, 0)) if abs(a.y) < 0.99 else mathutils.Vector((1, 0, 0))
    side = a.cross(up).normalized()
    up = side.cross(a).normalized()
    e3 = a.cross(up)
    corners = []
    for i in range(8):
        p = mathutils.Vector(p0) + (a * length if i & 1 else a * 0) \
            + up * (height / 2 if i & 2 else -height / 2) + e3 * (width / 2 if i & 4 else -width / 2)
        corners.append(tuple(p))
    b.hexahedron(corners, material)
    lo = [min(c[k] for c in corners) for k in range(3)]
    hi = [max(c[k] for c in corners) for k in range(3)]
    solid(lo, hi)


def i_beam(b, lo, hi, along, material, flange=0.1, web=0.06):
    """An I-section beam filling the box lo..hi, running along axis `along`
    (0 for x, 2 for z), upright."""
    across = 2 - along
    mid = (lo[across] + hi[across]) / 2

    def part(y0, y1, half):
        l, h = list(lo), list(hi)
        l[1], h[1] = y0, y1
        l[across], h[across] = mid - half, mid + half
        b.box(l, h, material)
    half_flange = (hi[across] - lo[across]) / 2
    part(lo[1], lo[1] + flange, half_flange)
    part(lo[1] + flange, hi[1] - flange, web / 2)
    part(hi[1] - flange, hi[1], half_flange)
    solid(lo, hi)


def cylinder(b, base, radius, height, segments, material, top=True, bottom=False, repeat=2.0, angle0=0.0):
    """An upright cylinder standing on `base`, cylindrical texture
    coordinates on its side."""
    x0, y0, z0 = base
    ring = [(x0 + radius * math.cos(angle0 + 2 * math.pi * k / segments), z0
             - radius * math.sin(angle0 + 2 * math.pi * k / segments)) for k in range(segments + 1)]
    for k in range(segments):
        (xa, za), (xb, zb) = ring[k], ring[k + 1]
        ua, ub = radius * 2 * math.pi * k / segments / repeat, radius * 2 * math.pi * (k + 1) / segments / repeat
        va, vb = y0 / repeat, (y0 + height) / repeat
        b.polygon([(xa, y0, za), (xb, y0, zb), (xb, y0 + height, zb), (xa, y0 + height, za)], material,
                  [(ua, va), (ub, va), (ub, vb), (ua, vb)])
    if top:
        b.polygon([(x, y0 + height, z) for x, z in ring[:-1]], material)
    if bottom:
        b.polygon([(x, y0, z) for x, z in reversed(ring[:-1])], material)
    solid((x0 - radius, y0, z0 - radius), (x0 + radius, y0 + height, z0 + radius))


def frustum(b, centre, r_bottom, r_top, y_bottom, y_top, segments, material):
    """The open side of a cone frustum around a vertical axis."""
    x0, _, z0 = centre
    for k in range(segments):
        a0, a1 = 2 * math.pi * k / segments, 2 * math.pi * (k + 1) / segments
        b.polygon([(x0 + r_bottom * math.cos(a0), y_bottom, z0 - r_bottom * math.sin(a0)),
                   (x0 + r_bottom * math.cos(a1), y_bottom, z0 - r_bottom * math.sin(a1)),
                   (x0 + r_top * math.cos(a1), y_top, z0 - r_top * math.sin(a1)),
                   (x0 + r_top * math.cos(a0), y_top, z0 - r_top * math.sin(a0))], material)


def pipe_x(b, x0, x1, y, z, radius, segments, material):
    """A horizontal pipe along x."""
    for k in range(segments):
        a0, a1 = 2 * math.pi * k / segments, 2 * math.pi * (k + 1) / segments
        b.polygon([(x0, y + radius * math.sin(a0), z + radius * math.cos(a0)),
                   (x1, y + radius * math.sin(a0), z + radius * math.cos(a0)),
                   (x1, y + radius * math.sin(a1), z + radius * math.cos(a1)),
                   (x0, y + radius * math.sin(a1), z + radius * math.cos(a1))], material)
    solid((x0, y - radius, z - radius), (x1, y + radius, z + radius))


# --- walls with openings ----------------------------------------------------

def panel_with_openings(b, normal_axis, depth, u_range, v_range, openings, material):
    """A slab `depth` (lo, hi) thick along `normal_axis`, spanning u_range x
    v_range in the other two axes (x, y for a z-normal wall; z, y for an
    x-normal wall; x, z for a y-normal slab), with rectangular holes
    `openings` ((u0, u1), (v0, v1)), built from boxes."""
    for u, v in fbxkit.rectangles_around(u_range, v_range, openings):
        add_box(b, *_panel_box(normal_axis, depth, u, v), material)


def _panel_box(normal_axis, depth, u, v):
    if normal_axis == 'z':
        return (u[0], v[0], depth[0]), (u[1], v[1], depth[1])
    if normal_axis == 'x':
        return (depth[0], v[0], u[0]), (depth[1], v[1], u[1])
    return (u[0], depth[0], v[0]), (u[1], depth[1], v[1])


def grille(b, normal_axis, plane, depth, u_range, v_range, columns, rows, material, bar=0.08, frame=0.12):
    """A steel window grille in an opening: a frame and `columns` x `rows`
    panes, `depth` deep around the plane coordinate `plane`."""
    d = (plane - depth / 2, plane + depth / 2)
    (u0, u1), (v0, v1) = u_range, v_range
    add_box(b, *_panel_box(normal_axis, d, (u0, u1), (v0, v0 + frame)), material)
    add_box(b, *_panel_box(normal_axis, d, (u0, u1), (v1 - frame, v1)), material)
    add_box(b, *_panel_box(normal_axis, d, (u0, u0 + frame), (v0 + frame, v1 - frame)), material)
    add_box(b, *_panel_box(normal_axis, d, (u1 - frame, u1), (v0 + frame, v1 - frame)), material)
    for k in range(1, columns):
        u = u0 + (u1 - u0) * k / columns
        add_box(b, *_panel_box(normal_axis, d, (u - bar / 2, u + bar / 2), (v0 + frame, v1 - frame)), material)
    for k in range(1, rows):
        v = v0 + (v1 - v0) * k / rows
        for c in range(columns):
            ua = u0 + (u1 - u0) * c / columns + (bar / 2 if c else frame)
            ub = u0 + (u1 - u0) * (c + 1) / columns - (bar / 2 if c < columns - 1 else frame)
            add_box(b, *_panel_box(normal_axis, d, (ua, ub), (v - bar / 2, v + bar / 2)), material)


# --- the hall ---------------------------------------------------------------

FAN_CENTRE = (3.5, 5.5, -HALL_Z - WALL / 2)
FAN_HALF = 2.0             # half size of the square fan housing
FAN_RADIUS = 1.85

SOUTH_WINDOWS = [((-12.8, -8.2), (3.2, 7.6)), ((-5.8, -1.2), (3.2, 7.6)), ((8.2, 12.8), (3.2, 7.6))]
FAN_OPENING = ((FAN_CENTRE[0] - FAN_HALF, FAN_CENTRE[0] + FAN_HALF),
               (FAN_CENTRE[1] - FAN_HALF, FAN_CENTRE[1] + FAN_HALF))
NORTH_WINDOWS = [((x0 + 1.2, x1 - 1.2), (4.6, 8.0)) for x0, x1 in zip(BAYS, BAYS[1:])]
GATE = ((-3.5, 3.5), (0.0, 6.5))                       # west wall, (z, y)
EAST_WINDOWS = [((-7.0, -4.0), (6.9, 8.4)), ((4.0, 7.0), (6.9, 8.4))]
SKYLIGHTS = [((c - 2.0, c + 2.0), (-2.5, 2.5)) for c in (-10.5, -3.5, 3.5, 10.5)]   # (x, z)

SCREEN_CENTRE = (HALL_X - 0.45, 4.6, 0.0)
SCREEN_SIZE = (6.4, 3.6)   # 16:9

LAMP_SHAFTS = (4.0, 12.0, -23.0)
LAMP_COLOR = (1.0, 0.72, 0.45)
LAMP_DECAY = 48.0


def shell(materials):
    """Floor, walls with their openings and grilles, pillars, roof."""
    floor = fbxkit.MeshBuilder(REPEAT)
    add_box(floor, (-HALL_X - WALL, -0.3, -HALL_Z - WALL), (HALL_X + WALL, 0.0, HALL_Z + WALL), "Floor")
    add_box(floor, (-HALL_X - 4.0, -0.3, -5.0), (-HALL_X - WALL, 0.0, 5.0), "Floor")   # apron before the gate
    fbxkit.mesh_object("Floor", floor.build("FloorData", {"Floor": materials["Floor"]}))

    south = fbxkit.MeshBuilder(REPEAT)
    span = (-HALL_X - WALL, HALL_X + WALL)
    panel_with_openings(south, 'z', (-HALL_Z - WALL, -HALL_Z), span, (0.0, HALL_H),
                        SOUTH_WINDOWS + [FAN_OPENING], "Wall")
    for u, v in SOUTH_WINDOWS:
        grille(south, 'z', -HALL_Z - WALL / 2, 0.14, u, v, 5, 4, "Rust")
    north = fbxkit.MeshBuilder(REPEAT)
    panel_with_openings(north, 'z', (HALL_Z, HALL_Z + WALL), span, (0.0, HALL_H), NORTH_WINDOWS, "Wall")
    for u, v in NORTH_WINDOWS:
        grille(north, 'z', HALL_Z + WALL / 2, 0.14, u, v, 4, 3, "Rust")
    west = fbxkit.MeshBuilder(REPEAT)
    panel_with_openings(west, 'x', (-HALL_X - WALL, -HALL_X), (-HALL_Z, HALL_Z), (0.0, HALL_H), [GATE], "Wall")
    # the rolled-up gate in its box above the opening
    add_box(west, (-HALL_X + 0.05, 6.5, -3.8), (-HALL_X + 0.65, 7.3, 3.8), "Rust")
    east = fbxkit.MeshBuilder(REPEAT)
    panel_with_openings(east, 'x', (HALL_X, HALL_X + WALL), (-HALL_Z, HALL_Z), (0.0, HALL_H), EAST_WINDOWS, "Wall")
    for u, v in EAST_WINDOWS:
        grille(east, 'x', HALL_X + WALL / 2, 0.14, u, v, 3, 2, "Rust")
    for builder, name in ((south, "WallSouth"), (north, "WallNorth"), (west, "WallWest"), (east, "WallEast")):
        fbxkit.mesh_object(name, builder.build(name + "Data", {k: materials[k] for k in ("Wall", "Rust")}))

    pillars = fbxkit.MeshBuilder(REPEAT)
    for x in BAYS:
        x0, x1 = max(x - 0.35, -HALL_X), min(x + 0.35, HALL_X)
        for z0, z1 in ((-HALL_Z, -HALL_Z + 0.6), (HALL_Z - 0.6, HALL_Z)):
            add_box(pillars, (x0, 0.0, z0), (x1, HALL_H, z1), "Wall", skip=('-y', '+y'))
            # corbel carrying the crane rail
            zc0, zc1 = (z1, z1 + 0.4) if z0 < 0 else (z0 - 0.4, z0)
            add_box(pillars, (x0, 6.1, zc0), (x1, 6.6, zc1), "Wall")
    fbxkit.mesh_object("Pillars", pillars.build("PillarsData", {"Wall": materials["Wall"]}))

    roof = fbxkit.MeshBuilder(REPEAT)
    panel_with_openings(roof, 'y', (HALL_H, HALL_H + ROOF), (-HALL_X - WALL, HALL_X + WALL),
                        (-HALL_Z - WALL, HALL_Z + WALL), SKYLIGHTS, "Wall")
    fbxkit.mesh_object("Roof", roof.build("RoofData", {"Wall": materials["Wall"]}))


def steelwork(materials):
    """Roof trusses and purlins, crane rails and the travelling crane."""
    b = fbxkit.MeshBuilder(REPEAT)
    for x in BAYS[1:-1]:
        i_beam(b, (x - 0.18, HALL_H - 0.75, -HALL_Z), (x + 0.18, HALL_H, HALL_Z), 2, "Rust")
    for z in (-6.0, -2.6, 2.6, 6.0):
        i_beam(b, (-HALL_X, HALL_H - 0.35, z - 0.12), (HALL_X, HALL_H, z + 0.12), 0, "Rust", flange=0.06, web=0.05)
    for z in (-HALL_Z + 0.6, HALL_Z - 1.0):
        i_beam(b, (-HALL_X, 6.6, z), (HALL_X, 7.05, z + 0.4), 0, "Rust", flange=0.08, web=0.08)
    # the crane: two box girders on end carriages, a trolley and a hook block
    for x in (-3.45, -2.35):
        add_box(b, (x - 0.2, 7.1, -HALL_Z + 0.7), (x + 0.2, 7.8, HALL_Z - 0.7), "Rust")
    for z in (-HALL_Z + 0.5, HALL_Z - 1.3):
        add_box(b, (-4.1, 7.05, z), (-1.7, 7.5, z + 0.8), "Rust")
    add_box(b, (-3.3, 7.8, -2.0), (-2.5, 8.15, -0.9), "Rust")
    beam(b, (-2.9, 6.45, -1.45), (-2.9, 7.8, -1.45), 0.04, 0.04, "Rust")
    add_box(b, (-3.15, 5.9, -1.7), (-2.65, 6.45, -1.2), "Rust")
    fbxkit.mesh_object("Steelwork", b.build("SteelworkData", {"Rust": materials["Rust"]}))


def container(b, lo, length, along_x, material):
    """A 20-foot container (6.06 x 2.44 x 2.59 m) with ribbed long sides."""
    w, h = 2.44, 2.59
    size = (length, h, w) if along_x else (w, h, length)
    hi = (lo[0] + size[0], lo[1] + size[1], lo[2] + size[2])
    add_box(b, lo, hi, material)
    ribs = int(length / 0.45)
    for k in range(1, ribs):
        t = k * length / ribs
        for side in (0, 1):
            if along_x:
                z0, z1 = (lo[2] - 0.04, lo[2]) if side == 0 else (hi[2], hi[2] + 0.04)
                b.box((lo[0] + t - 0.07, lo[1] + 0.1, z0), (lo[0] + t + 0.07, hi[1] - 0.1, z1), material,
                      skip=('-y', '+y'))
            else:
                x0, x1 = (lo[0] - 0.04, lo[0]) if side == 0 else (hi[0], hi[0] + 0.04)
                b.box((x0, lo[1] + 0.1, lo[2] + t - 0.07), (x1, hi[1] - 0.1, lo[2] + t + 0.07), material,
                      skip=('-y', '+y'))


def furniture(materials):
    """Containers, crates, tanks with their plinths and pipe."""
    b = fbxkit.MeshBuilder(REPEAT)
    container(b, (-13.2, 0.0, 5.6), 6.06, True, "Rust")
    container(b, (-12.6, 2.59, 5.7), 6.06, True, "Rust")
    container(b, (-4.0, 0.0, -8.0), 6.06, False, "Rust")
    for lo, size in (((-1.3, 0.0, -4.6), 1.2), ((-1.1, 0.0, -3.2), 1.1), ((-1.2, 1.2, -4.5), 1.0),
                     ((-11.5, 0.0, -7.9), 1.2), ((-10.2, 0.0, -7.7), 1.0)):
        add_box(b, lo, (lo[0] + size, lo[1] + size, lo[2] + size), "Rust", skip=('-y',))
    fbxkit.mesh_object("Containers", b.build("ContainersData", {"Rust": materials["Rust"]}))

    t = fbxkit.MeshBuilder(REPEAT)
    for x in (4.0, 8.4):
        add_box(t, (x - 1.5, 0.0, 3.1), (x + 1.5, 0.3, 6.1), "Wall", skip=('-y',))
        cylinder(t, (x, 0.3, 4.6), 1.3, 6.2, 24, "Rust", top=False)
        frustum(t, (x, 0, 4.6), 1.3, 0.25, 6.5, 7.2, 24, "Rust")
        cylinder(t, (x, 7.2, 4.6), 0.25, 0.25, 12, "Rust")
        cylinder(t, (x - 0.9, 0.3, 3.5), 0.12, 5.2, 10, "Rust")   # feed pipe up the side
    pipe_x(t, 5.3, 7.1, 5.6, 4.6, 0.18, 12, "Rust")
    fbxkit.mesh_object("Tanks", t.build("TanksData", {k: materials[k] for k in ("Wall", "Rust")}))


def railing(b, x0, x1, z, y, material, posts=None):
    """A railing along x at z on a deck at height y: posts, a top rail and a
    knee rail."""
    count = posts or max(2, int(abs(x1 - x0) / 1.5) + 1)
    for k in range(count):
        x = x0 + (x1 - x0) * k / (count - 1)
        add_box(b, (x - 0.03, y, z - 0.03), (x + 0.03, y + 1.0, z + 0.03), material, skip=('-y',))
    add_box(b, (x0 - 0.03, y + 0.97, z - 0.04), (x1 + 0.03, y + 1.05, z + 0.04), material)
    add_box(b, (x0, y + 0.48, z - 0.025), (x1, y + 0.53, z + 0.025), material)


STAIRS_X = (-6.3, -0.5)
STAIRS_Z = (7.05, 8.25)
DECK_Y = 4.0


def mezzanine(materials):
    """A steel deck along the north wall east of the middle, reached by open
    stairs rising eastwards along the wall."""
    b = fbxkit.MeshBuilder(REPEAT)
    add_box(b, (STAIRS_X[1], DECK_Y - 0.15, 6.8), (HALL_X - 0.6, DECK_Y, HALL_Z), "Rust")
    i_beam(b, (STAIRS_X[1], DECK_Y - 0.5, 6.75), (HALL_X - 0.6, DECK_Y - 0.15, 6.95), 0, "Rust",
           flange=0.05, web=0.04)
    for x in (2.2, 6.2, 10.2):
        add_box(b, (x - 0.1, 0.0, 6.75), (x + 0.1, DECK_Y - 0.5, 6.95), "Rust", skip=('-y',))
    railing(b, STAIRS_X[1], HALL_X - 0.6, 6.82, DECK_Y, "Rust")
    steps = 20
    run = (STAIRS_X[1] - STAIRS_X[0]) / steps
    rise = DECK_Y / steps
    for k in range(steps):
        x = STAIRS_X[0] + run * k
        add_box(b, (x, rise * (k + 1) - 0.05, STAIRS_Z[0]), (x + run, rise * (k + 1), STAIRS_Z[1]), "Rust")
    for z in STAIRS_Z:
        beam(b, (STAIRS_X[0], 0.1, z), (STAIRS_X[1], DECK_Y - 0.1, z), 0.05, 0.3, "Rust")
    # handrail on the open side: posts every fourth step, a rail along the pitch
    z = STAIRS_Z[0] - 0.05
    for k in range(0, steps + 1, 4):
        x = STAIRS_X[0] + run * k
        add_box(b, (x - 0.03, rise * k, z - 0.03), (x + 0.03, rise * k + 1.0, z + 0.03), "Rust", skip=('-y',))
    beam(b, (STAIRS_X[0], 1.0, z), (STAIRS_X[1], DECK_Y + 1.0, z), 0.06, 0.06, "Rust")
    fbxkit.mesh_object("Mezzanine", b.build("MezzanineData", {"Rust": materials["Rust"]}))


def fan(materials):
    """The fan in the south wall: a housing with a round throat filling a
    square opening, and the blades turning in it a quarter turn per beat."""
    cx, cy, cz = FAN_CENTRE
    n = 32
    housing = fbxkit.MeshBuilder(REPEAT)
    front, back = -HALL_Z, -HALL_Z - WALL
    circle = [(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n + 1)]
    for k in range(n):
        (ca, sa), (cb, sb) = circle[k], circle[k + 1]
        sq_a = FAN_HALF / max(abs(ca), abs(sa))
        sq_b = FAN_HALF / max(abs(cb), abs(sb))
        for z, facing in ((front, 1), (back, -1)):
            quad = [(cx + FAN_RADIUS * ca, cy + FAN_RADIUS * sa, z), (cx + sq_a * ca, cy + sq_a * sa, z),
                    (cx + sq_b * cb, cy + sq_b * sb, z), (cx + FAN_RADIUS * cb, cy + FAN_RADIUS * sb, z)]
            housing.polygon(quad if facing > 0 else list(reversed(quad)), "Rust")
        housing.polygon([(cx + FAN_RADIUS * ca, cy + FAN_RADIUS * sa, front),
                         (cx + FAN_RADIUS * cb, cy + FAN_RADIUS * sb, front),
                         (cx + FAN_RADIUS * cb, cy + FAN_RADIUS * sb, back),
                         (cx + FAN_RADIUS * ca, cy + FAN_RADIUS * sa, back)], "Rust")
    # two struts across the throat, outside, holding the motor
    beam(housing, (cx - FAN_RADIUS, cy, back - 0.12), (cx + FAN_RADIUS, cy, back - 0.12), 0.08, 0.1, "Rust")
    beam(housing, (cx, cy - FAN_RADIUS, back - 0.12), (cx, cy + FAN_RADIUS, back - 0.12), 0.08, 0.1, "Rust")
    fbxkit.mesh_object("FanHousing", housing.build("FanHousingData", {"Rust": materials["Rust"]}))

    # blades in the fan's own frame (engine space, axis along z), pitched 25 degrees
    blades = fbxkit.MeshBuilder(REPEAT)
    hub = 0.32
    for k in range(12):
        a0, a1 = 2 * math.pi * k / 12, 2 * math.pi * (k + 1) / 12
        blades.polygon([(hub * math.cos(a0), hub * math.sin(a0), -0.15), (hub * math.cos(a1), hub * math.sin(a1), -0.15),
                        (hub * math.cos(a1), hub * math.sin(a1), 0.15), (hub * math.cos(a0), hub * math.sin(a0), 0.15)],
                       "Rust")
    blades.polygon([(hub * math.cos(2 * math.pi * k / 12), hub * math.sin(2 * math.pi * k / 12), 0.15)
                    for k in range(12)], "Rust")
    blades.polygon([(hub * math.cos(-2 * math.pi * k / 12), hub * math.sin(-2 * math.pi * k / 12), -0.15)
                    for k in range(12)], "Rust")
    pitch = math.radians(25)
    for k in range(4):
        angle = math.pi / 2 * k + math.pi / 4
        radial = mathutils.Vector((math.cos(angle), math.sin(angle), 0))
        tangent = mathutils.Vector((-math.sin(angle), math.cos(angle), 0))
        chord = (tangent * math.cos(pitch) + mathutils.Vector((0, 0, 1)) * math.sin(pitch))
        normal = radial.cross(chord).normalized()
        corners = []
        for i in range(8):
            r = FAN_RADIUS - 0.1 if i & 1 else hub - 0.02
            w = (0.75 if i & 1 else 0.45) * (0.5 if i & 2 else -0.5)
            t = 0.02 if i & 4 else -0.02
            p = radial * r + chord * w + normal * t
            corners.append(tuple(p))
        blades.hexahedron(corners, "Rust")
    ob = fbxkit.mesh_object("Fan", blades.build("FanData", {"Rust": materials["Rust"]}),
                            location=fbxkit.engine_to_blender(FAN_CENTRE))
    # a quarter turn per beat; engine +z is Blender -y
    turns = DURATION / BEAT / 4
    fbxkit.key_linear(ob, "rotation_euler", [(0, (0, 0, 0)), (int(DURATION * FPS), (0, -2 * math.pi * turns, 0))])
    solid((cx - FAN_RADIUS, cy - FAN_RADIUS, cz - 0.3), (cx + FAN_RADIUS, cy + FAN_RADIUS, cz + 0.3))


def screen(materials):
    """The screen on the east wall, facing west, in a steel frame."""
    cx, cy, cz = SCREEN_CENTRE
    w, h = SCREEN_SIZE
    quad = fbxkit.MeshBuilder(REPEAT)
    # seen from the hall (looking +x) right is +z: (0, 0) lower left, (1, 1) upper right
    quad.polygon([(cx, cy - h / 2, cz - w / 2), (cx, cy - h / 2, cz + w / 2),
                  (cx, cy + h / 2, cz + w / 2), (cx, cy + h / 2, cz - w / 2)], "Screen",
                 [(0, 0), (1, 0), (1, 1), (0, 1)])
    fbxkit.mesh_object("Screen", quad.build("ScreenData", {"Screen": materials["Screen"]}))

    frame = fbxkit.MeshBuilder(REPEAT)
    back = (cx + 0.03, HALL_X)
    e = 0.18
    add_box(frame, (back[0], cy - h / 2, cz - w / 2), (back[1], cy + h / 2, cz + w / 2), "Rust", blocks=False)
    for lo, hi in (((cx - 0.06, cy - h / 2 - e, cz - w / 2 - e), (HALL_X, cy - h / 2, cz + w / 2 + e)),
                   ((cx - 0.06, cy + h / 2, cz - w / 2 - e), (HALL_X, cy + h / 2 + e, cz + w / 2 + e)),
                   ((cx - 0.06, cy - h / 2, cz - w / 2 - e), (HALL_X, cy + h / 2, cz - w / 2)),
                   ((cx - 0.06, cy - h / 2, cz + w / 2), (HALL_X, cy + h / 2, cz + w / 2 + e))):
        add_box(frame, lo, hi, "Rust")
    # two legs down to the floor
    for z in (cz - w / 2 + 0.6, cz + w / 2 - 0.6):
        add_box(frame, (HALL_X - 0.3, 0.0, z - 0.1), (HALL_X, cy - h / 2 - e, z + 0.1), "Rust", skip=('-y',))
    fbxkit.mesh_object("ScreenFrame", frame.build("ScreenFrameData", {"Rust": materials["Rust"]}))


HALL_LAMP_PIVOT = (-7.0, HALL_H - 0.75, 2.5)   # under the westmost inner truss
HALL_LAMP_DROP = 1.6                            # pivot to the shade's mouth
HALL_LAMP_TARGET = (-6.0, 0.0, 4.6)


def lights(materials):
    rig = fbxkit.empty("LightRig")
    outside_target = mathutils.Vector((0.0, 5.4, -HALL_Z - WALL))
    lamp = mathutils.Vector(LAMP_SHAFTS)
    fbxkit.light("Lamp_shafts", 'POINT', rig, energy=0.5, color=LAMP_COLOR, distance=LAMP_DECAY,
                 location=fbxkit.engine_to_blender(LAMP_SHAFTS))
    fbxkit.light("Spot_window", 'SPOT', rig, energy=4.0, color=LAMP_COLOR, distance=LAMP_DECAY, shadow=True,
                 spot_deg=100.0, inner_deg=76.0, location=fbxkit.engine_to_blender(LAMP_SHAFTS),
                 rotation_deg=aim(outside_target - lamp))
    fbxkit.light("Fill_gate", 'POINT', rig, energy=0.9, color=(0.45, 0.58, 1.0), distance=16.0,
                 location=fbxkit.engine_to_blender((-12.0, 3.5, 0.0)))
    fbxkit.light("Fill_screen", 'POINT', rig, energy=1.2, color=(0.85, 0.9, 1.0), distance=11.0,
                 location=fbxkit.engine_to_blender((HALL_X - 1.4, 4.0, 0.0)))

    # the pendant lamp, swinging from its truss a little, four beats a swing
    pendant = fbxkit.empty("HallLampRig", location=fbxkit.engine_to_blender(HALL_LAMP_PIVOT))
    frames = int(DURATION * FPS)
    fbxkit.key_linear(pendant, "rotation_euler",
                      [(f, (math.radians(2.5) * math.sin(2 * math.pi * f / FPS / 4.0), 0, 0))
                       for f in range(frames + 1)])
    mouth = -HALL_LAMP_DROP
    shade = fbxkit.MeshBuilder(REPEAT)
    beam(shade, (0, mouth + 0.45, 0), (0, 0, 0), 0.03, 0.03, "Rust")
    frustum(shade, (0, 0, 0), 0.5, 0.12, mouth, mouth + 0.45, 16, "Rust")
    shade.polygon([(0.12 * math.cos(2 * math.pi * k / 16), mouth + 0.45, -0.12 * math.sin(2 * math.pi * k / 16))
                   for k in range(16)], "Rust")
    shade.polygon([(0.16 * math.cos(-2 * math.pi * k / 12), mouth + 0.12, -0.16 * math.sin(-2 * math.pi * k / 12))
                   for k in range(12)], "LampBulb")
    fbxkit.mesh_object("HallLamp", shade.build("HallLampData", {k: materials[k] for k in ("Rust", "LampBulb")}),
                       parent=pendant)
    px, py, pz = HALL_LAMP_PIVOT
    spot = mathutils.Vector((px, py + mouth - 0.05, pz))
    fbxkit.light("Spot_hall", 'SPOT', pendant, energy=3.0, color=(1.0, 0.88, 0.7), distance=14.0, shadow=True,
                 spot_deg=100.0, inner_deg=60.0, location=fbxkit.engine_to_blender((0, mouth - 0.05, 0)),
                 rotation_deg=aim(mathutils.Vector(HALL_LAMP_TARGET) - spot))
    SOLIDS.append(((px - 0.55, py + mouth - 0.1, pz - 0.55), (px + 0.55, py, pz + 0.55)))


def aim(direction):
    """Blender Euler angles (degrees) that turn a light's -Z onto the engine
    direction `direction`."""
    d = mathutils.Vector(fbxkit.engine_to_blender(direction)).normalized()
    return [math.degrees(a) for a in d.to_track_quat('-Z', 'Y').to_euler('XYZ')]


# --- camera -----------------------------------------------------------------

# (seconds, eye, look-at point), engine space, on the bars
SCREEN_LOOK = (SCREEN_CENTRE[0], SCREEN_CENTRE[1], SCREEN_CENTRE[2])
EYE_KEYS = [
    (0.0, (-12.4, 1.5, -0.6)),      # burn1: low by the gate, facing the shafts
    (4.0, (-10.4, 1.9, 0.4)),
    (8.0, (-7.8, 2.8, 1.8)),        # burn2: rising across the hall
    (12.0, (-4.4, 4.6, 3.6)),       # looking down on the fan's beam
    (16.0, (-0.8, 5.4, 1.0)),       # burn3: down the axis onto the screen
    (20.0, (4.6, 5.0, 0.05)),
    (DURATION, (9.9, SCREEN_CENTRE[1], 0.0)),
]
LOOK_KEYS = [
    (0.0, (-2.0, 4.0, -8.0)),
    (4.0, (0.5, 4.6, -8.2)),
    (8.0, (2.5, 4.4, -8.6)),
    (12.0, (4.0, 3.6, -8.0)),
    (SCREEN_FROM, SCREEN_LOOK),     # comes to rest on the screen's centre and stays there
]


def camera_frames():
    eye = fbxkit.hermite_path(EYE_KEYS, ease_start=False)
    look = fbxkit.hermite_path(LOOK_KEYS, ease_start=False, ease_end=True)
    return [(f / FPS, eye(f / FPS), look(f / FPS)) for f in range(int(DURATION * FPS) + 1)]


def box_distance(p, lo, hi):
    d = [max(lo[k] - p[k], 0.0, p[k] - hi[k]) for k in range(3)]
    return math.sqrt(sum(c * c for c in d))


def segment_hits_box(a, b, lo, hi):
    """Slab test for the segment a..b against an axis-aligned box."""
    t0, t1 = 0.0, 1.0
    for k in range(3):
        d = b[k] - a[k]
        if abs(d) < 1e-12:
            if a[k] < lo[k] or a[k] > hi[k]:
                return False
            continue
        ta, tb = (lo[k] - a[k]) / d, (hi[k] - a[k]) / d
        if ta > tb:
            ta, tb = tb, ta
        t0, t1 = max(t0, ta), min(t1, tb)
        if t0 > t1:
            return False
    return True


def view_of(eye, target):
    f = (mathutils.Vector(target) - mathutils.Vector(eye)).normalized()
    r = f.cross(mathutils.Vector((0, 1, 0))).normalized()
    u = r.cross(f)
    return f, r, u


def check_camera(frames):
    inside_lo = (-HALL_X + MIN_CLEARANCE, MIN_CLEARANCE, -HALL_Z + MIN_CLEARANCE)
    inside_hi = (HALL_X - MIN_CLEARANCE, HALL_H - MIN_CLEARANCE, HALL_Z - MIN_CLEARANCE)
    worst = (1e9, None, None)
    for t, eye, _ in frames:
        if any(not inside_lo[k] <= eye[k] <= inside_hi[k] for k in range(3)):
            raise ValueError(f"warehouse: the camera leaves the hall at {t:.2f} s: {eye}")
        for lo, hi in SOLIDS:
            d = box_distance(eye, lo, hi)
            if d < worst[0]:
                worst = (d, t, (lo, hi))
    if worst[0] < MIN_CLEARANCE:
        raise ValueError(f"warehouse: the camera comes {worst[0]:.2f} m from the solid {worst[2]} at {worst[1]:.2f} s")
    print(f"fbxkit: warehouse camera clearance at least {worst[0]:.2f} m (at {worst[1]:.2f} s)")

    tan_v = math.tan(math.radians(VERTICAL_FOV / 2))
    tan_h = tan_v * ASPECT
    cx, cy, cz = SCREEN_CENTRE
    w, h = SCREEN_SIZE
    corners = [(cx, cy + sy * h / 2, cz + sz * w / 2) for sy in (-1, 1) for sz in (-1, 1)]
    smallest = 1.0
    for t, eye, target in frames:
        if t < SCREEN_FROM:
            continue
        f, r, u = view_of(eye, target)
        for c in corners:
            v = mathutils.Vector(c) - mathutils.Vector(eye)
            depth = v.dot(f)
            x, y = v.dot(r) / (depth * tan_h), v.dot(u) / (depth * tan_v)
            if depth <= 0 or abs(x) > 0.98 or abs(y) > 0.98:
                raise ValueError(f"warehouse: the screen corner {c} leaves the picture at {t:.2f} s ({x:.2f}, {y:.2f})")
            inset = mathutils.Vector(c).lerp(mathutils.Vector(SCREEN_CENTRE), 0.04)
            for lo, hi in SOLIDS:
                if segment_hits_box(eye, tuple(inset), lo, hi):
                    raise ValueError(f"warehouse: {lo}..{hi} hides the screen at {t:.2f} s")
        width = (mathutils.Vector(corners[1]) - mathutils.Vector(eye)).dot(r) \
            - (mathutils.Vector(corners[0]) - mathutils.Vector(eye)).dot(r)
        share = width / (2 * ((mathutils.Vector(SCREEN_CENTRE) - mathutils.Vector(eye)).dot(f)) * tan_h)
        smallest = min(smallest, share)
    end_share = share
    print(f"fbxkit: warehouse screen whole in the picture from {SCREEN_FROM:.0f} s, "
          f"{smallest:.0%} of its width at first, {end_share:.0%} at the end")

    speeds = [(mathutils.Vector(b[1]) - mathutils.Vector(a[1])).length * FPS for a, b in zip(frames, frames[1:])]
    accel = max(abs(b - a) * FPS for a, b in zip(speeds, speeds[1:]))
    turns = []
    for a, b in zip(frames, frames[1:]):
        fa, fb = view_of(a[1], a[2])[0], view_of(b[1], b[2])[0]
        turns.append(math.degrees(fa.angle(fb, 0.0)) * FPS)
    print(f"fbxkit: warehouse camera speed {min(speeds):.2f}..{max(speeds):.2f} m/s, "
          f"speed change at most {accel:.2f} m/s2, turning at most {max(turns):.1f} deg/s")


def lamp_reach():
    """Share of the hall floor that the shaft lamp sees through the openings."""
    lit = total = 0
    for i in range(28):
        for k in range(18):
            p = (-HALL_X + 0.5 + i, 0.01, -HALL_Z + 0.5 + k)
            total += 1
            blocked = any(segment_hits_box(LAMP_SHAFTS, p, lo, hi) for lo, hi in SOLIDS if lo[1] >= 0.0 or hi[1] > 0.02)
            lit += not blocked
    print(f"fbxkit: warehouse floor in sight of Lamp_shafts: {lit / total:.0%}")


def build():
    fbxkit.reset(fps=FPS, frame_end=int(DURATION * FPS))
    bpy.context.scene.name = "Warehouse"
    materials = {
        "Floor": fbxkit.material("Floor", base_color=(0.85, 0.85, 0.85), specular=0.3, roughness=0.6),
        "Wall": fbxkit.material("Wall", base_color=(0.8, 0.8, 0.8), specular=0.2, roughness=0.8),
        "Rust": fbxkit.material("Rust", base_color=(0.9, 0.9, 0.9), specular=0.4, roughness=0.45),
        "Screen": fbxkit.material("Screen", base_color=(0, 0, 0), emission=(1, 1, 1), emission_strength=1.0,
                                  specular=0.0),
        "LampBulb": fbxkit.material("LampBulb", base_color=(0, 0, 0), emission=(1.0, 0.85, 0.6),
                                    emission_strength=1.0, specular=0.0),
    }
    shell(materials)
    steelwork(materials)
    furniture(materials)
    mezzanine(materials)
    fan(materials)
    screen(materials)
    lights(materials)

    frames = camera_frames()
    check_camera(frames)
    lamp_reach()
    rig = fbxkit.empty("CameraRig")
    horizontal = math.degrees(2 * math.atan(math.tan(math.radians(VERTICAL_FOV / 2)) * ASPECT))
    cam = fbxkit.camera("WarehouseCam", rig, fov_deg=horizontal, clip=(0.1, 100.0))
    previous = None
    for frame, (_, eye, target) in enumerate(frames):
        previous = fbxkit.key_camera_look(cam, frame, eye, target, previous=previous)

    triangles = 0
    depsgraph = bpy.context.evaluated_depsgraph_get()
    for ob in bpy.context.scene.objects:
        if ob.type == 'MESH':
            mesh = ob.evaluated_get(depsgraph).data
            triangles += sum(len(p.vertices) - 2 for p in mesh.polygons)
    if triangles > MAX_TRIANGLES:
        raise ValueError(f"warehouse: {triangles} triangles, more than {MAX_TRIANGLES}")
    print(f"fbxkit: warehouse {triangles} triangles")
    fbxkit.export("data/meshes/warehouse.fbx")


build()
