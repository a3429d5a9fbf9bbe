// The multi-pass forward renderer: draws the mesh actors of a `Scene` seen by
// a `Camera` into a target framebuffer (or the window). With no enabled light
// it draws one unlit pass; otherwise a depth pre-pass, an ambient pass and,
// for each enabled light, a shadow-map pass (directional and spot lights that
// use shadow maps) and one additive light pass that only touches the depth
// laid down by the pre-pass (GL_EQUAL). A shadow map is drawn only when what
// it was last drawn from changed (`ShadowMapInputs`): the light, or a caster
// in its view. Actors without an effect of their own
// are drawn with a permutation of the default shaders chosen by the mesh
// material and the light; permutations are built once and cached by key.
//
// The renderer never clears the target and leaves the GL viewport to the
// caller, except that it restores the camera's viewport after each shadow
// pass. Render-state changes go through `RenderState`; after `render` the
// default state is applied.
#pragma once

#include "engine/scene/Culler.h"
#include "engine/scene/ShadowMapInputs.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace nolvar {

class Camera;
class Effect;
class FrameBuffer;
class Light;
class Mesh;
class Program;
class Scene;
class Texture;
struct Material;

// Bits of a permutation key and what sets them.
enum PermutationBit : std::uint32_t {
    DiffuseMapBit = 1u << 0,        // material has "diffuseSampler"
    SpecularMapBit = 1u << 1,       // lit, material has "specularSampler"
    NormalMapBit = 1u << 2,         // lit, material has "normalSampler"
    ShadowMapBit = 1u << 3,         // the light uses a shadow map
    CookieMapBit = 1u << 4,         // the light has a cookie
    DirectionalLightBit = 1u << 5,  // the light is directional
    PointLightBit = 1u << 6,        // the light is a point light
    SpotLightBit = 1u << 7,         // the light is a spot light
    OutputNormalBit = 1u << 8,      // outputFragmentNormal
    OutputDepthBit = 1u << 9,       // outputFragmentDepth
};

class ForwardRenderer {
public:
    std::int32_t meshActorCount = 0; // mesh actors in the scene at the last render
    std::int32_t visibleCount = 0;   // of those, the ones that passed culling
    std::int32_t drawCount = 0;      // mesh draw calls of the last render, all passes together
    std::int32_t shadowMapsDrawn = 0; // shadow maps the last render drew (the others held their drawing)
    std::string shaderDirectory;     // where the six renderer shaders are read from
    std::shared_ptr<Scene> scene;    // set by the caller before render
    std::shared_ptr<Culler> culler;  // a SimpleCuller from set-up on
    std::shared_ptr<FrameBuffer> shadowFrameBuffer; // shadow maps are attached to it in turn
    // Camera viewport seen at the last render (x, y, width, height, pixels);
    // -1 until the first render.
    std::array<std::int32_t, 4> viewport{-1, -1, -1, -1};
    std::shared_ptr<Effect> depthEffect;   // depth pre-pass and shadow passes
    std::shared_ptr<Effect> ambientEffect; // ambient pass
    std::shared_ptr<Texture> whiteTexture; // 1 x 1 opaque white, for materials without a diffuse map
    std::map<std::uint32_t, std::shared_ptr<Effect>> effectCache; // permutation key -> effect, never emptied
    bool outputFragmentDepth = false;  // every permutation also writes linear depth
    bool outputFragmentNormal = false; // every permutation also writes the eye-space normal

    explicit ForwardRenderer(std::string shaderDirectory);

    // Draws `scene` as seen by `camera` into `target` (empty: the default
    // framebuffer). The camera must be updated and have a viewport; the
    // first render with one sets the renderer up.
    void render(const std::shared_ptr<Camera>& camera, const std::shared_ptr<FrameBuffer>& target);

    // The permutation key of `mesh` lit by `light` (null: unlit).
    std::uint32_t permutationKey(const Mesh& mesh, Light* light) const;

    // The cached effect of the permutation key of `mesh` and `light` (null:
    // unlit), built on first request.
    std::shared_ptr<Effect> lightingEffect(const Mesh& mesh, Light* light);

    // A new effect over the default shaders compiled with the defines of
    // `key`, depth test on. A failed compile or link is reported by the
    // shader and program and the effect is returned all the same.
    std::shared_ptr<Effect> buildPermutation(std::uint32_t key) const;

private:
    // What the previous actor of a pass left bound; `program` and `material`
    // decide whether the next actor needs a new bind.
    struct PassBinding {
        std::shared_ptr<Effect> effect;
        Program* program = nullptr;
        const Material* material = nullptr;
        bool materialBound = false; // a material (or the no-material defaults) has been applied
        GLint firstMaterialUnit = 0;
    };

    void setUp();
    void reportNoViewport();
    bool anyLightEnabled() const;
    void sortBlendedLast();
    void drawWithEffect(const MeshActorList& actors, const Camera& camera, const std::shared_ptr<Effect>& effect,
                        unsigned filter);
    void drawUnlit(const Camera& camera, const std::shared_ptr<FrameBuffer>& target);
    void drawLit(const Camera& camera, const std::shared_ptr<FrameBuffer>& target);
    void updateShadowMap(Light& light);
    void renderShadowMap(Light& light);
    void drawLightPass(const Camera& camera, Light& light);
    void bindLightPassEffect(const std::shared_ptr<Effect>& effect, const Camera& camera, Light& light,
                             PassBinding& bound);
    void changeLightPassMaterial(const Effect& effect, const Material* material, PassBinding& bound);
    void changeUnlitMaterial(const Effect& effect, const Material* material, PassBinding& bound);
    void bindDepthPassMaterial(Program& program, const Material* material);
    void unbindDepthPassMaterial(const Material* material);
    Texture& depthPassTexture(const Material* material) const;
    void releaseMaterial(PassBinding& bound);
    void releaseEffect(PassBinding& bound);

    MeshActorList visible;        // this frame's visible actors, blended effects last
    MeshActorList casters;        // this light's shadow casters
    ShadowMapInputs shadowInputs; // scratch: what this light's map would be drawn from now
    MeshActorList blendedActors;  // scratch list of the sort
    std::shared_ptr<Camera> lightCamera; // reset for every light
    const std::string lightPrefix;       // "uLight"
    bool reportedNoViewport = false;
};

} // namespace nolvar
