"""Camera work for the FBX scripts that choreograph a sequence frame by frame.

The intro, greetings and cubes scripts plan a camera path (and animated
nodes) in engine space with mathutils vectors, check the framing and the
motion, and key every frame. This module holds what they share: the lens the
scenes give their cameras, the camera rig, keying of cameras and nodes from
engine-space poses, smooth curves through keys, the motion limits check and
the view tests used by the framing checks. Engine space is Y up, Blender Z
up: engine (x, y, z) is Blender (x, -z, y).
"""

import math

import mathutils

import fbxkit

Vector = mathutils.Vector
Matrix = mathutils.Matrix

FOV_Y = 60.0                    # the scenes set 60 degrees vertical, 16:9
ASPECT = 16.0 / 9.0
TAN_Y = math.tan(math.radians(FOV_Y / 2))
TAN_X = TAN_Y * ASPECT

# A root-level object's node gets the exporter's axis conversion times its
# Blender matrix, so a Blender matrix ENGINE_TO_BLENDER @ M reaches the engine
# as node matrix M, the mesh data read in node space.
ENGINE_TO_BLENDER = Matrix(((1, 0, 0, 0), (0, 0, -1, 0), (0, 1, 0, 0), (0, 0, 0, 1)))


def rigged_camera(rig_name, camera_name):
    """A camera with the scenes' lens under a new empty at the origin."""
    rig = fbxkit.empty(rig_name)
    return fbxkit.camera(camera_name, rig, fov_deg=math.degrees(2 * math.atan(TAN_X)), clip=(0.1, 400.0))


def key_node(ob, frame, matrix, previous=None):
    """Keys root-level object `ob` at `frame` to the engine node matrix
    `matrix`; returns the Euler angles, to pass back as `previous` on the
    next frame so that the angles stay continuous."""
    location, rotation, scale = (ENGINE_TO_BLENDER @ matrix).decompose()
    euler = rotation.to_euler('XYZ', previous) if previous else rotation.to_euler('XYZ')
    ob.location, ob.rotation_euler, ob.scale = location, euler, scale
    for path in ("location", "rotation_euler", "scale"):
        ob.keyframe_insert(path, frame=frame)
    return euler


def key_camera(cam, frame, eye, forward, up=Vector((0, 1, 0)), previous=None):
    """Keys camera `cam` (under an identity empty) at `frame` at engine
    position `eye` looking along `forward`, `up` upwards; returns the Euler
    angles (see key_node)."""
    to_blender = ENGINE_TO_BLENDER.to_3x3()
    f = (to_blender @ forward).normalized()
    right = f.cross(to_blender @ up).normalized()
    basis = Matrix((right, right.cross(f), -f)).transposed()   # Blender cameras look down -Z, up +Y
    euler = basis.to_euler('XYZ', previous) if previous else basis.to_euler('XYZ')
    cam.location, cam.rotation_euler = to_blender @ eye, euler
    cam.keyframe_insert("location", frame=frame)
    cam.keyframe_insert("rotation_euler", frame=frame)
    return euler


class Spline:
    """A smooth curve through keys (time, value[, velocity]) made of cubic
    Hermite pieces, its velocity continuous across keys. A key without a
    velocity takes the slope of its neighbours (non-uniform Catmull-Rom); the
    first and last keys rest unless given one. Values are numbers or
    vectors."""

    def __init__(self, keys):
        self.scalar = not hasattr(keys[0][1], "__len__")
        self.times = [k[0] for k in keys]
        self.values = [self._list(k[1]) for k in keys]
        self.velocities = []
        for i, key in enumerate(keys):
            if len(key) > 2:
                self.velocities.append(self._list(key[2]))
            elif i in (0, len(keys) - 1):
                self.velocities.append([0.0] * len(self.values[i]))
            else:
                (t0, t1, t2), (p0, p1, p2) = self.times[i - 1:i + 2], self.values[i - 1:i + 2]
                self.velocities.append([((c2 - c1) / (t2 - t1) * (t1 - t0) + (c1 - c0) / (t1 - t0) * (t2 - t1))
                                        / (t2 - t0) for c0, c1, c2 in zip(p0, p1, p2)])

    @staticmethod
    def _list(value):
        return [float(c) for c in value] if hasattr(value, "__len__") else [float(value)]

    def __call__(self, t):
        times = self.times
        if t <= times[0] or t >= times[-1]:
            value = self.values[0 if t <= times[0] else -1]
        else:
            i = max(k for k in range(len(times) - 1) if times[k] <= t)
            h = times[i + 1] - times[i]
            s = (t - times[i]) / h
            weights = (2 * s ** 3 - 3 * s ** 2 + 1, (s ** 3 - 2 * s ** 2 + s) * h,
                       -2 * s ** 3 + 3 * s ** 2, (s ** 3 - s ** 2) * h)
            value = [sum(w * c for w, c in zip(weights, cs)) for cs in
                     zip(self.values[i], self.velocities[i], self.values[i + 1], self.velocities[i + 1])]
        return value[0] if self.scalar else Vector(value)


def smoothstep(a, b, t):
    s = min(max((t - a) / (b - a), 0.0), 1.0)
    return s * s * (3 - 2 * s)


def check_motion(name, frames, fps, **limits):
    """Refuses a camera path, (eye, forward) per frame at `fps`, whose speed
    (units/s), acceleration (units/s^2), turn rate (degrees/s) or turn
    acceleration (degrees/s^2) goes beyond `limits`."""
    steps = list(zip(frames, frames[1:]))
    velocities = [(b[0] - a[0]) * fps for a, b in steps]
    turns = [math.degrees(a[1].angle(b[1], 0.0)) * fps for a, b in steps]
    measured = dict(speed=max(v.length for v in velocities),
                    acceleration=max((b - a).length * fps for a, b in zip(velocities, velocities[1:])),
                    turn=max(turns),
                    turn_acceleration=max(abs(b - a) * fps for a, b in zip(turns, turns[1:])))
    print(f"fbxkit: {name}: " + ", ".join(f"{k} {v:.1f}" for k, v in measured.items()))
    for key, limit in limits.items():
        if measured[key] > limit:
            raise ValueError(f"{name}: {key} {measured[key]:.1f} is beyond {limit}")


def view_matrix(eye, forward):
    """World to camera for a camera at `eye` looking along `forward`, +y up."""
    side = forward.cross(Vector((0, 1, 0))).normalized()
    up = side.cross(forward)
    return Matrix((side, up, -forward)).to_4x4() @ Matrix.Translation(-eye)


def in_view(view, p, margin=0.0):
    """Whether world point `p` is in the frame of camera `view`, inside a
    border `margin` (a share of the half-frame) wide."""
    q = view @ p
    depth = -q.z
    return depth > 0.1 and abs(q.x) <= depth * TAN_X * (1 - margin) and abs(q.y) <= depth * TAN_Y * (1 - margin)
