"""The large file of the import benchmark (tools/bench/ImportBench.cpp): a
smooth 224 x 224 quad grid, 100352 triangles after triangulation, with one
UV map, written to build/bench/grid-100k.fbx (not committed). Run:
tools/content/fbx/build.sh tools/content/fbx/bench_grid.py"""

import os
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fbxkit  # noqa: E402

QUADS = 224

fbxkit.reset()
bpy.ops.mesh.primitive_grid_add(x_subdivisions=QUADS, y_subdivisions=QUADS, size=10.0, calc_uvs=True)
grid = bpy.context.active_object
grid.name = "Grid"
fbxkit.set_smooth(grid.data, True)
fbxkit.export(os.path.join(fbxkit.REPO, "build", "bench", "grid-100k.fbx"))
