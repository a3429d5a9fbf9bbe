// Light properties and material slots from the FBX records, and their
// placement in Assimp's scene.
#include "engine/import/FileFacts.h"

#include <algorithm>

namespace nolvar {
namespace {

// Values of a "P" record: name, type, subtype, flags, then the value(s).
constexpr std::size_t propertyValue = 4;

// Binary files store "Name\x00\x01Class", ASCII files "Class::Name".
std::string objectName(const std::string& stored)
{
    // The separator is given as a two-byte string_view because a plain literal would end at its
    // zero byte. "Cube\x00\x01Model" gives "Cube".
    const std::size_t binarySeparator = stored.find(std::string_view("\x00\x01", 2));
    if (binarySeparator != std::string::npos)
        return stored.substr(0, binarySeparator);
    const std::size_t asciiSeparator = stored.find("::");
    // "Model::Cube" gives "Cube"; a string with neither separator is returned unchanged.
    return asciiSeparator == std::string::npos ? stored : stored.substr(asciiSeparator + 2);
}

const FbxRecord* findProperty(const FbxRecord* properties, const std::string& name)
{
    if (!properties)
        return nullptr;
    for (const FbxRecord& record : properties->children)
        if (record.name == "P" && record.text(0) == name)
            return &record;
    return nullptr;
}

// A light attribute's properties, then its template's, then FBX defaults.
class LightPropertyReader {
public:
    // Either pointer may be null, when the attribute has no Properties70 or the file has no light
    // template; findProperty treats null as having no properties.
    LightPropertyReader(const FbxRecord& attribute, const FbxRecord* lightTemplate)
        : own(attribute.child("Properties70")), fallback(lightTemplate)
    {
    }

    FbxLightProperties read() const
    {
        FbxLightProperties light;
        // The fallback is the struct's own default. Any nonzero stored value counts as true.
        light.castShadows = number("CastShadows", 0).value_or(light.castShadows ? 1.0 : 0.0) != 0.0;
        light.intensity = number("Intensity", 0).value_or(light.intensity);
        light.decayStart = number("DecayStart", 0).value_or(light.decayStart);
        for (unsigned c = 0; c < 3; ++c)
            light.color[c] = static_cast<float>(number("Color", c).value_or(light.color[c]));
        return light;
    }

private:
    std::optional<double> number(const char* name, std::size_t component) const
    {
        // The attribute's own properties are searched first. A property that is present but has no
        // number at that index falls through to the template.
        for (const FbxRecord* properties : {own, fallback})
            if (const FbxRecord* property = findProperty(properties, name))
                if (auto value = property->number(propertyValue + component))
                    return value;
        return std::nullopt;
    }

