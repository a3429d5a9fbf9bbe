"""Shared authoring helpers for prolusa's FBX files, run inside Blender.

Every FBX file of the project is built by a script under scenes/ that
imports this module, builds a scene with the helpers below and calls
export(). The settings here are the ones measured to survive Blender's FBX
exporter and Assimp's reader unchanged:

- one Blender unit = one unit in the file (FBX_SCALE_UNITS), Y up, -Z
  forward; Assimp triangulates and computes tangents;
- one global animation stack per file, named after the scene, starting at
  frame 0 (Assimp shifts every stack to start at 0, so a later start would be
  lost); every frame baked, keys kept wherever a value moves, no curves for
  still channels; authored keys are linear;
- light settings that Assimp drops or folds into other values are copied
  into the light object's custom properties ("castShadows", "intensity",
  "color", "decayStart", "innerAngle", "outerAngle"), which reach the
  importer as node metadata;
- cameras and lights hang under empties and nothing is parented to them
  (the exporter turns camera and light nodes but not their children);
- the header time stamp is pinned, object ids are derived from a stable
  hash of their names (Python's own string hash changes from run to run) and
  image paths are written relative to the FBX file only, so unchanged scenes
  export byte-identical files from any checkout (build.sh also runs Blender
  on one thread, see there).
"""

import datetime
import hashlib
import math
import os
import types

import bpy
import io_scene_fbx.export_fbx_bin as efb
import io_scene_fbx.fbx_utils as fbx_utils

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

FBX_SETTINGS = dict(
    axis_forward='-Z', axis_up='Y',
    apply_unit_scale=True, apply_scale_options='FBX_SCALE_UNITS', global_scale=1.0,
    bake_space_transform=False,
    use_mesh_modifiers=True, mesh_smooth_type='OFF', colors_type='SRGB',
    use_tspace=False, use_triangles=False,
    use_custom_props=True, add_leaf_bones=False,
    path_mode='STRIP',
    bake_anim=True, bake_anim_step=1.0,
    # Any change above a millionth (relative) is keyed, every frame; a
    # channel that never changes gets no curve at all.
    bake_anim_simplify_factor=1e-6,
    bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False,
    bake_anim_force_startend_keying=True,
)


class _FixedDateTime(datetime.datetime):
    @classmethod
    def now(cls, tz=None):
        return cls(2000, 1, 1)


efb.datetime = types.SimpleNamespace(datetime=_FixedDateTime)


def _stable_hash(key):
    return int.from_bytes(hashlib.sha1(repr(key).encode()).digest()[:8], "little")


fbx_utils.hash = _stable_hash  # the exporter's object ids hash their keys

# The exporter writes every image's absolute path (the FileName, Filename and
# Path records of its Texture and Video objects) beside its path relative to
# the FBX file (RelativeFilename). The absolute path names the folder the
# repository is checked out in, so the relative path takes its place too;
# readers (Assimp included) look the image up relative to the FBX file.
_video_paths = efb._gen_vid_path


def _relative_video_paths(image, scene_data):
    _absolute, relative = _video_paths(image, scene_data)
    return relative, relative


efb._gen_vid_path = _relative_video_paths

# A material's custom property "transparencyFactor" replaces the
# TransparencyFactor the exporter derives from alpha, to author values that
# alpha cannot express (below 0 or above 1).
_material_being_written = [None]
_write_material = efb.fbx_data_material_elements
_set_template_property = efb.elem_props_template_set


def _write_material_with_overrides(root, ma, scene_data):
    _material_being_written[0] = ma
    try:
        _write_material(root, ma, scene_data)
    finally:
        _material_being_written[0] = None


def _set_property_with_overrides(template, elem, ptype_name, name, value, *args, **kwargs):
    ma = _material_being_written[0]
    if ma is not None and name == b"TransparencyFactor" and "transparencyFactor" in ma:
        value = float(ma["transparencyFactor"])
    _set_template_property(template, elem, ptype_name, name, value, *args, **kwargs)


efb.fbx_data_material_elements = _write_material_with_overrides
efb.elem_props_template_set = _set_property_with_overrides


