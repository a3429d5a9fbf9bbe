// The "noise" program on a real context, painting the inside of a cube as
// the greetings and room scenes use it: it links with the uniforms they set,
// is lit (no near-black holes) yet dim enough for the bloom to leave it
// alone, is not flat, runs on across a cube edge without a seam, and moves
// with "time" only.
#include "engine/gpu/FrameBuffer.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Texture.h"
#include "tests/engine/scene/RendererScenes.h"
#include "tests/scenes/SceneTestSupport.h"
#include "timeline/DemoResources.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace {

using scenetest::Pixels;

constexpr int width = 160;
constexpr int height = 90;

double lumaAt(const Pixels& pixels, int x, int y)
{
    const unsigned char* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
}

class NoiseProgramTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        program = nolvar::Program::create("data/shaders/noise_vert.glsl", "data/shaders/noise_frag.glsl");
        noise = std::make_shared<nolvar::Texture>(GL_TEXTURE_2D);
        ASSERT_TRUE(generateNoiseTexture(*noise));
        cube = scenetest::makeBoxMesh(glm::vec3(0.5f));
        target = nolvar::createRenderTexture(width, height);
        frameBuffer = std::make_shared<nolvar::FrameBuffer>();
    }

    // The cube seen from its centre along `direction`, scaled like the
    // greetings scene's (a hundred times), at `time` seconds.
    Pixels view(const glm::vec3& direction, float time)
    {
        const glm::mat4 world = glm::scale(glm::mat4(1.0f), glm::vec3(100.0f));
        const glm::mat4 viewMatrix = glm::lookAt(glm::vec3(0.0f), direction, glm::vec3(0, 1, 0));
        const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 400.0f);
        frameBuffer->bind(GL_FRAMEBUFFER);
        frameBuffer->attachTexture(GL_COLOR_ATTACHMENT0, target);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
        program->bind();
        nolvar::Texture::setActiveUnit(GL_TEXTURE0);
        noise->bind();
        program->setUniform("noiseSampler", 0);
        program->setUniform("time", time);
        program->setUniform("worldViewProjMatrix", proj * viewMatrix * world);
        cube->draw();
        noise->unbind();
        nolvar::Program::unbind();
        frameBuffer->unbind(GL_FRAMEBUFFER);
        EXPECT_NO_GL_ERROR();
        return scenetest::readPixels(target, width, height);
    }

    std::shared_ptr<nolvar::Program> program;
    std::shared_ptr<nolvar::Texture> noise;
    std::shared_ptr<nolvar::Mesh> cube;
    std::shared_ptr<nolvar::Texture> target;
    std::shared_ptr<nolvar::FrameBuffer> frameBuffer;
};

TEST_F(NoiseProgramTest, LinksWithTheUniformsTheScenesSet)
{
    ASSERT_TRUE(program->linked);
    for (const char* name : {"noiseSampler", "time", "worldViewProjMatrix"})
        EXPECT_TRUE(program->hasUniform(name)) << name;
}

TEST_F(NoiseProgramTest, LitDimAndNotFlat)
{
    for (const glm::vec3 direction : {glm::vec3(0, 0, -1), glm::vec3(1, 0.3f, 0), glm::vec3(0, 1, 0.01f)}) {
        const Pixels pixels = view(direction, 4.0f);
        double sum = 0.0, squares = 0.0, brightest = 0.0;
        int nearBlack = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double luma = lumaAt(pixels, x, y);
                sum += luma;
                squares += luma * luma;
                brightest = std::max(brightest, luma);
                nearBlack += luma < 8.0 ? 1 : 0;
            }
        const double mean = sum / (width * height);
        const double deviation = std::sqrt(std::max(0.0, squares / (width * height) - mean * mean));
        EXPECT_GT(mean, 12.0) << "unlit towards " << direction.x << ", " << direction.y << ", " << direction.z;
        EXPECT_LT(nearBlack, width * height / 20) << "black holes towards " << direction.x << ", " << direction.y;
        EXPECT_GT(deviation, 2.0) << "flat towards " << direction.x << ", " << direction.y << ", " << direction.z;
        // The bloom's bright pass starts taking light at luma 0.6 (153).
        EXPECT_LT(brightest, 0.45 * 255.0) << "too bright towards " << direction.x << ", " << direction.y;
    }
}

// Looking straight at a vertical edge of the cube, the columns either side
// of it differ no more than neighbouring columns do elsewhere.
TEST_F(NoiseProgramTest, NoSeamAtCubeEdges)
{
    const Pixels pixels = view(glm::vec3(1, 0, 1), 0.0f);
    auto columnStep = [&](int x) {
        double sum = 0.0;
        for (int y = 0; y < height; ++y)
            sum += std::abs(lumaAt(pixels, x + 1, y) - lumaAt(pixels, x, y));
        return sum / height;
    };
    std::vector<double> steps;
    for (int x = 0; x + 1 < width; ++x)
        if (std::abs(x - width / 2) > 3)
            steps.push_back(columnStep(x));
    std::sort(steps.begin(), steps.end());
    const double typical = steps[steps.size() * 9 / 10];
    for (int x = width / 2 - 2; x <= width / 2 + 1; ++x)
        EXPECT_LE(columnStep(x), 2.0 * typical + 0.5) << "column " << x;
}

TEST_F(NoiseProgramTest, MovesWithTimeOnly)
{
    const glm::vec3 ahead(0, 0, -1);
    const Pixels still = view(ahead, 0.0f);
    EXPECT_EQ(view(ahead, 0.0f), still);
    const Pixels later = view(ahead, 20.0f);
    double difference = 0.0;
    for (size_t i = 0; i < still.size(); i += 4)
        difference += std::abs(int(still[i]) - int(later[i])) + std::abs(int(still[i + 2]) - int(later[i + 2]));
    EXPECT_GT(difference / (still.size() / 4), 0.5) << "20 seconds changed nothing";
}

} // namespace
