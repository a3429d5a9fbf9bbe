// Imported node trees, meshes, materials and textures, checked against what
// tools/content/fbx/scenes/importer_fixtures.py authored in Blender (values
// in Blender's Z-up coordinates, turned Y-up here), and the two shared data
// meshes.
#include "ImportTestSupport.h"

#include "engine/gpu/TextureManager.h"
#include "tests/support/GlTest.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <map>

using namespace nolvar;
using namespace importtest;

namespace {

using NodeTreeImport = GlTest;

struct NamedPosition {
    const char* node;
    glm::vec3 blenderWorld; // authored world position, Blender coordinates
};

TEST_F(NodeTreeImport, NamedNodesSitWhereTheScriptPutThem)
{
    const auto scene = importFixture("hierarchy.fbx");
    ASSERT_TRUE(scene);
    EXPECT_NO_GL_ERROR();
    // Root: at (1, 2, 3), turned 90° about z, scaled 2. ChildA at (1, 0, 0) and
    // ChildB at (0, 1, 0) in Root; Grandchild at (0, 0, 2) in ChildB, which is
    // turned 90° about x.
    const NamedPosition cases[] = {
        {"Root", {1, 2, 3}},       {"ChildA", {1, 4, 3}}, {"ChildB", {-1, 2, 3}},
        {"Grandchild", {3, 2, 3}}, {"Twin1", {-3, 0, 0}}, {"Twin2", {-5, 0, 0}},
    };
    for (const NamedPosition& c : cases) {
        SCOPED_TRACE(c.node);
        const auto node = findNode(scene->root, c.node);
        ASSERT_TRUE(node);
        expectNear(origin(node->worldMatrix), yUp(c.blenderWorld), 1e-5f);
    }
}

TEST_F(NodeTreeImport, TreeKeepsNamesAndOrderUnderTheFileRoot)
{
    const auto scene = importFixture("hierarchy.fbx");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->root->name, "RootNode");
    std::vector<std::string> topLevel;
    for (const auto& child : scene->root->children) {
        topLevel.push_back(child->name);
        EXPECT_EQ(child->parent.lock(), scene->root);
    }
    EXPECT_EQ(topLevel, (std::vector<std::string>{"Root", "Twin1", "Twin2"}));
    const auto childB = findNode(scene->root, "ChildB");
    ASSERT_EQ(childB->children.size(), 1u);
    EXPECT_EQ(childB->children[0]->name, "Grandchild");
    EXPECT_TRUE(scene->animations.empty());
    EXPECT_FALSE(scene->currentAnimation);
}

// ChildA (scale 1, 2, 0.5) under Root (turned 90° about z, scale 2): its
// world axes are Root's rotation applied to the scaled axes, so a rest
// matrix composed as S·R instead of R·S, or transposed, shows here.
TEST_F(NodeTreeImport, RestMatricesComposeRotationAndNonUniformScale)
{
    const auto scene = importFixture("hierarchy.fbx");
    ASSERT_TRUE(scene);
    const glm::mat4 world = findNode(scene->root, "ChildA")->worldMatrix;
    expectNear(glm::vec3(world[0]), yUp({0, 2, 0}), 1e-5f);
    expectNear(glm::vec3(world[1]), yUp({-4, 0, 0}), 1e-5f);
    expectNear(glm::vec3(world[2]), yUp({0, 0, 1}), 1e-5f);
}

// Rig (an armature, exported as a plain node) holds Hip -> Spine -> Head;
// the skinned Body names them as its bones.
TEST_F(NodeTreeImport, BonesRecordTheirNodeAndParentLimb)
{
    const auto scene = importFixture("skeleton.fbx");
    ASSERT_TRUE(scene);
    struct ExpectedBone {
        const char* node;
        const char* parent; // "" when the parent node is no bone
    };
    const ExpectedBone expected[] = {{"Hip", ""}, {"Spine", "Hip"}, {"Head", "Spine"}};
    ASSERT_EQ(scene->bones.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].node);
        const Bone& bone = *scene->bones[i];
        EXPECT_EQ(bone.node, findNode(scene->root, expected[i].node));
        EXPECT_EQ(bone.parentNode ? bone.parentNode->name : "", expected[i].parent);
        if (bone.parentNode) {
            EXPECT_EQ(bone.parentNode, bone.node->parent.lock());
        }
    }
    EXPECT_EQ(meshActorsOf(*scene, "Body").size(), 1u);
}

