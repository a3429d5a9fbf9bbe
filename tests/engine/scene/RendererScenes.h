// Small lit scenes built in code for the forward-renderer tests and its
// benchmark: box, floor and quad meshes with positions and normals, an
// off-screen colour and depth target, and a camera looking into it.
#pragma once

#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/scene/Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace scenetest {

struct MeshBuilder {
    std::vector<float> vertices; // per vertex: position xyz1, normal xyz0
    std::vector<std::uint32_t> indices;

    // A rectangle centred at `center` spanning ±u and ±v, facing u × v.
    void addFace(const glm::vec3& center, const glm::vec3& u, const glm::vec3& v)
    {
        const glm::vec3 normal = glm::normalize(glm::cross(u, v));
        const auto first = static_cast<std::uint32_t>(vertices.size() / 8);
        for (const glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
            const glm::vec3 p = center + corner.x * u + corner.y * v;
            vertices.insert(vertices.end(), {p.x, p.y, p.z, 1.0f, normal.x, normal.y, normal.z, 0.0f});
        }
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }

    std::shared_ptr<nolvar::Mesh> build() const
    {
        auto mesh = std::make_shared<nolvar::Mesh>();
        auto buffer = nolvar::makeVertexBuffer(vertices.data(), static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                                               GL_STATIC_DRAW);
        const GLsizei stride = 8 * sizeof(float);
        mesh->setPositions(buffer, stride, 0, static_cast<int>(vertices.size() / 8));
        mesh->setNormals(buffer, stride, 4 * sizeof(float));
        mesh->setIndices(nolvar::makeIndexBuffer(indices.data(),
                                                 static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t))));
        return mesh;
    }
};

// An axis-aligned box centred at the origin, faces outwards.
inline std::shared_ptr<nolvar::Mesh> makeBoxMesh(const glm::vec3& halfSize)
{
    const glm::vec3 x(halfSize.x, 0, 0), y(0, halfSize.y, 0), z(0, 0, halfSize.z);
    MeshBuilder builder;
    builder.addFace(x, y, z);
    builder.addFace(-x, z, y);
    builder.addFace(y, z, x);
    builder.addFace(-y, x, z);
    builder.addFace(z, x, y);
    builder.addFace(-z, y, x);
    return builder.build();
}

// A square in the XZ plane at y = 0, facing +Y.
inline std::shared_ptr<nolvar::Mesh> makeFloorMesh(float halfSize)
{
    MeshBuilder builder;
    builder.addFace(glm::vec3(0.0f), glm::vec3(0, 0, halfSize), glm::vec3(halfSize, 0, 0));
    return builder.build();
}

// A square in the XY plane at z = 0, facing +Z.
inline std::shared_ptr<nolvar::Mesh> makeQuadMesh(float halfSize)
{
    MeshBuilder builder;
    builder.addFace(glm::vec3(0.0f), glm::vec3(halfSize, 0, 0), glm::vec3(0, halfSize, 0));
    return builder.build();
}

// An RGBA8 colour texture with a depth buffer, both `width` x `height` pixels.
struct RenderTarget {
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    int width;
    int height;

    RenderTarget(int width, int height) : width(width), height(height)
    {
        frameBuffer->bind();
        frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, nolvar::createRenderTexture(width, height));
        frameBuffer->attachRenderBuffer(nolvar::createDepthRenderBuffer(width, height));
        frameBuffer->unbind();
    }

    // Clears colour to `color` and depth to 1 and sets the viewport, as the
    // renderer's callers do.
    void clear(const glm::vec4& color = glm::vec4(0.0f))
    {
        frameBuffer->bind();
        glViewport(0, 0, width, height);
        glClearColor(color.r, color.g, color.b, color.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        frameBuffer->unbind();
    }
};

// A perspective camera at `eye` looking at `center`, with the target's
// viewport and aspect, updated.
inline std::shared_ptr<nolvar::Camera> makeCamera(const glm::vec3& eye, const glm::vec3& center, int width,
                                                  int height)
{
    auto camera = std::make_shared<nolvar::Camera>();
    camera->setViewMatrix(glm::lookAt(eye, center, glm::vec3(0, 1, 0)));
    camera->viewport = {0, 0, width, height};
    camera->aspect = static_cast<float>(width) / static_cast<float>(height);
    camera->fov = 50.0f;
    camera->zNear = 0.5f;
    camera->zFar = 60.0f;
    camera->projDirty = true;
    camera->update();
    return camera;
}

// A node world matrix that places a light at `position` with its -Y axis
// (the way lights shine) along `direction`.
inline glm::mat4 aimedLight(const glm::vec3& position, const glm::vec3& direction)
{
    const glm::vec3 down = glm::normalize(direction);
    const glm::vec3 helper = std::abs(down.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 x = glm::normalize(glm::cross(-down, helper));
    const glm::vec3 z = glm::cross(x, -down);
    glm::mat4 world(1.0f);
    world[0] = glm::vec4(x, 0.0f);
    world[1] = glm::vec4(-down, 0.0f);
    world[2] = glm::vec4(z, 0.0f);
    world[3] = glm::vec4(position, 1.0f);
    return world;
}

} // namespace scenetest
