// Drawing a mesh actor by itself: the matrix uniforms, the material's
// textures on units in name order, and the effect unbound afterwards.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/Mesh.h"
#include "engine/gpu/Program.h"
#include "engine/scene/Actor.h"
#include "engine/scene/Effect.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "tests/support/GlTest.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>

namespace {

using namespace nolvar;

// All five matrices feed shade, so none of them is an inactive uniform and each one can be read
// back.
const char* const vertexSource = R"(#version 330 core
layout(location = 0) in vec4 position;
uniform mat4 worldMatrix;
uniform mat4 viewMatrix;
uniform mat4 projMatrix;
uniform mat4 worldViewMatrix;
uniform mat4 worldViewProjMatrix;
out float shade;
void main()
{
    gl_Position = worldViewProjMatrix * position;
    shade = (worldMatrix * viewMatrix * projMatrix * worldViewMatrix * position).x;
}
)";

// Specular is declared before diffuse; the expected units (diffuse 0, specular 1) follow the
// names, not this order.
const char* const fragmentSource = R"(#version 330 core
in float shade;
uniform sampler2D specularSampler;
uniform sampler2D diffuseSampler;
out vec4 fragColor;
void main() { fragColor = texture(diffuseSampler, vec2(0.5)) + texture(specularSampler, vec2(0.5)) * shade; }
)";

// glm::value_ptr exposes the 16 floats in column-major order, which matches the layout
// glGetUniformfv writes.
glm::mat4 readMatrix(const Program& program, const char* name)
{
    glm::mat4 matrix(0.0f);
    glGetUniformfv(program.id, glGetUniformLocation(program.id, name), glm::value_ptr(matrix));
    return matrix;
}

// Preset to -1 so that a failed read cannot pass for texture unit 0.
GLint readInt(const Program& program, const char* name)
{
    GLint value = -1;
    glGetUniformiv(program.id, glGetUniformLocation(program.id, name), &value);
    return value;
}

// Leaves the queried unit active as a side effect.
GLuint boundOnUnit(GLint unit)
{
    Texture::setActiveUnit(GL_TEXTURE0 + unit);
    GLint texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    return static_cast<GLuint>(texture);
}

using MeshActorGl = GlTest;

TEST_F(MeshActorGl, DrawSetsMatricesAndMaterialTexturesThenUnbinds)
{
    auto program = scenetest::programFromSource(vertexSource, fragmentSource);
    ASSERT_NE(program, nullptr);
    auto effect = std::make_shared<Effect>(program);
    // Depth testing is on in the effect's state; the check after the draw finds it disabled again.
    effect->state.depthTest = true;
    const std::array<float, 12> triangle = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    auto mesh = std::make_shared<Mesh>();
    // The 16 matches one vertex of four 4-byte floats in the 12-float array.
    mesh->setPositions(makeVertexBuffer(triangle.data(), sizeof(triangle), GL_STATIC_DRAW), 16, 0, 3);
    auto material = std::make_shared<Material>("painted");
    auto specular = std::make_shared<Texture>(GL_TEXTURE_2D);
    auto diffuse = std::make_shared<Texture>(GL_TEXTURE_2D);
    // Specular is inserted first; name order still puts diffuse first.
    material->textures["specularSampler"] = specular;
    material->textures["diffuseSampler"] = diffuse;
    mesh->setMaterial(material);
    auto node = std::make_shared<TransformNode>("node");
    node->worldMatrix = glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f});
    MeshActor actor(node, mesh, effect);
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f, 0.0f, 10.0f), glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 proj = glm::perspective(glm::radians(45.0f), 1.5f, 0.5f, 50.0f);

    actor.draw(view, proj);
    EXPECT_NO_GL_ERROR();

    EXPECT_EQ(readMatrix(*program, "worldMatrix"), node->worldMatrix);
    EXPECT_EQ(readMatrix(*program, "viewMatrix"), view);
    EXPECT_EQ(readMatrix(*program, "projMatrix"), proj);
    // The products are compared exactly, so they must be formed in the same order and grouping as
    // here.
    EXPECT_EQ(readMatrix(*program, "worldViewMatrix"), view * node->worldMatrix);
    EXPECT_EQ(readMatrix(*program, "worldViewProjMatrix"), proj * (view * node->worldMatrix));
    // "diffuseSampler" sorts before "specularSampler", so diffuse gets unit 0 and specular gets
    // unit 1.
    EXPECT_EQ(readInt(*program, "diffuseSampler"), 0) << "material textures go in name order";
    EXPECT_EQ(readInt(*program, "specularSampler"), 1);
    EXPECT_EQ(boundOnUnit(0), diffuse->id);
    EXPECT_EQ(boundOnUnit(1), specular->id);
    GLint currentProgram = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &currentProgram);
    EXPECT_EQ(currentProgram, 0);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    // The draw leaves both textures bound. Each is unbound on its own unit, ending with unit 0
    // active.
    for (GLint unit : {1, 0}) {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        (unit == 0 ? diffuse : specular)->unbind();
    }
}

} // namespace
