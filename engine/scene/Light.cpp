// Light uniforms, eye-space vectors, shadow cameras and lazily created
// shadow maps.
#include "engine/scene/Light.h"

#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <iostream>

namespace nolvar {
namespace {

namespace lightMember = uniform::lightMember;

// The w of 1 lets the matrix's translation move this point, so it lands at the node's position.
const glm::vec4 nodeOrigin(0.0f, 0.0f, 0.0f, 1.0f);
// The w of 0 leaves out translation, so only rotation and scale act on this direction.
const glm::vec4 nodeDown(0.0f, -1.0f, 0.0f, 0.0f); // a light points along its node's -Y

// Each uniform name is `prefix` plus a member suffix; all three light kinds share these three
// members.
void setColorIntensityDecay(Program& program, const std::string& prefix, const Light& light)
{
    program.setUniform((prefix + lightMember::color).c_str(), light.color);
    program.setUniform((prefix + lightMember::intensity).c_str(), light.intensity);
    program.setUniform((prefix + lightMember::decay).c_str(), light.decay);
}

// A depth texture that shadow lookups compare against (sampler2DShadow).
std::shared_ptr<Texture> createDepthTexture(GLsizei size)
{
    auto texture = createRenderTexture(
        size, size, {.internalFormat = GL_DEPTH_COMPONENT24, .format = GL_DEPTH_COMPONENT, .type = GL_UNSIGNED_INT});
    // Selects unit 0 so the bind and the glTexParameteri calls below act on this texture; unit 0
    // stays the active unit afterwards.
    Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    // With compare mode on, a sampler2DShadow lookup returns a comparison result instead of the
    // stored depth; GL_LEQUAL passes when the reference depth is less than or equal to the stored
    // one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    texture->unbind();
    return texture;
}

} // namespace

glm::mat4 shadowLookAt(const glm::vec3& eye, const glm::vec3& center)
{
    const glm::vec3 yUp(0.0f, 1.0f, 0.0f);
    const glm::vec3 zUp(0.0f, 0.0f, 1.0f);
    // This is the sine of the angle between the view direction and +Y. Looking straight down,
    // (0,-1,0) gives a cross product of zero and picks the Z up vector. Looking along (1,0,0)
    // gives 1 and keeps the Y up vector.
    const float sineToYUp = glm::length(glm::cross(glm::normalize(center - eye), yUp));
    return glm::lookAt(eye, center, sineToYUp < 1e-3f ? zUp : yUp);
}

// Point lights keep this default, so their shadow camera is left as constructed.
void Light::setUpShadowCamera(const glm::mat4&, Camera&) const {}

void Light::setShadowMapSize(int size)
{
    shadowMapSize = size;
    // Dropping the texture and clearing `drawn` makes the next depthShadowTexture() create a map
    // of the new size and the renderer redraw it.
    shadowMap.reset();
    shadowMapInputs.drawn = false;
}

std::shared_ptr<Texture> Light::depthShadowTexture()
{
    // A map that already exists is returned even after `castShadows` is cleared. With no map and
    // `castShadows` unset, the result is empty.
    if (castShadows && !shadowMap) {
        shadowMap = createDepthTexture(shadowMapSize);
        // A new depth texture holds no drawing yet, so it is marked undrawn.
        shadowMapInputs.drawn = false;
    }
    return shadowMap;
}

void DirectionalLight::setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix)
{
    program->setUniform((prefix + lightMember::direction).c_str(), direction);
    setColorIntensityDecay(*program, prefix, *this);
}

void DirectionalLight::updateEyeSpace(const glm::mat4& lightWorldView)
{
    // With an identity matrix this gives (0,-1,0), the node's -Y.
    direction = glm::vec3(lightWorldView * nodeDown);
}

void DirectionalLight::setUpShadowCamera(const glm::mat4& nodeWorld, Camera& lightCamera) const
{
    const glm::vec3 worldDirection(nodeWorld * nodeDown);
    // For a world direction of (0,-1,0), the eye sits at (0,20,0) looking down at the origin, and
    // shadowLookAt switches to the Z up vector.
    lightCamera.setViewMatrix(shadowLookAt(-20.0f * worldDirection, glm::vec3(0.0f)));
    lightCamera.projection = Camera::Orthographic;
    lightCamera.left = -256.0f;
    lightCamera.right = 256.0f;
    lightCamera.bottom = -256.0f;
    lightCamera.top = 256.0f;
    lightCamera.zNear = 1.0f;
    lightCamera.zFar = 1000.0f;
    // The projection fields were written directly, so projDirty makes update() rebuild the
    // projection.
    lightCamera.projDirty = true;
    lightCamera.update();
}

void PointLight::setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix)
{
    program->setUniform((prefix + lightMember::position).c_str(), position);
    setColorIntensityDecay(*program, prefix, *this);
}

std::shared_ptr<Texture> PointLight::shadowTexture()
{
    if (castShadows)
        reportNoShadows();
    return nullptr;
}

bool PointLight::usesShadowMap()
{
    if (castShadows)
        reportNoShadows();
    return false;
}

void PointLight::updateEyeSpace(const glm::mat4& lightWorldView)
{
    position = glm::vec3(lightWorldView * nodeOrigin);
}

void PointLight::reportNoShadows()
{
    if (reportedNoShadows)
        return;
    reportedNoShadows = true;
    std::cerr << "PointLight::usesShadowMap: point light with castShadows set; point lights cast no shadows, "
                 "drawing it without a shadow map"
              << std::endl;
}

void SpotLight::setInnerAngle(float degrees)
{
    innerAngle = degrees;
    // The cosine is stored beside the angle so the shader can compare cosines; 60 degrees gives
    // 0.5.
    innerAngleCos = std::cos(glm::radians(degrees));
}

void SpotLight::setOuterAngle(float degrees)
{
    outerAngle = degrees;
    outerAngleCos = std::cos(glm::radians(degrees));
}

void SpotLight::setUniforms(const std::shared_ptr<Program>& program, const std::string& prefix)
{
    program->setUniform((prefix + lightMember::position).c_str(), position);
    program->setUniform((prefix + lightMember::direction).c_str(), direction);
    setColorIntensityDecay(*program, prefix, *this);
    program->setUniform((prefix + lightMember::innerAngleCos).c_str(), innerAngleCos);
    program->setUniform((prefix + lightMember::outerAngleCos).c_str(), outerAngleCos);
}

void SpotLight::updateEyeSpace(const glm::mat4& lightWorldView)
{
    position = glm::vec3(lightWorldView * nodeOrigin);
    direction = glm::vec3(lightWorldView * nodeDown);
}

void SpotLight::setUpShadowCamera(const glm::mat4& nodeWorld, Camera& lightCamera) const
{
    const glm::vec3 worldPosition(nodeWorld * nodeOrigin);
    const glm::vec3 worldDirection(nodeWorld * nodeDown);
    lightCamera.setViewMatrix(shadowLookAt(worldPosition, worldPosition + worldDirection));
    lightCamera.projection = Camera::Perspective;
    // outerAngle is a half-angle, so the frustum spans twice it; the default of 45 gives 90.
    lightCamera.fov = 2.0f * outerAngle;
    lightCamera.aspect = 1.0f;
    lightCamera.zNear = 0.1f;
    // The far plane follows `decay`, 25 world units by default, so casters farther away leave no
    // depth.
    lightCamera.zFar = decay;
    lightCamera.projDirty = true;
    lightCamera.update();
}

} // namespace nolvar
