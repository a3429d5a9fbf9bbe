// Lazy view and projection updates of the camera.
#include "engine/scene/Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace nolvar {
namespace {

// The matrix's translation, i.e. where it puts the origin; for worldMatrix that is the eye's world
// position.
glm::vec3 originOf(const glm::mat4& matrix)
{
    return glm::vec3(matrix * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

} // namespace

void Camera::update()
{
    // The view follows worldMatrix, not the reverse, so code that writes viewMatrix directly must
    // go through setViewMatrix or this step overwrites it.
    if (viewDirty) {
        viewMatrix = glm::inverse(worldMatrix);
        position = originOf(worldMatrix);
        viewDirty = false;
    }
    if (projDirty) {
        // Any other projection value leaves projMatrix as it was, yet the flag is still cleared
        // below.
        if (projection == Orthographic)
            projMatrix = glm::ortho(left, right, bottom, top, zNear, zFar);
        else if (projection == Perspective)
            projMatrix = glm::perspective(glm::radians(fov), aspect, zNear, zFar);
        projDirty = false;
    }
}

void Camera::setPerspective(float fovDegrees, float aspectRatio, float near, float far,
                            const std::array<std::int32_t, 4>& pixels)
{
    projection = Perspective;
    fov = fovDegrees;
    aspect = aspectRatio;
    zNear = near;
    zFar = far;
    viewport = pixels;
    projDirty = true;
    // Also settles a pending view update, since update handles both flags.
    update();
}

void Camera::setViewMatrix(const glm::mat4& view)
{
    viewMatrix = view;
    worldMatrix = glm::inverse(view);
    position = originOf(worldMatrix);
}

} // namespace nolvar
