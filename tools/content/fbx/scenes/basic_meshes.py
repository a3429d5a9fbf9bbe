"""The shared meshes of the show, under data/meshes/:

- cube.fbx: a cube one unit across, centred on the origin, flat faces with
  outward normals and one UV map (each face covers the whole image); scenes
  scale it up as a sky box and as a surrounding volume;
- rounded-cube.fbx: a cube about one unit across with rounded edges and
  smooth normals, 108 triangles, no UVs; the cubes scene draws it 2000
  times instanced.

Run through tools/content/fbx/build.sh."""

import os
import sys

import bpy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import fbxkit  # noqa: E402

FACE_UVS = [(0, 0), (1, 0), (1, 1), (0, 1)]


def cube():
    fbxkit.reset()
    data = fbxkit.cube_mesh("CubeData")
    uv = data.uv_layers.new(name="UVMap")
    for polygon in data.polygons:
        for corner, loop_index in enumerate(polygon.loop_indices):
            uv.data[loop_index].uv = FACE_UVS[corner]
    data.materials.append(fbxkit.material("Cube", base_color=(0.8, 0.8, 0.8)))
    fbxkit.mesh_object("Cube", data)
    fbxkit.export("data/meshes/cube.fbx")


def rounded_cube():
    fbxkit.reset()
    data = fbxkit.cube_mesh("RoundedCubeData")
    fbxkit.set_smooth(data, True)
    data.use_auto_smooth = True
    data.materials.append(fbxkit.material("RoundedCube", base_color=(0.1, 0.1, 0.1)))
    ob = fbxkit.mesh_object("RoundedCube", data)
    # Hardened normals keep the flat sides flat while the rounded edges shade smoothly.
    bevel = ob.modifiers.new("Bevel", 'BEVEL')
    bevel.width = 0.12
    # Two segments a rounded edge: the cubes cover at most a few dozen pixels
    # on screen, where four (300 triangles) looked the same at 1280x720 and
    # cost the cubes sequence nearly three times the vertex work.
    bevel.segments = 2
    bevel.harden_normals = True
    fbxkit.export("data/meshes/rounded-cube.fbx")


cube()
rounded_cube()