using MeshImport = GlTest;

TEST_F(MeshImport, OneMeshPerMaterialInMaterialOrder)
{
    const auto scene = importFixture("materials.fbx");
    ASSERT_TRUE(scene);
    EXPECT_NO_GL_ERROR();
    // Four faces of the wall carry MatStone, two MatTrim.
    const auto wall = meshActorsOf(*scene, "Wall");
    ASSERT_EQ(wall.size(), 2u);
    EXPECT_EQ(wall[0]->mesh->material->name, "MatStone");
    EXPECT_EQ(wall[0]->mesh->geometry->indexCount, 4 * 2 * 3);
    EXPECT_EQ(wall[1]->mesh->material->name, "MatTrim");
    EXPECT_EQ(wall[1]->mesh->geometry->indexCount, 2 * 2 * 3);
    EXPECT_EQ(wall[0]->node, wall[1]->node);
    EXPECT_FALSE(wall[0]->effect);
    EXPECT_EQ(scene->meshes.size(), scene->meshActors.size());
}

struct SlotOrderCase {
    const char* node;
    std::vector<std::string> materials; // expected, one per mesh
    std::vector<int> triangles;         // per mesh
    float firstMeshX;                   // the one quad of the first mesh spans x from here to here + 1
};

// Strip: slots MatFirst, MatSecond; its three quads along x use 1, 0, 1.
// Trio: slots MatA, MatB (unused), MatC; its four quads use 2, 0, 2, 2.
// Assimp meets the later slot first in both; scenes pick meshes by position,
// so the order must be the slots'.
TEST_F(MeshImport, MeshesFollowTheMaterialSlotsNotThePolygons)
{
    const auto scene = importFixture("material-order.fbx");
    ASSERT_TRUE(scene);
    const SlotOrderCase cases[] = {
        {"Strip", {"MatFirst", "MatSecond"}, {2, 4}, 1.0f},
        {"Trio", {"MatA", "MatC"}, {2, 6}, 1.0f},
    };
    for (const SlotOrderCase& c : cases) {
        SCOPED_TRACE(c.node);
        const auto actors = meshActorsOf(*scene, c.node);
        ASSERT_EQ(actors.size(), c.materials.size());
        for (std::size_t i = 0; i < actors.size(); ++i) {
            EXPECT_EQ(actors[i]->mesh->material->name, c.materials[i]) << "mesh " << i;
            EXPECT_EQ(actors[i]->mesh->geometry->indexCount, 3 * c.triangles[i]) << "mesh " << i;
        }
        for (const glm::vec4& position : bufferValues<glm::vec4>(actors[0]->mesh->getPositionBuffer())) {
            EXPECT_GE(position.x, c.firstMeshX);
            EXPECT_LE(position.x, c.firstMeshX + 1.0f);
        }
    }
}

TEST_F(MeshImport, CubeNormalsPointOutOfItsFaces)
{
    const auto scene = importFixture("materials.fbx");
    ASSERT_TRUE(scene);
    for (const auto& actor : meshActorsOf(*scene, "Wall")) {
        const auto positions = bufferValues<glm::vec4>(actor->mesh->getPositionBuffer());
        const auto normals = bufferValues<glm::vec4>(actor->mesh->getNormalBuffer());
        ASSERT_EQ(positions.size(), normals.size());
        ASSERT_EQ(positions.size(), static_cast<std::size_t>(actor->mesh->geometry->vertexCount));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(positions[i].w, 1.0f);
            EXPECT_EQ(normals[i].w, 0.0f);
            EXPECT_NEAR(glm::length(glm::vec3(normals[i])), 1.0f, 1e-5f);
            EXPECT_NEAR(glm::dot(glm::vec3(normals[i]), glm::vec3(positions[i])), 0.5f, 1e-5f);
        }
    }
}

TEST_F(MeshImport, NodesSharingAMeshShareItsBuffersButNotItsMesh)
{
    const auto scene = importFixture("hierarchy.fbx");
    ASSERT_TRUE(scene);
    const auto first = meshActorsOf(*scene, "Twin1");
    const auto second = meshActorsOf(*scene, "Twin2");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0]->mesh, second[0]->mesh);
    EXPECT_NE(first[0]->mesh->material, second[0]->mesh->material);
    EXPECT_EQ(first[0]->mesh->getPositionBuffer(), second[0]->mesh->getPositionBuffer());
    EXPECT_EQ(first[0]->mesh->getIndexBuffer(), second[0]->mesh->getIndexBuffer());
}

