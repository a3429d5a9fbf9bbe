// Camera and light conversion.
#include "engine/import/CameraLightImport.h"

#include "engine/import/FileFacts.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Light.h"

#include <assimp/metadata.h>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace nolvar {
namespace {

constexpr float fallbackAspect = 1.333333f; // width / height when the file gives none

// Returns the first property whose key matches, as a double (a bool as 1 or 0); a match of another
// type gives nullopt without looking further.
std::optional<double> metadataNumber(const aiNode& node, const char* key)
{
    if (!node.mMetaData)
        return std::nullopt;
    const aiMetadata& metadata = *node.mMetaData;
    for (unsigned i = 0; i < metadata.mNumProperties; ++i) {
        if (metadata.mKeys[i] != aiString(key))
            continue;
        const aiMetadataEntry& entry = metadata.mValues[i];
        switch (entry.mType) {
        case AI_BOOL: return *static_cast<const bool*>(entry.mData) ? 1.0 : 0.0;
        case AI_INT32: return *static_cast<const std::int32_t*>(entry.mData);
        // Values above 2^53 lose precision in the conversion.
        case AI_UINT64: return static_cast<double>(*static_cast<const std::uint64_t*>(entry.mData));
        case AI_FLOAT: return *static_cast<const float*>(entry.mData);
        case AI_DOUBLE: return *static_cast<const double*>(entry.mData);
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<glm::vec3> metadataVector(const aiNode& node, const char* key)
{
    aiVector3D value;
    // Get fails when the key is absent or not stored as a vector.
    if (!node.mMetaData || !node.mMetaData->Get(key, value))
        return std::nullopt;
    return glm::vec3(value.x, value.y, value.z);
}

// Assimp stores Color × Intensity / 100 as the diffuse colour; with the
// colour normalised to a largest component of 1 that component is the
// intensity.
float foldedIntensity(const aiLight& light)
{
    // E.g. diffuse (2, 1, 0.5) gives intensity 2 and, in unfoldedColor, colour (1, 0.5, 0.25).
    return std::max({light.mColorDiffuse.r, light.mColorDiffuse.g, light.mColorDiffuse.b});
}

glm::vec3 unfoldedColor(const aiLight& light)
{
    const float intensity = foldedIntensity(light);
    const glm::vec3 folded(light.mColorDiffuse.r, light.mColorDiffuse.g, light.mColorDiffuse.b);
    // A black light has intensity 0 and is returned as it is, avoiding a division by zero.
    return intensity > 0.0f ? folded / intensity : folded;
}

// Assimp turns DecayStart d into attenuation: quadratic 2/d², linear 2/d, or
// constant d without decay.
float decayStartOf(const aiLight& light)
{
    // Inverting 2/d²: quadratic 0.02 gives d = sqrt(100) = 10; linear 0.2 likewise gives 2 / 0.2 =
    // 10.
    if (light.mAttenuationQuadratic > 0.0f)
        return std::sqrt(2.0f / light.mAttenuationQuadratic);
    if (light.mAttenuationLinear > 0.0f)
        return 2.0f / light.mAttenuationLinear;
    return light.mAttenuationConstant;
}

// A light setting: the custom property the content scripts write when
// present, else what the file's light attribute states (FileFacts.h), else
// `recovered` from what Assimp made of it.
template <typename T>
T lightSetting(const std::optional<T>& custom, const std::optional<T>& stated, const T& recovered)
{
    // Custom wins over stated, stated over recovered; an empty optional passes on to the next.
    return custom ? *custom : stated ? *stated : recovered;
}

std::shared_ptr<SpotLight> makeSpotLight(const aiLight& light, const aiNode& node)
{
    auto spot = std::make_shared<SpotLight>();
    // Both sources are treated as full cone angles in degrees and halved for the setters, e.g. 60°
    // becomes 30°.
    const double inner = metadataNumber(node, "innerAngle").value_or(glm::degrees(light.mAngleInnerCone));
    const double outer = metadataNumber(node, "outerAngle").value_or(glm::degrees(light.mAngleOuterCone));
    spot->setInnerAngle(static_cast<float>(inner / 2.0));
    spot->setOuterAngle(static_cast<float>(outer / 2.0));
    spot->castShadows =
        lightSetting(metadataNumber(node, "castShadows"), metadataNumber(node, lightKey::castShadows), 0.0) != 0.0;
    return spot;
}

std::shared_ptr<Light> makeLight(const aiLight& light, const aiNode& node)
{
    switch (light.mType) {
    case aiLightSource_POINT: return std::make_shared<PointLight>();
    case aiLightSource_DIRECTIONAL: return std::make_shared<DirectionalLight>();
    case aiLightSource_SPOT: return makeSpotLight(light, node);
    // Other source types give no light, and importLight then skips the node.
    default: return nullptr;
    }
}

// FBX intensities are percentages; the engine's intensity is a factor.
void readLightCommon(const aiLight& source, const aiNode& node, Light& light)
{
    light.color =
        lightSetting(metadataVector(node, "color"), metadataVector(node, lightKey::color), unfoldedColor(source));
    // The recovered intensity is scaled by 100 to the percentages the properties hold, then all
    // are divided by 100: diffuse maximum 1.5 → 150 → factor 1.5.
    const double intensity = lightSetting(metadataNumber(node, "intensity"), metadataNumber(node, lightKey::intensity),
                                          foldedIntensity(source) * 100.0);
    light.intensity = static_cast<float>(intensity / 100.0);
    // Decay takes the decay start distance as it is, with no percentage scaling.
    light.decay = static_cast<float>(lightSetting(metadataNumber(node, "decayStart"),
                                                  metadataNumber(node, lightKey::decayStart),
                                                  static_cast<double>(decayStartOf(source))));
}

// Assimp keeps the FBX camera's full horizontal angle in mHorizontalFOV.
void readPerspective(const aiCamera& source, Camera& camera)
{
    const bool validAspect = std::isfinite(source.mAspect) && source.mAspect > 0.0f;
    // A non-finite or non-positive aspect is replaced, since the field of view divides by it.
    camera.aspect = validAspect ? source.mAspect : fallbackAspect;
    const float halfHorizontal = source.mHorizontalFOV / 2.0f;
    // Converts the horizontal angle to a vertical one: 90° wide at aspect 1.333 gives 2 · atan(1 /
    // 1.333) ≈ 73.7°.
    camera.fov = glm::degrees(2.0f * std::atan(std::tan(halfHorizontal) / camera.aspect));
    camera.projection = Camera::Perspective;
    camera.zNear = source.mClipPlaneNear;
    camera.zFar = source.mClipPlaneFar;
    camera.projDirty = true;
}

} // namespace

void importCamera(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node)
{
    const auto found = context.camerasByNode.find(source.mName.C_Str());
    if (found == context.camerasByNode.end())
        return;
    auto camera = std::make_shared<Camera>();
    // A camera with a nonzero orthographic width keeps the Camera defaults; only perspective
    // settings are read.
    if (found->second->mOrthographicWidth == 0.0f)
        readPerspective(*found->second, *camera);
    auto actor = std::make_shared<CameraActor>(node, camera);
    context.scene->cameras.push_back(actor);
    // Placement waits for placeImportedCameras, which must run once the nodes' world matrices are
    // final, since the view comes from them.
    context.pendingCameras.push_back(actor);
}

void placeImportedCameras(ImportContext& context)
{
    for (const auto& actor : context.pendingCameras) {
        // The view matrix is derived from the camera node's world transform by cameraNodeView,
        // then the camera is updated.
        actor->camera->setViewMatrix(cameraNodeView(actor->node->worldMatrix));
        actor->camera->update();
    }
}

void importLight(ImportContext& context, const aiNode& source, const std::shared_ptr<TransformNode>& node)
{
    const auto found = context.lightsByNode.find(source.mName.C_Str());
    if (found == context.lightsByNode.end())
        return;
    // Custom properties are read from the node carrying the light, matched by name.
    auto light = makeLight(*found->second, source);
    if (!light)
        return;
    readLightCommon(*found->second, source, *light);
    context.scene->lights.push_back(std::make_shared<LightActor>(node, light));
}

} // namespace nolvar
