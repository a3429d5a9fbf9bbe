// The importer's conversions that need no file: Euler angles rebuilt from
// rotation matrices (continuous from key to key, stable at gimbal lock), the
// sampler role of a texture file name, and where a texture is looked for.
#include "engine/import/AnimationImport.h"
#include "engine/import/MaterialImport.h"

#include <assimp/matrix3x3.h>
#include <glm/trigonometric.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <numbers>

using namespace nolvar;

namespace {

constexpr double turn = 2.0 * std::numbers::pi;

// Rz(z) · Ry(y) · Rx(x), angles in degrees.
aiMatrix3x3 rotationXYZ(const glm::dvec3& degrees)
{
    aiMatrix3x3 x, y, z;
    aiMatrix3x3::Rotation(static_cast<float>(glm::radians(degrees.x)), aiVector3D(1, 0, 0), x);
    aiMatrix3x3::Rotation(static_cast<float>(glm::radians(degrees.y)), aiVector3D(0, 1, 0), y);
    aiMatrix3x3::Rotation(static_cast<float>(glm::radians(degrees.z)), aiVector3D(0, 0, 1), z);
    return z * y * x;
}

aiMatrix3x3 rotationOfRadians(const glm::dvec3& radians)
{
    return rotationXYZ(glm::degrees(radians));
}

void expectSameRotation(const aiMatrix3x3& actual, const aiMatrix3x3& expected)
{
    for (unsigned row = 0; row < 3; ++row)
        for (unsigned column = 0; column < 3; ++column)
            EXPECT_NEAR(actual[row][column], expected[row][column], 2e-6f) << row << ", " << column;
}

void expectAngles(const glm::dvec3& actualRadians, const glm::dvec3& expectedDegrees, double tolerance)
{
    const glm::dvec3 actual = glm::degrees(actualRadians);
    EXPECT_NEAR(actual.x, expectedDegrees.x, tolerance);
    EXPECT_NEAR(actual.y, expectedDegrees.y, tolerance);
    EXPECT_NEAR(actual.z, expectedDegrees.z, tolerance);
}

struct EulerCase {
    glm::dvec3 authored;  // degrees
    glm::dvec3 previous;  // degrees: the angles of the key before
    glm::dvec3 expected;  // degrees
};

// Away from gimbal lock the angles come back exactly, moved by whole turns
// towards the previous key, and the second solution (x + 180, 180 - y,
// z + 180) is taken when the previous key is near it.
TEST(EulerFromRotation, NearestSolutionToThePreviousKey)
{
    const EulerCase cases[] = {
        {{10, 20, 30}, {0, 0, 0}, {10, 20, 30}},
        {{-170, 45, 100}, {-160, 40, 90}, {-170, 45, 100}},
        {{10, 20, 30}, {370, 380, 390}, {370, 380, 390}},
        {{0, 0, 10}, {0, 0, 350}, {0, 0, 370}},
        {{200, 150, 190}, {199, 149, 189}, {200, 150, 190}},
        {{20, 30, 10}, {19, 29, 9}, {20, 30, 10}},
        {{-90, 120, 0}, {-90, 112.5, 0}, {-90, 120, 0}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.authored.x << ", " << c.authored.y << ", " << c.authored.z);
        const glm::dvec3 result = eulerXYZ(rotationXYZ(c.authored), glm::radians(c.previous));
        expectAngles(result, c.expected, 1e-3);
        expectSameRotation(rotationOfRadians(result), rotationXYZ(c.authored));
    }
}

// At y = ±90° only x - z (or x + z) is defined: x stays as in the previous
// key and z is solved, and the rotation is still the same.
TEST(EulerFromRotation, GimbalLockKeepsXFromThePreviousKey)
{
    const EulerCase cases[] = {
        {{-90, 90, 0}, {-90, 82.5, 0}, {-90, 90, 0}},
        {{30, 90, 10}, {25, 85, 0}, {25, 90, 5}},
        {{30, -90, 10}, {25, -85, 0}, {25, -90, 15}},
        {{0, 90, 0}, {360, 450, 0}, {360, 450, 0}},
    };
    for (const EulerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.authored.x << ", " << c.authored.y << ", " << c.authored.z);
        const glm::dvec3 result = eulerXYZ(rotationXYZ(c.authored), glm::radians(c.previous));
        expectAngles(result, c.expected, 0.05);
        expectSameRotation(rotationOfRadians(result), rotationXYZ(c.authored));
    }
}

// Walking a spin of two full turns key by key recovers 720°.
TEST(EulerFromRotation, SuccessiveKeysUnwrapWholeTurns)
{
    glm::dvec3 previous(0.0);
    for (int step = 1; step <= 96; ++step) {
        const double degrees = 7.5 * step;
        previous = eulerXYZ(rotationXYZ({0, 0, degrees}), previous);
        ASSERT_NEAR(glm::degrees(previous.z), degrees, 1e-3) << "step " << step;
    }
    EXPECT_NEAR(previous.z, 2 * turn, 1e-5);
}

struct RoleCase {
    const char* fileName;
    const char* sampler;
};

TEST(TextureRole, ChosenByTheEndOfTheFileName)
{
    const RoleCase cases[] = {
        {"wall_norm.png", "normalSampler"},
        {"WALL_SPEC.jpg", "specularSampler"},
        {"textures/Brick_Norm.tga", "normalSampler"},
        {"metal_spec", "specularSampler"},
        {"wall_diffuse.png", "diffuseSampler"},
        {"maps_norm/wall.png", "diffuseSampler"},
        {"wall_norm.old.png", "diffuseSampler"},
        {"normal.png", "diffuseSampler"},
    };
    for (const RoleCase& c : cases)
        EXPECT_EQ(textureRole(c.fileName), c.sampler) << c.fileName;
}

struct SearchCase {
    const char* stored;
    const char* fbx;
    std::vector<std::string> candidates;
};

TEST(TextureSearch, AsStoredThenBesideTheFbxFile)
{
    const std::string here = std::filesystem::current_path().string();
    const SearchCase cases[] = {
        {"tex/wall.png", "/data/meshes/room.fbx", {"tex/wall.png", "/data/meshes/tex/wall.png", "/data/meshes/wall.png"}},
        {"wall.png", "/data/meshes/room.fbx", {"wall.png", "/data/meshes/wall.png"}},
        {"/textures/wall.png", "/data/meshes/room.fbx", {"/textures/wall.png", "/data/meshes/wall.png"}},
        {"tex\\wall.png", "/data/room.fbx", {"tex\\wall.png", "/data/tex\\wall.png", "/data/wall.png"}},
        {"wall.png", "data/meshes/room.fbx", {"wall.png", here + "/data/meshes/wall.png"}},
    };
    for (const SearchCase& c : cases)
        EXPECT_EQ(textureCandidates(c.stored, c.fbx), c.candidates) << c.stored << " in " << c.fbx;
}

} // namespace
