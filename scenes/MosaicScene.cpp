// The intro mosaics: tiles, the instanced quad, the per-frame matrix rewrite
// and the particles drawn over them.
#include "scenes/MosaicScene.h"

#include "engine/gpu/Buffer.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Material.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/Scene.h"
#include "scenes/ParticleSystem.h"
#include "scenes/Random.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

const char* const pictures[] = {"credits", "loading"}; // by mesh actor of the intro file
constexpr GLsizei matrixBytes = 16 * sizeof(float);
constexpr GLuint modelMatrixLocation = 8;    // 8-11
constexpr GLuint textureMatrixLocation = 12; // 12-15

// One tile: a unit square at z = -0.5 facing +z, texture coordinates 0..1.
// Ten floats a vertex: position (4), normal (4), texture coordinates (2).
const float quadVertices[40] = {
    -0.5f, -0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
    0.5f,  -0.5f, -0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
    0.5f,  0.5f,  -0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f,
    -0.5f, 0.5f,  -0.5f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f,
};
const std::uint32_t quadIndices[6] = {0, 1, 3, 3, 1, 2};
constexpr GLsizei quadStride = 10 * sizeof(float);

// A 4 x 4 float matrix attribute at `first`..`first` + 3, one per instance.
void setInstanceMatrix(nolvar::Mesh& mesh, const std::shared_ptr<nolvar::VertexBuffer>& buffer, GLuint first)
{
    for (GLuint column = 0; column < 4; ++column)
        mesh.setAttribute(buffer, nolvar::VertexAttribute{first + column, 4, GL_FLOAT, false, matrixBytes,
                                                          static_cast<int>(column * 4 * sizeof(float)), 1});
}

void setUpCamera(nolvar::Camera& camera)
{
    const Viewport viewport = ShowState::instance->getViewport();
    camera.setPerspective(60.0f, pictureAspect, 0.1f, 400.0f, {viewport.x, viewport.y, viewport.width, viewport.height});
}

// The blending the mosaics are drawn with: depth-tested, alpha over what is
// behind.
std::shared_ptr<nolvar::Effect> makeMosaicEffect(std::shared_ptr<nolvar::Program> program)
{
    auto effect = std::make_shared<nolvar::Effect>(std::move(program));
    effect->state.depthTest = true;
    effect->state.blendOver();
    return effect;
}

// The backdrop's grid: clip-space corners covering the picture, two
// triangles a cell. The sky shader works out the sky at the corners
// (intro-backdrop_vert.glsl); it changes over far more than a cell.
constexpr int skyColumns = 32;
constexpr int skyRows = 18;

std::shared_ptr<nolvar::Mesh> makeSkyGrid()
{
    std::vector<float> corners;
    corners.reserve((skyColumns + 1) * (skyRows + 1) * 4);
    for (int row = 0; row <= skyRows; ++row)
        for (int column = 0; column <= skyColumns; ++column)
            corners.insert(corners.end(), {-1.0f + 2.0f * static_cast<float>(column) / skyColumns,
                                           -1.0f + 2.0f * static_cast<float>(row) / skyRows, 0.0f, 1.0f});
    std::vector<std::uint32_t> indices;
    indices.reserve(skyColumns * skyRows * 6);
    constexpr std::uint32_t stride = skyColumns + 1;
    for (std::uint32_t row = 0; row < skyRows; ++row)
        for (std::uint32_t column = 0; column < skyColumns; ++column) {
            const std::uint32_t corner = row * stride + column;
            indices.insert(indices.end(),
                           {corner, corner + 1, corner + stride, corner + stride, corner + 1, corner + stride + 1});
        }
    auto grid = std::make_shared<nolvar::Mesh>();
    const auto cornerBytes = static_cast<GLsizeiptr>(corners.size() * sizeof(float));
    grid->setPositions(nolvar::makeVertexBuffer(corners.data(), cornerBytes, GL_STATIC_DRAW), 4 * sizeof(float), 0,
                       static_cast<int>(corners.size() / 4));
    const auto indexBytes = static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t));
    grid->setIndices(nolvar::makeIndexBuffer(indices.data(), indexBytes));
    return grid;
}

