// The culler refreshes a geometry's box from its position buffer whenever
// the buffer's contents changed since the last bounds update.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Culler.h"
#include "tests/support/GlTest.h"

#include <array>

namespace {

using namespace nolvar;

// The eight corners of a unit cube centred at `center`, as x, y, z, w floats.
std::array<float, 32> cubeCorners(const glm::vec3& center)
{
    // Bits 0, 1 and 2 of the corner number choose +0.5 or −0.5 in x, y and z. For example, corner
    // 5 (binary 101) is +x, −y, +z. The fourth float, w, is 1.
    std::array<float, 32> corners{};
    for (int corner = 0; corner < 8; ++corner) {
        corners[corner * 4 + 0] = center.x + (corner & 1 ? 0.5f : -0.5f);
        corners[corner * 4 + 1] = center.y + (corner & 2 ? 0.5f : -0.5f);
        corners[corner * 4 + 2] = center.z + (corner & 4 ? 0.5f : -0.5f);
        corners[corner * 4 + 3] = 1.0f;
    }
    return corners;
}

using SimpleCullerGl = GlTest;

TEST_F(SimpleCullerGl, RefreshesBoundsWhenThePositionBufferChanged)
{
    const auto inView = cubeCorners({0.0f, 0.0f, -5.0f});
    auto buffer = makeVertexBuffer(inView.data(), sizeof(inView), GL_DYNAMIC_DRAW);
    auto mesh = std::make_shared<Mesh>();
    mesh->setPositions(buffer, 16, 0, 8);
    const MeshActorList actors = {
        std::make_shared<MeshActor>(std::make_shared<TransformNode>("cube"), mesh, nullptr)};
    auto camera = std::make_shared<Camera>();
    // The default camera has an identity view looking down −z, so a cube centred at z = −5 is in
    // front of it.
    camera->update();

    MeshActorList visible;
    SimpleCuller().cull(camera, actors, visible);
    EXPECT_NO_GL_ERROR();
    EXPECT_EQ(visible, actors);
    // After the cull the geometry's bounds are tagged with the buffer's current serial.
    EXPECT_EQ(mesh->geometry->boundsSerial, buffer->serial);
    // Bounds of the cube centred at z = −5 are ±0.5 in x and y, and −5.5 to −4.5 in z.
    EXPECT_EQ(mesh->geometry->boundsMin, glm::vec3(-0.5f, -0.5f, -5.5f));
    EXPECT_EQ(mesh->geometry->boundsMax, glm::vec3(0.5f, 0.5f, -4.5f));

    // At z = 50 the cube is behind the camera, which looks down −z.
    const auto behind = cubeCorners({0.0f, 0.0f, 50.0f});
    buffer->bind();
    // Rewriting the buffer contents leaves boundsSerial behind the buffer's serial. The empty
    // visible list and the new boundsMin show that the next cull recomputed the box.
    buffer->setData(behind.data(), sizeof(behind));
    Buffer::unbindTarget(GL_ARRAY_BUFFER);
    visible.clear();
    SimpleCuller().cull(camera, actors, visible);
    EXPECT_NO_GL_ERROR();
    EXPECT_TRUE(visible.empty());
    EXPECT_EQ(mesh->geometry->boundsMin, glm::vec3(-0.5f, -0.5f, 49.5f));
}

} // namespace
