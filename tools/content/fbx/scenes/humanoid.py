"""The figure of the room sequence, data/meshes/humanoid.fbx: the surface
that the room scene's half a million particles are seeded on.

One mesh object "Humanoid" with one material, so the file holds exactly one
mesh: a standing figure HEIGHT units tall, feet on y = 0, centred on the
origin and facing +z (engine space). The body is a skeleton of joints
wrapped by Blender's Skin modifier and smoothed by subdivision, then rebuilt
by voxel remeshing (which also merges the overlaps at the joints, so no
surface hides inside the body) and triangulated: whole triangles of nearly
equal area, so particles that are spread evenly over the triangles are
spread evenly over the body.

The particles read the vertex positions as stored, without the node's
transform, so the vertices are stored in engine space and the node carries
no transform at all (the object is turned to cancel the exporter's axis
conversion). The script refuses to export a mesh whose triangle areas are
too uneven or whose size is off. Run through tools/content/fbx/build.sh."""

import math
import os
import statistics
import sys

import bmesh
import bpy
import mathutils

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402

HEIGHT = 7.8               # engine units, feet to crown
VOXEL = 0.125              # remesh grid, engine units
TRIANGLES = (2500, 8000)   # accepted triangle count
MAX_AREA_SPREAD = 4.0      # largest area / smallest area of the middle 98 % of triangles
RELAX_ROUNDS = 20

# Joints of a figure 1.8 tall (Blender space: z up, the figure faces -y),
# with the Skin radii (across, front to back) around each.
JOINTS = {
    "pelvis": ((0.0, 0.0, 1.00), (0.19, 0.13)),
    "waist": ((0.0, 0.01, 1.17), (0.17, 0.125)),
    "chest": ((0.0, 0.0, 1.35), (0.21, 0.145)),
    "neck": ((0.0, 0.01, 1.53), (0.07, 0.07)),
    "jaw": ((0.0, -0.01, 1.61), (0.085, 0.09)),
    "skull": ((0.0, 0.0, 1.70), (0.11, 0.12)),
    "crown": ((0.0, 0.005, 1.78), (0.085, 0.095)),
}
SIDE_JOINTS = {            # left side (+x); the right side mirrors it
    "shoulder": ((0.21, 0.01, 1.46), (0.075, 0.075)),
    "elbow": ((0.30, 0.03, 1.19), (0.055, 0.055)),
    "wrist": ((0.37, 0.0, 0.95), (0.042, 0.036)),
    "hand": ((0.40, -0.01, 0.85), (0.055, 0.028)),
    "hip": ((0.10, 0.0, 0.93), (0.115, 0.115)),
    "knee": ((0.115, -0.01, 0.52), (0.075, 0.075)),
    "ankle": ((0.125, 0.02, 0.09), (0.055, 0.055)),
    "toe": ((0.135, -0.12, 0.03), (0.055, 0.035)),
}
BONES = [("pelvis", "waist"), ("waist", "chest"), ("chest", "neck"), ("neck", "jaw"), ("jaw", "skull"),
         ("skull", "crown")]
SIDE_BONES = [("chest", "shoulder"), ("shoulder", "elbow"), ("elbow", "wrist"), ("wrist", "hand"),
              ("pelvis", "hip"), ("hip", "knee"), ("knee", "ankle"), ("ankle", "toe")]


def skeleton():
    names, points, radii = [], [], []
    for name, (p, r) in JOINTS.items():
        names.append(name)
        points.append(p)
        radii.append(r)
    for side, sign in (("L", 1), ("R", -1)):
        for name, ((x, y, z), r) in SIDE_JOINTS.items():
            names.append(f"{name}.{side}")
            points.append((sign * x, y, z))
            radii.append(r)
    index = {name: i for i, name in enumerate(names)}

    def joint(name, side):
        return index[name] if name in index else index[f"{name}.{side}"]
    edges = [(index[a], index[b]) for a, b in BONES]
    edges += [(joint(a, s), joint(b, s)) for s in ("L", "R") for a, b in SIDE_BONES]
    return points, edges, radii


def evaluated_copy(ob, name):
    """The object's mesh with its modifiers applied, as a new mesh."""
    depsgraph = bpy.context.evaluated_depsgraph_get()
    mesh = bpy.data.meshes.new_from_object(ob.evaluated_get(depsgraph))
    mesh.name = name
    return mesh


def apply_modifiers(ob, name):
    mesh = evaluated_copy(ob, name)
    ob.modifiers.clear()
    ob.data = mesh
    return mesh


def relax(bm, rounds):
    """Evens out the faces: each round moves every vertex half way to the
    area-weighted centre of the faces around it, within the surface's
    tangent plane (along the normal it does not move, so the shape stays).
    Large faces pull their corners harder, which shrinks them and grows
    their small neighbours."""
    for _ in range(rounds):
        bm.normal_update()
        moves = []
        for v in bm.verts:
            weight, centre = 0.0, mathutils.Vector()
            for f in v.link_faces:
                area = f.calc_area()
                weight += area
                centre += f.calc_center_median() * area
            step = centre / weight - v.co
            step -= v.normal * step.dot(v.normal)
            moves.append(step * 0.5)
        for v, step in zip(bm.verts, moves):
            v.co += step