// The backdrop's program with the noise texture shaping its clouds (an
// empty texture, which samples as black, leaves the plain sky). The sky is
// drawn after the tiles, on the far plane, depth-tested and writing no
// depth: it fills only the pixels no tile covers, so the software renderer
// skips its work behind the cards. The pictures are opaque, so a tile drawn
// over the sky and the sky drawn round a tile give the same pixels.
std::shared_ptr<nolvar::Effect> makeBackdropEffect(std::shared_ptr<nolvar::Texture> noise)
{
    auto effect = std::make_shared<nolvar::Effect>(ShowState::instance->resources->getProgram("intro-backdrop"));
    effect->state.depthTest = true;
    effect->state.depthFunc = GL_LEQUAL;
    effect->state.depthMask = false;
    effect->setTexture("noiseSampler", noise ? std::move(noise) : std::make_shared<nolvar::Texture>(GL_TEXTURE_2D));
    return effect;
}

// What every mosaic draws from: the tile quad and the per-tile texture
// matrices (the model matrices are the scene's, rewritten every frame).
struct TileBuffers {
    std::shared_ptr<nolvar::VertexBuffer> quad;
    std::shared_ptr<nolvar::IndexBuffer> quadIndices;
    std::shared_ptr<nolvar::VertexBuffer> textureMatrices;
};

TileBuffers makeTileBuffers(const std::vector<glm::mat4>& textureMatrices)
{
    return {nolvar::makeVertexBuffer(quadVertices, sizeof(quadVertices), GL_STATIC_DRAW),
            nolvar::makeIndexBuffer(quadIndices, sizeof(quadIndices)),
            nolvar::makeVertexBuffer(glm::value_ptr(textureMatrices.front()),
                                     static_cast<GLsizeiptr>(textureMatrices.size()) * matrixBytes, GL_STATIC_DRAW)};
}

// One mosaic: all tiles in one instanced draw, showing `picture` (an empty
// texture, which samples as opaque black, when the picture did not load:
// never whatever else is bound on unit 0).
std::shared_ptr<nolvar::Mesh> makeMosaicMesh(const TileBuffers& buffers,
                                             const std::shared_ptr<nolvar::VertexBuffer>& modelMatrices,
                                             std::shared_ptr<nolvar::Texture> picture)
{
    auto mesh = std::make_shared<nolvar::Mesh>();
    mesh->setPositions(buffers.quad, quadStride, 0, 4, 0);
    mesh->setNormals(buffers.quad, quadStride, 4 * sizeof(float), 1);
    mesh->setTexCoords(buffers.quad, quadStride, 8 * sizeof(float), 0, 4);
    setInstanceMatrix(*mesh, modelMatrices, modelMatrixLocation);
    setInstanceMatrix(*mesh, buffers.textureMatrices, textureMatrixLocation);
    mesh->setIndices(buffers.quadIndices);
    mesh->geometry->drawCall = {GL_TRIANGLES, 0, 6, MosaicScene::tileCount, nullptr};
    auto material = std::make_shared<nolvar::Material>("");
    material->textures["tex0"] = picture ? std::move(picture) : std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
    mesh->setMaterial(material);
    return mesh;
}

} // namespace

MosaicScene::MosaicScene() = default;
MosaicScene::~MosaicScene() = default;

glm::mat4 MosaicScene::textureMatrix(int index)
{
    const float column = static_cast<float>(index % columns);
    const float row = static_cast<float>(index / columns);
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(column / columns, row / rows, 0.0f));
    return glm::scale(moved, glm::vec3(1.0f / columns, 1.0f / rows, 0.0f));
}

void MosaicScene::writeModelMatrices(float offset, float* matrices) const
{
    for (const glm::vec3& tile : tiles) {
        std::fill(matrices, matrices + 16, 0.0f);
        matrices[0] = matrices[5] = matrices[10] = matrices[15] = 1.0f;
        matrices[12] = tile.x;
        matrices[13] = tile.y;
        matrices[14] = offset * tile.z;
        matrices += 16;
    }
}

