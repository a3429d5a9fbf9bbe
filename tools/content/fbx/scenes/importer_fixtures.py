"""Test fixtures of the FBX importer, under tests/fixtures/fbx/: small files,
each showing one behaviour (see tests/engine/import/). Run through
tools/content/fbx/build.sh. The tests state the values authored here; keep
both in step."""

import math
import os
import sys
import tempfile

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402

OUT = os.path.join(fbxkit.REPO, "tests", "fixtures", "fbx")


def out(name):
    return os.path.join(OUT, name)


def hierarchy():
    """Nested empties and meshes with non-uniform scale; linked duplicates;
    a mesh without a material."""
    fbxkit.reset()
    cube = fbxkit.cube_mesh("CubeData")
    cube.materials.append(fbxkit.material("Plain"))
    root = fbxkit.empty("Root", location=(1, 2, 3), rotation_deg=(0, 0, 90), scale=(2, 2, 2))
    fbxkit.mesh_object("ChildA", cube, location=(1, 0, 0), scale=(1, 2, 0.5), parent=root)
    child_b = fbxkit.empty("ChildB", location=(0, 1, 0), rotation_deg=(90, 0, 0), parent=root)
    fbxkit.mesh_object("Grandchild", fbxkit.cube_mesh("BareData"), location=(0, 0, 2), parent=child_b)
    twin = fbxkit.cube_mesh("TwinData")
    fbxkit.mesh_object("Twin1", twin, location=(-3, 0, 0))
    fbxkit.mesh_object("Twin2", twin, location=(-5, 0, 0))
    fbxkit.export(out("hierarchy.fbx"))


def assign_materials(mesh, face_materials):
    for polygon, index in zip(mesh.polygons, face_materials):
        polygon.material_index = index


def material_order():
    """Meshes whose first polygon does not use material slot 0: Strip (slots
    MatFirst, MatSecond; polygons 1, 0, 1) and Trio (slots MatA, MatB, MatC;
    polygons 2, 0, 2, 2: MatB unused)."""
    fbxkit.reset()
    for name, slots, polygons, y in [("Strip", ["MatFirst", "MatSecond"], [1, 0, 1], 0),
                                     ("Trio", ["MatA", "MatB", "MatC"], [2, 0, 2, 2], 2)]:
        vertices = [(x, dy, 0) for x in range(len(polygons) + 1) for dy in (0, 1)]
        faces = [(2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1) for i in range(len(polygons))]
        data = fbxkit.mesh_from(name + "Data", vertices, faces)
        for slot in slots:
            data.materials.append(fbxkit.material(slot))
        assign_materials(data, polygons)
        fbxkit.mesh_object(name, data, location=(0, y, 0))
    fbxkit.export(out("material-order.fbx"))


def materials():
    """Two materials on one mesh; colour conversion; opacity cases."""
    fbxkit.reset()
    wall = fbxkit.cube_mesh("WallData")
    wall.materials.append(fbxkit.material("MatStone", base_color=(0.5, 0.25, 0.125), specular=0.5,
                                          roughness=0.3))
    wall.materials.append(fbxkit.material("MatTrim", base_color=(0.2, 0.2, 0.2), emission=(0.1, 0.2, 0.3),
                                          emission_strength=2.0))
    assign_materials(wall, [0, 0, 0, 0, 1, 1])
    fbxkit.mesh_object("Wall", wall)
    cases = [("Opaque", 1.0, None), ("Glass", 0.75, None), ("Over", 1.0, 1.5)]
    for i, (name, alpha, transparency) in enumerate(cases):
        data = fbxkit.mesh_from(name + "Data", [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], [(0, 1, 2, 3)])
        ma = fbxkit.material(name, alpha=alpha)
        if transparency is not None:
            ma["transparencyFactor"] = transparency
        data.materials.append(ma)
        fbxkit.mesh_object(name, data, location=(2 + 2 * i, 0, 0))
    fbxkit.export(out("materials.fbx"))


QUAD = ([(-0.5, -0.5, 0), (0.5, -0.5, 0), (0.5, 0.5, 0), (-0.5, 0.5, 0)], [(0, 1, 2, 3)])
CORNER_COLORS = [(1, 0, 0, 1), (0, 1, 0, 1), (0, 0, 1, 0.25), (1, 1, 1, 0)]


def vertex_colors():
    """A quad whose four corners carry different RGBA colours."""
    fbxkit.reset()
    data = fbxkit.mesh_from("ColoredData", *QUAD)
    layer = data.color_attributes.new("Col", 'BYTE_COLOR', 'CORNER')
    for loop in data.loops:
        layer.data[loop.index].color = CORNER_COLORS[loop.vertex_index]
    fbxkit.mesh_object("Colored", data)
    fbxkit.export(out("vertex-colors.fbx"))


def uv_sets():
    """A quad with two UV maps: the second is the first times four."""
    fbxkit.reset()
    data = fbxkit.mesh_from("TwoUVData", *QUAD)
    main = data.uv_layers.new(name="UVMain")
    detail = data.uv_layers.new(name="UVDetail")
    for loop in data.loops:
        x, y, _ = QUAD[0][loop.vertex_index]
        main.data[loop.index].uv = (x + 0.5, y + 0.5)
        detail.data[loop.index].uv = (4 * (x + 0.5), 4 * (y + 0.5))
    fbxkit.mesh_object("TwoUV", data)
    fbxkit.export(out("uv-sets.fbx"))


