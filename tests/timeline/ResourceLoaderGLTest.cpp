// The staged loader over the shipped tables: every stage runs, a failed row
// is left out without stopping the others, the registry's odd rows ("puke",
// "transitionBlend") come out as designed, and the noise texture tiles.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/PostProcess.h"
#include "scenes/SceneRegistry.h"
#include "tests/support/TestShow.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/Transition.h"

#include <vector>

namespace {

class ResourceLoader : public ShowTest {
protected:
    void SetUp() override
    {
        ShowTest::SetUp();
        show->useViewport(64, 36);
        show->resources.sceneEntries = sceneRegistry();
    }

    // Calls loadNext until the loading loop of the driver would stop.
    int loadAll()
    {
        int calls = 0;
        while (show->resources.progress < 1.0f && calls < 1000) {
            show->resources.loadNext();
            ++calls;
        }
        return calls;
    }
};

TEST_F(ResourceLoader, RunsEveryStageAndEndsAtFullProgress)
{
    ASSERT_TRUE(show->resources.init());
    EXPECT_EQ(show->resources.total, 52u);
    EXPECT_EQ(show->resources.progress, 0.0f);
    int calls = loadAll();
    EXPECT_EQ(show->resources.progress, 1.0f);
    // One call per row plus one ending each of the stages 0 to 5 when every
    // row loads; otherwise every stage ends by a call and one more reports 1.0.
    size_t rows = programTable().size() + meshTable().size() + textureTable().size() + passTable().size()
        + transitionTable().size() + sceneRegistry().size() + timelineTable().size();
    int expected = static_cast<int>(show->resources.loaded == 52 ? rows + 6 : rows + 8);
    EXPECT_EQ(calls, expected) << show->resources.loaded << " rows loaded";

    EXPECT_FALSE(show->resources.getProgram("puke"));
    PostProcess* puke = show->resources.getPass("puke");
    ASSERT_NE(puke, nullptr);
    ASSERT_EQ(puke->getPassCount(), 1u);
    EXPECT_FALSE(puke->getPass(0)->program);
    EXPECT_EQ(show->resources.getPass("transitionBlend"), nullptr);
    EXPECT_EQ(show->resources.getTransition("warehouse")->pass, nullptr);
    EXPECT_EQ(show->resources.getTransition("fadeBlack2")->pass, show->resources.getPass("transitionFade"));

    int sequences = 0;
    for (Sequence* s = show->resources.firstSequence(); s; s = s->next)
        ++sequences;
    EXPECT_EQ(sequences, 10);
    EXPECT_NE(show->resources.firstSequence()->pass, nullptr) << "sequences copy with the blit pass";
    EXPECT_NO_GL_ERROR();
}

TEST_F(ResourceLoader, LookupsOfUnknownNamesAreEmptyAndChangeNothing)
{
    EXPECT_FALSE(show->resources.getProgram("nothing"));
    EXPECT_FALSE(show->resources.getTexture("nothing"));
    EXPECT_FALSE(show->resources.getMesh("nothing"));
    EXPECT_EQ(show->resources.getPass("nothing"), nullptr);
    EXPECT_EQ(show->resources.getTransition("nothing"), nullptr);
    EXPECT_EQ(show->resources.getScene("nothing"), nullptr);
    EXPECT_TRUE(show->resources.programMap.empty());
    EXPECT_TRUE(show->resources.passMap.empty());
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
