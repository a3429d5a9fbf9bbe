// The show on damaged data, through prolusa-capture as a user runs it: every
// kind of data file the show reads (a shader stage, an include, a picture,
// a cube-map face, an FBX file, the soundtrack, a sync track, the pipeline
// list), each damaged in six ways (missing, empty, cut short, garbage, a
// folder in its place, 1 GiB of zeros made sparse), on a copy of data/, to
// one small frame late in the show. One run per damage, with every kind
// damaged at once (their diagnostics name different files), so the 48
// faults cost six runs. Each run must end as the README's table says (status
// 0: the show goes on), write its frame, print for each file the diagnostic
// the table below names as often as it says (once per shader that reads an
// include, else once) and nothing else naming that file, keep every line
// free of control bytes, and carry no sanitizer report.
#include "tests/tools/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tooltest;
namespace fs = std::filesystem;

enum Damage { Missing, Empty, CutShort, Garbage, Folder, Zeros, damageCount };

const char* const damageNames[damageCount] = {"Missing", "Empty", "CutShort", "Garbage", "Folder", "Zeros"};

// What a damaged file must make the show print.
struct Expected {
    std::string line; // a part of the diagnostic; empty: no line names the file
    int times = 1;
};

struct DataFile {
    std::string path;  // relative to the folder that holds data/
    std::string named; // how diagnostics name it
    std::array<Expected, damageCount> expected; // by Damage
};

// The README's "What the program prints", file by file. The include is read
// by two shaders, mosaic_vert.glsl and intro-backdrop_vert.glsl; a damaged
// text in it fails both to compile.
std::vector<DataFile> dataFiles()
{
    const std::string shader = "data/shaders/outro_frag.glsl";
    const std::string compileFailed = "data/shaders/mosaic_vert.glsl: compilation failed:";
    const std::string include = "Can't open file 'intro-sky.glsl'";
    const std::string tooLarge = "1024 MiB, more than the 1 MiB a shader file may hold";
    const std::string picture = "loadTexture: outro: cannot load 'data/textures/outro.png': ";
    const std::string notAnImage = picture + "not an image of the kind its name gives";
    const std::string face = "TextureManager::loadCube: GamlaStan: cannot load face data/textures/HornstullsStrand/posx.jpg: ";
    const std::string mesh = "Error returned: reading data/meshes/cube-cam.fbx: ";
    const std::string soundtrack = "Music::init: cannot open 'data/Dovan - Lumenfall [Short Edit].mp3': ";
    const std::string track = "readTrackFile: data/tracks/sync_demo.flash.track ";
    const std::string list = "PipelineWarmup::load: cannot read 'data/pipelines.txt': ";
    const std::string listLine = "PipelineWarmup::load: data/pipelines.txt:";
    return {
        {shader, shader,
         {{{shader + ": file not found"}, {shader + ": compilation failed:"}, {shader + ": compilation failed:"},
           {shader + ": compilation failed:"}, {shader + ": not a regular file"}, {shader + ": " + tooLarge}}}},
        {"data/shaders/intro-sky.glsl", "intro-sky.glsl",
         {{{include + "\n", 2}, {compileFailed}, {compileFailed}, {compileFailed}, {include + "\n", 2},
           {include + ": " + tooLarge, 2}}}},
        {"data/textures/outro.png", "outro.png",
         {{{picture + "the file cannot be opened"}, {picture + "the file is empty"}, {picture + "the PNG decoder failed"},
           {notAnImage}, {picture + "not a regular file"}, {notAnImage}}}},
        {"data/textures/HornstullsStrand/posx.jpg", "posx.jpg",
         {{{face + "the file cannot be opened"}, {face + "the file is empty"}, {face + "the JPEG decoder failed"},
           {face + "the JPEG decoder failed"}, {face + "not a regular file"}, {face + "the JPEG decoder failed"}}}},
        {"data/meshes/cube-cam.fbx", "cube-cam.fbx",
         {{{mesh + "Unable to open file"}, {mesh}, {mesh}, {mesh}, {mesh + "a folder, not a file"},
           {mesh + "1024 MiB, more than the 256 MiB an FBX file may hold"}}}},
        {"data/Dovan - Lumenfall [Short Edit].mp3", "Lumenfall",
         {{{soundtrack + "No such file or directory"}, {soundtrack + "no MPEG audio frames found"},
           {}, // a shorter soundtrack is no fault: the show runs on past its end
           {soundtrack}, {soundtrack + "not a regular file"}, {soundtrack}}}},
        {"data/tracks/sync_demo.flash.track", "sync_demo.flash",
         {{{}, // a track without a file reads 0
           {track + "is too short to hold a key count; no keys"}, {track + "announces "}, {track + "announces "},
           {}, // unreadable, as a missing file
           {track + "holds 1024 MiB, more than a track file may (16 MiB); no keys"}}}},
        {"data/pipelines.txt", "pipelines.txt",
         {{{list + "file not found"}, {list + "no pipelines in it"}, {listLine}, {listLine}, {list + "not a regular file"},
           {list + "1024 MiB, more than a pipeline list may hold (16 MiB)"}}}},
    };
}