def reset(fps=24, frame_end=0, resolution=(1920, 1080)):
    """An empty scene: frames 0..frame_end at `fps`, render size `resolution`."""
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = fps
    scene.render.fps_base = 1.0
    scene.frame_start = 0
    scene.frame_end = frame_end
    scene.render.resolution_x, scene.render.resolution_y = resolution
    return scene


def _place(ob, location, rotation_deg, scale, parent):
    ob.location = location
    ob.rotation_mode = 'XYZ'
    ob.rotation_euler = [math.radians(a) for a in rotation_deg]
    ob.scale = scale
    if parent is not None:
        ob.parent = parent
    bpy.context.scene.collection.objects.link(ob)
    return ob


def empty(name, location=(0, 0, 0), rotation_deg=(0, 0, 0), scale=(1, 1, 1), parent=None):
    return _place(bpy.data.objects.new(name, None), location, rotation_deg, scale, parent)


def mesh_object(name, mesh, location=(0, 0, 0), rotation_deg=(0, 0, 0), scale=(1, 1, 1), parent=None):
    return _place(bpy.data.objects.new(name, mesh), location, rotation_deg, scale, parent)


def mesh_from(name, vertices, faces, smooth=False):
    """A mesh from vertex positions and polygons (lists of vertex indices)."""
    mesh = bpy.data.meshes.new(name)
    mesh.from_pydata(vertices, [], faces)
    mesh.update()
    set_smooth(mesh, smooth)
    return mesh


def set_smooth(mesh, smooth=True):
    for polygon in mesh.polygons:
        polygon.use_smooth = smooth


CUBE_VERTICES = [(x, y, z) for x in (-0.5, 0.5) for y in (-0.5, 0.5) for z in (-0.5, 0.5)]
# Counter-clockwise seen from outside: -X, +X, -Y, +Y, -Z, +Z.
CUBE_FACES = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]


def cube_mesh(name, size=1.0, smooth=False):
    """A cube `size` across, centred on the origin, outward faces."""
    vertices = [tuple(c * size for c in v) for v in CUBE_VERTICES]
    return mesh_from(name, vertices, CUBE_FACES, smooth)


def camera(name, parent, fov_deg=60.0, clip=(0.1, 100.0), location=(0, 0, 0), rotation_deg=(0, 0, 0)):
    """A camera under `parent` (an empty); `fov_deg` is the horizontal angle
    for a landscape render size."""
    data = bpy.data.cameras.new(name)
    data.sensor_fit = 'AUTO'
    data.lens_unit = 'FOV'
    data.angle = math.radians(fov_deg)
    data.clip_start, data.clip_end = clip
    return _place(bpy.data.objects.new(name, data), location, rotation_deg, (1, 1, 1), parent)


def light(name, kind, parent, energy=10.0, color=(1, 1, 1), distance=25.0, shadow=False,
          spot_deg=None, inner_deg=None, location=(0, 0, 0), rotation_deg=(0, 0, 0)):
    """A light of `kind` ('POINT', 'SUN', 'SPOT') under `parent` (an empty).
    Spot lights: `spot_deg` is the full outer cone, `inner_deg` the full
    inner cone."""
    data = bpy.data.lights.new(name, kind)
    data.energy = energy
    data.color = color
    data.use_shadow = shadow
    if hasattr(data, "distance"):
        data.distance = distance
    if kind == 'SPOT':
        data.spot_size = math.radians(spot_deg)
        data.spot_blend = 1.0 - inner_deg / spot_deg
    return _place(bpy.data.objects.new(name, data), location, rotation_deg, (1, 1, 1), parent)


def material(name, base_color=(0.8, 0.8, 0.8), alpha=1.0, emission=(0, 0, 0), emission_strength=0.0,
             specular=0.5, roughness=0.5):
    """A Principled BSDF material."""
    ma = bpy.data.materials.new(name)
    ma.use_nodes = True
    bsdf = ma.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*base_color, 1.0)
    bsdf.inputs["Alpha"].default_value = alpha
    bsdf.inputs["Emission"].default_value = (*emission, 1.0)
    bsdf.inputs["Emission Strength"].default_value = emission_strength
    bsdf.inputs["Specular"].default_value = specular
    bsdf.inputs["Roughness"].default_value = roughness
    return ma


