// Lights without GL: defaults, cone cosines, eye-space vectors, shadow
// cameras (including directions parallel to the look-at up vector) and
// point lights, which cast no shadows.
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"
#include "tests/engine/scene/MatrixMatchers.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using namespace nolvar;
using scenetest::vectorsNear;

// For example, 90 degrees about x turns the node's -y axis onto -z, and 180 degrees turns it onto
// +y.
glm::mat4 rotationX(float degrees)
{
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), {1.0f, 0.0f, 0.0f});
}

glm::mat4 translation(const glm::vec3& offset)
{
    return glm::translate(glm::mat4(1.0f), offset);
}

// Returns false on the first NaN or infinity. A look-at built with an up vector parallel to the
// view direction normalizes a zero cross product and yields such values.
bool allFinite(const glm::mat4& matrix)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            if (!std::isfinite(matrix[column][row]))
                return false;
    return true;
}

// Both cone cosines default to cos 45 degrees, about 0.7071. The type codes are 0 for directional,
// 1 for point and 2 for spot.
TEST(Light, DefaultsAndTypes)
{
    SpotLight spot;
    EXPECT_NEAR(spot.innerAngleCos, 0.70710678f, 1e-6f);
    EXPECT_NEAR(spot.outerAngleCos, 0.70710678f, 1e-6f);
    EXPECT_EQ(spot.color, glm::vec3(1.0f));
    EXPECT_EQ(spot.decay, 25.0f);
    EXPECT_EQ(spot.shadowMapSize, 1024);
    EXPECT_FALSE(spot.castShadows);
    EXPECT_TRUE(spot.enabled);
    EXPECT_EQ(DirectionalLight().type(), 0);
    EXPECT_EQ(PointLight().type(), 1);
    EXPECT_EQ(spot.type(), 2);

    // Angles are given in degrees and stored as cosines: cos 30 is about 0.866 and cos 60 is 0.5.
    spot.setInnerAngle(30.0f);
    spot.setOuterAngle(60.0f);
    EXPECT_NEAR(spot.innerAngleCos, 0.8660254f, 1e-6f);
    EXPECT_NEAR(spot.outerAngleCos, 0.5f, 1e-6f);
}

// With castShadows off, no shadow texture is built and the shadowMap field stays empty, so this
// test needs no GL context.
TEST(Light, ShadowTextureWithoutCastShadowsIsEmpty)
{
    DirectionalLight directional;
    SpotLight spot;
    EXPECT_EQ(directional.shadowTexture(), nullptr);
    EXPECT_EQ(spot.shadowTexture(), nullptr);
    EXPECT_EQ(directional.shadowMap, nullptr);
}

TEST(Light, UpdateEyeSpaceUsesNodeOriginAndMinusY)
{
    // Eye space of a node 3 up and 10 in front of the camera, tilted so its
    // -y axis points along -z.
    const glm::mat4 lightWorldView = translation({0.0f, 3.0f, -10.0f}) * rotationX(90.0f);
    DirectionalLight directional;
    PointLight point;
    SpotLight spot;
    // All three kinds get the same matrix. The point light is checked only for position, the
    // directional light only for direction, and the spot light for both.
    directional.updateEyeSpace(lightWorldView);
    point.updateEyeSpace(lightWorldView);
    spot.updateEyeSpace(lightWorldView);

    EXPECT_TRUE(vectorsNear(directional.direction, glm::vec3(0.0f, 0.0f, -1.0f)));
    EXPECT_TRUE(vectorsNear(point.position, glm::vec3(0.0f, 3.0f, -10.0f)));
    EXPECT_TRUE(vectorsNear(spot.position, glm::vec3(0.0f, 3.0f, -10.0f)));
    EXPECT_TRUE(vectorsNear(spot.direction, glm::vec3(0.0f, 0.0f, -1.0f)));
}

