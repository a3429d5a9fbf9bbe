// The render-state cache on a real context. Settings are changed behind the
// cache's back (straight GL calls) to show which GL calls `apply` issues: a
// setting it does not touch keeps the planted value.
#include "engine/scene/RenderState.h"
#include "tests/support/GlTest.h"

#include <functional>

namespace {

using nolvar::RenderState;

// Builds a RenderState purely from GL queries, so the checks compare what GL actually holds and
// never what the cache has recorded.
RenderState readGlState()
{
    RenderState state;
    GLint value = 0;
    state.blend = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &value);
    state.blendSrcRGB = static_cast<GLenum>(value);
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    state.blendDstRGB = static_cast<GLenum>(value);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &value);
    state.blendSrcAlpha = static_cast<GLenum>(value);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &value);
    state.blendDstAlpha = static_cast<GLenum>(value);
    state.cullFace = glIsEnabled(GL_CULL_FACE);
    state.depthTest = glIsEnabled(GL_DEPTH_TEST);
    state.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    state.stencilTest = glIsEnabled(GL_STENCIL_TEST);
    // glGetBooleanv reports through a GLboolean, which is then turned into the bool field.
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    state.depthMask = mask == GL_TRUE;
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    state.depthFunc = static_cast<GLenum>(value);
    return state;
}

void setCapability(GLenum capability, bool enabled)
{
    if (enabled)
        glEnable(capability);
    else
        glDisable(capability);
}

// Sets every setting straight through GL, bypassing the cache.
void plantGlState(const RenderState& state)
{
    setCapability(GL_BLEND, state.blend);
    // A single call sets all four blend factors.
    glBlendFuncSeparate(state.blendSrcRGB, state.blendDstRGB, state.blendSrcAlpha, state.blendDstAlpha);
    setCapability(GL_CULL_FACE, state.cullFace);
    setCapability(GL_DEPTH_TEST, state.depthTest);
    setCapability(GL_SCISSOR_TEST, state.scissorTest);
    setCapability(GL_STENCIL_TEST, state.stencilTest);
    glDepthMask(state.depthMask ? GL_TRUE : GL_FALSE);
    glDepthFunc(state.depthFunc);
}

// Every flag flipped; factors and depth function different from both the
// defaults and the values the tests apply.
RenderState opposite(const RenderState& state)
{
    // All four factors become GL_DST_COLOR and the depth function becomes GL_NEVER, so any factor
    // or depth call that apply issues shows up in the read-back.
    RenderState result;
    result.blend = !state.blend;
    result.blendSrcRGB = GL_DST_COLOR;
    result.blendDstRGB = GL_DST_COLOR;
    result.blendSrcAlpha = GL_DST_COLOR;
    result.blendDstAlpha = GL_DST_COLOR;
    result.cullFace = !state.cullFace;
    result.depthTest = !state.depthTest;
    result.scissorTest = !state.scissorTest;
    result.stencilTest = !state.stencilTest;
    result.depthMask = !state.depthMask;
    result.depthFunc = GL_NEVER;
    return result;
}

// Each test starts and ends with GL and the cache at the initial state.
class RenderStateGl : public GlTest {
protected:
    // GL is planted first because apply may skip settings its record already holds; the apply then
    // resets that record to the defaults.
    void TearDown() override
    {
        plantGlState(RenderState{});
        RenderState::apply(RenderState{});
        EXPECT_EQ(readGlState(), RenderState{});
        GlTest::TearDown();
    }
};

::testing::AssertionResult sameState(const RenderState& actual, const RenderState& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    // std::hex stays on for the rest of the stream, so the depth function is printed in hex too,
    // and the flags still print as 0 or 1.
    return ::testing::AssertionFailure()
           << "GL has blend " << actual.blend << " factors " << std::hex << actual.blendSrcRGB << " "
           << actual.blendDstRGB << " " << actual.blendSrcAlpha << " " << actual.blendDstAlpha << " cull "
           << actual.cullFace << " depth " << actual.depthTest << " scissor " << actual.scissorTest << " stencil "
           << actual.stencilTest << " mask " << actual.depthMask << " func " << actual.depthFunc
           << "; expected blend " << expected.blend << " factors " << expected.blendSrcRGB << " "
           << expected.blendDstRGB << " " << expected.blendSrcAlpha << " " << expected.blendDstAlpha << " cull "
           << expected.cullFace << " depth " << expected.depthTest << " scissor " << expected.scissorTest
           << " stencil " << expected.stencilTest << " mask " << expected.depthMask << " func "
           << expected.depthFunc;
}