def image_texture(ma, image_path, socket, normal_map=False):
    """Connects the image file at `image_path` to the Principled input
    `socket` of `ma` (through a normal-map node when `normal_map`). The file
    need not exist."""
    nodes, links = ma.node_tree.nodes, ma.node_tree.links
    node = nodes.new("ShaderNodeTexImage")
    node.image = bpy.data.images.load(image_path, check_existing=True) if os.path.exists(image_path) \
        else _missing_image(image_path)
    bsdf = nodes["Principled BSDF"]
    if normal_map:
        normal = nodes.new("ShaderNodeNormalMap")
        links.new(node.outputs["Color"], normal.inputs["Color"])
        links.new(normal.outputs["Normal"], bsdf.inputs["Normal"])
    else:
        links.new(node.outputs["Color"], bsdf.inputs[socket])
    return node


def _missing_image(image_path):
    image = bpy.data.images.new(os.path.basename(image_path), 4, 4)
    image.source = 'FILE'
    image.filepath = image_path
    return image


def save_image(path, size, pixel):
    """Writes a `size` x `size` image whose pixel (x, y) is pixel(x, y) ->
    RGBA floats; the format follows the extension (.png or .jpg)."""
    image = bpy.data.images.new(os.path.basename(path), size, size, alpha=True)
    image.pixels = [c for y in range(size) for x in range(size) for c in pixel(x, y)]
    image.filepath_raw = path
    image.file_format = 'JPEG' if path.lower().endswith(".jpg") else 'PNG'
    image.save()
    bpy.data.images.remove(image)


def armature(name, bones, length=1.0):
    """An armature object whose bones (name, parent name or None) stand
    `length` tall each, stacked along z, children connected to their parents."""
    data = bpy.data.armatures.new(name + "Data")
    ob = bpy.data.objects.new(name, data)
    bpy.context.scene.collection.objects.link(ob)
    bpy.context.view_layer.objects.active = ob
    bpy.ops.object.mode_set(mode='EDIT')
    for i, (bone_name, parent_name) in enumerate(bones):
        bone = data.edit_bones.new(bone_name)
        bone.head = (0, 0, i * length)
        bone.tail = (0, 0, (i + 1) * length)
        if parent_name is not None:
            bone.parent = data.edit_bones[parent_name]
            bone.use_connect = True
    bpy.ops.object.mode_set(mode='OBJECT')
    return ob


def skin(ob, rig, weights):
    """Binds mesh object `ob` to armature `rig`: `weights` maps a bone name to
    the vertex indices it moves fully."""
    for bone_name, vertices in weights.items():
        ob.vertex_groups.new(name=bone_name).add(vertices, 1.0, 'REPLACE')
    ob.modifiers.new("Armature", 'ARMATURE').object = rig


def key_linear(ob, path, frames_values):
    """Keys `ob`.`path` at each (frame, value); keys are made linear on export."""
    for frame, value in frames_values:
        setattr(ob, path, value)
        ob.keyframe_insert(path, frame=frame)


def key_rotation_deg(ob, frames_degrees):
    key_linear(ob, "rotation_euler", [(f, [math.radians(a) for a in d]) for f, d in frames_degrees])


def _make_keys_linear():
    for action in bpy.data.actions:
        for fcurve in action.fcurves:
            for point in fcurve.keyframe_points:
                point.interpolation = 'LINEAR'


def _mirror_light_properties(scene):
    for ob in scene.objects:
        if ob.type != 'LIGHT':
            continue
        data = ob.data
        ob["castShadows"] = int(data.use_shadow)
        ob["intensity"] = data.energy * 100.0
        ob["color"] = tuple(data.color)
        ob["decayStart"] = getattr(data, "distance", 0.0)
        if data.type == 'SPOT':
            ob["outerAngle"] = math.degrees(data.spot_size)
            ob["innerAngle"] = math.degrees(data.spot_size * (1.0 - data.spot_blend))


def _check_hierarchy(scene):
    for ob in scene.objects:
        if ob.parent is not None and ob.parent.type in ('CAMERA', 'LIGHT'):
            raise ValueError(f"{ob.name} is parented to the {ob.parent.type.lower()} {ob.parent.name}; "
                             "parent cameras and lights under empties instead")