bool MosaicScene::init()
{
    const ShowState& show = *ShowState::instance;
    program = show.resources->getProgram("mosaic");
    backdropGrid = makeSkyGrid();
    backdrop = makeBackdropEffect(show.resources->getTexture("noise"));
    const TileBuffers buffers = makeTileBuffers(placeTiles());
    const std::vector<glm::mat4> identities(tileCount, glm::mat4(1.0f));
    modelMatrices =
        nolvar::makeVertexBuffer(glm::value_ptr(identities.front()), tileCount * matrixBytes, GL_DYNAMIC_DRAW);

    introScene = show.resources->getMesh("intro");
    if (introScene && !introScene->cameras.empty())
        setUpCamera(*introScene->cameras.front()->camera);
    effect = makeMosaicEffect(program);
    actors.clear();
    const std::size_t mosaicCount = introScene ? std::min(introScene->meshActors.size(), std::size(pictures)) : 0;
    for (std::size_t i = 0; i < mosaicCount; ++i) {
        auto mesh = makeMosaicMesh(buffers, modelMatrices, show.resources->getTexture(pictures[i]));
        actors.push_back(std::make_shared<nolvar::MeshActor>(introScene->meshActors[i]->node, mesh, effect));
    }

    particles = std::make_unique<ParticleSystem>(glm::vec3(-60.0f, -20.0f, -40.0f), glm::vec3(-95.0f, 20.0f, 20.0f));
    particles->init();
    return true;
}

// The sky behind the mosaics, seen through `camera`, over every pixel of
// the bound target that no tile covers.
void MosaicScene::drawBackdrop(const nolvar::Camera& camera, float localTime)
{
    backdrop->bind();
    backdrop->program->setUniform("inverseViewProjMatrix", glm::inverse(camera.projMatrix * camera.viewMatrix));
    backdrop->program->setUniform("time", localTime);
    backdropGrid->draw();
    backdrop->unbind();
}

// The tiles' places, one random depth each in tile order; the tiles'
// texture matrices.
std::vector<glm::mat4> MosaicScene::placeTiles()
{
    tiles.resize(tileCount);
    std::vector<glm::mat4> textureMatrices(tileCount);
    for (int i = 0; i < tileCount; ++i) {
        const float z = static_cast<float>(DemoRandom::unit() * 48.0 - 16.0);
        tiles[i] = {static_cast<float>(i % columns - 40), static_cast<float>(i / columns - 22), z};
        textureMatrices[i] = textureMatrix(i);
    }
    return textureMatrices;
}

void MosaicScene::render(const TexturePtr& output, Sequence* sequence)
{
    const ShowState& show = *ShowState::instance;
    const std::shared_ptr<nolvar::FrameBuffer>& frameBuffer = show.getFrameBuffer();
    const bool drawTiles = !actors.empty() && program && program->linked;
    if (drawTiles) {
        auto* matrices = static_cast<float*>(modelMatrices->map(GL_WRITE_ONLY));
        writeModelMatrices(show.sync->getValue("mosaic.offset"), matrices);
        modelMatrices->unmap();
        nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
    }

    std::shared_ptr<nolvar::CameraActor> cameraActor;
    if (introScene) {
        if (!introScene->animations.empty()) {
            introScene->currentAnimation = introScene->animations.front();
            introScene->update(static_cast<float>(introScene->currentAnimation->start) + sequence->localTime);
        }
        if (!introScene->cameras.empty())
            cameraActor = introScene->cameras.front();
    }

    frameBuffer->bind();
    frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
    // The sky fills every pixel the tiles leave, so the colour is cleared
    // only for a frame without it.
    const bool skyCovers = cameraActor && backdrop->usable();
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(skyCovers ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (cameraActor) {
        const nolvar::Camera& camera = *cameraActor->camera;
        if (drawTiles)
            for (const auto& actor : actors)
                actor->draw(camera.viewMatrix, camera.projMatrix);
        if (skyCovers)
            drawBackdrop(camera, sequence->localTime);
    }
    frameBuffer->unbind();

    if (cameraActor) {
        particles->color = {0.6f, 0.6f, 0.6f, 0.4f};
        particles->size = show.sync->getValue("mosaic.pscale");
        particles->update(show.frameDelta);
        particles->render(cameraActor->camera, frameBuffer);
    }

    frameBuffer->bind();
    frameBuffer->detachTexture(GL_COLOR_ATTACHMENT0);
    frameBuffer->unbind();
}