TEST_F(MeshImport, MeshWithoutMaterialGetsTheDefaultMaterial)
{
    const auto scene = importFixture("hierarchy.fbx");
    ASSERT_TRUE(scene);
    const auto bare = meshActorsOf(*scene, "Grandchild");
    ASSERT_EQ(bare.size(), 1u);
    const Material defaults("");
    const Material& material = *bare[0]->mesh->material;
    EXPECT_EQ(material.name, "");
    EXPECT_EQ(material.diffuse, defaults.diffuse);
    EXPECT_EQ(material.specular, defaults.specular);
    EXPECT_EQ(material.shininess, defaults.shininess);
    EXPECT_TRUE(material.textures.empty());
}

// Corners of the quad (Blender x, y) and the RGBA colour each was given.
TEST_F(MeshImport, VertexColoursFollowTheirCorners)
{
    const auto scene = importFixture("vertex-colors.fbx");
    ASSERT_TRUE(scene);
    const auto actors = meshActorsOf(*scene, "Colored");
    ASSERT_EQ(actors.size(), 1u);
    const std::map<std::pair<float, float>, glm::vec4> colourAt = {
        {{-0.5f, -0.5f}, {1, 0, 0, 1}},
        {{0.5f, -0.5f}, {0, 1, 0, 1}},
        {{0.5f, 0.5f}, {0, 0, 1, 0.25f}},
        {{-0.5f, 0.5f}, {1, 1, 1, 0}},
    };
    const auto positions = bufferValues<glm::vec4>(actors[0]->mesh->getPositionBuffer());
    const auto colours = bufferValues<glm::vec4>(actors[0]->mesh->getColorBuffer());
    ASSERT_EQ(positions.size(), 4u);
    ASSERT_EQ(colours.size(), 4u);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto expected = colourAt.find({positions[i].x, positions[i].y});
        ASSERT_NE(expected, colourAt.end()) << "unexpected corner " << i;
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(colours[i][c], expected->second[c], 1.0f / 255.0f) << "corner " << i << ", channel " << c;
    }
}

// The second UV map is the first times four. Set 0 must stay where shaders
// read texture coordinates; set 1 goes to the next location.
TEST_F(MeshImport, TwoUvSetsKeepTheirOwnLocations)
{
    const auto scene = importFixture("uv-sets.fbx");
    ASSERT_TRUE(scene);
    const auto actors = meshActorsOf(*scene, "TwoUV");
    ASSERT_EQ(actors.size(), 1u);
    const Mesh& mesh = *actors[0]->mesh;
    EXPECT_EQ(mesh.texCoordSets, (std::map<unsigned, int>{{0, AttribTexCoord}, {1, AttribTexCoord + 1}}));
    const auto positions = bufferValues<glm::vec4>(mesh.getPositionBuffer());
    const auto main = bufferValues<glm::vec2>(mesh.getAttributeBuffer(AttribTexCoord));
    const auto detail = bufferValues<glm::vec2>(mesh.getAttributeBuffer(AttribTexCoord + 1));
    ASSERT_EQ(main.size(), positions.size());
    ASSERT_EQ(detail.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        EXPECT_NEAR(main[i].x, positions[i].x + 0.5f, 1e-6f);
        EXPECT_NEAR(main[i].y, positions[i].y + 0.5f, 1e-6f);
        EXPECT_NEAR(detail[i].x, 4.0f * main[i].x, 1e-6f);
        EXPECT_NEAR(detail[i].y, 4.0f * main[i].y, 1e-6f);
    }
    EXPECT_TRUE(mesh.getAttributeBuffer(AttribTangent));
}

using MaterialImport = GlTest;

