// Textures on a real context: per-unit binding records, and images loaded
// through the texture manager from the fixtures in tests/fixtures/textures
// (made by make_fixtures.py there; pixel values are listed in that script).
#include "engine/gpu/TextureManager.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

using namespace nolvar;

namespace {

bool readFile(const std::string& path, std::string& bytes)
{
    // Binary mode, so no line-ending translation happens here.
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // False when the file cannot be opened, since that fails the stream without reaching end of
    // file.
    return file.good() || file.eof();
}

// Ends in a slash, so a bare file name can be appended; relative to the repository root.
const std::string fixtures = "tests/fixtures/textures/";

GLint glInteger(GLenum query)
{
    // Preset to -1, so a query that writes nothing shows up as -1 rather than as a plausible
    // value.
    GLint value = -1;
    glGetIntegerv(query, &value);
    return value;
}

// Level `level` of `imageTarget` read back as bytes of `format`, rows packed.
std::vector<std::uint8_t> texelBytes(Texture& texture, GLenum imageTarget, GLenum format, std::size_t count,
                                     GLint level = 0)
{
    std::vector<std::uint8_t> bytes(count);
    // glGetTexImage reads the texture bound on the active unit, so the texture is bound for the
    // read and unbound after it.
    texture.bind();
    // Alignment 1 keeps rows of 9 bytes (a 3-pixel RGB row) unpadded. It is set back to 4, the GL
    // default, for later reads.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(imageTarget, level, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    texture.unbind();
    return bytes;
}

GLint levelParameter(Texture& texture, GLenum imageTarget, GLint level, GLenum parameter)
{
    GLint value = -1;
    texture.bind();
    // For a level that holds no image, GL reports width 0; the cube tests rely on this.
    glGetTexLevelParameteriv(imageTarget, level, parameter, &value);
    texture.unbind();
    return value;
}

using TextureUnitTest = GlTest;

} // namespace

TEST_F(TextureUnitTest, EachUnitKeepsItsOwnBindings)
{
    auto first = std::make_shared<Texture>(GL_TEXTURE_2D);
    auto second = std::make_shared<Texture>(GL_TEXTURE_2D);
    // Each unit gets a different texture, so a shared record would show up as a mismatch below.
    Texture::setActiveUnit(GL_TEXTURE1);
    first->bind();
    Texture::setActiveUnit(GL_TEXTURE0);
    second->bind();
    // Both Texture's own record and GL's binding query must agree with what was bound.
    EXPECT_EQ(Texture::current(GL_TEXTURE_2D), second);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(second->id));

    Texture::setActiveUnit(GL_TEXTURE1);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(Texture::current(GL_TEXTURE_2D), first);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(first->id));

    Texture::setActiveUnit(GL_TEXTURE3);
    // Unit 3 was never bound to, so its record starts empty.
    EXPECT_EQ(Texture::current(GL_TEXTURE_2D), nullptr) << "a unit never used starts empty";

    // Each texture is unbound on the unit where it was bound.
    Texture::setActiveUnit(GL_TEXTURE1);
    first->unbind();
    Texture::setActiveUnit(GL_TEXTURE0);
    second->unbind();
    EXPECT_EQ(Texture::current(GL_TEXTURE_2D), nullptr);
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureUnitTest, AskingForTheActiveUnitAgainIssuesNoGlCall)
{
    Texture::setActiveUnit(GL_TEXTURE2);
    // Changes GL directly, so Texture's record of the active unit is out of date.
    glActiveTexture(GL_TEXTURE0); // behind the layer's back
    // The record already says unit 2, so setActiveUnit issues no glActiveTexture; GL stays at unit
    // 0.
    Texture::setActiveUnit(GL_TEXTURE2);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    // GL is put back in line with the record, then both switch to unit 0 for later tests.
    glActiveTexture(GL_TEXTURE2);
    Texture::setActiveUnit(GL_TEXTURE0);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureUnitTest, CreateReturnsTheRegisteredTextureWhateverTheTarget)
{
    // The manager is one shared instance across tests, so each test registers its own names.
    TextureManager& manager = TextureManager::instance();
    auto made = manager.create(GL_TEXTURE_2D, "create-twice");
    // A registered name comes back unchanged, even if the second call asks for another target.
    EXPECT_EQ(manager.create(GL_TEXTURE_3D, "create-twice"), made);
    EXPECT_EQ(made->target, static_cast<GLenum>(GL_TEXTURE_2D));
    EXPECT_EQ(manager.find("create-twice"), made);
    EXPECT_EQ(manager.find("never-registered"), nullptr);
}