    const FbxRecord* own;
    const FbxRecord* fallback;
};

const FbxRecord* findTopLevel(const std::vector<FbxRecord>& records, const char* name)
{
    for (const FbxRecord& record : records)
        if (record.name == name)
            return &record;
    return nullptr;
}

// Definitions > ObjectType "NodeAttribute" > PropertyTemplate "FbxLight" >
// Properties70.
const FbxRecord* lightTemplate(const std::vector<FbxRecord>& records)
{
    const FbxRecord* definitions = findTopLevel(records, "Definitions");
    if (!definitions)
        return nullptr;
    for (const FbxRecord& type : definitions->children) {
        if (type.name != "ObjectType" || type.text(0) != "NodeAttribute")
            continue;
        for (const FbxRecord& propertyTemplate : type.children)
            if (propertyTemplate.name == "PropertyTemplate" && propertyTemplate.text(0) == "FbxLight")
                return propertyTemplate.child("Properties70");
    }
    return nullptr;
}

struct FileObjects {
    // Keyed by the object id in the first value. A later object with the same id replaces an
    // earlier one.
    std::map<std::int64_t, std::string> models;    // id -> name
    std::map<std::int64_t, std::string> materials; // id -> name
    std::map<std::int64_t, FbxLightProperties> lights;
};

FileObjects fileObjects(const std::vector<FbxRecord>& records)
{
    FileObjects objects;
    const FbxRecord* all = findTopLevel(records, "Objects");
    if (!all)
        return objects;
    const FbxRecord* defaults = lightTemplate(records);
    for (const FbxRecord& object : all->children) {
        const std::optional<std::int64_t> id = object.integer(0);
        // Objects whose first value is not an integer cannot be matched with connections, so they
        // are skipped.
        if (!id)
            continue;
        if (object.name == "Model")
            objects.models[*id] = objectName(object.text(1));
        else if (object.name == "Material")
            objects.materials[*id] = objectName(object.text(1));
        else if (object.name == "NodeAttribute" && object.text(2) == "Light")
            objects.lights[*id] = LightPropertyReader(object, defaults).read();
    }
    return objects;
}

// Slot of a mesh's material among the model's materials; meshes with other
// materials sort after every slot.
std::size_t slotOf(const aiScene& scene, unsigned meshIndex, const std::vector<std::string>& slots)
{
    const aiMesh* mesh = meshIndex < scene.mNumMeshes ? scene.mMeshes[meshIndex] : nullptr;
    if (!mesh || mesh->mMaterialIndex >= scene.mNumMaterials)
        return slots.size();
    const std::string name = scene.mMaterials[mesh->mMaterialIndex]->GetName().C_Str();
    // When the name is missing from the slots, std::find returns end, which gives slots.size(),
    // the same as an invalid mesh. With slots {A, B}: B gives 1, C gives 2.
    return static_cast<std::size_t>(std::find(slots.begin(), slots.end(), name) - slots.begin());
}

void orderMeshesBySlot(const FbxFileFacts& facts, const aiScene& scene, aiNode& node)
{
    const auto slots = facts.materialsByModel.find(node.mName.C_Str());
    // stable_sort keeps Assimp's order among meshes in the same slot. Nodes without a known
    // material list are left as they are, but their children are still visited.
    if (slots != facts.materialsByModel.end() && node.mNumMeshes > 1)
        std::stable_sort(node.mMeshes, node.mMeshes + node.mNumMeshes, [&](unsigned a, unsigned b) {
            return slotOf(scene, a, slots->second) < slotOf(scene, b, slots->second);
        });
    for (unsigned i = 0; i < node.mNumChildren; ++i)
        orderMeshesBySlot(facts, scene, *node.mChildren[i]);
}

void addLightMetadata(const FbxLightProperties& light, aiNode& node)
{
    // The light values are added to the node's existing metadata; a new metadata block is created
    // only when the node has none.
    if (!node.mMetaData)
        node.mMetaData = new aiMetadata();
    node.mMetaData->Add(lightKey::castShadows, light.castShadows);
    node.mMetaData->Add(lightKey::intensity, light.intensity);
    node.mMetaData->Add(lightKey::color, light.color);
    node.mMetaData->Add(lightKey::decayStart, light.decayStart);
}

} // namespace

FbxFileFacts fileFacts(const std::vector<FbxRecord>& records)
{
    const FileObjects objects = fileObjects(records);
    FbxFileFacts facts;
    const FbxRecord* connections = findTopLevel(records, "Connections");
    if (!connections)
        return facts;
    for (const FbxRecord& connection : connections->children) {
        // Only object-to-object connections are used; in each one the child id comes first and the
        // parent id second.
        if (connection.name != "C" || connection.text(0) != "OO")
            continue;
        const auto child = connection.integer(1), parent = connection.integer(2);
        // Only connections whose parent is a Model are used. The result is keyed by model name, so
        // models with the same name share one entry.
        const auto model = parent ? objects.models.find(*parent) : objects.models.end();
        if (!child || model == objects.models.end())
            continue;
        if (const auto light = objects.lights.find(*child); light != objects.lights.end())
            facts.lightsByModel[model->second] = light->second;
        if (const auto material = objects.materials.find(*child); material != objects.materials.end())
            facts.materialsByModel[model->second].push_back(material->second);
    }
    return facts;
}

void applyFileFacts(const FbxFileFacts& facts, aiScene& scene)
{
    if (!scene.mRootNode)
        return;
    // Reordering runs over the whole node tree before the light metadata is attached.
    orderMeshesBySlot(facts, scene, *scene.mRootNode);
    for (unsigned i = 0; i < scene.mNumLights; ++i) {
        const auto light = facts.lightsByModel.find(scene.mLights[i]->mName.C_Str());
        // The light is matched to a node by name, and FindNode returns the first node with that
        // name. Metadata is added only when both the file facts and the node exist.
        aiNode* node = scene.mRootNode->FindNode(scene.mLights[i]->mName);
        if (light != facts.lightsByModel.end() && node)
            addLightMetadata(light->second, *node);
    }
}

} // namespace nolvar
