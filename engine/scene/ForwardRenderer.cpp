// The forward renderer's passes: the depth pre-pass, the ambient pass, shadow
// maps and additive light passes, the unlit pass, and the cache of shader
// permutations. Consecutive actors that share a program keep it bound with
// its per-light uniforms; consecutive actors that share a material keep its
// textures and uniforms.
#include "engine/scene/ForwardRenderer.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Effect.h"
#include "engine/scene/Light.h"
#include "engine/scene/RenderState.h"
#include "engine/scene/Scene.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <iostream>

namespace nolvar {
namespace {

// Filter bits of the depth, ambient and shadow passes: an actor is drawn when
// both its `castShadows` and its `auxFlag` value are admitted.
enum PassFilter : unsigned {
    // AdmitAll (15) lets every actor through; AdmitShadowCasters (1 | 4 | 8 = 13) admits casters
    // whatever their auxFlag, so an actor with castShadows false yields bit 2, 13 & 2 is 0, and it
    // is skipped.
    AdmitCasters = 1,
    AdmitNonCasters = 2,
    AdmitAux = 4,
    AdmitNonAux = 8,
    AdmitAll = 15,
    AdmitShadowCasters = AdmitCasters | AdmitAux | AdmitNonAux,
};

struct PermutationDefine {
    std::uint32_t bit;
    const char* name;
    bool inVertexStage; // the vertex stage needs it too
};

// buildPermutation adds the define of every bit set in the key, to the fragment stage and, where
// inVertexStage is true, to the vertex stage as well.
constexpr std::array<PermutationDefine, 10> permutationDefines{{
    {DiffuseMapBit, "USE_DIFFUSE_MAP", false},
    {SpecularMapBit, "USE_SPECULAR_MAP", false},
    {NormalMapBit, "USE_NORMAL_MAP", true},
    {ShadowMapBit, "USE_SHADOW_MAP", true},
    {CookieMapBit, "USE_COOKIE_MAP", true},
    {DirectionalLightBit, "USE_DIRECTIONAL_LIGHT", false},
    {PointLightBit, "USE_POINT_LIGHT", false},
    {SpotLightBit, "USE_SPOT_LIGHT", false},
    {OutputNormalBit, "OUTPUT_FRAGMENT_NORMAL", false},
    {OutputDepthBit, "OUTPUT_FRAGMENT_DEPTH", false},
}};

// Equals Camera's default viewport; render runs setUp when the stored viewport changes away from
// this value.
const std::array<std::int32_t, 4> unsetViewport{-1, -1, -1, -1};

void setCameraMatrices(Program& program, const Camera& camera)
{
    program.setUniform(uniform::viewMatrix, camera.viewMatrix);
    program.setUniform(uniform::projMatrix, camera.projMatrix);
}

void setActorMatrices(Program& program, const glm::mat4& world, const glm::mat4& worldView,
                      const glm::mat4& worldViewProj)
{
    program.setUniform(uniform::worldMatrix, world);
    program.setUniform(uniform::worldViewMatrix, worldView);
    program.setUniform(uniform::worldViewProjMatrix, worldViewProj);
}

// A mesh without a material counts as opaque.
bool isTransparent(const Material* material)
{
    return material && material->opacity < 1.0f;
}

bool hasTexture(const Material* material, const char* samplerName)
{
    return material && material->textures.count(samplerName) != 0;
}

// Null when the material has no texture under that sampler name; the pointer does not own the
// texture.
Texture* materialTexture(const Material& material, const char* samplerName)
{
    const auto found = material.textures.find(samplerName);
    return found == material.textures.end() ? nullptr : found->second.get();
}

void bindOnUnit(Texture& texture, GLint unit)
{
    Texture::setActiveUnit(GL_TEXTURE0 + unit);
    texture.bind();
}

void unbindFromUnit(Texture& texture, GLint unit)
{
    Texture::setActiveUnit(GL_TEXTURE0 + unit);
    texture.unbind();
}

// Binds the material's textures in name order from `firstUnit` on, setting
// each sampler uniform of that name to its unit.
void bindMaterialTextures(Program& program, const Material& material, GLint firstUnit)
{
    // `firstUnit` is 0 in the unlit pass and, in a light pass, the first unit after the shadow map
    // and cookie.
    GLint unit = firstUnit;
    for (const auto& [samplerName, texture] : material.textures) {
        bindOnUnit(*texture, unit);
        program.setUniform(samplerName.c_str(), unit);
        ++unit;
    }
}

// Needs the same material and first unit as the matching bind so each texture is unbound from its
// own unit.
void unbindMaterialTextures(const Material& material, GLint firstUnit)
{
    GLint unit = firstUnit;
    for (const auto& entry : material.textures)
        unbindFromUnit(*entry.second, unit++);
}

// Every light pass adds its light onto what the pre-pass and earlier passes
// left, only where the depth pre-pass put this very surface.
RenderState additiveLightState(RenderState state)
{
    // ONE, ONE adds each light's result to the colour already there; GL_EQUAL with writes off
    // keeps the depth buffer the pre-pass built.
    state.blend = true;
    state.blendSrcRGB = GL_ONE;
    state.blendDstRGB = GL_ONE;
    state.blendSrcAlpha = GL_ONE;
    state.blendDstAlpha = GL_ONE;
    state.depthTest = true;
    state.depthFunc = GL_EQUAL;
    state.depthMask = false;
    return state;
}

// Alpha blending over `base` without depth writes. In a light pass `base` is
// the additive light state, so the surface still passes the GL_EQUAL test
// against the depth its own pre-pass wrote (a GL_LESS test would reject it).
RenderState transparentState(RenderState base)
{
    base.blend = true;
    base.blendSrcRGB = GL_SRC_ALPHA;
    base.blendDstRGB = GL_ONE_MINUS_SRC_ALPHA;
    base.blendSrcAlpha = GL_SRC_ALPHA;
    base.blendDstAlpha = GL_ONE_MINUS_SRC_ALPHA;
    base.depthMask = false;
    return base;
}

// The unlit pass draws the permutation effects opaque and depth-tested.
void makeOpaqueDepthTested(RenderState& state)
{
    // No pre-pass runs without lights, so this pass builds the depth buffer itself with GL_LESS.
    state.depthTest = true;
    state.depthFunc = GL_LESS;
    state.depthMask = true;
    state.blend = false;
}

bool admitted(const MeshActor& actor, unsigned filter)
{
    // Example: a caster with auxFlag false yields bits 1 and 8; AdmitAll holds both, so it is
    // drawn.
    const unsigned shadowBit = actor.castShadows ? AdmitCasters : AdmitNonCasters;
    const unsigned auxBit = actor.auxFlag ? AdmitAux : AdmitNonAux;
    return (filter & shadowBit) != 0 && (filter & auxBit) != 0;
}

std::uint32_t lightTypeBit(int type)
{
    // An unknown light type adds no light define to the key.
    switch (type) {
    case Light::Directional:
        return DirectionalLightBit;
    case Light::Point:
        return PointLightBit;
    case Light::Spot:
        return SpotLightBit;
    default:
        return 0;
    }
}

std::shared_ptr<Texture> createWhiteTexture()
{
    // One opaque white texel with nearest filtering, bound on unit 0 only while it is filled; it
    // stands in for a missing diffuse map in the depth and ambient passes.
    const GLubyte white[4] = {255, 255, 255, 255};
    auto texture = std::make_shared<Texture>(GL_TEXTURE_2D);
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    texture->format = GL_RGBA;
    texture->countUpload();
    texture->storage.set(textureBytes(GL_RGBA8, 1, 1, 1, false));
    texture->unbind();
    return texture;
}

} // namespace

// Only the light camera is made here; the culler, depth and ambient effects, shadow frame buffer
// and white texture come from setUp on the first render with a set viewport.
ForwardRenderer::ForwardRenderer(std::string shaderDirectory)
    : shaderDirectory(std::move(shaderDirectory)), lightCamera(std::make_shared<Camera>()),
      lightPrefix(uniform::lightPrefix)
{
}

void ForwardRenderer::render(const std::shared_ptr<Camera>& camera, const std::shared_ptr<FrameBuffer>& target)
{
    // setUp runs only when the stored viewport was still unset; later viewport changes are just
    // recorded. While the camera's viewport stays unset, setUp never runs and culler stays null
    // below.
    if (camera->viewport != viewport) {
        if (viewport == unsetViewport)
            setUp();
        viewport = camera->viewport;
    }
    if (!culler) {
        reportNoViewport();
        return;
    }
    // The counters are reset before the remaining early returns, so after those returns they
    // describe this call.
    meshActorCount = scene ? static_cast<std::int32_t>(scene->meshActors.size()) : 0;
    visibleCount = 0;
    drawCount = 0;
    if (meshActorCount == 0)
        return;
    // visible is reused from frame to frame and cull appends to it, so it is emptied first.
    visible.clear();
    culler->cull(camera, scene->meshActors, visible);
    visibleCount = static_cast<std::int32_t>(visible.size());
    if (visible.empty())
        return;
    // drawLightPass reads these cached matrices rather than recomputing them.
    for (const auto& actor : visible)
        actor->updateMatrices(camera->viewMatrix, camera->projMatrix);
    sortBlendedLast();
    // With no enabled light, one unlit pass takes the place of the depth, ambient and light
    // passes.
    if (anyLightEnabled())
        drawLit(*camera, target);
    else
        drawUnlit(*camera, target);
    // Leaves the default render state for whatever draws next.
    RenderState::apply(RenderState{});
}

std::uint32_t ForwardRenderer::permutationKey(const Mesh& mesh, Light* light) const
{
    const Material* material = mesh.material.get();
    // Example: a material with diffuse and normal maps under a shadowing directional light gives
    // DiffuseMapBit | NormalMapBit | ShadowMapBit | DirectionalLightBit; with no light only the
    // diffuse bit and the output bits can be set.
    std::uint32_t key = 0;
    if (hasTexture(material, uniform::diffuseSampler))
        key |= DiffuseMapBit;
    if (light) {
        if (hasTexture(material, uniform::specularSampler))
            key |= SpecularMapBit;
        if (hasTexture(material, uniform::normalSampler))
            key |= NormalMapBit;
        if (light->usesShadowMap())
            key |= ShadowMapBit;
        if (light->cookie)
            key |= CookieMapBit;
        key |= lightTypeBit(light->type());
    }
    if (outputFragmentNormal)
        key |= OutputNormalBit;
    if (outputFragmentDepth)
        key |= OutputDepthBit;
    return key;
}

std::shared_ptr<Effect> ForwardRenderer::lightingEffect(const Mesh& mesh, Light* light)
{
    const std::uint32_t key = permutationKey(mesh, light);
    const auto cached = effectCache.find(key);
    if (cached != effectCache.end())
        return cached->second;
    std::shared_ptr<Effect> effect = buildPermutation(key);
    effectCache.emplace(key, effect);
    return effect;
}

std::shared_ptr<Effect> ForwardRenderer::buildPermutation(std::uint32_t key) const
{
    // Every permutation compiles the same two files; only the define list differs.
    ProgramSource source{shaderDirectory + "/default_vert.glsl", shaderDirectory + "/default_frag.glsl", "", {}};
    for (const PermutationDefine& define : permutationDefines)
        if (key & define.bit)
            source.defines.push_back(
                {define.name, "1", define.inVertexStage ? VertexStageBit | FragmentStageBit : FragmentStageBit});
    auto program = Program::build(source);
    // The unusable effect is still returned and cached.
    if (!program->linked)
        std::cerr << "ForwardRenderer::buildPermutation: " << shaderDirectory << "/default_*.glsl with key 0x"
                  << std::hex << key << std::dec << " is not usable" << std::endl;
    auto effect = std::make_shared<Effect>(program);
    effect->state.depthTest = true;
    return effect;
}

void ForwardRenderer::setUp()
{
    culler = std::make_shared<SimpleCuller>();
    // Shared by the depth pre-pass and every shadow map.
    depthEffect = std::make_shared<Effect>(Program::create((shaderDirectory + "/depth_vert.glsl").c_str(),
                                                           (shaderDirectory + "/depth_frag.glsl").c_str()));
    depthEffect->state.depthTest = true;
    ambientEffect = std::make_shared<Effect>(Program::create((shaderDirectory + "/ambient_vert.glsl").c_str(),
                                                             (shaderDirectory + "/ambient_frag.glsl").c_str()));
    ambientEffect->state.depthTest = true;
    // The ambient pass colours only fragments at the depth the pre-pass wrote and leaves that
    // depth unchanged.
    ambientEffect->state.depthFunc = GL_EQUAL;
    ambientEffect->state.depthMask = false;
    // One frame buffer serves every light; each light's shadow texture is attached and detached in
    // turn.
    shadowFrameBuffer = std::make_shared<FrameBuffer>();
    whiteTexture = createWhiteTexture();
}

void ForwardRenderer::reportNoViewport()
{
    // Warns once per renderer, not once per frame.
    if (reportedNoViewport)
        return;
    reportedNoViewport = true;
    std::cerr << "ForwardRenderer::render: the camera has no viewport; nothing is drawn until it has one"
              << std::endl;
}

bool ForwardRenderer::anyLightEnabled() const
{
    // scene is non-null here: render gets this far only when the scene has mesh actors.
    return std::any_of(scene->lights.begin(), scene->lights.end(),
                       [](const auto& lightActor) { return lightActor->light->enabled; });
}

// A stable partition: actors whose effect blends go last, all others keep
// their order (actors without an effect never move ahead of or behind one
// another, so an imported scene keeps its import order).
void ForwardRenderer::sortBlendedLast()
{
    // Non-blended actors are moved forward in place through `kept`, blended ones set aside and
    // then moved into the tail; for example A, B (blended), C becomes A, C, B.
    blendedActors.clear();
    auto kept = visible.begin();
    for (auto& actor : visible) {
        if (actor->effect && actor->effect->state.blend)
            blendedActors.push_back(std::move(actor));
        else
            *kept++ = std::move(actor);
    }
    std::move(blendedActors.begin(), blendedActors.end(), kept);
    blendedActors.clear();
}

void ForwardRenderer::drawWithEffect(const MeshActorList& actors, const Camera& camera,
                                     const std::shared_ptr<Effect>& effect, unsigned filter)
{
    // An effect without a linked program skips the whole pass.
    if (!effect->usable())
        return;
    effect->bind();
    Program& program = *effect->program;
    setCameraMatrices(program, camera);
    // These passes keep the diffuse map, or the white texture, on unit 0.
    program.setUniform(uniform::diffuseSampler, 0);
    bool anyDrawn = false;
    const Material* previous = nullptr;
    for (const auto& actor : actors) {
        if (!admitted(*actor, filter))
            continue;
        const glm::mat4& world = actor->node->worldMatrix;
        const glm::mat4 worldView = camera.viewMatrix * world;
        setActorMatrices(program, world, worldView, camera.projMatrix * worldView);
        const Material* material = actor->mesh->material.get();
        // anyDrawn tells "nothing bound yet" from "a null material is bound", since both leave
        // previous null; the material is rebound only when it changes between admitted actors.
        if (!anyDrawn || material != previous) {
            if (anyDrawn)
                unbindDepthPassMaterial(previous);
            bindDepthPassMaterial(program, material);
            previous = material;
            anyDrawn = true;
        }
        actor->mesh->draw();
        ++drawCount;
    }
    // Releases the last material's texture from unit 0 before the effect's own unbind.
    if (anyDrawn)
        unbindDepthPassMaterial(previous);
    effect->unbind();
}

// The depth and ambient passes read only the material's colours and its
// diffuse map on unit 0: white for a material without one and for a mesh
// without a material.
void ForwardRenderer::bindDepthPassMaterial(Program& program, const Material* material)
{
    if (material)
        material->apply(program);
    else
        Material::none().apply(program);
    bindOnUnit(depthPassTexture(material), 0);
}

void ForwardRenderer::unbindDepthPassMaterial(const Material* material)
{
    unbindFromUnit(depthPassTexture(material), 0);
}

Texture& ForwardRenderer::depthPassTexture(const Material* material) const
{
    // whiteTexture is created by setUp, which has run whenever a pass reaches this, because
    // drawing needs the culler setUp makes.
    Texture* diffuse = material ? materialTexture(*material, uniform::diffuseSampler) : nullptr;
    return diffuse ? *diffuse : *whiteTexture;
}

void ForwardRenderer::releaseMaterial(PassBinding& bound)
{
    // Textures are unbound only for a real material that was bound; a null material bound none.
    if (bound.materialBound && bound.material)
        unbindMaterialTextures(*bound.material, bound.firstMaterialUnit);
    bound.material = nullptr;
    bound.materialBound = false;
}

void ForwardRenderer::releaseEffect(PassBinding& bound)
{
    // Material textures go first, while the pass still holds the effect; then the effect's state,
    // program and own textures.
    releaseMaterial(bound);
    if (bound.effect)
        bound.effect->unbind();
    bound.effect.reset();
    bound.program = nullptr;
}

void ForwardRenderer::drawUnlit(const Camera& camera, const std::shared_ptr<FrameBuffer>& target)
{
    if (target)
        target->bind();
    PassBinding bound;
    for (const auto& actor : visible) {
        std::shared_ptr<Effect> effect = actor->effect;
        // Actors without an effect get the light-less permutation; its cached state is forced to
        // opaque, depth-tested drawing each time.
        if (!effect) {
            effect = lightingEffect(*actor->mesh, nullptr);
            makeOpaqueDepthTested(effect->state);
        }
        if (!effect->usable())
            continue;
        // Actors are compared by program, so consecutive actors whose effects share a program keep
        // it bound along with its camera matrices.
        if (bound.program != effect->program.get()) {
            releaseEffect(bound);
            effect->bind();
            setCameraMatrices(*effect->program, camera);
            bound.effect = effect;
            bound.program = effect->program.get();
        }
        const Material* material = actor->mesh->material.get();
        // materialBound tells the first actor, even one with a null material, from a repeat of the
        // bound material.
        if (!bound.materialBound || material != bound.material)
            changeUnlitMaterial(*effect, material, bound);
        const glm::mat4& world = actor->node->worldMatrix;
        const glm::mat4 worldView = camera.viewMatrix * world;
        setActorMatrices(*effect->program, world, worldView, camera.projMatrix * worldView);
        actor->mesh->draw();
        ++drawCount;
    }
    // Unbinds the last material and effect after the loop.
    releaseEffect(bound);
    if (target)
        target->unbind();
}

void ForwardRenderer::changeUnlitMaterial(const Effect& effect, const Material* material, PassBinding& bound)
{
    // A transparent previous material left blending on; the effect's own state is restored before
    // the next material decides again.
    if (isTransparent(bound.material))
        RenderState::apply(effect.state);
    releaseMaterial(bound);
    Program& program = *effect.program;
    if (material) {
        bindMaterialTextures(program, *material, 0);
        material->apply(program);
        // Transparent materials blend over the effect's state without depth writes; for a
        // permutation effect that keeps the GL_LESS test.
        RenderState::apply(isTransparent(material) ? transparentState(effect.state) : effect.state);
    } else {
        Material::none().apply(program);
    }
    bound.material = material;
    bound.materialBound = true;
}

void ForwardRenderer::drawLit(const Camera& camera, const std::shared_ptr<FrameBuffer>& target)
{
    if (target)
        target->bind();
    // Depth pre-pass: only depth is written, no colour buffer.
    glDrawBuffer(GL_NONE);
    drawWithEffect(visible, camera, depthEffect, AdmitAll);
    // The colour buffer returns for the ambient pass: the target's first colour attachment, or the
    // window's back buffer without a target.
    glDrawBuffer(target ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    drawWithEffect(visible, camera, ambientEffect, AdmitAll);
    // The target is released so renderShadowMap can bind the shadow frame buffer; each light pass
    // binds it again.
    if (target)
        target->unbind();
    for (const auto& lightActor : scene->lights) {
        Light& light = *lightActor->light;
        if (!light.enabled)
            continue;
        *lightCamera = Camera{};
        const glm::mat4& nodeWorld = lightActor->node->worldMatrix;
        // The light's eye-space data comes from the viewing camera's view times the light node's
        // world matrix.
        light.updateEyeSpace(camera.viewMatrix * nodeWorld);
        // The cookie is projected through the same camera, so a light with
        // a cookie needs it placed whether or not it casts shadows.
        if (light.usesShadowMap() || light.cookie)
            light.setUpShadowCamera(nodeWorld, *lightCamera);
        if (light.usesShadowMap()) {
            casters.clear();
            // Casters are culled from all mesh actors against the light's camera, not from
            // `visible`, so objects outside the view can still cast shadows into it.
            culler->cull(lightCamera, scene->meshActors, casters);
            renderShadowMap(light);
        }
        // renderShadowMap set the viewport to the map's size; the stored camera viewport comes
        // back before the light pass.
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        if (target)
            target->bind();
        drawLightPass(camera, light);
        if (target)
            target->unbind();
    }
}

void ForwardRenderer::renderShadowMap(Light& light)
{
    // A square map, shadowMapSize pixels on each side.
    glViewport(0, 0, light.shadowMapSize, light.shadowMapSize);
    shadowFrameBuffer->bind();
    shadowFrameBuffer->attachTexture(GL_DEPTH_ATTACHMENT, light.shadowTexture());
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    RenderState::apply(RenderState{}); // glClear honours the depth mask
    glClear(GL_DEPTH_BUFFER_BIT);
    // The polygon offset pushes caster depths back by the light's factor and units, so that lit
    // surfaces do not shadow themselves.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(light.polygonOffsetFactor, light.polygonOffsetUnits);
    drawWithEffect(casters, *lightCamera, depthEffect, AdmitShadowCasters);
    glDisable(GL_POLYGON_OFFSET_FILL);
    // Detached so the light pass can sample the texture.
    shadowFrameBuffer->detachTexture(GL_DEPTH_ATTACHMENT);
    shadowFrameBuffer->unbind();
}

void ForwardRenderer::drawLightPass(const Camera& camera, Light& light)
{
    PassBinding bound;
    for (const auto& actor : visible) {
        // Actors with their own effect use it; the others get the permutation for this mesh and
        // this light, so different lights can select different programs.
        const std::shared_ptr<Effect> effect = actor->effect ? actor->effect : lightingEffect(*actor->mesh, &light);
        if (!effect->usable())
            continue;
        if (bound.program != effect->program.get())
            bindLightPassEffect(effect, camera, light, bound);
        const Material* material = actor->mesh->material.get();
        if (!bound.materialBound || material != bound.material)
            changeLightPassMaterial(*effect, material, bound);
        // Uses the matrices cached by updateMatrices in render.
        setActorMatrices(*effect->program, actor->node->worldMatrix, actor->worldViewMatrix,
                         actor->worldViewProjMatrix);
        actor->mesh->draw();
        ++drawCount;
    }
    releaseEffect(bound);
    // Mirrors bindLightPassEffect's units: the shadow map on 0, the cookie on 1 after a shadow map
    // and on 0 otherwise.
    if (light.usesShadowMap())
        unbindFromUnit(*light.shadowTexture(), 0);
    if (light.cookie)
        unbindFromUnit(*light.cookie, light.usesShadowMap() ? 1 : 0);
}

// Binds a light pass's program with the light's uniforms, its shadow map on
// unit 0 and its cookie on the next unit; material textures follow them.
void ForwardRenderer::bindLightPassEffect(const std::shared_ptr<Effect>& effect, const Camera& camera, Light& light,
                                          PassBinding& bound)
{
    releaseEffect(bound);
    effect->bind();
    // Replaces the state bind applied with additive blending on the pre-pass depth.
    RenderState::apply(additiveLightState(effect->state));
    Program& program = *effect->program;
    setCameraMatrices(program, camera);
    program.setUniform(uniform::nearPlane, camera.zNear);
    program.setUniform(uniform::farPlane, camera.zFar);
    light.setUniforms(effect->program, lightPrefix);
    const bool shadowed = light.usesShadowMap();
    // The cookie is projected through the light camera too, so its matrices are needed for either
    // texture.
    if (shadowed || light.cookie) {
        program.setUniform(uniform::lightViewMatrix, lightCamera->viewMatrix);
        program.setUniform(uniform::lightProjMatrix, lightCamera->projMatrix);
        program.setUniform(uniform::lightMatrix, lightCamera->projMatrix * lightCamera->viewMatrix);
    }
    // Example: a shadow map and a cookie take units 0 and 1 and material textures start at 2; with
    // neither they start at 0.
    GLint unit = 0;
    if (shadowed) {
        bindOnUnit(*light.shadowTexture(), unit);
        program.setUniform(uniform::shadowSampler, unit++);
    }
    if (light.cookie) {
        bindOnUnit(*light.cookie, unit);
        program.setUniform(uniform::cookieSampler, unit++);
    }
    // One over the map's side length; a 1024-pixel map gives 1/1024 ≈ 0.000977.
    program.setUniform(uniform::rcpShadowSize, 1.0f / static_cast<float>(light.shadowMapSize));
    bound.effect = effect;
    bound.program = effect->program.get();
    // changeLightPassMaterial reads this so the material's textures go after the light's.
    bound.firstMaterialUnit = unit;
}

void ForwardRenderer::changeLightPassMaterial(const Effect& effect, const Material* material, PassBinding& bound)
{
    const RenderState lightState = additiveLightState(effect.state);
    // After a transparent material, the plain additive state comes back before the next material
    // is set.
    if (isTransparent(bound.material))
        RenderState::apply(lightState);
    releaseMaterial(bound);
    Program& program = *effect.program;
    if (material) {
        bindMaterialTextures(program, *material, bound.firstMaterialUnit);
        material->apply(program);
        // For transparent materials alpha blending replaces the additive ONE, ONE blend, keeping
        // GL_EQUAL and no depth writes.
        if (isTransparent(material))
            RenderState::apply(transparentState(lightState));
    } else {
        Material::none().apply(program);
    }
    bound.material = material;
    bound.materialBound = true;
}

} // namespace nolvar
