// Lights on a real context: the uniforms setUniforms writes (read back from
// the program) and the lazily created depth shadow map.
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/scene/Light.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "tests/support/GlTest.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace nolvar;

// The vertex stage only passes the position through; it exists so the program can link.
const char* const vertexSource = R"(#version 330 core
layout(location = 0) in vec4 position;
void main() { gl_Position = position; }
)";

// Every member of uLight feeds the output. A member left unused would be an inactive uniform,
// which the linker may drop, and it could then not be looked up and read back.
const char* const fragmentSource = R"(#version 330 core
struct Light {
    vec3 position;
    vec3 direction;
    vec3 color;
    float intensity;
    float decay;
    float innerAngleCos;
    float outerAngleCos;
};
uniform Light uLight;
out vec4 fragColor;
void main()
{
    fragColor = vec4(uLight.position + uLight.direction + uLight.color,
                     uLight.intensity + uLight.decay + uLight.innerAngleCos + uLight.outerAngleCos);
}
)";

using Values = std::map<std::string, std::vector<float>>; // uniform name -> components

// The four slots are preset to -1, so a component the driver does not write cannot pass for an
// expected 0. glGetUniformfv writes as many floats as the uniform's type holds, and the vector is
// then cut to the count asked for. For example, a vec3 fills slots 0 to 2 and resize(3) drops the
// unused fourth slot.
std::vector<float> readUniform(const Program& program, const std::string& name, std::size_t components)
{
    std::vector<float> value(4, -1.0f);
    glGetUniformfv(program.id, glGetUniformLocation(program.id, name.c_str()), value.data());
    value.resize(components);
    return value;
}

// Unbinding in TearDown covers a case that stops at a failed ASSERT before the loop's own
// forceUnbind, so no program is left bound for the next test.
class LightGl : public GlTest {
protected:
    void TearDown() override
    {
        Program::forceUnbind();
        GlTest::TearDown();
    }
};

