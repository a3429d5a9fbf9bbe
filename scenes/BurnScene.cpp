// The burn scene: the warehouse taken over from the import, its material
// maps, camera, shadow lights and sky box, the distance images of lamp and
// camera, the shafts and the composite.
#include "scenes/BurnScene.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Material.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/RenderBuffer.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/TextureManager.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Culler.h"
#include "engine/scene/Effect.h"
#include "engine/scene/ForwardRenderer.h"
#include "engine/scene/Light.h"
#include "engine/scene/RenderState.h"
#include "engine/scene/Scene.h"
#include "post/PostProcess.h"
#include "show/ShowState.h"
#include "timeline/DemoResources.h"
#include "timeline/Sequence.h"
#include "timeline/SyncTracks.h"
#include "timeline/Transition.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cfloat>
#include <iostream>
#include <string>

namespace {

using nolvar::Texture;

const char* const warehouseMesh = "warehouse";
const char* const lampNodeName = "Lamp_shafts";
const char* const screenNodeName = "Screen";

// The diffuse and normal maps of the three textured warehouse materials,
// with the names the texture manager registers them under.
struct MaterialMaps {
    const char* material;
    const char* diffusePath;
    const char* diffuseName;
    const char* normalPath;
    const char* normalName;
};

const MaterialMaps materialMaps[] = {
    {"Floor", "data/textures/ConcreteFloors0088_11_S.jpg", "floor_texture_DIFF",
     "data/textures/ConcreteFloors0088_11_S_NRM.jpg", "floor_texture_NORM"},
    {"Wall", "data/textures/ConcreteNew0023_2_S.jpg", "wall_texture_DIFF",
     "data/textures/ConcreteNew0023_2_S_NRM.jpg", "wall_texture_NORM"},
    {"Rust", "data/textures/RustPaint0296_5_S.jpg", "rust_texture_DIFF",
     "data/textures/RustPaint0296_5_S_NRM.jpg", "rust_texture_NORM"},
};

const char* const skyCubeName = "GamlaStan";
const std::array<std::string, 6> skyCubeFaces = {
    "data/textures/HornstullsStrand/posx.jpg", "data/textures/HornstullsStrand/negx.jpg",
    "data/textures/HornstullsStrand/posy.jpg", "data/textures/HornstullsStrand/negy.jpg",
    "data/textures/HornstullsStrand/posz.jpg", "data/textures/HornstullsStrand/negz.jpg",
};
constexpr float skyScale = 40.0f; // the unit cube becomes 40 world units across
// The screen's picture before the cubes arrive; at `screenSignalLevel` its
// brightest trace stays below white under the shafts.
const char* const signalPath = "data/textures/signal.png";
const char* const signalName = "screen_signal";

// The camera's offsets from its imported path, in its own axes (world
// units): back along the view and to the right.
const char* const dollyTrack = "burn.dolly";
const char* const truckTrack = "burn.truck";

// What the dusk sky lends the concrete and steel through the hall's openings
// (linear RGB, times the diffuse map): unlit corners read as dark surfaces,
// not as holes.
constexpr glm::vec3 skyAmbient(0.08f, 0.09f, 0.12f);

constexpr float cameraFov = 60.0f;         // degrees, vertical
constexpr float cameraNear = 0.1f;         // world units
constexpr float cameraFar = 100.0f;        // world units

constexpr float shadowPolygonOffset = 2.0f; // factor and units alike
constexpr int shadowMapSize = 2048;         // texels

// What the distance images hold where no surface was drawn: farther than
// anything, so every point in front of it is in the open.
const GLfloat nothingDrawn[4] = {FLT_MAX, 0.0f, 0.0f, 0.0f};
const GLfloat farthestDepth = 1.0f;

void warn(const std::string& message)
{
    std::cerr << "BurnScene::init: " << message << std::endl;
}

std::shared_ptr<nolvar::Program> usableProgram(const char* name, const char* consequence)
{
    std::shared_ptr<nolvar::Program> program = ShowState::instance->resources->getProgram(name);
    if (program && program->linked)
        return program;
    warn(std::string("no usable program \"") + name + "\"; " + consequence);
    return nullptr;
}

bool mayShow(const glm::mat4& viewProjection, const glm::mat4& world, const nolvar::Geometry& geometry)
{
    return nolvar::boxMayBeVisible(viewProjection * world, geometry.boundsMin, geometry.boundsMax);
}

glm::vec3 originOf(const glm::mat4& world)
{
    return glm::vec3(world * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

// Trilinear filtering between the mipmaps the texture manager made. (Anisotropic
// filtering would keep grazing floors sharper, but on the software renderer
// it costs about 40 % of a warehouse frame.)
void filterSmoothly(Texture& texture)
{
    Texture::setActiveUnit(GL_TEXTURE0);
    texture.bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    texture.unbind();
}

void unbindUnit(int unit, const std::shared_ptr<Texture>& texture)
{
    Texture::setActiveUnit(GL_TEXTURE0 + unit);
    texture->unbind();
}

} // namespace

ScreenLook screenLookAt(const Sequence& sequence)
{
    ScreenLook look;
    look.ambient = glm::vec3(screenSignalLevel);
    const auto* outgoing = dynamic_cast<const WarehouseTransition*>(sequence.outTransition);
    const float remaining = sequence.duration - sequence.localTime; // seconds
    if (!outgoing || outgoing->fromShare * outgoing->duration < remaining)
        return look;
    const float incomingSpan = outgoing->duration * outgoing->toShare; // seconds
    const float level = incomingSpan > 0.0f ? 1.0f - remaining / incomingSpan : 1.0f;
    look.showsIncoming = true;
    look.ambient = glm::vec3(std::clamp(level, 0.0f, 1.0f));
    return look;
}

BurnScene::BurnScene() = default;
BurnScene::~BurnScene() = default;

bool BurnScene::init()
{
    const ShowState& show = *ShowState::instance;
    width = show.viewport.width;
    height = show.viewport.height;
    linearDepthProgram = usableProgram("linear-depth", "no light shafts");
    shaftProgram = usableProgram("shaft", "no light shafts");
    shaftBlitProgram = usableProgram("shaft-blit", "the burn sequences show black");
    warehouseScene = std::make_shared<nolvar::Scene>();
    skyScene = std::make_shared<nolvar::Scene>();
    takeOverWarehouse();
    loadMaterialMaps();
    setUpCamera();
    setUpShadows();
    buildSkyBox();
    findShaftLight();
    findScreen();
    createTargets();
    buildPasses();
    renderer = show.getRenderer();
    lampCubeDamage.invalidate();
    return true;
}

void BurnScene::takeOverWarehouse()
{
    std::shared_ptr<nolvar::Scene> warehouse = ShowState::instance->resources->getMesh(warehouseMesh);
    if (!warehouse) {
        warn("no mesh \"warehouse\"; the burn sequences show black");
        return;
    }
    warehouseScene->append(warehouse);
    warehouseScene->root->addChild(warehouse->root);
    if (warehouseScene->animations.empty())
        warn("\"warehouse\" has no animation stack; it stands still");
    if (warehouseScene->cameras.empty())
        warn("\"warehouse\" has no camera; the burn sequences show black");
}

// Each textured material gets its pair once, however many meshes share it,
// and the sky's ambient light. Both maps are sampled trilinearly from their
// mipmaps: read from the full-size level alone, a far or grazing surface
// picks a different texel each frame and the lit concrete sparkles.
void BurnScene::loadMaterialMaps()
{
    nolvar::TextureManager& textures = nolvar::TextureManager::instance();
    std::vector<nolvar::Material*> done;
    for (const auto& actor : warehouseScene->meshActors) {
        nolvar::Material* material = actor->mesh->material.get();
        if (!material || std::find(done.begin(), done.end(), material) != done.end())
            continue;
        done.push_back(material);
        for (const MaterialMaps& maps : materialMaps) {
            if (material->name != maps.material)
                continue;
            material->ambient = skyAmbient;
            std::shared_ptr<Texture> diffuse = textures.load(maps.diffusePath, GL_TEXTURE_2D, maps.diffuseName);
            std::shared_ptr<Texture> normal = textures.load(maps.normalPath, GL_TEXTURE_2D, maps.normalName);
            if (diffuse) {
                filterSmoothly(*diffuse);
                material->textures["diffuseSampler"] = diffuse;
            } else {
                warn(std::string("cannot read ") + maps.diffusePath + "; \"" + maps.material + "\" goes without it");
            }
            if (normal) {
                filterSmoothly(*normal);
                material->textures["normalSampler"] = normal;
            } else {
                warn(std::string("cannot read ") + maps.normalPath + "; \"" + maps.material + "\" goes without it");
            }
            break;
        }
    }
}

void BurnScene::setUpCamera()
{
    for (const auto& actor : warehouseScene->cameras) {
        actor->camera->viewDirty = true;
        actor->camera->setPerspective(cameraFov, pictureAspect, cameraNear, cameraFar, {0, 0, width, height});
    }
}

void BurnScene::setUpShadows()
{
    for (const auto& actor : warehouseScene->lights) {
        nolvar::Light& light = *actor->light;
        if (!light.castShadows)
            continue;
        light.polygonOffsetFactor = shadowPolygonOffset;
        light.polygonOffsetUnits = shadowPolygonOffset;
        light.setShadowMapSize(shadowMapSize);
    }
}

void BurnScene::buildSkyBox()
{
    auto skyNode = std::make_shared<nolvar::TransformNode>();
    skyNode->localMatrix = glm::scale(glm::mat4(1.0f), glm::vec3(skyScale));
    std::shared_ptr<nolvar::Program> skyProgram = usableProgram("cubemap", "no sky box");
    std::shared_ptr<nolvar::Scene> cube = ShowState::instance->resources->getMesh("cube");
    if (!cube)
        warn("no mesh \"cube\"; no sky box");
    if (skyProgram && cube) {
        std::shared_ptr<nolvar::TextureCube> sky = nolvar::TextureManager::instance().loadCube(skyCubeName, skyCubeFaces);
        skyEffect = std::make_shared<nolvar::Effect>(skyProgram);
        skyEffect->state.depthTest = true;
        skyEffect->setTexture("envSampler", sky);
        for (const auto& actor : cube->meshActors)
            skyScene->addMeshActor(actor->mesh, skyEffect, skyNode);
    }
    skyScene->root->addChild(skyNode);
    skyScene->root->updateWorldMatrix();
    warehouseScene->root->updateWorldMatrix();
}

void BurnScene::findShaftLight()
{
    shaftLight.reset();
    for (const auto& actor : warehouseScene->lights)
        if (actor->node->name == lampNodeName)
            shaftLight = actor;
    if (warehouseScene->meshActors.empty())
        return;
    if (!shaftLight) {
        warn("\"warehouse\" has no light on a node \"Lamp_shafts\"; no light shafts");
        return;
    }
    // A lamp without a shadow map would light the hall through its walls:
    // it reaches the hall only as its shafts (and through whatever
    // shadow-casting light stands beside it).
    if (!shaftLight->light->usesShadowMap())
        shaftLight->light->enabled = false;
    if (shaftLight->light->decay <= lampNear)
        warn("\"Lamp_shafts\" reaches " + std::to_string(shaftLight->light->decay) + " units; no light shafts");
}

void BurnScene::findScreen()
{
    screenMaterials.clear();
    bool found = false;
    for (const auto& actor : warehouseScene->meshActors) {
        if (actor->node->name != screenNodeName)
            continue;
        found = true;
        if (actor->mesh->material)
            screenMaterials.push_back(actor->mesh->material);
    }
    if (warehouseScene->meshActors.empty())
        return;
    if (!found)
        warn("\"warehouse\" has no mesh on a node \"Screen\"; nothing shows the next sequence");
    else if (screenMaterials.empty())
        warn("the \"Screen\" mesh of \"warehouse\" has no material; nothing shows the next sequence");
    signalPicture = nolvar::TextureManager::instance().load(signalPath, GL_TEXTURE_2D, signalName);
    if (signalPicture)
        filterSmoothly(*signalPicture);
    else
        warn(std::string("cannot read ") + signalPath + "; the screen shows a blank picture");
}

void BurnScene::createTargets()
{
    const nolvar::SceneTarget scene = nolvar::makeSceneTarget(width, height, {.internalFormat = GL_RGBA16});
    sceneColor = scene.color;
    linearDepth =
        nolvar::createRenderTexture(width, height, {.internalFormat = GL_R32F, .format = GL_RED, .type = GL_FLOAT});
    shaftImage = nolvar::createRenderTexture(width / 2, height / 2, {.internalFormat = GL_RGBA32F, .type = GL_FLOAT});
    sceneFrameBuffer = scene.frameBuffer;
    // The lamp's cube (112 MiB with its depth buffer) gets its storage at
    // the scene's first frame, so it is not held through the sequences before.
    lightDepthCube = std::make_shared<Texture>(GL_TEXTURE_CUBE_MAP);
    depthFrameBuffer = nolvar::makeFrameBuffer(linearDepth, nolvar::createDepthRenderBuffer(width, height));
    shaftFrameBuffer = nolvar::makeFrameBuffer(shaftImage, nullptr);
    outputFrameBuffer = std::make_shared<nolvar::FrameBuffer>();
}

// The shaft pass reads the camera distances on unit 0 and the lamp's cube on
// unit 1 (the samplers' names sort in that order); the composite reads the
// picture on unit 0 and the shafts on unit 1 and draws over every pixel, so
// it clears nothing.
void BurnScene::buildPasses()
{
    Pass shafts;
    shafts.program = shaftProgram;
    shafts.textures["depthSampler"] = linearDepth;
    shafts.textures["visSampler"] = lightDepthCube;
    shafts.matrices["invViewMatrix"] = {UniformMatrix::Mat4, 1, &shaftInverseView[0][0]};
    shafts.matrices["projMatrix"] = {UniformMatrix::Mat4, 1, &shaftProjection[0][0]};
    shafts.vec2s["viewport"] = {static_cast<float>(width / 2), static_cast<float>(height / 2)};
    shafts.clearMask = 0; // the viewport is the shaft image: every texel is drawn
    shafts.useViewport = true;
    shafts.viewport = {0, 0, width / 2, height / 2};
    shafts.target = shaftFrameBuffer;
    shafts.outputs[0] = shaftImage;
    shaftPass = std::make_unique<PostProcess>(ShowState::instance->viewport);
    shaftPass->addPass(shafts);

    Pass blit;
    blit.program = shaftBlitProgram;
    blit.clearMask = 0;
    blit.textures["colorSampler"] = sceneColor;
    blit.textures["shaftSampler"] = shaftImage;
    blit.useViewport = true;
    blit.viewport = {0, 0, width, height};
    blit.target = outputFrameBuffer;
    compositePass = std::make_unique<PostProcess>(ShowState::instance->viewport);
    compositePass->addPass(blit);
}

void BurnScene::start(const TexturePtr& output, Sequence* /*sequence*/)
{
    outputFrameBuffer->bind(GL_FRAMEBUFFER);
    outputFrameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
    outputFrameBuffer->unbind(GL_FRAMEBUFFER);
    compositePass->getPass(0)->outputs[0] = output;
}

void BurnScene::render(const TexturePtr& output, Sequence* sequence)
{
    Frame frame;
    if (!prepareFrame(*sequence, frame) || !shaftBlitProgram) {
        outputFrameBuffer->bind(GL_FRAMEBUFFER);
        outputFrameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        outputFrameBuffer->unbind(GL_FRAMEBUFFER);
        return;
    }
    drawLampCube(frame);
    drawCameraDistances(frame);
    drawLitPicture();
    drawShafts(frame);
    composite();
}

void BurnScene::postRender(const TexturePtr& /*output*/, Sequence* /*sequence*/)
{
    const ShowState& show = *ShowState::instance;
    if (show.time == clockAdvancedAt)
        return;
    clockAdvancedAt = show.time;
    time += show.frameDelta;
}

void BurnScene::seek(float sceneTime)
{
    time = sceneTime;
    clockAdvancedAt = -1.0f;
}

// The screen's material is rewritten every frame, so it shows the signal
// again as soon as no warehouse transition runs. It is lit by its ambient
// term alone: the hall's lights do not wash the picture out.
void BurnScene::updateScreen(const Sequence& sequence)
{
    const ScreenLook look = screenLookAt(sequence);
    TexturePtr picture = look.showsIncoming ? Transition::getToTexture() : signalPicture;
    for (const auto& material : screenMaterials) {
        material->emissive = glm::vec3(0.0f);
        material->ambient = look.ambient;
        material->diffuse = glm::vec3(0.0f);
        material->specular = glm::vec3(0.0f);
        material->textures.clear();
        if (picture)
            material->textures["diffuseSampler"] = picture;
    }
}

// Offsets the camera's view by the dolly and truck tracks, in eye space.
void BurnScene::moveCamera(nolvar::Camera& camera) const
{
    SyncTracks* sync = ShowState::instance->sync;
    if (!sync)
        return;
    const glm::vec3 offset(sync->getValue(truckTrack), 0.0f, sync->getValue(dollyTrack));
    if (offset == glm::vec3(0.0f))
        return;
    camera.setViewMatrix(glm::translate(glm::mat4(1.0f), -offset) * camera.viewMatrix);
}

bool BurnScene::prepareFrame(const Sequence& sequence, Frame& frame)
{
    updateScreen(sequence);
    const bool posed = !warehouseScene->animations.empty();
    if (posed) {
        const std::shared_ptr<nolvar::AnimationStack>& stack = warehouseScene->animations.front();
        warehouseScene->currentAnimation = stack;
        warehouseScene->update(static_cast<float>(stack->start) + time);
    }
    if (warehouseScene->cameras.empty())
        return false;
    nolvar::Camera& camera = *warehouseScene->cameras.front()->camera;
    // The offsets apply to the pose the animation has just set; on a camera
    // that nothing poses they would pile up frame after frame.
    if (posed)
        moveCamera(camera);
    frame.view = camera.viewMatrix;
    frame.projection = camera.projMatrix;
    frame.cameraWorld = camera.worldMatrix;
    frame.cameraPosition = camera.position;
    if (shaftLight && shaftLight->light->decay > lampNear) {
        frame.lampPosition = originOf(shaftLight->node->worldMatrix);
        frame.lampRange = shaftLight->light->decay;
        frame.lampColor = shaftLight->light->color;
    }
    return true;
}

// Draws every mesh actor that may show in `projection` · `view` with the
// distance program, which the caller has bound.
void BurnScene::drawDistances(const glm::mat4& view, const glm::mat4& projection)
{
    const glm::mat4 viewProjection = projection * view;
    linearDepthProgram->setUniform("viewMatrix", view);
    for (const auto& actor : warehouseScene->meshActors) {
        const glm::mat4& world = actor->node->worldMatrix;
        if (!mayShow(viewProjection, world, boundedGeometry(*actor)))
            continue;
        linearDepthProgram->setUniform("worldMatrix", world);
        actor->mesh->draw();
    }
}

void BurnScene::allocateLampCube()
{
    if (cubeFrameBuffer)
        return;
    nolvar::allocateRenderTexture(
        *lightDepthCube, lampCubeSize, lampCubeSize,
        {.internalFormat = GL_R32F, .format = GL_RED, .type = GL_FLOAT, .target = GL_TEXTURE_CUBE_MAP});
    cubeFrameBuffer = nolvar::makeFrameBuffer(nullptr, nolvar::createDepthRenderBuffer(lampCubeSize, lampCubeSize));
}

void BurnScene::drawLampCube(const Frame& frame)
{
    allocateLampCube();
    lampFacesDrawn = 0;
    lampTexelsDrawn = 0;
    if (frame.lampRange <= 0.0f || !linearDepthProgram)
        return;
    const LampCubeDamage::Rects rects =
        lampCubeDamage.update(frame.lampPosition, frame.lampRange, warehouseScene->meshActors);
    for (const TexelRect& rect : rects) {
        lampFacesDrawn += rect.empty() ? 0 : 1;
        lampTexelsDrawn += rect.area();
    }
    if (lampFacesDrawn == 0)
        return;
    nolvar::RenderState scissored;
    scissored.depthTest = true;
    scissored.scissorTest = true;
    nolvar::RenderState::apply(scissored);
    glViewport(0, 0, lampCubeSize, lampCubeSize);
    cubeFrameBuffer->bind(GL_FRAMEBUFFER);
    linearDepthProgram->bind();
    const glm::mat4 projection = cubeFaceProjection(lampNear, frame.lampRange);
    linearDepthProgram->setUniform("projMatrix", projection);
    for (int face = 0; face < 6; ++face) {
        const TexelRect& rect = rects[face];
        if (rect.empty())
            continue;
        cubeFrameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, lightDepthCube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
        glScissor(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
        glClearBufferfv(GL_COLOR, 0, nothingDrawn);
        glClearBufferfv(GL_DEPTH, 0, &farthestDepth);
        drawDistances(cubeFaceView(frame.lampPosition, face), projection);
    }
    nolvar::Program::forceUnbind();
    cubeFrameBuffer->detachTexture(GL_COLOR_ATTACHMENT0);
    cubeFrameBuffer->unbind(GL_FRAMEBUFFER);
    nolvar::RenderState::apply(nolvar::RenderState());
}

void BurnScene::drawCameraDistances(const Frame& frame)
{
    if (frame.lampRange <= 0.0f || !linearDepthProgram)
        return;
    nolvar::RenderState depthTested;
    depthTested.depthTest = true;
    nolvar::RenderState::apply(depthTested);
    glViewport(0, 0, width, height);
    depthFrameBuffer->bind(GL_FRAMEBUFFER);
    glClearBufferfv(GL_COLOR, 0, nothingDrawn);
    glClearBufferfv(GL_DEPTH, 0, &farthestDepth);
    linearDepthProgram->bind();
    linearDepthProgram->setUniform("projMatrix", frame.projection);
    drawDistances(frame.view, frame.projection);
    nolvar::Program::forceUnbind();
    depthFrameBuffer->unbind(GL_FRAMEBUFFER);
    nolvar::RenderState::apply(nolvar::RenderState());
}

void BurnScene::drawLitPicture()
{
    glViewport(0, 0, width, height);
    sceneFrameBuffer->bind(GL_FRAMEBUFFER);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    sceneFrameBuffer->unbind(GL_FRAMEBUFFER);
    shadowMapsDrawn = 0;
    if (!renderer)
        return;
    const std::shared_ptr<nolvar::Camera>& camera = warehouseScene->cameras.front()->camera;
    renderer->scene = warehouseScene;
    renderer->render(camera, sceneFrameBuffer);
    shadowMapsDrawn = renderer->shadowMapsDrawn;
    renderer->scene = skyScene;
    renderer->render(camera, sceneFrameBuffer);
}

// Without the lamp or its programs the shaft image is cleared, so the
// composite adds nothing.
void BurnScene::drawShafts(const Frame& frame)
{
    if (frame.lampRange <= 0.0f || !linearDepthProgram || !shaftProgram) {
        shaftFrameBuffer->bind(GL_FRAMEBUFFER);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        shaftFrameBuffer->unbind(GL_FRAMEBUFFER);
        return;
    }
    shaftInverseView = frame.cameraWorld;
    shaftProjection = frame.projection;
    Pass& shafts = *shaftPass->getPass(0);
    shafts.vec3s["cameraPosInWorld"] = {frame.cameraPosition.x, frame.cameraPosition.y, frame.cameraPosition.z};
    shafts.vec3s["lightPosInWorld"] = {frame.lampPosition.x, frame.lampPosition.y, frame.lampPosition.z};
    shafts.vec3s["lightColor"] = {frame.lampColor.r, frame.lampColor.g, frame.lampColor.b};
    shafts.floats["lightRange"] = frame.lampRange;
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    shaftPass->run();
    unbindUnit(1, lightDepthCube);
    unbindUnit(0, linearDepth);
    nolvar::Program::forceUnbind();
}

void BurnScene::composite()
{
    compositePass->run();
    unbindUnit(1, shaftImage);
    unbindUnit(0, sceneColor);
    nolvar::Program::forceUnbind();
}
