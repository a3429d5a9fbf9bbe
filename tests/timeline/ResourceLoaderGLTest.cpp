// The staged loader over the shipped tables: every stage runs, a failed row
// is left out without stopping the others, the registry's odd rows ("puke",
// "transitionBlend") come out as designed, and the noise texture tiles.
#include "app/Demo.h"
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/PostProcess.h"
#include "tests/support/GlTest.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/Transition.h"

#include <vector>

namespace {

class ResourceLoader : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        Demo::instance = &demo;
        demo.setViewport(64, 36);
    }
    void TearDown() override
    {
        Demo::instance = nullptr;
        GlTest::TearDown();
    }

    // Calls loadNext until the loading loop of the driver would stop.
    int loadAll()
    {
        int calls = 0;
        while (demo.resources.progress < 1.0f && calls < 1000) {
            demo.resources.loadNext();
            ++calls;
        }
        return calls;
    }

    DemoConfig config;
    Demo demo{&config};
};

TEST_F(ResourceLoader, RunsEveryStageAndEndsAtFullProgress)
{
    ASSERT_TRUE(demo.resources.init());
    EXPECT_EQ(demo.resources.total, 52u);
    EXPECT_EQ(demo.resources.progress, 0.0f);
    int calls = loadAll();
    EXPECT_EQ(demo.resources.progress, 1.0f);
    // One call per row plus one ending each of the stages 0 to 5 when every
    // row loads; otherwise every stage ends by a call and one more reports 1.0.
    size_t rows = programTable().size() + meshTable().size() + textureTable().size() + passTable().size()
        + transitionTable().size() + sceneRegistry().size() + timelineTable().size();
    int expected = static_cast<int>(demo.resources.loaded == 52 ? rows + 6 : rows + 8);
    EXPECT_EQ(calls, expected) << demo.resources.loaded << " rows loaded";

    EXPECT_FALSE(demo.resources.getProgram("puke"));
    PostProcess* puke = demo.resources.getPass("puke");
    ASSERT_NE(puke, nullptr);
    ASSERT_EQ(puke->getPassCount(), 1u);
    EXPECT_FALSE(puke->getPass(0)->program);
    EXPECT_EQ(demo.resources.getPass("transitionBlend"), nullptr);
    EXPECT_EQ(demo.resources.getTransition("warehouse")->pass, nullptr);
    EXPECT_EQ(demo.resources.getTransition("fadeBlack2")->pass, demo.resources.getPass("transitionFade"));

    int sequences = 0;
    for (Sequence* s = demo.current; s; s = s->next)
        ++sequences;
    EXPECT_EQ(sequences, 10);
    EXPECT_NE(demo.current->pass, nullptr) << "sequences copy with the blit pass";
    EXPECT_NO_GL_ERROR();
}

TEST_F(ResourceLoader, LookupsOfUnknownNamesAreEmptyAndChangeNothing)
{
    EXPECT_FALSE(demo.resources.getProgram("nothing"));
    EXPECT_FALSE(demo.resources.getTexture("nothing"));
    EXPECT_FALSE(demo.resources.getMesh("nothing"));
    EXPECT_EQ(demo.resources.getPass("nothing"), nullptr);
    EXPECT_EQ(demo.resources.getTransition("nothing"), nullptr);
    EXPECT_EQ(demo.resources.getScene("nothing"), nullptr);
    EXPECT_TRUE(demo.resources.programMap.empty());
    EXPECT_TRUE(demo.resources.passMap.empty());
}

TEST_F(ResourceLoader, NoiseTextureIsSingleChannelFloatAndTilesAcrossItsEdges)
{
    auto texture = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
    ASSERT_TRUE(generateNoiseTexture(*texture));
    EXPECT_EQ(texture->format, static_cast<GLenum>(GL_RED));
    nolvar::Texture::setActiveUnit(GL_TEXTURE0);
    texture->bind();
    GLint width = 0, internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(internal, GL_R32F);

    std::vector<float> texels(512 * 512);
    auto framebuffer = std::make_shared<nolvar::FrameBuffer>();
    framebuffer->bind();
    framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, texture);
    glReadPixels(0, 0, 512, 512, GL_RED, GL_FLOAT, texels.data());
    framebuffer->unbind();
    auto at = [&texels](int row, int column) { return texels[row * 512 + column]; };

    // Neighbours across the wrap differ no more than neighbours inside.
    float inside = 0.0f, across = 0.0f, range = 0.0f;
    for (int k = 0; k < 512; ++k) {
        inside = std::max({inside, std::abs(at(k, 1) - at(k, 0)), std::abs(at(1, k) - at(0, k))});
        across = std::max({across, std::abs(at(k, 0) - at(k, 511)), std::abs(at(0, k) - at(511, k))});
        for (int j = 0; j < 512; ++j)
            range = std::max(range, std::abs(at(k, j)));
    }
    EXPECT_GT(range, 0.3f) << "the texture holds noise";
    EXPECT_LE(across, inside * 1.5f + 1e-4f);
    EXPECT_NO_GL_ERROR();
}

} // namespace