namespace {

struct ImageCase {
    const char* file;
    GLenum format;   // expected `format` and GL channels
    GLint width, height;
    std::vector<std::uint8_t> texels; // level 0 in `format`, bottom row first
};

// gtest prints a failing parameter with this, showing only the fixture's file name.
void PrintTo(const ImageCase& image, std::ostream* out)
{
    *out << image.file;
}

const ImageCase imageCases[] = {
    // Rows of 9 and 3 bytes: only tightly packed uploads keep them apart.
    {"rgb-3x2.png", GL_RGB, 3, 2, {255, 255, 255, 0, 0, 0, 128, 64, 32, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    {"grey-3x2.png", GL_RED, 3, 2, {40, 50, 60, 10, 20, 30}},
    {"rgba-2x2.png", GL_RGBA, 2, 2, {90, 100, 110, 120, 130, 140, 150, 160, 10, 20, 30, 40, 50, 60, 70, 80}},
    {"grey-alpha-2x2.png", GL_RG, 2, 2, {30, 220, 40, 230, 10, 200, 20, 210}},
    // 16-bit channels arrive as their high bytes.
    {"grey16-2x2.png", GL_RED, 2, 2, {0x30, 0xFF, 0x10, 0x20}},
    // Palette images arrive as their colours, not their indices.
    {"palette-2x1.png", GL_RGBA, 2, 1, {200, 10, 20, 255, 30, 40, 250, 255}},
};

} // namespace

class TextureLoadTest : public GlTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(TextureLoadTest, UploadsThePixelsBottomRowFirstWithMipmaps)
{
    const ImageCase& image = GetParam();
    auto texture = TextureManager::instance().load(fixtures + image.file, GL_TEXTURE_2D, image.file);
    EXPECT_NO_GL_ERROR();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, image.format);
    // The serial equals the global upload count, so this load's upload was the latest one.
    EXPECT_EQ(texture->serial, Texture::uploadCount());
    // Loading leaves unit 0 active and GL_TEXTURE_2D unbound on it.
    EXPECT_EQ(Texture::getActiveUnit(), static_cast<GLenum>(GL_TEXTURE0));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), 0) << "loading leaves the target unbound";

    EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), image.width);
    EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), image.height);
    // Level 1 halves the width, with a floor of 1: 3 becomes 1, and 2 becomes 1.
    EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), std::max(1, image.width / 2))
        << "mipmaps";
    // Formats with a single channel have no green bits.
    bool hasGreen = image.format != GL_RED;
    EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_2D, 0, GL_TEXTURE_GREEN_SIZE) > 0, hasGreen);
    EXPECT_EQ(texelBytes(*texture, GL_TEXTURE_2D, image.format, image.texels.size()), image.texels);
    EXPECT_NO_GL_ERROR();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextureLoadTest, ::testing::ValuesIn(imageCases),
                         [](const auto& info) {
                             // gtest allows only letters, digits and underscores in test names, so
                             // "rgb-3x2.png" becomes "rgb_3x2_png".
                             std::string name = info.param.file;
                             for (char& c : name)
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

using TextureManagerTest = GlTest;

TEST_F(TextureManagerTest, LoadsAJpeg)
{
    auto texture = TextureManager::instance().load(fixtures + "solid-8x8.jpg", GL_TEXTURE_2D, "jpeg");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, static_cast<GLenum>(GL_RGB));
    // An 8x8 RGB image is 8 * 8 * 3 = 192 bytes.
    std::vector<std::uint8_t> texels = texelBytes(*texture, GL_TEXTURE_2D, GL_RGB, 8 * 8 * 3);
    const std::uint8_t colour[3] = {200, 40, 40};
    // JPEG is lossy, so each byte may be off by up to 4.
    for (std::size_t i = 0; i < texels.size(); ++i)
        EXPECT_NEAR(texels[i], colour[i % 3], 4) << "byte " << i;
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureManagerTest, ThreeFloatPixelsUploadAsRgbFloats)
{
    auto texture = TextureManager::instance().load(fixtures + "float-2x1.hdr", GL_TEXTURE_2D, "float");
    EXPECT_NO_GL_ERROR();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format, static_cast<GLenum>(GL_RGB));
    float texels[6] = {};
    texture->bind();
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_FLOAT, texels);
    texture->unbind();
    // texels[0] is the first pixel's red channel; texels[4] is the second pixel's green.
    EXPECT_NEAR(texels[0], 0.5f, 0.01f);
    EXPECT_NEAR(texels[4], 0.25f, 0.01f);
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureManagerTest, AMissingFileGivesNoTextureAndNoEntry)
{
    ::testing::internal::CaptureStderr();
    auto texture = TextureManager::instance().load(fixtures + "missing.png", GL_TEXTURE_2D, "missing");
    // The load writes nothing to standard error on failure.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the caller reports a failed load";
    EXPECT_EQ(texture, nullptr);
    // A failed load registers no entry under its name.
    EXPECT_EQ(TextureManager::instance().find("missing"), nullptr);
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureManagerTest, AFailedLoadSaysWhyInWords)
{
    TempDir dir;
    std::string validPng;
    ASSERT_TRUE(readFile(fixtures + "rgb-3x2.png", validPng));
    struct Case {
        const char* name;
        std::string path;
        const char* reason; // a piece of the reason
    };
    // A directory with an image name, to check that a non-file is refused before decoding.
    std::filesystem::create_directory(dir.path() / "folder.png");
    const Case cases[] = {
        {"missing", dir.path().string() + "/missing.png", "cannot be opened"},
        {"empty", dir.write("empty.png", ""), "the file is empty"},
        {"corrupt", dir.write("corrupt.png", std::string(600, 'x')), "not an image of the kind its name gives"},
        {"truncated", dir.write("truncated.png", validPng.substr(0, validPng.size() / 2)), "PNG decoder failed"},
        {"folder", (dir.path() / "folder.png").string(), "not a regular file"},
    };
    for (const Case& c : cases) {
        auto texture = TextureManager::instance().load(c.path, GL_TEXTURE_2D, c.name);
        // The reason is read right after each load, so it belongs to that load.
        const std::string reason = TextureManager::instance().failureReason();
        if (texture)
            ADD_FAILURE() << c.name << " loaded";
        EXPECT_FALSE(reason.empty()) << c.name;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureManagerTest, ReloadingANameOverwritesTheSameTexture)
{
    TextureManager& manager = TextureManager::instance();
    auto first = manager.load(fixtures + "rgb-3x2.png", GL_TEXTURE_2D, "reloaded");
    ASSERT_NE(first, nullptr);
    int firstSerial = first->serial;
    auto second = manager.load(fixtures + "grey-3x2.png", GL_TEXTURE_2D, "reloaded");
    // Loading again under a used name refills the same object in place.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->format, static_cast<GLenum>(GL_RED));
    // The new upload gives the texture a later serial.
    EXPECT_GT(first->serial, firstSerial);
    EXPECT_NO_GL_ERROR();
}

namespace {

// The array order is GL's face order, GL_TEXTURE_CUBE_MAP_POSITIVE_X + i.
const std::array<std::string, 6> facePaths{fixtures + "face0.png", fixtures + "face1.png", fixtures + "face2.png",
                                           fixtures + "face3.png", fixtures + "face4.png", fixtures + "face5.png"};

} // namespace

TEST_F(TextureManagerTest, CubeFacesGoInArrayOrderTopRowFirst)
{
    const std::uint8_t colours[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                        {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    int before = Texture::uploadCount();
    auto cube = TextureManager::instance().loadCube("cube", facePaths);
    EXPECT_NO_GL_ERROR();
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->target, static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    // One upload per face, so the serial moves on by exactly six.
    EXPECT_EQ(cube->serial, before + 6);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_CUBE_MAP), 0);
    for (GLenum face = 0; face < 6; ++face) {
        // Each face is 2x2 RGB, 12 bytes. Its top row is the coloured one, and it comes first
        // here.
        std::vector<std::uint8_t> texels = texelBytes(*cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GL_RGB, 12);
        std::vector<std::uint8_t> topRowFirst{colours[face][0], colours[face][1], colours[face][2],
                                              colours[face][0], colours[face][1], colours[face][2],
                                              0, 0, 0, 0, 0, 0};
        EXPECT_EQ(texels, topRowFirst) << "face " << face;
    }
    // 2x2 faces have a 1-wide level 1.
    EXPECT_EQ(levelParameter(*cube, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 1, GL_TEXTURE_WIDTH), 1) << "mipmaps";

    // Plain images are bottom row first again afterwards.
    auto image = TextureManager::instance().load(fixtures + "rgb-3x2.png", GL_TEXTURE_2D, "after-cube");
    ASSERT_NE(image, nullptr);
    // The first three bytes are now the image's bottom row.
    EXPECT_EQ(texelBytes(*image, GL_TEXTURE_2D, GL_RGB, 3), (std::vector<std::uint8_t>{255, 255, 255}));
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureManagerTest, ASecondCubeUnderTheSameNameIsANewObject)
{
    TextureManager& manager = TextureManager::instance();
    auto first = manager.loadCube("cube-twice", facePaths);
    auto second = manager.loadCube("cube-twice", facePaths);
    // A second loadCube builds a new texture, and the name now points to it.
    EXPECT_NE(first, second);
    EXPECT_EQ(manager.find("cube-twice"), second);
    // The first object keeps its GL name, so holders of it are not left with a deleted texture.
    EXPECT_NE(first->id, 0u) << "holders of the first cube keep it";
    EXPECT_NO_GL_ERROR();
}

TEST_F(TextureManagerTest, AMissingCubeFaceIsReportedAndLeftEmpty)
{
    std::array<std::string, 6> paths = facePaths;
    paths[3] = fixtures + "no-such-face.png";
    ::testing::internal::CaptureStderr();
    auto cube = TextureManager::instance().loadCube("cube-gap", paths);
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NO_GL_ERROR();
    ASSERT_NE(cube, nullptr);
    // The message names the method, the cube and the face path, followed by the file's reason.
    EXPECT_EQ(message, "TextureManager::loadCube: cube-gap: cannot load face " + paths[3] + ": the file cannot be opened\n");
    // Face index 3 is NEGATIVE_Y; with no image its width reads 0. The other faces are still
    // loaded, like POSITIVE_Z at 2 wide.
    EXPECT_EQ(levelParameter(*cube, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_TEXTURE_WIDTH), 0);
    EXPECT_EQ(levelParameter(*cube, GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_TEXTURE_WIDTH), 2);
    EXPECT_NO_GL_ERROR();
}