// A directional shadow camera sits 20 units back along the negated light direction: straight down
// (0,-1,0) gives an eye at (0,20,0). At 45 degrees the -y axis becomes (0,-0.7071,-0.7071), so the
// eye is at about (0,14.14,14.14). A spot shadow camera sits at the node's origin. The straight up
// and straight down cases put the direction parallel to the y up vector.
TEST(Light, ShadowCamerasLookAlongTheLightEvenWhenParallelToUp)
{
    struct Case {
        const char* what;
        bool spot;
        glm::mat4 nodeWorld;
        glm::vec3 eye;       // expected shadow camera position
        glm::vec3 direction; // expected viewing direction (world)
    };
    const Case cases[] = {
        {"directional straight down", false, glm::mat4(1.0f), {0.0f, 20.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},
        {"directional straight up", false, rotationX(180.0f), {0.0f, -20.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {"directional slanted", false, rotationX(45.0f), {0.0f, 20.0f * 0.70710678f, 20.0f * 0.70710678f},
         {0.0f, -0.70710678f, -0.70710678f}},
        {"spot straight down", true, translation({1.0f, 10.0f, 2.0f}), {1.0f, 10.0f, 2.0f}, {0.0f, -1.0f, 0.0f}},
        {"spot straight up", true, translation({1.0f, 10.0f, 2.0f}) * rotationX(180.0f), {1.0f, 10.0f, 2.0f},
         {0.0f, 1.0f, 0.0f}},
        {"spot level", true, translation({0.0f, 2.0f, 0.0f}) * rotationX(90.0f), {0.0f, 2.0f, 0.0f},
         {0.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Light> light;
        if (c.spot)
            light = std::make_unique<SpotLight>();
        else
            light = std::make_unique<DirectionalLight>();
        Camera camera;

        light->setUpShadowCamera(c.nodeWorld, camera);

        // Asserted first because a NaN in the view matrix would make every later comparison
        // meaningless.
        ASSERT_TRUE(allFinite(camera.viewMatrix));
        EXPECT_TRUE(vectorsNear(camera.position, c.eye, 1e-4f));
        // w is 0, so the view translation is ignored. A camera looking along the light must map
        // the light direction onto its own viewing axis, -z.
        const glm::vec3 eyeSpaceDirection(camera.viewMatrix * glm::vec4(c.direction, 0.0f));
        EXPECT_TRUE(vectorsNear(eyeSpaceDirection, glm::vec3(0.0f, 0.0f, -1.0f)));
        // A rotation: its transpose is its inverse.
        const glm::mat3 rotation(camera.viewMatrix);
        // A zero or unnormalized axis from a degenerate basis would give a diagonal other than 1
        // or nonzero entries off the diagonal.
        EXPECT_TRUE(scenetest::matricesNear(glm::mat4(glm::transpose(rotation) * rotation), glm::mat4(1.0f)));
    }
}

// The direction from (3,4,5) to the origin is not parallel to y, so the result must equal
// glm::lookAt with the y axis as up.
TEST(Light, ShadowLookAtKeepsUpYWhenItIsNotParallel)
{
    const glm::vec3 eye(3.0f, 4.0f, 5.0f);
    const glm::mat4 expected = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(scenetest::matricesNear(shadowLookAt(eye, glm::vec3(0.0f)), expected));
}

// The eye-space point (256,-256,-1000) maps to the NDC corner (1,-1,1). This places the box's
// half-width at 256 and its far plane at 1000. The centre at z = -1 maps to NDC -1, which puts the
// near plane at 1. projDirty being false shows the projection matrix was already computed.
TEST(Light, DirectionalShadowCameraIsTheOrthographicBox)
{
    DirectionalLight light;
    Camera camera;
    light.setUpShadowCamera(rotationX(30.0f), camera);

    EXPECT_EQ(camera.projection, Camera::Orthographic);
    EXPECT_FALSE(camera.projDirty);
    const glm::vec4 corner = camera.projMatrix * glm::vec4(256.0f, -256.0f, -1000.0f, 1.0f);
    EXPECT_TRUE(vectorsNear(glm::vec3(corner) / corner.w, glm::vec3(1.0f, -1.0f, 1.0f)));
    const glm::vec4 nearCenter = camera.projMatrix * glm::vec4(0.0f, 0.0f, -1.0f, 1.0f);
    EXPECT_NEAR(nearCenter.z / nearCenter.w, -1.0f, 1e-5f);
}

// The field of view is twice the outer angle, so 30 degrees gives 60, and the far plane is the
// decay distance, 40.
TEST(Light, SpotShadowCameraSpansTheOuterConeToTheDecayDistance)
{
    SpotLight light;
    light.setOuterAngle(30.0f);
    light.decay = 40.0f;
    Camera camera;
    light.setUpShadowCamera(glm::mat4(1.0f), camera);

    EXPECT_EQ(camera.projection, Camera::Perspective);
    EXPECT_FLOAT_EQ(camera.fov, 60.0f);
    EXPECT_FLOAT_EQ(camera.aspect, 1.0f);
    EXPECT_FLOAT_EQ(camera.zNear, 0.1f);
    EXPECT_FLOAT_EQ(camera.zFar, 40.0f);
    // A point on the outer cone at the decay distance lands on the edge.
    const glm::vec4 edge = camera.projMatrix * glm::vec4(0.0f, 40.0f * std::tan(glm::radians(30.0f)), -40.0f, 1.0f);
    EXPECT_TRUE(vectorsNear(glm::vec3(edge) / edge.w, glm::vec3(0.0f, 1.0f, 1.0f), 1e-4f));
}

// A point light reports no shadow map even with castShadows on. Its message goes to standard error
// once across several calls, and only when castShadows is set. Its shadow setup leaves the camera
// matrices at identity.
TEST(PointLight, CastsNoShadowsAndSaysSoOnce)
{
    PointLight light;
    light.castShadows = true;
    Camera camera;

    testing::internal::CaptureStderr();
    const bool uses = light.usesShadowMap();
    const auto texture = light.shadowTexture();
    light.usesShadowMap();
    light.setUpShadowCamera(translation({1.0f, 2.0f, 3.0f}), camera);
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(uses);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(light.shadowMap, nullptr);
    EXPECT_THAT(errors, testing::StartsWith("PointLight::usesShadowMap: "));
    // Four calls run while stderr is captured; exactly one line means the message is printed a
    // single time.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    EXPECT_EQ(camera.viewMatrix, glm::mat4(1.0f));
    EXPECT_EQ(camera.projMatrix, glm::mat4(1.0f));

    // A point light with castShadows off answers false without printing anything.
    PointLight quiet;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quiet.usesShadowMap());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// For the directional and spot kinds, usesShadowMap simply follows castShadows.
TEST(Light, UsesShadowMapFollowsCastShadowsForDirectionalAndSpot)
{
    DirectionalLight directional;
    SpotLight spot;
    EXPECT_FALSE(directional.usesShadowMap());
    directional.castShadows = true;
    spot.castShadows = true;
    EXPECT_TRUE(directional.usesShadowMap());
    EXPECT_TRUE(spot.usesShadowMap());
}

} // namespace
