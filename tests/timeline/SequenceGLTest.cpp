// What a sequence hands over: its scene's picture in the shared sequence
// texture itself, not a copy; black when its scene is missing; and, for the
// empty sequence that transitions use outside a side's share, whatever the
// shared texture holds. The warehouse transition copies only the incoming
// side out (the burn scene shows it) and hands over the outgoing side's
// picture, or the incoming one once the outgoing side is past its share.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/PostProcess.h"
#include "tests/support/TestShow.h"
#include "timeline/Sequence.h"
#include "timeline/Transition.h"

#include <memory>
#include <vector>

namespace {

// Fills the frame with one grey level.
class FlatScene : public IScene {
public:
    explicit FlatScene(float level) : level(level) {}
    void render(const TexturePtr& output, Sequence*) override
    {
        auto framebuffer = nolvar::FrameBuffer::scratch();
        framebuffer->bind(GL_FRAMEBUFFER);
        framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
        glClearColor(level, level, level, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        framebuffer->unbind(GL_FRAMEBUFFER);
    }
    float level;
};

class SequenceRender : public ShowTest {
protected:
    void SetUp() override
    {
        ShowTest::SetUp();
        show->useViewport(32);
        blit = std::make_unique<PostProcess>(); // needs the context: made here, not with the fixture
        blit->addPass(Pass{});
        blit->getPass(0)->program =
            nolvar::Program::create("data/shaders/postprocess_vert.glsl", "data/shaders/blit_frag.glsl");
        for (Sequence* sequence : {&white, &grey, &sceneless, &Sequence::empty()})
            ASSERT_TRUE(sequence->init());
        white.setScene(&whiteScene);
        grey.setScene(&greyScene);
    }
    static int centreOf(const TexturePtr& texture)
    {
        std::vector<unsigned char> pixels(32 * 18 * 4);
        auto framebuffer = std::make_shared<nolvar::FrameBuffer>();
        framebuffer->bind();
        framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, texture);
        glReadPixels(0, 0, 32, 18, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        framebuffer->unbind();
        return pixels[(9 * 32 + 16) * 4];
    }

    std::unique_ptr<PostProcess> blit;
    FlatScene whiteScene{1.0f}, greyScene{0.5f};
    Sequence white, grey, sceneless;
};

TEST_F(SequenceRender, SequencesHandOverTheSharedTextureTheirSceneDrewIn)
{
    const TexturePtr shared = Sequence::getSharedTexture();
    ASSERT_TRUE(shared);
    EXPECT_EQ(white.render(), shared) << "the picture is handed over where it was drawn, not copied";
    EXPECT_EQ(centreOf(shared), 255);
    EXPECT_EQ(Sequence::empty().render(), shared);
    EXPECT_EQ(centreOf(shared), 255) << "the empty sequence keeps what the shared texture holds";
    EXPECT_EQ(sceneless.render(), shared);
    EXPECT_EQ(centreOf(shared), 0) << "a sequence without its scene must not repeat another scene's frame";
    EXPECT_NO_GL_ERROR();
}

TEST_F(SequenceRender, WarehouseTransitionCopiesOutOnlyTheIncomingSide)
{
    WarehouseTransition warehouse;
    warehouse.copy = blit.get();
    ASSERT_TRUE(warehouse.init());
    warehouse.duration = 2.0f;
    warehouse.fromShare = 0.5f;
    warehouse.toShare = 1.0f;
    struct Case {
        float localTime;
        int picture; // the centre of the picture handed over
    };
    for (const Case c : {Case{0.5f, 255}, Case{1.5f, 128}}) {
        warehouse.localTime = c.localTime;
        const TexturePtr picture = warehouse.render(nullptr, &white, &grey);
        EXPECT_EQ(picture, Sequence::getSharedTexture()) << "at " << c.localTime << " s";
        EXPECT_NEAR(centreOf(picture), c.picture, 1) << "at " << c.localTime << " s";
        EXPECT_NEAR(centreOf(Transition::getToTexture()), 128, 1) << "the burn scene's screen at " << c.localTime << " s";
    }
    EXPECT_NO_GL_ERROR();
}

} // namespace