def textures():
    """One material with a base colour, a normal map, a specular map, a
    second colour image (on emission) and an image whose file is missing
    (on roughness)."""
    fbxkit.reset()
    solid = {"wall_diffuse.png": (0.8, 0.5, 0.2, 1), "wall_norm.png": (0.5, 0.5, 1, 1),
             "WALL_SPEC.jpg": (0.3, 0.3, 0.3, 1), "wall_glow.png": (1, 1, 0, 1)}
    for name, rgba in solid.items():
        fbxkit.save_image(out(name), 4, lambda x, y, rgba=rgba: rgba)
    data = fbxkit.mesh_from("TexturedData", *QUAD)
    data.uv_layers.new(name="UVMap")
    ma = fbxkit.material("MatWall")
    fbxkit.image_texture(ma, out("wall_diffuse.png"), "Base Color")
    fbxkit.image_texture(ma, out("wall_norm.png"), "Normal", normal_map=True)
    fbxkit.image_texture(ma, out("WALL_SPEC.jpg"), "Specular")
    fbxkit.image_texture(ma, out("wall_glow.png"), "Emission")
    fbxkit.image_texture(ma, out("missing_rough.png"), "Roughness")
    data.materials.append(ma)
    fbxkit.mesh_object("Textured", data)
    fbxkit.export(out("textures.fbx"))


def embedded_texture():
    """A quad whose material has a colour image and a normal map, both
    embedded in the FBX file; the image files are not kept beside it. Each
    4 x 4 image has a different colour in every pixel (see the tests)."""
    fbxkit.reset()
    data = fbxkit.mesh_from("PaperData", *QUAD)
    data.uv_layers.new(name="UVMap")
    ma = fbxkit.material("MatPaper")
    with tempfile.TemporaryDirectory() as folder:
        paper, normal = os.path.join(folder, "paper.png"), os.path.join(folder, "paper_norm.png")
        fbxkit.save_image(paper, 4, lambda x, y: (x / 3, y / 3, 0.5, 1))
        fbxkit.save_image(normal, 4, lambda x, y: (0.5, 0.5, 1, (1 + x + 4 * y) / 16))
        fbxkit.image_texture(ma, paper, "Base Color")
        fbxkit.image_texture(ma, normal, "Normal", normal_map=True)
        data.materials.append(ma)
        fbxkit.mesh_object("Paper", data)
        fbxkit.export(out("embedded-texture.fbx"), path_mode='COPY', embed_textures=True)


def lights(name, mirror_lights):
    """A spot (full cones 60 and 30 degrees, shadows, a colour whose largest
    channel is not 1), a point lamp without shadows and a sun, under one
    rig."""
    fbxkit.reset()
    rig = fbxkit.empty("LightRig", location=(0, 0, 4))
    fbxkit.light("Spot", 'SPOT', rig, energy=1000.0, color=(0.5, 0.45, 0.4), distance=15.0, shadow=True,
                 spot_deg=60.0, inner_deg=30.0, rotation_deg=(30, 0, 0))
    fbxkit.light("Lamp", 'POINT', rig, energy=100.0, color=(0.2, 0.4, 1.0), distance=5.0, shadow=False,
                 location=(2, 0, 0))
    fbxkit.light("Sun", 'SUN', rig, energy=3.0, shadow=True, rotation_deg=(45, 0, 0))
    fbxkit.export(out(name), mirror_lights=mirror_lights)


def animation(name, **axes):
    """Two seconds at 24 fps: a camera rig sliding along x with the camera
    turning about its z axis, a cube spinning one full turn about z (rotation
    only) and a still empty."""
    fbxkit.reset(frame_end=48)
    rig = fbxkit.empty("CamRig")
    fbxkit.key_linear(rig, "location", [(0, (0, -10, 2)), (48, (4, -10, 2))])
    cam = fbxkit.camera("Cam", rig, fov_deg=60.0, clip=(0.5, 200.0))
    fbxkit.key_rotation_deg(cam, [(0, (80, 0, 0)), (48, (80, 0, 30))])
    spinner = fbxkit.mesh_object("Spinner", fbxkit.cube_mesh("SpinnerData"), location=(3, 0, 1))
    fbxkit.key_rotation_deg(spinner, [(0, (0, 0, 0)), (48, (0, 0, 360))])
    fbxkit.empty("Still", location=(-2, 0, 0))
    fbxkit.export(out(name), **axes)


def two_stacks():
    """Two NLA strips on one object: the exporter writes one stack per strip."""
    fbxkit.reset(frame_end=24)
    mover = fbxkit.empty("Mover")
    tracks = mover.animation_data_create().nla_tracks
    for i, (action_name, axis) in enumerate([("SlideX", 0), ("SlideY", 1)]):
        fbxkit.key_linear(mover, "location", [(0, (0, 0, 0)), (24, tuple(2.0 if a == axis else 0 for a in range(3)))])
        action = mover.animation_data.action
        action.name = action_name
        mover.animation_data.action = None
        track = tracks.new()
        track.strips.new(action_name, 0, action)
        mover.location = (0, 0, 0)
    fbxkit.export(out("two-stacks.fbx"), bake_anim_use_nla_strips=True)


def skeleton():
    """An armature of three chained bones (Hip, Spine, Head) with a cube
    skinned to the first two."""
    fbxkit.reset()
    rig = fbxkit.armature("Rig", [("Hip", None), ("Spine", "Hip"), ("Head", "Spine")])
    body = fbxkit.mesh_object("Body", fbxkit.cube_mesh("BodyData"), parent=rig)
    fbxkit.skin(body, rig, {"Hip": [0, 2, 4, 6], "Spine": [1, 3, 5, 7]})
    fbxkit.export(out("skeleton.fbx"))


hierarchy()
material_order()
materials()
vertex_colors()
uv_sets()
textures()
embedded_texture()
lights("lights.fbx", mirror_lights=True)
lights("lights-plain.fbx", mirror_lights=False)
animation("animation.fbx")
animation("animation-zup.fbx", axis_up='Z', axis_forward='Y')
two_stacks()
skeleton()
