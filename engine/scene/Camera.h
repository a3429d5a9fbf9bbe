// A camera: where the eye is (view matrix and its inverse) and how it
// projects (orthographic or perspective). Derived data is lazy: writers set
// `viewDirty`/`projDirty` (or set the view through `setViewMatrix`) and
// `update` brings the rest in line. All fields are public; scenes write the
// projection fields, set `projDirty` and call `update`.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>

namespace nolvar {

class Camera {
public:
    enum Projection : std::int32_t {
        Orthographic = 0,
        Perspective = 1,
    };

    bool viewDirty = true;       // update derives viewMatrix and position from worldMatrix
    bool projDirty = true;       // update rebuilds projMatrix
    glm::vec3 position{0.0f};    // eye position in world space
    glm::mat4 viewMatrix{1.0f};  // world to eye
    glm::mat4 worldMatrix{1.0f}; // eye to world (inverse of viewMatrix)
    glm::mat4 projMatrix{1.0f};  // eye to clip
    // Pixel rectangle the renderer draws into: x, y, width, height; -1 = unset.
    std::array<std::int32_t, 4> viewport{-1, -1, -1, -1};
    std::int32_t projection = Perspective; // Orthographic or Perspective
    float zNear = 0.1f;                    // near plane distance, world units
    float zFar = 100.0f;                   // far plane distance, world units
    float left = -1.0f;                    // orthographic volume, eye space
    float right = 1.0f;
    float bottom = -1.0f;
    float top = 1.0f;
    float fov = 60.0f;   // vertical field of view, degrees (perspective)
    float aspect = 1.0f; // width / height (perspective)

    // With viewDirty: viewMatrix = inverse(worldMatrix), position = its
    // origin. With projDirty: rebuilds projMatrix for the projection kind
    // (another kind value leaves it unchanged). Clears both flags.
    void update();

    // Makes this a perspective camera with the given lens (vertical field of
    // view in degrees, width / height, near and far planes in world units)
    // drawing into `pixels` (x, y, width, height), and rebuilds projMatrix
    // (and the view, if viewDirty is set).
    void setPerspective(float fovDegrees, float aspectRatio, float near, float far,
                        const std::array<std::int32_t, 4>& pixels);

    // Sets viewMatrix, worldMatrix = its inverse and position; the dirty
    // flags are not touched.
    void setViewMatrix(const glm::mat4& view);
};

} // namespace nolvar
