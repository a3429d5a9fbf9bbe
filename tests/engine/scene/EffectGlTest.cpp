// Effects on a real context: what bind sets up (state, program, uniform
// objects, textures on consecutive units with their samplers) and what
// unbind takes down.
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "engine/gpu/Uniform.h"
#include "engine/scene/Effect.h"
#include "tests/engine/scene/ProgramFromSource.h"
#include "tests/support/GlTest.h"

namespace {

using namespace nolvar;

// Passes the attribute at location 0 straight through, so the fragment stage carries all the
// uniforms these tests check.
const char* const vertexSource = R"(#version 330 core
layout(location = 0) in vec4 position;
void main() { gl_Position = position; }
)";

// Declares two samplers and one float, and each one feeds fragColor, so the linker keeps them all
// as active uniforms that glGetUniformLocation can find.
const char* const fragmentSource = R"(#version 330 core
uniform sampler2D zSampler;
uniform sampler2D aSampler;
uniform float uScale;
out vec4 fragColor;
void main() { fragColor = (texture(zSampler, vec2(0.5)) + texture(aSampler, vec2(0.5))) * uScale; }
)";

// Keys are compared by address: "zSampler" (lower address) comes first
// although it sorts last as text.
const char samplerNames[2][9] = {"zSampler", "aSampler"};
const char scaleName[] = "uScale";

// Counts onBind calls and records the program current during the call, so the test can check that
// bind made its program current before calling the hook.
class CountingEffect : public Effect {
public:
    using Effect::Effect;
    int binds = 0;
    GLint programAtBind = 0; // GL_CURRENT_PROGRAM seen by onBind

protected:
    void onBind() override
    {
        ++binds;
        glGetIntegerv(GL_CURRENT_PROGRAM, &programAtBind);
    }
};

class EffectGl : public GlTest {
protected:
    // Puts the active unit back to 0 and unbinds any program, so the next test on this context
    // starts from a known state; the base TearDown runs last.
    void TearDown() override
    {
        Texture::setActiveUnit(GL_TEXTURE0);
        Program::forceUnbind();
        GlTest::TearDown();
    }

    // Leaves the given unit active as a side effect; TearDown later restores unit 0.
    static GLuint boundTexture2D(GLint unit)
    {
        Texture::setActiveUnit(GL_TEXTURE0 + unit);
        GLint texture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        return static_cast<GLuint>(texture);
    }

    static GLint intUniform(const Program& program, const char* name)
    {
        // Starts at -1 so that a query which writes nothing cannot pass for unit 0.
        GLint value = -1;
        glGetUniformiv(program.id, glGetUniformLocation(program.id, name), &value);
        return value;
    }
};

// The textures are set with aSampler first, yet zSampler is expected on unit 0, because units
// follow the key addresses and not the order of the calls or the order of the text.
TEST_F(EffectGl, BindAppliesStateUniformsAndTexturesOnConsecutiveUnits)
{
    auto program = scenetest::programFromSource(vertexSource, fragmentSource);
    ASSERT_NE(program, nullptr);
    CountingEffect effect(program);
    effect.state.depthTest = true;
    effect.state.blend = true;
    auto zTexture = std::make_shared<Texture>(GL_TEXTURE_2D);
    auto aTexture = std::make_shared<Texture>(GL_TEXTURE_2D);
    effect.setTexture(samplerNames[1], aTexture);
    effect.setTexture(samplerNames[0], zTexture);
    auto scale = std::make_shared<Uniform1<float>>(scaleName);
    scale->value = 2.5f;
    effect.addUniform(scale);

    effect.bind();
    EXPECT_NO_GL_ERROR();

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(effect.binds, 1);
    EXPECT_EQ(effect.programAtBind, static_cast<GLint>(program->id));
    GLfloat scaleValue = 0.0f;
    glGetUniformfv(program->id, glGetUniformLocation(program->id, scaleName), &scaleValue);
    EXPECT_EQ(scaleValue, 2.5f);
    EXPECT_EQ(intUniform(*program, "zSampler"), 0);
    EXPECT_EQ(intUniform(*program, "aSampler"), 1);
    EXPECT_EQ(boundTexture2D(0), zTexture->id);
    EXPECT_EQ(boundTexture2D(1), aTexture->id);
    EXPECT_NE(zTexture->id, aTexture->id);

    // Undoes bind before TearDown, which resets only the active unit and the program.
    effect.unbind();
}

// The effect asks for GL_LEQUAL and a read-only depth buffer; unbind is expected to restore
// GL_LESS and writing, and to disable the depth test.
TEST_F(EffectGl, UnbindTurnsDepthTestOffAndReleasesProgramAndUnits)
{
    auto program = scenetest::programFromSource(vertexSource, fragmentSource);
    ASSERT_NE(program, nullptr);
    Effect effect(program);
    effect.state.depthTest = true;
    effect.state.depthFunc = GL_LEQUAL;
    effect.state.depthMask = false;
    effect.setTexture(samplerNames[0], std::make_shared<Texture>(GL_TEXTURE_2D));
    effect.setTexture(samplerNames[1], std::make_shared<Texture>(GL_TEXTURE_2D));
    effect.bind();

    effect.unbind();
    EXPECT_NO_GL_ERROR();

    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LESS);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_TRUE);
    GLint currentProgram = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &currentProgram);
    EXPECT_EQ(currentProgram, 0);
    // The engine's own record of the current program must agree with GL's, which is checked just
    // above.
    EXPECT_EQ(Program::getCurrent(), nullptr);
    EXPECT_EQ(boundTexture2D(0), 0u);
    EXPECT_EQ(boundTexture2D(1), 0u);
    // Both texture units bound in bind are expected to be empty after unbind.
    EXPECT_EQ(Texture::current(GL_TEXTURE_2D), nullptr);
}

} // namespace