std::string fileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The same bytes on every run: a linear congruential sequence.
std::string garbage(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 16);
    }
    return bytes;
}

// The first half of the file; a text then still ends inside a line.
std::string cutShort(const std::string& bytes)
{
    std::size_t keep = bytes.size() / 2;
    if (keep > 0 && bytes[keep - 1] == '\n')
        ++keep;
    return bytes.substr(0, keep);
}

void damage(const fs::path& file, Damage how)
{
    const std::string bytes = fileBytes(file);
    switch (how) {
    case Missing: fs::remove(file); break;
    case Empty: writeBytes(file, ""); break;
    case CutShort: writeBytes(file, cutShort(bytes)); break;
    case Garbage: writeBytes(file, garbage(std::min<std::size_t>(bytes.size(), 64 << 10))); break;
    case Folder:
        fs::remove(file);
        fs::create_directory(file);
        break;
    case Zeros:
        writeBytes(file, "");
        fs::resize_file(file, std::uintmax_t{1} << 30); // sparse: no block is written
        break;
    case damageCount: break;
    }
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

bool hasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7f;
    });
}

class FaultTable : public testing::TestWithParam<Damage> {};

TEST_P(FaultTable, EachFileGetsItsDiagnosticAndTheFrameIsWritten)
{
    const Damage how = GetParam();
    TempDir show;
    fs::copy(fs::path(PROLUSA_SOURCE_DIR) / "data", show.path() / "data", fs::copy_options::recursive);
    const std::vector<DataFile> files = dataFiles();
    for (const DataFile& file : files)
        damage(show.path() / file.path, how);
    const std::string frame = (show.path() / "frame.png").string();
    const ToolRun run = runTool({"--at", "139", "--fps", "10", "--size", "64x36", "--out", frame, "--quiet"},
                                show.path().string());

    EXPECT_EQ(run.exitCode, 0) << run.err;
    unsigned width = 0, height = 0;
    EXPECT_FALSE(decodePng(frame, width, height).empty()) << "no frame written";
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 36u);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
    EXPECT_FALSE(hasControlBytes(run.err)) << run.err;
    for (const DataFile& file : files) {
        const Expected& expected = file.expected[how];
        if (!expected.line.empty())
            EXPECT_EQ(occurrences(run.err, expected.line), expected.times)
                << file.path << ": expected " << expected.times << " x \"" << expected.line << "\"\n" << run.err;
        else
            EXPECT_EQ(run.err.find(file.named), std::string::npos) << file.path << ": expected no line\n" << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, FaultTable,
                         testing::Values(Missing, Empty, CutShort, Garbage, Folder, Zeros),
                         [](const testing::TestParamInfo<Damage>& info) { return damageNames[info.param]; });

} // namespace
