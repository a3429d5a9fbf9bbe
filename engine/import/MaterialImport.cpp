// Material conversion and the texture search beside the FBX file.
#include "engine/import/MaterialImport.h"

#include "engine/gpu/DiagnosticText.h"
#include "engine/gpu/ShaderInterface.h"
#include "engine/gpu/TextureManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <vector>

namespace nolvar {
namespace {

// Every Assimp texture type, the FBX material channels first in the order
// the FBX SDK lists them (diffuse, emissive, ambient, specular, shininess,
// normal map, bump, transparency, reflection, displacement), then the rest.
constexpr aiTextureType textureTypes[] = {
    aiTextureType_DIFFUSE,       aiTextureType_EMISSIVE,          aiTextureType_AMBIENT,
    aiTextureType_SPECULAR,      aiTextureType_SHININESS,         aiTextureType_NORMALS,
    aiTextureType_HEIGHT,        aiTextureType_OPACITY,           aiTextureType_REFLECTION,
    aiTextureType_DISPLACEMENT,  aiTextureType_LIGHTMAP,          aiTextureType_BASE_COLOR,
    aiTextureType_NORMAL_CAMERA, aiTextureType_EMISSION_COLOR,    aiTextureType_METALNESS,
    aiTextureType_DIFFUSE_ROUGHNESS, aiTextureType_AMBIENT_OCCLUSION, aiTextureType_SHEEN,
    aiTextureType_CLEARCOAT,     aiTextureType_TRANSMISSION,      aiTextureType_UNKNOWN,
};

// Takes the key, type and index that an AI_MATKEY_ macro expands to; a colour the material does
// not state reads as black, so a missing emissive or ambient colour adds nothing.
glm::vec3 colorOrBlack(const aiMaterial& source, const char* key, unsigned type, unsigned index)
{
    aiColor3D color;
    if (source.Get(key, type, index, color) != AI_SUCCESS)
        return glm::vec3(0.0f);
    return {color.r, color.g, color.b};
}

// Assimp keeps the FBX specular factor apart, as the shininess strength.
glm::vec3 specularOf(const aiMaterial& source)
{
    float factor = 0.0f;
    // Without a shininess strength the specular is black even when a specular colour is stated;
    // with one, colour (1, 0.5, 0) and strength 0.4 give (0.4, 0.2, 0).
    if (source.Get(AI_MATKEY_SHININESS_STRENGTH, factor) != AI_SUCCESS)
        return glm::vec3(0.0f);
    return colorOrBlack(source, AI_MATKEY_COLOR_SPECULAR) * factor;
}

void readOpacity(const aiMaterial& source, Material& material)
{
    float transparency = 0.0f;
    // A transparency of 0, stated or absent, leaves the material's own opacity; 0.25 gives 0.75,
    // and anything above 1 clamps to 0.
    if (source.Get(AI_MATKEY_TRANSPARENCYFACTOR, transparency) == AI_SUCCESS && transparency != 0.0f)
        material.opacity = std::max(0.0f, 1.0f - transparency);
}

void readColors(const aiMaterial& source, Material& material)
{
    material.emissive = colorOrBlack(source, AI_MATKEY_COLOR_EMISSIVE);
    material.ambient = colorOrBlack(source, AI_MATKEY_COLOR_AMBIENT);
    material.diffuse = colorOrBlack(source, AI_MATKEY_COLOR_DIFFUSE);
    material.specular = specularOf(source);
    float shininess = 0.0f;
    // Shininess stays at the material's own value unless the file states one.
    if (source.Get(AI_MATKEY_SHININESS, shininess) == AI_SUCCESS)
        material.shininess = shininess;
}

bool isAbsolute(const std::string& path)
{
    // Counts a drive prefix such as "C:", a leading slash, or a leading double backslash as
    // absolute, whichever system the file was written on.
    const bool driveColon = path.size() > 1 && path[1] == ':';
    return driveColon || path.starts_with('/') || path.starts_with("\\\\");
}

std::string joinPath(const std::string& folder, const std::string& part)
{
    // An absolute part or an empty folder returns the part unchanged; otherwise one separator is
    // added only when the folder lacks one, so "tex" and "a.png" give "tex/a.png".
    if (isAbsolute(part) || folder.empty())
        return part;
    const bool endsInSeparator = folder.back() == '/' || folder.back() == '\\';
    return endsInSeparator ? folder + part : folder + "/" + part;
}

std::string afterLastSeparator(const std::string& path)
{
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string folderOf(const std::string& fbxPath)
{
    // Made absolute against the working directory, so a bare "model.fbx" still yields a folder
    // rather than an empty string.
    const std::string absolute = std::filesystem::absolute(fbxPath).string();
    const auto separator = absolute.find_last_of("/\\");
    return separator == std::string::npos ? std::string() : absolute.substr(0, separator);
}

std::string lowerStem(const std::string& fileName)
{
    std::string stem = afterLastSeparator(fileName);
    // Only the last dot goes: "Tex/Wall_NORM.png" gives "wall_norm", and "a.b.png" gives "a.b".
    const auto dot = stem.find_last_of('.');
    if (dot != std::string::npos)
        stem.erase(dot);
    std::transform(stem.begin(), stem.end(), stem.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return stem;
}

// Assimp holds an embedded image file as mWidth bytes with mHeight 0 (FBX
// files embed image files, never bare texels); the material refers to it by
// its file name or as "*index".
std::shared_ptr<Texture> loadEmbedded(const aiScene& scene, const std::string& key)
{
    const aiTexture* embedded = scene.GetEmbeddedTexture(key.c_str());
    // A texture stored as raw texels (mHeight not 0) returns null here, so findOrLoadTexture goes
    // on to search the disk.
    if (!embedded || embedded->mHeight != 0)
        return nullptr;
    return TextureManager::instance().loadFromMemory(embedded->pcData, embedded->mWidth, key);
}

std::shared_ptr<Texture> findOrLoadTexture(const std::string& key, const aiScene& scene, const std::string& fbxPath)
{
    TextureManager& manager = TextureManager::instance();
    // Order of lookup: a texture the manager already holds under this key, then the embedded
    // image, then each disk candidate in turn; null when all of them fail.
    if (auto texture = manager.find(key))
        return texture;
    if (auto texture = loadEmbedded(scene, key))
        return texture;
    for (const std::string& candidate : textureCandidates(key, fbxPath))
        if (auto texture = manager.load(candidate, GL_TEXTURE_2D, key))
            return texture;
    return nullptr;
}

void assignTexture(Material& material, const std::string& key, std::shared_ptr<Texture> texture)
{
    const std::string role = textureRole(key);
    // Normal and specular roles replace any earlier texture of that role, while only the first
    // diffuse texture is kept and each later one is only warned about.
    if (role != uniform::diffuseSampler) {
        material.textures[role] = std::move(texture);
    } else if (!material.textures.contains(role)) {
        material.textures[role] = std::move(texture);
    } else {
        std::cerr << "warn: texture " << oneLine(key) << " is loaded but will not be added to the material."
                  << std::endl;
    }
}

void readTextures(const aiMaterial& source, const aiScene& scene, const std::string& fbxPath, Material& material)
{
    // Because textureTypes lists the diffuse channel first, its texture claims the diffuse role
    // before textures of other channels whose names carry no "_norm" or "_spec".
    for (aiTextureType type : textureTypes) {
        for (unsigned i = 0; i < source.GetTextureCount(type); ++i) {
            aiString stored;
            if (source.GetTexture(type, i, &stored) != AI_SUCCESS)
                continue;
            const std::string key = stored.C_Str();
            auto texture = findOrLoadTexture(key, scene, fbxPath);
            if (!texture) {
                std::cerr << "warn: can't load the texture '" << oneLine(key) << "'" << std::endl;
                continue;
            }
            assignTexture(material, key, std::move(texture));
        }
    }
}

} // namespace

std::string textureRole(const std::string& fileName)
{
    const std::string stem = lowerStem(fileName);
    // Judged on the lowered stem, so "rock_Spec.tga" and "dir/ROCK_SPEC" both become the specular
    // sampler.
    if (stem.ends_with("_norm"))
        return uniform::normalSampler;
    if (stem.ends_with("_spec"))
        return uniform::specularSampler;
    return uniform::diffuseSampler;
}

std::vector<std::string> textureCandidates(const std::string& relativeName, const std::string& fbxPath)
{
    const std::string folder = folderOf(fbxPath);
    std::vector<std::string> candidates;
    // With fbxPath "/m/car.fbx" and "tex/a.png" this gives "tex/a.png", "/m/tex/a.png" and
    // "/m/a.png"; an absolute "/x/a.png" comes back unchanged from joinPath, so the duplicate
    // drops and two candidates remain.
    for (const std::string& candidate :
         {relativeName, joinPath(folder, relativeName), joinPath(folder, afterLastSeparator(relativeName))}) {
        if (std::find(candidates.begin(), candidates.end(), candidate) == candidates.end())
            candidates.push_back(candidate);
    }
    return candidates;
}

std::shared_ptr<Material> convertMaterial(const aiMaterial& source, const aiScene& scene, const std::string& fbxPath)
{
    auto material = std::make_shared<Material>("");
    const aiString name = source.GetName();
    // Assimp's default material returns at once: unnamed, with none of the file's colours, opacity
    // or textures read.
    if (name == aiString(AI_DEFAULT_MATERIAL_NAME))
        return material;
    material->name = name.C_Str();
    readOpacity(source, *material);
    readColors(source, *material);
    // Textures are read last, after the colours, so the scene is needed only to reach embedded
    // images.
    readTextures(source, scene, fbxPath, *material);
    return material;
}

} // namespace nolvar