def triangle_areas(mesh):
    return [p.area for p in mesh.polygons]


def build():
    fbxkit.reset()
    bpy.context.scene.name = "Humanoid"
    points, edges, radii = skeleton()
    data = bpy.data.meshes.new("HumanoidSkeleton")
    data.from_pydata(points, edges, [])
    ob = fbxkit.mesh_object("Humanoid", data)
    ob.modifiers.new("Skin", 'SKIN')
    for i, r in enumerate(radii):
        data.skin_vertices[0].data[i].radius = r
    data.skin_vertices[0].data[0].use_root = True
    ob.modifiers.new("Subdivision", 'SUBSURF').levels = 2
    body = apply_modifiers(ob, "HumanoidBody")

    low = min(v.co.z for v in body.vertices)
    high = max(v.co.z for v in body.vertices)
    scale = HEIGHT / (high - low)
    body.transform(mathutils.Matrix.Scale(scale, 4) @ mathutils.Matrix.Translation((0, 0, -low)))

    remesh = ob.modifiers.new("Remesh", 'REMESH')
    remesh.mode = 'VOXEL'
    remesh.voxel_size = VOXEL
    remesh.adaptivity = 0.0
    smooth = ob.modifiers.new("Smooth", 'SMOOTH')
    smooth.factor = 0.5
    smooth.iterations = 4
    mesh = apply_modifiers(ob, "HumanoidData")

    bm = bmesh.new()
    bm.from_mesh(mesh)
    relax(bm, RELAX_ROUNDS)
    bmesh.ops.triangulate(bm, faces=bm.faces[:], quad_method='BEAUTY', ngon_method='BEAUTY')
    # feet exactly on the floor, crown at HEIGHT, the figure centred on the vertical axis
    xs = [v.co.x for v in bm.verts]
    ys = [v.co.y for v in bm.verts]
    zs = [v.co.z for v in bm.verts]
    shift = mathutils.Vector((-(min(xs) + max(xs)) / 2, -(min(ys) + max(ys)) / 2, -min(zs)))
    bmesh.ops.translate(bm, verts=bm.verts[:], vec=shift)
    bmesh.ops.scale(bm, verts=bm.verts[:], vec=[HEIGHT / (max(zs) - min(zs))] * 3)
    # stored in engine space: Blender (x, y, z) becomes (x, z, -y)
    bmesh.ops.rotate(bm, verts=bm.verts[:], cent=(0, 0, 0), matrix=mathutils.Matrix.Rotation(-math.pi / 2, 3, 'X'))
    bm.to_mesh(mesh)
    bm.free()
    mesh.update()
    fbxkit.set_smooth(mesh, True)
    ob.rotation_euler = (math.pi / 2, 0, 0)   # cancels the exporter's turn: the node is the identity

    check(mesh)
    mesh.materials.append(fbxkit.material("Humanoid", base_color=(0.8, 0.8, 0.8), specular=0.3, roughness=0.5))
    fbxkit.export("data/meshes/humanoid.fbx")


def check(mesh):
    count = len(mesh.polygons)
    if any(len(p.vertices) != 3 for p in mesh.polygons):
        raise ValueError("humanoid: the mesh is not all triangles")
    if not TRIANGLES[0] <= count <= TRIANGLES[1]:
        raise ValueError(f"humanoid: {count} triangles, outside {TRIANGLES}")
    lo = [min(v.co[k] for v in mesh.vertices) for k in range(3)]
    hi = [max(v.co[k] for v in mesh.vertices) for k in range(3)]
    if abs(lo[1]) > 1e-5 or abs(hi[1] - HEIGHT) > 0.1 or max(abs(c) for c in lo + hi) > 8.0:
        raise ValueError(f"humanoid: bounds {lo}..{hi} are off")
    areas = sorted(triangle_areas(mesh))
    trimmed = areas[len(areas) // 100: len(areas) - len(areas) // 100]
    spread = trimmed[-1] / trimmed[0]
    mean = statistics.fmean(areas)
    variation = statistics.pstdev(areas) / mean
    print(f"fbxkit: humanoid {count} triangles, {len(mesh.vertices)} vertices, area {sum(areas):.1f}, "
          f"triangle area mean {mean:.4f}, variation {variation:.2f}, middle 98 % within {spread:.2f} times, "
          f"smallest {areas[0]:.5f}, largest {areas[-1]:.4f}; bounds "
          f"({lo[0]:.2f}, {lo[1]:.2f}, {lo[2]:.2f})..({hi[0]:.2f}, {hi[1]:.2f}, {hi[2]:.2f})")
    if spread > MAX_AREA_SPREAD:
        raise ValueError(f"humanoid: triangle areas spread {spread:.1f} times (at most {MAX_AREA_SPREAD})")


build()