def export(path, mirror_lights=True, **overrides):
    """Writes the current scene to `path` (relative to the repository root or
    absolute). `overrides` replace entries of FBX_SETTINGS."""
    scene = bpy.context.scene
    _check_hierarchy(scene)
    _make_keys_linear()
    if mirror_lights:
        _mirror_light_properties(scene)
    scene.frame_set(scene.frame_start)
    out = path if os.path.isabs(path) else os.path.join(REPO, path)
    os.makedirs(os.path.dirname(out), exist_ok=True)
    settings = dict(FBX_SETTINGS, **overrides)
    result = bpy.ops.export_scene.fbx(filepath=out, **settings)
    if result != {'FINISHED'}:
        raise RuntimeError(f"export of {out} failed: {result}")
    print(f"fbxkit: wrote {os.path.relpath(out, REPO)} ({os.path.getsize(out)} bytes)")


# --- Geometry and camera paths authored in engine space -------------------
#
# Scripts that lay out rooms and halls think in the engine's axes (Y up,
# right-handed); Blender is Z up. Engine (x, y, z) is Blender (x, -z, y), the
# inverse of the exporter's axis conversion, so what is built here comes out
# of the file where it was placed.


def engine_to_blender(p):
    return (p[0], -p[2], p[1])


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _normalized(a):
    length = math.sqrt(_dot(a, a))
    return (a[0] / length, a[1] / length, a[2] / length)


def polygon_normal(points):
    """Unit normal of a planar polygon whose points run counter-clockwise
    seen from its front (Newell's method)."""
    n = [0.0, 0.0, 0.0]
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    return _normalized(n)


# Corners of a hexahedron by index bits: bit 0 = +x side, bit 1 = +y, bit 2 = +z.
HEXAHEDRON_FACES = {'-x': (0, 4, 6, 2), '+x': (1, 3, 7, 5), '-y': (0, 1, 5, 4),
                    '+y': (2, 6, 7, 3), '-z': (0, 2, 3, 1), '+z': (4, 5, 7, 6)}


class MeshBuilder:
    """Polygons in engine space gathered into one Blender mesh, each with a
    material and texture coordinates. Polygons given without coordinates are
    projected on the axis plane they face most, scaled so that one texture
    repeat covers `repeat[material]` world units (`default_repeat` for
    materials not listed), upright on walls and continuous across
    neighbouring coplanar faces; every polygon thus has well-defined
    tangents."""

    def __init__(self, repeat=None, default_repeat=2.0):
        self.repeat = dict(repeat or {})
        self.default_repeat = default_repeat
        self.points = []
        self.polygons = []      # (point indices, material name, uvs)

    def polygon(self, points, material, uvs=None):
        """`points` counter-clockwise seen from the front; `uvs` one (u, v)
        per point, or None for the projection."""
        if uvs is None:
            uvs = self._projected(points, self.repeat.get(material, self.default_repeat))
        first = len(self.points)
        self.points.extend(tuple(float(c) for c in p) for p in points)
        self.polygons.append((list(range(first, first + len(points))), material, list(uvs)))

    def box(self, lo, hi, material, skip=()):
        """An axis-aligned box from corner `lo` to corner `hi`; the faces
        named in `skip` ('-x', '+x', '-y', '+y', '-z', '+z') are left out."""
        corners = [(hi[0] if i & 1 else lo[0], hi[1] if i & 2 else lo[1], hi[2] if i & 4 else lo[2])
                   for i in range(8)]
        self.hexahedron(corners, material, skip)

    def hexahedron(self, corners, material, skip=()):
        """Six faces over eight corners ordered as the index bits of
        HEXAHEDRON_FACES say (a box's corners, moved at will)."""
        for name, face in HEXAHEDRON_FACES.items():
            if name not in skip:
                self.polygon([corners[i] for i in face], material)

    @staticmethod
    def _projected(points, size):
        n = polygon_normal(points)
        up = (0.0, 1.0, 0.0) if abs(n[1]) < 0.7 else (0.0, 0.0, -1.0)
        u_axis = _normalized(_cross(up, n))
        v_axis = _cross(n, u_axis)
        return [(_dot(p, u_axis) / size, _dot(p, v_axis) / size) for p in points]

    def triangle_count(self):
        return sum(len(indices) - 2 for indices, _, _ in self.polygons)

    def build(self, name, materials):
        """The mesh `name`; `materials` maps the material names used to
        Blender materials, and their order is the mesh's slot order."""
        order = list(materials)
        mesh = bpy.data.meshes.new(name)
        mesh.from_pydata([engine_to_blender(p) for p in self.points], [],
                         [indices for indices, _, _ in self.polygons])
        for slot in order:
            mesh.materials.append(materials[slot])
        layer = mesh.uv_layers.new(name="UVMap")
        for polygon, (_, material, uvs) in zip(mesh.polygons, self.polygons):
            polygon.material_index = order.index(material)
            for loop_index, uv in zip(polygon.loop_indices, uvs):
                layer.data[loop_index].uv = uv
        mesh.update()
        set_smooth(mesh, False)
        return mesh