// MatStone: base colour (0.5, 0.25, 0.125), specular 0.5 (Blender writes
// half of it as the specular factor, with the base colour as the specular
// colour), roughness 0.3 (shininess (10·0.7)² = 49). MatTrim: emission
// (0.1, 0.2, 0.3) at strength 2.
TEST_F(MaterialImport, ColoursAreColourTimesFactor)
{
    const auto scene = importFixture("materials.fbx");
    ASSERT_TRUE(scene);
    const auto wall = meshActorsOf(*scene, "Wall");
    ASSERT_EQ(wall.size(), 2u);
    const Material& stone = *wall[0]->mesh->material;
    expectNear(stone.diffuse, {0.5f, 0.25f, 0.125f}, 1e-6f);
    expectNear(stone.specular, glm::vec3(0.5f, 0.25f, 0.125f) * 0.25f, 1e-6f);
    expectNear(stone.emissive, glm::vec3(0.0f), 1e-6f);
    expectNear(stone.ambient, glm::vec3(0.0f), 1e-6f);
    EXPECT_NEAR(stone.shininess, 49.0f, 1e-3f);
    expectNear(wall[1]->mesh->material->emissive, {0.2f, 0.4f, 0.6f}, 1e-6f);
}

struct OpacityCase {
    const char* material;
    float transparencyFactor; // as written in the file
    float opacity;
};

// A factor of 0 keeps the default opacity; above 1 the opacity stops at 0.
TEST_F(MaterialImport, OpacityIsOneMinusTransparencyFactor)
{
    const auto scene = importFixture("materials.fbx");
    ASSERT_TRUE(scene);
    const OpacityCase cases[] = {{"Opaque", 0.0f, 1.0f}, {"Glass", 0.25f, 0.75f}, {"Over", 1.5f, 0.0f}};
    for (const OpacityCase& c : cases) {
        SCOPED_TRACE(c.material);
        const auto actors = meshActorsOf(*scene, c.material);
        ASSERT_EQ(actors.size(), 1u);
        EXPECT_EQ(actors[0]->mesh->material->name, c.material);
        EXPECT_FLOAT_EQ(actors[0]->mesh->material->opacity, c.opacity);
    }
}

using TextureImport = GlTest;

// MatWall: base colour wall_diffuse.png, normal map wall_norm.png, specular
// WALL_SPEC.jpg, emission wall_glow.png, roughness missing_rough.png (no
// such file). The images lie beside the FBX file, not in the working
// directory.
TEST_F(TextureImport, TexturesTakeTheirRoleFromTheFileName)
{
    testing::internal::CaptureStderr();
    const auto scene = importFixture("textures.fbx");
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene);
    EXPECT_NO_GL_ERROR();
    const auto actors = meshActorsOf(*scene, "Textured");
    ASSERT_EQ(actors.size(), 1u);
    const Material& material = *actors[0]->mesh->material;
    TextureManager& manager = TextureManager::instance();
    const std::map<std::string, std::shared_ptr<Texture>> expected = {
        {"diffuseSampler", manager.find("wall_diffuse.png")},
        {"normalSampler", manager.find("wall_norm.png")},
        {"specularSampler", manager.find("WALL_SPEC.jpg")},
    };
    EXPECT_EQ(material.textures, expected);
    for (const auto& [sampler, texture] : material.textures)
        EXPECT_TRUE(texture && texture->id != 0) << sampler;
    EXPECT_NE(messages.find("warn: texture wall_glow.png is loaded but will not be added to the material.\n"),
              std::string::npos)
        << messages;
    EXPECT_NE(messages.find("warn: can't load the texture 'missing_rough.png'\n"), std::string::npos) << messages;
}

TEST_F(TextureImport, ASecondImportReusesTheRegisteredTextures)
{
    const auto first = importFixture("textures.fbx");
    const auto second = importFixture("textures.fbx");
    ASSERT_TRUE(first && second);
    const auto& firstTextures = meshActorsOf(*first, "Textured")[0]->mesh->material->textures;
    const auto& secondTextures = meshActorsOf(*second, "Textured")[0]->mesh->material->textures;
    EXPECT_EQ(firstTextures, secondTextures);
    EXPECT_EQ(firstTextures.size(), 3u);
}

// Level 0 of a 2D texture as RGBA bytes, bottom row first.
std::vector<std::uint8_t> rgbaTexels(Texture& texture, int width, int height)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width * height * 4));
    texture.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    texture.unbind();
    return bytes;
}

struct EmbeddedImage {
    const char* sampler;
    glm::vec4 (*pixel)(int x, int y); // the authored RGBA colour of pixel (x, y), y = 0 at the bottom
};