// Each light kind runs through its own fresh program, so uniforms from an earlier case cannot
// carry over; a new program's uniforms start at zero. The expected map lists all seven members, so
// a member that a kind must leave alone is checked to read 0.
TEST_F(LightGl, SetUniformsWritesEachKindsMembersUnderThePrefix)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Light>()> make;
        // Holds the members' names with their components, for example three floats for a vec3 and
        // one for a float.
        Values expected; // every member; untouched ones read 0
    };
    // Sets the members shared by all three kinds, so each case needs to set only its own position,
    // direction or angles.
    auto common = [](Light& light) {
        light.color = {0.25f, 0.5f, 0.75f};
        light.intensity = 1.5f;
        light.decay = 12.0f;
    };
    const Case cases[] = {
        {"directional",
         [&] {
             auto light = std::make_unique<DirectionalLight>();
             common(*light);
             light->direction = {0.0f, -1.0f, 2.0f};
             return light;
         },
         {{"uLight.position", {0, 0, 0}}, {"uLight.direction", {0, -1, 2}}, {"uLight.color", {0.25f, 0.5f, 0.75f}},
          {"uLight.intensity", {1.5f}}, {"uLight.decay", {12}}, {"uLight.innerAngleCos", {0}},
          {"uLight.outerAngleCos", {0}}}},
        {"point",
         [&] {
             auto light = std::make_unique<PointLight>();
             common(*light);
             light->position = {3.0f, 4.0f, -5.0f};
             return light;
         },
         {{"uLight.position", {3, 4, -5}}, {"uLight.direction", {0, 0, 0}}, {"uLight.color", {0.25f, 0.5f, 0.75f}},
          {"uLight.intensity", {1.5f}}, {"uLight.decay", {12}}, {"uLight.innerAngleCos", {0}},
          {"uLight.outerAngleCos", {0}}}},
        {"spot",
         [&] {
             auto light = std::make_unique<SpotLight>();
             common(*light);
             light->position = {1.0f, 2.0f, 3.0f};
             light->direction = {0.0f, 0.0f, -1.0f};
             // The angles are stored as their cosines: 60 degrees gives 0.5 and 90 degrees gives
             // 0, which are the innerAngleCos and outerAngleCos expected below.
             light->setInnerAngle(60.0f);
             light->setOuterAngle(90.0f);
             return light;
         },
         {{"uLight.position", {1, 2, 3}}, {"uLight.direction", {0, 0, -1}}, {"uLight.color", {0.25f, 0.5f, 0.75f}},
          {"uLight.intensity", {1.5f}}, {"uLight.decay", {12}}, {"uLight.innerAngleCos", {0.5f}},
          {"uLight.outerAngleCos", {0.0f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto program = scenetest::programFromSource(vertexSource, fragmentSource);
        ASSERT_NE(program, nullptr);
        // The program is bound first because plain glUniform calls write to the currently bound
        // program.
        program->bind();
        auto light = c.make();

        light->setUniforms(program, "uLight");
        EXPECT_NO_GL_ERROR();

        for (const auto& [name, expected] : c.expected) {
            // readUniform returns exactly expected.size() components, so the index i below stays
            // in range.
            const std::vector<float> actual = readUniform(*program, name, expected.size());
            for (std::size_t i = 0; i < expected.size(); ++i)
                EXPECT_NEAR(actual[i], expected[i], 1e-6f) << name << " component " << i;
        }
        // Unbinding here leaves the next case's fresh program as the only one bound.
        Program::forceUnbind();
    }
}

struct TextureLevel {
    GLint width = 0;
    GLint height = 0;
    GLint internalFormat = 0;
};

// Binds the texture on whatever unit is active, reads level 0's size and internal format, then
// binds 0. That unit is therefore left with no 2D texture, whatever it held before.
TextureLevel levelZeroOf(const Texture& texture)
{
    TextureLevel level;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &level.internalFormat);
    glBindTexture(GL_TEXTURE_2D, 0);
    return level;
}

// Reads one texture parameter, with the same bind and unbind as levelZeroOf.
GLint parameterOf(const Texture& texture, GLenum name)
{
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// For each shadow-casting kind: no texture exists while castShadows is off. The first request then
// creates a 1024 by 1024 depth texture, and later requests return that same object. Changing the
// size drops it, so the next request builds a new texture at the new size.
TEST_F(LightGl, ShadowMapIsADepthTextureCreatedOnFirstRequest)
{
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Light>()> make;
    };
    const Case cases[] = {
        {"directional", [] { return std::make_unique<DirectionalLight>(); }},
        {"spot", [] { return std::make_unique<SpotLight>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto light = c.make();
        // The upload count is taken before any request, so a request that uploads a texture shows
        // up against this snapshot.
        const int uploadsBefore = Texture::uploadCount();
        EXPECT_EQ(light->shadowTexture(), nullptr);
        EXPECT_EQ(Texture::uploadCount(), uploadsBefore) << "nothing created without castShadows";

        light->castShadows = true;
        const auto shadowMap = light->shadowTexture();
        ASSERT_NE(shadowMap, nullptr);
        EXPECT_NO_GL_ERROR();
        // Selects unit 0 before the binding query, since GL_TEXTURE_BINDING_2D reports only the
        // active unit.
        Texture::setActiveUnit(GL_TEXTURE0);
        GLint boundOnUnitZero = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundOnUnitZero);
        EXPECT_EQ(boundOnUnitZero, 0) << "unbound from unit 0 after creation";
        EXPECT_EQ(shadowMap->target, static_cast<GLenum>(GL_TEXTURE_2D));
        EXPECT_EQ(shadowMap->format, static_cast<GLenum>(GL_DEPTH_COMPONENT));
        // The map's serial is one past the snapshot, which ties it to the upload made by this
        // request.
        EXPECT_EQ(shadowMap->serial, uploadsBefore + 1);
        const TextureLevel level = levelZeroOf(*shadowMap);
        EXPECT_EQ(level.width, 1024);
        EXPECT_EQ(level.height, 1024);
        // The client format is GL_DEPTH_COMPONENT, while the storage GL chose for level 0 must be
        // 24-bit depth.
        EXPECT_EQ(level.internalFormat, GL_DEPTH_COMPONENT24);
        EXPECT_EQ(parameterOf(*shadowMap, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(parameterOf(*shadowMap, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(parameterOf(*shadowMap, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(parameterOf(*shadowMap, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        // With compare mode on, sampling through a shadow sampler compares the reference depth
        // with the stored depth using LEQUAL, instead of returning the depth.
        EXPECT_EQ(parameterOf(*shadowMap, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
        EXPECT_EQ(parameterOf(*shadowMap, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
        EXPECT_EQ(light->shadowTexture(), shadowMap) << "the same texture on the second request";

        light->setShadowMapSize(2048);
        // Setting the size discards the map at once instead of resizing it, and the next request
        // creates the replacement.
        EXPECT_EQ(light->shadowMap, nullptr);
        const auto larger = light->shadowTexture();
        ASSERT_NE(larger, nullptr);
        EXPECT_NE(larger, shadowMap);
        EXPECT_EQ(levelZeroOf(*larger).width, 2048);
        EXPECT_EQ(levelZeroOf(*larger).height, 2048);
        EXPECT_NO_GL_ERROR();
    }
}

} // namespace