def rectangles_around(u_range, v_range, holes):
    """The rectangle u_range x v_range less the rectangular `holes` ((u0,
    u1), (v0, v1)), as a list of rectangles in the same form: vertical
    strips between the holes' u edges, each split around the holes that
    span it, bottom to top."""
    cuts = sorted({u_range[0], u_range[1], *[c for hole in holes for c in hole[0]]})
    rectangles = []
    for u0, u1 in zip(cuts, cuts[1:]):
        spanning = sorted(hole[1] for hole in holes if hole[0][0] <= u0 and u1 <= hole[0][1])
        v = v_range[0]
        for h0, h1 in spanning:
            if h0 > v:
                rectangles.append(((u0, u1), (v, h0)))
            v = max(v, h1)
        if v < v_range[1]:
            rectangles.append(((u0, u1), (v, v_range[1])))
    return rectangles


def hermite_path(keys, ease_start=True, ease_end=True):
    """A function of time through `keys`, a list of (seconds, value tuple)
    in time order: a cubic Hermite curve whose tangents at inner keys are
    the Catmull-Rom slopes over the neighbouring keys (so speed changes
    smoothly through them). At the first and last key the tangent is zero
    when easing there (the curve starts from rest or comes to rest), else
    the slope towards the neighbouring key. Times outside the keys hold the
    end values."""
    times = [t for t, _ in keys]
    values = [tuple(float(c) for c in v) for _, v in keys]
    last = len(keys) - 1

    def slope(i, j):
        return tuple((b - a) / (times[j] - times[i]) for a, b in zip(values[i], values[j]))

    slopes = []
    for i in range(len(keys)):
        if (i == 0 and ease_start) or (i == last and ease_end):
            slopes.append(tuple(0.0 for _ in values[i]))
        else:
            slopes.append(slope(max(i - 1, 0), min(i + 1, last)))

    def at(t):
        if t <= times[0]:
            return values[0]
        if t >= times[-1]:
            return values[-1]
        i = max(k for k in range(len(times) - 1) if times[k] <= t)
        h = times[i + 1] - times[i]
        s = (t - times[i]) / h
        h00, h10 = 2 * s ** 3 - 3 * s ** 2 + 1, s ** 3 - 2 * s ** 2 + s
        h01, h11 = -2 * s ** 3 + 3 * s ** 2, s ** 3 - s ** 2
        return tuple(h00 * a + h10 * h * ma + h01 * b + h11 * h * mb
                     for a, b, ma, mb in zip(values[i], values[i + 1], slopes[i], slopes[i + 1]))
    return at


def key_camera_look(cam, frame, eye, target, up=(0.0, 1.0, 0.0), previous=None):
    """Keys camera `cam` (a child of an unrotated empty at the origin) at
    `frame` at engine position `eye`, looking at engine point `target` with
    `up` upwards. Returns the Euler rotation to pass as `previous` next
    time, which keeps successive angles continuous."""
    import mathutils
    f = mathutils.Vector(engine_to_blender(_normalized(_sub(target, eye))))
    u = mathutils.Vector(engine_to_blender(up))
    right = f.cross(u).normalized()
    u = right.cross(f).normalized()
    basis = mathutils.Matrix((right, u, -f)).transposed()   # Blender cameras look down -Z, up +Y
    euler = basis.to_euler('XYZ', previous) if previous is not None else basis.to_euler('XYZ')
    cam.location = engine_to_blender(eye)
    cam.rotation_euler = euler
    cam.keyframe_insert("location", frame=frame)
    cam.keyframe_insert("rotation_euler", frame=frame)
    return euler