// MatPaper: paper.png on the base colour and paper_norm.png as normal map,
// both embedded in the FBX file, 4 x 4 pixels, every pixel different; no
// image file lies beside the FBX file or in the working directory.
TEST_F(TextureImport, EmbeddedImagesAreDecodedFromTheFile)
{
    testing::internal::CaptureStderr();
    const auto scene = importFixture("embedded-texture.fbx");
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(scene);
    EXPECT_EQ(messages, "");
    const auto actors = meshActorsOf(*scene, "Paper");
    ASSERT_EQ(actors.size(), 1u);
    const Material& material = *actors[0]->mesh->material;
    EXPECT_EQ(material.textures.size(), 2u);
    const EmbeddedImage images[] = {
        {"diffuseSampler", [](int x, int y) { return glm::vec4(x / 3.0f, y / 3.0f, 0.5f, 1.0f); }},
        {"normalSampler", [](int x, int y) { return glm::vec4(0.5f, 0.5f, 1.0f, (1 + x + 4 * y) / 16.0f); }},
    };
    for (const EmbeddedImage& image : images) {
        SCOPED_TRACE(image.sampler);
        const auto found = material.textures.find(image.sampler);
        ASSERT_NE(found, material.textures.end());
        const std::vector<std::uint8_t> texels = rgbaTexels(*found->second, 4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(texels[static_cast<std::size_t>((y * 4 + x) * 4 + c)], image.pixel(x, y)[c] * 255.0f,
                                1.0f)
                        << "pixel " << x << ", " << y << ", channel " << c;
    }
    EXPECT_NO_GL_ERROR();
}

using DataMeshImport = GlTest;

// The sky box cube: one unit across, flat faces with outward normals along
// the axes, each face covering the whole image.
TEST_F(DataMeshImport, CubeIsAUnitCubeWithOutwardNormalsAndUvs)
{
    const auto scene = importScene("data/meshes/cube.fbx");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->meshActors.size(), 1u);
    const Mesh& mesh = *scene->meshActors[0]->mesh;
    EXPECT_EQ(mesh.geometry->indexCount, 36);
    const auto positions = bufferValues<glm::vec4>(mesh.getPositionBuffer());
    const auto normals = bufferValues<glm::vec4>(mesh.getNormalBuffer());
    const auto uvs = bufferValues<glm::vec2>(mesh.getAttributeBuffer(AttribTexCoord));
    ASSERT_EQ(uvs.size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 p(positions[i]);
        const glm::vec3 n(normals[i]);
        EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);
        EXPECT_NEAR(glm::dot(n, p), 0.5f, 1e-5f) << "normal leaves the face";
        EXPECT_NEAR(std::max({std::abs(p.x), std::abs(p.y), std::abs(p.z)}), 0.5f, 1e-6f);
        EXPECT_TRUE(uvs[i].x == 0.0f || uvs[i].x == 1.0f);
        EXPECT_TRUE(uvs[i].y == 0.0f || uvs[i].y == 1.0f);
    }
}

TEST_F(DataMeshImport, RoundedCubeIsSmoothAndAboutOneUnitAcross)
{
    const auto scene = importScene("data/meshes/rounded-cube.fbx");
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->meshes.size(), 1u);
    const Mesh& mesh = *scene->meshes[0];
    const int triangles = mesh.geometry->indexCount / 3;
    EXPECT_GE(triangles, 100);
    EXPECT_LE(triangles, 1000);
    const auto positions = bufferValues<glm::vec4>(mesh.getPositionBuffer());
    const auto normals = bufferValues<glm::vec4>(mesh.getNormalBuffer());
    glm::vec3 low(1e9f), high(-1e9f);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        low = glm::min(low, glm::vec3(positions[i]));
        high = glm::max(high, glm::vec3(positions[i]));
        EXPECT_GT(glm::dot(glm::vec3(normals[i]), glm::vec3(positions[i])), 0.0f) << "normal points inwards";
    }
    expectNear(high - low, glm::vec3(1.0f), 1e-5f);
    // Vertices shared by neighbouring triangles: smooth, not one vertex per
    // corner (three a triangle); the cube's flat sides keep vertices of
    // their own, so about 1.1 a triangle are left.
    EXPECT_LT(positions.size(), static_cast<std::size_t>(3 * triangles / 2));
}

} // namespace
