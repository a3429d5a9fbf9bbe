// Helpers of the FBX import tests: importing a fixture from
// tests/fixtures/fbx/, finding nodes and mesh actors by name, reading vertex
// buffers back from their CPU copies, and Blender's Z-up coordinates turned
// into the Y-up coordinates of the imported scene.
#pragma once

#include "engine/gpu/Buffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/import/FbxImporter.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace importtest {

inline const std::string fixtureFolder = "tests/fixtures/fbx/";

inline std::shared_ptr<nolvar::Scene> importFixture(const std::string& name)
{
    return nolvar::importScene((fixtureFolder + name).c_str());
}

inline std::shared_ptr<nolvar::TransformNode> findNode(const std::shared_ptr<nolvar::TransformNode>& node,
                                                       const std::string& name)
{
    if (node->name == name)
        return node;
    for (const auto& child : node->children)
        if (auto found = findNode(child, name))
            return found;
    return nullptr;
}

inline std::vector<std::shared_ptr<nolvar::MeshActor>> meshActorsOf(const nolvar::Scene& scene,
                                                                    const std::string& nodeName)
{
    std::vector<std::shared_ptr<nolvar::MeshActor>> actors;
    for (const auto& actor : scene.meshActors)
        if (actor->node->name == nodeName)
            actors.push_back(actor);
    return actors;
}

// The CPU copy of a buffer as an array of T.
template <typename T>
std::vector<T> bufferValues(const std::shared_ptr<nolvar::Buffer>& buffer)
{
    std::vector<T> values(static_cast<std::size_t>(buffer->size) / sizeof(T));
    std::memcpy(values.data(), buffer->data.get(), values.size() * sizeof(T));
    return values;
}

// Blender's (x, y, z), Z up, as the imported scene's Y-up (x, z, -y).
inline glm::vec3 yUp(const glm::vec3& blender)
{
    return {blender.x, blender.z, -blender.y};
}

inline glm::vec3 origin(const glm::mat4& world)
{
    return glm::vec3(world[3]);
}

inline void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expectNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance)
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(actual[column][row], expected[column][row], tolerance)
                << "column " << column << ", row " << row;
}

} // namespace importtest
