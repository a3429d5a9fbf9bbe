// What a sequence leaves in its target: its scene's picture through the blit
// pass; black when its scene is missing; and, for the empty sequence that
// transitions use outside a side's share, whatever the shared texture holds.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "post/PostProcess.h"
#include "tests/support/TestShow.h"
#include "timeline/Sequence.h"

#include <memory>
#include <vector>

namespace {

// Fills the frame with white.
class WhiteScene : public IScene {
public:
    void render(const TexturePtr& output, Sequence*) override
    {
        auto framebuffer = nolvar::FrameBuffer::scratch();
        framebuffer->bind(GL_FRAMEBUFFER);
        framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, output);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        framebuffer->unbind(GL_FRAMEBUFFER);
    }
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
        for (Sequence* sequence : {&white, &sceneless, &Sequence::empty()}) {
            sequence->pass = blit.get();
            ASSERT_TRUE(sequence->init());
        }
        white.setScene(&scene);
        target = nolvar::createRenderTexture(32, 18);
    }
    int centreOfTarget()
    {
        std::vector<unsigned char> pixels(32 * 18 * 4);
        auto framebuffer = std::make_shared<nolvar::FrameBuffer>();
        framebuffer->bind();
        framebuffer->attachTexture(GL_COLOR_ATTACHMENT0, target);
        glReadPixels(0, 0, 32, 18, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        framebuffer->unbind();
        return pixels[(9 * 32 + 16) * 4];
    }

    std::unique_ptr<PostProcess> blit;
    WhiteScene scene;
    Sequence white, sceneless;
    TexturePtr target;
};

TEST_F(SequenceRender, ScenelessSequenceShowsBlackAndTheEmptyOneKeepsTheSharedPicture)
{
    white.render(target);
    EXPECT_EQ(centreOfTarget(), 255);
    Sequence::empty().render(target);
    EXPECT_EQ(centreOfTarget(), 255) << "the empty sequence copies what the shared texture holds";
    sceneless.render(target);
    EXPECT_EQ(centreOfTarget(), 0) << "a sequence without its scene must not repeat another scene's frame";
    EXPECT_NO_GL_ERROR();
}

} // namespace