TEST_F(RenderStateGl, AppliesEverySettingAndRecordsIt)
{
    const RenderState state = {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE, true, true, true, true,
                               false, GL_LEQUAL};
    RenderState::apply(state);
    EXPECT_NO_GL_ERROR();
    EXPECT_TRUE(sameState(readGlState(), state));
    EXPECT_EQ(RenderState::lastApplied(), state);
}

// GL is overwritten behind the cache's back after the first apply. If the second apply makes no
// calls, every setting keeps its planted value, which shows apply compares against its record and
// not against GL.
TEST_F(RenderStateGl, ApplyingTheSameStateAgainIssuesNoCall)
{
    const RenderState state = {true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE, true, true, true, true,
                               false, GL_GEQUAL};
    RenderState::apply(state);
    const RenderState planted = opposite(state);
    plantGlState(planted);

    RenderState::apply(state);

    EXPECT_NO_GL_ERROR();
    EXPECT_TRUE(sameState(readGlState(), planted));
}

// From the initial state, a state that differs in one setting: only that
// setting reaches GL (the others keep the planted opposite values), and a
// change of any one blend factor sends all four.
TEST_F(RenderStateGl, IssuesOnlyTheCallsOfChangedSettings)
{
    struct Case {
        const char* what;
        std::function<void(RenderState&)> change;
        bool sendsAllFactors;
    };
    const Case cases[] = {
        {"blend", [](RenderState& s) { s.blend = true; }, false},
        {"blendSrcRGB", [](RenderState& s) { s.blendSrcRGB = GL_SRC_ALPHA; }, true},
        {"blendDstRGB", [](RenderState& s) { s.blendDstRGB = GL_ONE; }, true},
        {"blendSrcAlpha", [](RenderState& s) { s.blendSrcAlpha = GL_ZERO; }, true},
        {"blendDstAlpha", [](RenderState& s) { s.blendDstAlpha = GL_ONE_MINUS_SRC_ALPHA; }, true},
        {"cullFace", [](RenderState& s) { s.cullFace = true; }, false},
        {"depthTest", [](RenderState& s) { s.depthTest = true; }, false},
        {"scissorTest", [](RenderState& s) { s.scissorTest = true; }, false},
        {"stencilTest", [](RenderState& s) { s.stencilTest = true; }, false},
        {"depthMask", [](RenderState& s) { s.depthMask = false; }, false},
        {"depthFunc", [](RenderState& s) { s.depthFunc = GL_EQUAL; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the defaults, which the record holds here, and changes one setting, so apply
        // sees exactly one difference.
        RenderState state;
        c.change(state);
        // Every flag and factor is planted opposite to the target state, so any call that apply
        // makes changes the read-back.
        const RenderState planted = opposite(state);
        plantGlState(planted);

        RenderState::apply(state);

        // Only the changed setting should move off its planted value. For any factor, all four
        // come from the target state, because one call sets them together.
        RenderState expected = planted;
        c.change(expected);
        if (c.sendsAllFactors) {
            expected.blendSrcRGB = state.blendSrcRGB;
            expected.blendDstRGB = state.blendDstRGB;
            expected.blendSrcAlpha = state.blendSrcAlpha;
            expected.blendDstAlpha = state.blendDstAlpha;
        }
        EXPECT_NO_GL_ERROR();
        EXPECT_TRUE(sameState(readGlState(), expected));
        // Resets GL and the record before the next case, so each case starts from the defaults
        // again.
        plantGlState(RenderState{});
        RenderState::apply(RenderState{});
    }
}

} // namespace
