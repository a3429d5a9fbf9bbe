// The light model of the forward renderer: an abstract `Light` and its three
// kinds. Each light writes its parameters into a program under a struct name
// chosen by the caller ("uLight"), and directional and spot lights own a
// depth shadow map, created on first request. A light points along the
// negative Y axis of its node; the renderer writes the eye-space position and
// direction every frame (`updateEyeSpace`) and places the shadow camera
// (`setUpShadowCamera`).
//
// Point lights cast no shadows: a point light with `castShadows` set is drawn
// without a shadow map and says so once on standard error. The renderer
// therefore asks `usesShadowMap()`, not `castShadows`, whether to render and
// bind a shadow map.
#pragma once

#include "engine/scene/ShadowMapInputs.h"

#include <glm/mat4x4.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace nolvar {

class Camera;
class Program;
class Texture;

class Light {
public:
    enum Type : int {
        Directional = 0,
        Point = 1,
        Spot = 2,
    };

    glm::vec3 color{1.0f};             // linear RGB
    float polygonOffsetFactor = 1.0f;  // glPolygonOffset factor while the shadow map is drawn
    float polygonOffsetUnits = 1.0f;   // glPolygonOffset units while the shadow map is drawn
    float intensity = 1.0f;            // scalar intensity
    float decay = 25.0f;               // sent as ".decay"; also a spot light's shadow far plane, world units
    bool castShadows = false;          // render and use a shadow map (not for point lights)
    bool enabled = true;               // the renderer ignores disabled lights
    std::shared_ptr<Texture> cookie;   // optional projected texture
    std::int32_t shadowMapSize = 1024; // shadow map width and height, texels
    std::shared_ptr<Texture> shadowMap; // created by the first shadowTexture() with castShadows set
    ShadowMapInputs shadowMapInputs;    // what `shadowMap` was last drawn from; kept by the renderer

    virtual ~Light() = default;

    // Directional, Point or Spot.
    virtual int type() const = 0;

    // Writes the light's uniforms as prefix + ".direction", ".color", ... into
    // `program`, which the caller has bound. Names the shader does not use
    // are skipped by GL.
    virtual void setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix) = 0;

    // The shadow map, created first when `castShadows` is set and there is
    // none; empty for a light that never cast shadows.
    virtual std::shared_ptr<Texture> shadowTexture() = 0;

    // Whether the renderer draws and binds a shadow map for this light.
    virtual bool usesShadowMap() { return castShadows; }

    // Sets the eye-space position and/or direction from E = camera view ·
    // light node world matrix: position = E·(0,0,0,1), direction =
    // E·(0,-1,0,0), not normalised.
    virtual void updateEyeSpace(const glm::mat4& lightWorldView) = 0;

    // Places a fresh `lightCamera` for drawing this light's shadow map, given
    // the light node's world matrix. The default leaves it as constructed.
    virtual void setUpShadowCamera(const glm::mat4& nodeWorld, Camera& lightCamera) const;

    // Sets `shadowMapSize` and drops the shadow map (and the record of what
    // it held), so the next shadowTexture() creates one of the new size.
    void setShadowMapSize(int size);

protected:
    // The 2D depth shadow map of directional and spot lights, created once.
    std::shared_ptr<Texture> depthShadowTexture();
};

class DirectionalLight : public Light {
public:
    glm::vec3 direction{0.0f}; // eye space, written by the renderer

    int type() const override { return Directional; }
    void setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix) override;
    std::shared_ptr<Texture> shadowTexture() override { return depthShadowTexture(); }
    void updateEyeSpace(const glm::mat4& lightWorldView) override;
    // Orthographic -256..256 square, near 1, far 1000, looking from
    // -20·direction towards the origin.
    void setUpShadowCamera(const glm::mat4& nodeWorld, Camera& lightCamera) const override;
};

class PointLight : public Light {
public:
    glm::vec3 position{0.0f}; // eye space, written by the renderer

    int type() const override { return Point; }
    void setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix) override;
    // Always empty: point lights cast no shadows.
    std::shared_ptr<Texture> shadowTexture() override;
    // Always false; the first call with `castShadows` set reports it.
    bool usesShadowMap() override;
    void updateEyeSpace(const glm::mat4& lightWorldView) override;

private:
    void reportNoShadows();

    bool reportedNoShadows = false;
};

class SpotLight : public Light {
public:
    glm::vec3 position{0.0f};  // eye space, written by the renderer
    glm::vec3 direction{0.0f}; // eye space, written by the renderer
    float innerAngle = 45.0f;  // half-angle of the inner cone, degrees
    float outerAngle = 45.0f;  // half-angle of the outer cone, degrees
    float innerAngleCos = std::cos(glm::radians(45.0f)); // cos(innerAngle)
    float outerAngleCos = std::cos(glm::radians(45.0f)); // cos(outerAngle)

    // Set a half-angle in degrees together with its cosine.
    void setInnerAngle(float degrees);
    void setOuterAngle(float degrees);

    int type() const override { return Spot; }
    void setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix) override;
    std::shared_ptr<Texture> shadowTexture() override { return depthShadowTexture(); }
    void updateEyeSpace(const glm::mat4& lightWorldView) override;
    // Perspective with fov = 2 · outerAngle, aspect 1, near 0.1, far =
    // decay, looking from the node origin along the light direction.
    void setUpShadowCamera(const glm::mat4& nodeWorld, Camera& lightCamera) const override;
};

// The look-at view from `eye` towards `center` with up (0, 1, 0), or with up
// (0, 0, 1) when the view direction is parallel to (0, 1, 0), where the
// first would be degenerate.
glm::mat4 shadowLookAt(const glm::vec3& eye, const glm::vec3& center);

} // namespace nolvar
