// The staged loader: every row of the tables it is handed loads, however
// many there are (a sequence added to the shipped timeline plays to the new
// end), the registry's odd rows ("puke", "transitionBlend") come out as
// designed, and the noise texture tiles.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/PostProcess.h"
#include "scenes/SceneRegistry.h"
#include "tests/support/TestShow.h"
#include "timeline/ResourceTables.h"
#include "timeline/Sequence.h"
#include "timeline/Timeline.h"
#include "timeline/Transition.h"

#include <vector>

namespace {

// Records the local time of every frame it draws.
class RecordingScene : public IScene {
public:
    void render(const TexturePtr&, Sequence* sequence) override { localTimes.push_back(sequence->localTime); }
    std::vector<float> localTimes; // seconds
};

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

// The shipped tables with one more sequence at the end, drawn by a scene
// of the test: every row loads, and the show plays on to the added end.
TEST_F(ResourceLoader, LoadsEveryRowOfTheTablesAndPlaysAnAddedSequenceToItsEnd)
{
    ShowTables tables = shippedTables();
    std::vector<TimelineRow> timeline(tables.timeline.begin(), tables.timeline.end());
    const float added = 4.0f; // seconds
    timeline.push_back({"probe1", "probe", added, nullptr});
    tables.timeline = timeline;
    RecordingScene probe;
    std::vector<SceneEntry> scenes(sceneRegistry().begin(), sceneRegistry().end());
    scenes.push_back({"probe", &probe});
    show->resources.tables = tables;
    show->resources.sceneEntries = scenes;

    ASSERT_TRUE(show->resources.init());
    const size_t rows = tables.programs.size() + tables.meshes.size() + tables.textures.size()
        + tables.passes.size() + tables.transitions.size() + scenes.size() + timeline.size();
    EXPECT_EQ(show->resources.total, rows);
    EXPECT_EQ(show->resources.progress, 0.0f);
    // One call per row, failed or not, and one ending each stage before the last.
    EXPECT_EQ(loadAll(), static_cast<int>(rows) + 6) << show->resources.loaded << " rows loaded";
    EXPECT_EQ(show->resources.progress, 1.0f);
    EXPECT_EQ(show->resources.attempted, rows);

    size_t sequences = 0;
    Sequence* last = nullptr;
    for (Sequence* s = show->resources.firstSequence(); s; s = s->next, ++sequences)
        last = s;
    ASSERT_EQ(sequences, timeline.size()) << "every timeline row is a sequence";
    EXPECT_EQ(last->scene, &probe);

    // Straight to the added sequence's last second, then to its end.
    Timeline played;
    ASSERT_TRUE(played.build(show->resources.firstSequence()));
    const float end = played.endTime();
    show->state.time = end - 1.0f;
    played.advance(show->state.time);
    ASSERT_EQ(played.getCurrent(), last);
    EXPECT_EQ(played.render(show->outputTexture()), Sequence::getSharedTexture());
    ASSERT_EQ(probe.localTimes.size(), 1u);
    EXPECT_FLOAT_EQ(probe.localTimes.front(), added - 1.0f);
    show->state.time = end;
    played.advance(end);
    EXPECT_EQ(played.getCurrent(), nullptr) << "the show ends with the added sequence";
    EXPECT_NO_GL_ERROR();
}

// The registry's odd rows come out as designed: a pass whose program does
// not exist, and a transition whose pass is not registered.
TEST_F(ResourceLoader, PassesAndTransitionsOfTheShippedTablesAsDesigned)
{
    ShowTables tables = shippedTables();
    tables.meshes = {};
    tables.textures = {};
    tables.timeline = {};
    show->resources.tables = tables;
    show->resources.sceneEntries = {};
    ASSERT_TRUE(show->resources.init());
    loadAll();
    EXPECT_FALSE(show->resources.getProgram("puke"));
    PostProcess* puke = show->resources.getPass("puke");
    ASSERT_NE(puke, nullptr);
    ASSERT_EQ(puke->getPassCount(), 1u);
    EXPECT_FALSE(puke->getPass(0)->program);
    EXPECT_EQ(show->resources.getPass("transitionBlend"), nullptr);
    EXPECT_EQ(show->resources.getTransition("warehouse")->pass, nullptr);
    EXPECT_EQ(show->resources.getTransition("fadeBlack2")->pass, show->resources.getPass("transitionFade"));
    EXPECT_EQ(show->resources.getTransition("fadeBlack2")->copy, show->resources.getPass("blit"))
        << "a transition copies its outgoing side out with the blit pass";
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
