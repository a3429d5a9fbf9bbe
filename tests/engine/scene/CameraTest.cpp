// Cameras: the lazy view and projection updates, the default perspective,
// the orthographic cube, setPerspective and setViewMatrix.
#include "engine/scene/Camera.h"
#include "tests/engine/scene/MatrixMatchers.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using nolvar::Camera;
using scenetest::matricesNear;
using scenetest::vectorsNear;

// Normalised device coordinates of an eye-space point.
glm::vec3 projectEyePoint(const Camera& camera, const glm::vec3& eyePoint)
{
    // Divides by w. For a perspective matrix w is the eye-space distance, so this gives normalised
    // device coordinates.
    const glm::vec4 clip = camera.projMatrix * glm::vec4(eyePoint, 1.0f);
    return glm::vec3(clip) / clip.w;
}

TEST(Camera, DefaultUpdateGivesIdentityViewAndSixtyDegreePerspective)
{
    Camera camera;
    camera.update();

    EXPECT_FALSE(camera.viewDirty);
    EXPECT_FALSE(camera.projDirty);
    EXPECT_EQ(camera.viewMatrix, glm::mat4(1.0f));
    EXPECT_EQ(camera.position, glm::vec3(0.0f));
    EXPECT_EQ(camera.viewport, (std::array<std::int32_t, 4>{-1, -1, -1, -1}));
    // A point on the upper edge of a 60 degree view, and one on the right
    // edge (aspect 1), land on the edges of the NDC square.
    const float halfHeight = 10.0f * std::tan(glm::radians(30.0f));
    // halfHeight = 10·tan 30° ≈ 5.77. At distance 10 a 60 degree view spans ±5.77, so the point
    // lands at y = 1, and at x = 1 with aspect 1.
    EXPECT_TRUE(vectorsNear(glm::vec2(projectEyePoint(camera, {0.0f, halfHeight, -10.0f})), glm::vec2(0.0f, 1.0f)));
    EXPECT_TRUE(vectorsNear(glm::vec2(projectEyePoint(camera, {halfHeight, 0.0f, -10.0f})), glm::vec2(1.0f, 0.0f)));
    // Depth runs from the near plane (0.1) to the far plane (100).
    EXPECT_NEAR(projectEyePoint(camera, {0.0f, 0.0f, -0.1f}).z, -1.0f, 1e-5f);
    EXPECT_NEAR(projectEyePoint(camera, {0.0f, 0.0f, -100.0f}).z, 1.0f, 1e-4f);
}

TEST(Camera, OrthographicUpdateWithDefaultsGivesTheUnitCube)
{
    Camera camera;
    camera.projection = Camera::Orthographic;
    camera.update();

    // The default orthographic box spans ±1 in x and y. Depth runs from near 0.1 to far 100, so z
    // = -50.05, the midpoint −(0.1 + 100)/2, maps to 0.
    EXPECT_TRUE(vectorsNear(projectEyePoint(camera, {-1.0f, -1.0f, -0.1f}), glm::vec3(-1.0f, -1.0f, -1.0f)));
    EXPECT_TRUE(vectorsNear(projectEyePoint(camera, {1.0f, 1.0f, -100.0f}), glm::vec3(1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(vectorsNear(projectEyePoint(camera, {0.5f, -0.25f, -50.05f}), glm::vec3(0.5f, -0.25f, 0.0f)));
    // glm is column-major, so [2][3] is the entry that would copy −z into w in a perspective
    // matrix.
    EXPECT_EQ(camera.projMatrix[2][3], 0.0f) << "no perspective divide";
}

TEST(Camera, UpdateDerivesViewAndPositionOnlyWhenViewIsDirty)
{
    Camera camera;
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f}) *
                            glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), {0.0f, 1.0f, 0.0f});
    camera.worldMatrix = world;
    camera.update();
    // The view must be the inverse of the world matrix, and the position is the world translation.
    EXPECT_TRUE(matricesNear(camera.viewMatrix * world, glm::mat4(1.0f)));
    EXPECT_TRUE(vectorsNear(camera.position, glm::vec3(1.0f, 2.0f, 3.0f)));

    // Changing worldMatrix alone does not set viewDirty, so this update keeps the old view and
    // position.
    camera.worldMatrix = glm::mat4(1.0f);
    camera.update();
    EXPECT_TRUE(vectorsNear(camera.position, glm::vec3(1.0f, 2.0f, 3.0f))) << "view no longer dirty";
}

TEST(Camera, ProjDirtyRebuildsAndAnUnknownProjectionKindKeepsTheMatrix)
{
    Camera camera;
    camera.update();
    const glm::mat4 sixtyDegrees = camera.projMatrix;

    // Changing fov alone does not mark the projection dirty.
    camera.fov = 90.0f;
    camera.update();
    EXPECT_EQ(camera.projMatrix, sixtyDegrees) << "projection not dirty";

    camera.projDirty = true;
    camera.update();
    // With a 90 degree fov, [1][1] = cot 45° = 1.
    EXPECT_NEAR(camera.projMatrix[1][1], 1.0f, 1e-6f) << "cot(45 degrees)";

    // Projection kind 7 is neither kind named here. The update clears projDirty but keeps the 90
    // degree matrix, ignoring the new fov of 20.
    camera.projection = 7;
    camera.fov = 20.0f;
    camera.projDirty = true;
    camera.update();
    EXPECT_NEAR(camera.projMatrix[1][1], 1.0f, 1e-6f);
    EXPECT_FALSE(camera.projDirty);
}

// setPerspective turns even an orthographic camera into the lens it names,
// with its viewport, and leaves nothing dirty.
TEST(Camera, SetPerspectiveSetsTheLensAndViewportAndRebuildsTheProjection)
{
    Camera camera;
    camera.projection = Camera::Orthographic;
    camera.update();
    // Even on an orthographic camera, setPerspective switches it to a perspective lens.
    camera.setPerspective(45.0f, 2.0f, 0.5f, 40.0f, {8, 4, 320, 160});

    EXPECT_EQ(camera.projection, Camera::Perspective);
    EXPECT_EQ(camera.viewport, (std::array<std::int32_t, 4>{8, 4, 320, 160}));
    EXPECT_FALSE(camera.projDirty);
    // glm::perspective takes radians, hence the conversion of the 45 degrees.
    EXPECT_TRUE(matricesNear(camera.projMatrix, glm::perspective(glm::radians(45.0f), 2.0f, 0.5f, 40.0f)));
}

TEST(Camera, SetViewMatrixSetsInverseAndPositionWithoutTouchingFlags)
{
    Camera camera;
    const glm::vec3 eye(4.0f, 5.0f, 6.0f);
    const glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));

    camera.setViewMatrix(view);

    EXPECT_EQ(camera.viewMatrix, view);
    // The world matrix must be the inverse of the view, and the position its translation (the
    // eye). A tolerance is used because of rounding in the inverse.
    EXPECT_TRUE(matricesNear(camera.worldMatrix * view, glm::mat4(1.0f)));
    EXPECT_TRUE(vectorsNear(camera.position, eye, 1e-5f));
    // A camera that was never updated has both flags set, and setViewMatrix leaves them set.
    EXPECT_TRUE(camera.viewDirty);
    EXPECT_TRUE(camera.projDirty);
}

} // namespace
