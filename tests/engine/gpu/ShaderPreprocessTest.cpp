// The shader preprocessor as plain text, without a GL context: the hoisted
// version line and the define lines after it, include expansion with its
// marker comments and line directives, the include search order, missing
// files, malformed directives and include cycles, and the bounds of its
// work (file size, nesting depth, the total an include tree may add) with
// each message written once. Fixture files live in tests/fixtures/shaders
// (the tests run from the repository root); include trees are generated.
#include "engine/gpu/Shader.h"
#include "engine/gpu/ShaderPreprocessor.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using nolvar::ShaderDefines;

// Relative path, so it resolves only while the tests run from the repository root; the
// ShaderIncludeSearch fixture changes the working directory for its own tests and restores it
// afterwards.
const std::string fixtures = "tests/fixtures/shaders";

// The marker names the text that holds the directive: a top-level text by its file name (for
// example "a_frag.glsl"), a nested one by the quoted argument that included it (for example
// "\"sub/outer.glsl\"").
std::string openMarker(const std::string& name)
{
    return "// ----------- VVV INCLUDE " + name + " ----------------\n";
}

std::string closeMarker(const std::string& name)
{
    return "// ----------- ^^^ INCLUDE " + name + " ----------------\n";
}

// What an include directive at `line` of the text `name` becomes.
std::string included(const std::string& name, const std::string& expanded, int line)
{
    return openMarker(name) + expanded + "\n" + closeMarker(name) + "#line " + std::to_string(line) + "\n";
}

std::string readFixture(const std::string& path)
{
    // EXPECT rather than ASSERT: a failed read returns an empty string and the test goes on, so
    // its later comparisons fail as well.
    std::string text;
    EXPECT_TRUE(nolvar::readShaderFile(path, text)) << path;
    return text;
}

struct Result {
    // Stays false if the call throws before assigning; expand() sets it to true unconditionally.
    bool ok = false;
    std::string text;
    std::string messages; // everything written to standard error
};

Result assemble(const std::string& source, const ShaderDefines& defines, const std::string& path)
{
    Result result;
    // Capture starts before the call and is collected right after it, so `messages` holds exactly
    // what this one assembly wrote.
    testing::internal::CaptureStderr();
    result.ok = nolvar::assembleShaderSource(source, defines, path, result.text);
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

Result expand(const std::string& text, const std::string& path)
{
    Result result;
    testing::internal::CaptureStderr();
    // expandIncludes reports only text, so `ok` carries no meaning for expand() results; tests
    // check text and messages.
    result.text = nolvar::expandIncludes(text, path);
    result.ok = true;
    result.messages = testing::internal::GetCapturedStderr();
    return result;
}

Result expandFixture(const std::string& path)
{
    // The fixture's own path is passed as the including file, so its includes resolve beside it.
    return expand(readFixture(path), path);
}

TEST(ShaderStageDefine, NamesEachShaderStageAndNothingElse)
{
    struct Case {
        GLenum stage;
        const char* define;
    };
    // Compute shaders and non-shader enums both map to null, so only the five listed stages get a
    // define.
    const Case cases[] = {
        {GL_VERTEX_SHADER, "VERTEX_SHADER"},
        {GL_FRAGMENT_SHADER, "FRAGMENT_SHADER"},
        {GL_GEOMETRY_SHADER, "GEOMETRY_SHADER"},
        {GL_TESS_CONTROL_SHADER, "TESS_CONTROL_SHADER"},
        {GL_TESS_EVALUATION_SHADER, "TESS_EVALUATION_SHADER"},
        {GL_COMPUTE_SHADER, nullptr},
        {GL_TEXTURE_2D, nullptr},
    };
    for (const Case& c : cases) {
        const char* define = nolvar::stageDefineName(c.stage);
        // A null expectation is compared with EXPECT_EQ, because EXPECT_STREQ with null would not
        // tell "no name" from an empty one.
        if (c.define)
            EXPECT_STREQ(define, c.define) << std::hex << c.stage;
        else
            EXPECT_EQ(define, nullptr) << std::hex << c.stage;
    }
}

TEST(ShaderDefine, SetsReplacesAndRemovesEntries)
{
    nolvar::Shader shader;
    shader.define("USE_NOISE", "1");
    shader.define("FXAA_PRESET", "2");
    // Redefining a name replaces its value; a null value removes the name, and does nothing for a
    // name that was never set.
    shader.define("FXAA_PRESET", "3");
    shader.define("NEVER_SET", nullptr);
    EXPECT_EQ(shader.getDefines(), (ShaderDefines{{"FXAA_PRESET", "3"}, {"USE_NOISE", "1"}}));
    shader.define("USE_NOISE", nullptr);
    EXPECT_EQ(shader.getDefines(), (ShaderDefines{{"FXAA_PRESET", "3"}}));
}

TEST(ShaderAssemble, PutsTheVersionLineFirstAndTheDefinesAfterIt)
{
    const ShaderDefines stageOnly{{"FRAGMENT_SHADER", "1"}};
    // Byte order: upper case before "_", "_" before lower case.
    const ShaderDefines several{{"a_lower", "x"}, {"FXAA_PRESET", "3"}, {"FXAA", ""}, {"FRAGMENT_SHADER", "1"}};
    // Sorted by bytes: "FRAGMENT_SHADER" < "FXAA" < "FXAA_PRESET" < "a_lower". The empty value
    // still leaves the space after the name, giving "#define FXAA ".
    const std::string severalLines = "#define FRAGMENT_SHADER 1\n#define FXAA \n#define FXAA_PRESET 3\n"
                                     "#define a_lower x\n";
    struct Case {
        const char* what;
        std::string source;
        ShaderDefines defines;
        std::string expected;
    };
    // Edge cases: blank lines before #version are dropped, a version line with no final break gets
    // one, and a source with no version line or no text gets the defines on top.
    const Case cases[] = {
        {"version first", "#version 330 core\nvoid main() {}\n", stageOnly,
         "#version 330 core\n#define FRAGMENT_SHADER 1\nvoid main() {}\n"},
        {"defines in byte order", "#version 330\nbody\n", several, "#version 330\n" + severalLines + "body\n"},
        {"no version: defines on top", "void main() {}\n", stageOnly, "#define FRAGMENT_SHADER 1\nvoid main() {}\n"},
        {"blanks before the version are dropped", "\n \t\r\n  #version 330\nbody", stageOnly,
         "#version 330\n#define FRAGMENT_SHADER 1\nbody"},
        {"no defines", "#version 330\nbody\n", {}, "#version 330\nbody\n"},
        {"version line without a line break", "#version 330", stageOnly, "#version 330\n#define FRAGMENT_SHADER 1\n"},
        {"empty source", "", stageOnly, "#define FRAGMENT_SHADER 1\n"},
    };
    for (const Case& c : cases) {
        // The path only names the shader in messages and anchors include lookup; none of these
        // sources include anything.
        const Result result = assemble(c.source, c.defines, fixtures + "/inline_frag.glsl");
        EXPECT_TRUE(result.ok) << c.what;
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_EQ(result.messages, "") << c.what;
    }
}

TEST(ShaderAssemble, RefusesAnyTextBeforeTheVersionLine)
{
    // Comments, code and other directives all count as text, so each source here fails with the
    // same message.
    const char* sources[] = {
        "// a comment first\n#version 330\n",
        "void f();\n#version 330\n",
        "  x #version 330\n",
        "#define A 1\n#version 330\n",
    };
    for (const char* source : sources) {
        const Result result = assemble(source, {{"VERTEX_SHADER", "1"}}, "data/shaders/x_vert.glsl");
        EXPECT_FALSE(result.ok) << source;
        EXPECT_EQ(result.messages, "data/shaders/x_vert.glsl: compilation failed: #version must be the first token\n")
            << source;
    }
}

TEST(ShaderAssemble, WorkedExampleIncludesALibraryAfterTheDefines)
{
    const std::string path = fixtures + "/a_frag.glsl";
    const Result result = assemble(readFixture(path), {{"FRAGMENT_SHADER", "1"}}, path);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.text, "#version 330 core\n"
                           "#define FRAGMENT_SHADER 1\n"
                           + included("a_frag.glsl", "float lib() { return 1.0; }", 3) + "void main() {}\n");
    EXPECT_EQ(result.messages, "");
}

// The line counter runs over the assembled text, so define lines shift the
// numbers; consecutive directives each get their own.
TEST(ShaderIncludes, ConsecutiveIncludesCountEveryLine)
{
    const std::string path = fixtures + "/two_includes_frag.glsl";
    const std::string source = readFixture(path);
    const std::string lib = "float lib() { return 1.0; }";
    const std::string head = "// two includes in a row\nuniform float x;\n";
    const std::string tail = "void main() {}\n";
    const std::string name = "two_includes_frag.glsl";

    const Result plain = expand(source, path);
    EXPECT_EQ(plain.text, "#version 330 core\n" + head + included(name, lib, 4) + included(name, lib, 5) + tail);

    const Result withDefines = assemble(source, {{"FRAGMENT_SHADER", "1"}, {"USE_NOISE", "1"}}, path);
    EXPECT_EQ(withDefines.text, "#version 330 core\n#define FRAGMENT_SHADER 1\n#define USE_NOISE 1\n" + head
                                    + included(name, lib, 6) + included(name, lib, 7) + tail);
    EXPECT_EQ(plain.messages + withDefines.messages, "");
}

// sub/outer.glsl includes "deep/inner.glsl", which must come from
// sub/deep/, not from the decoy deep/ beside the top-level file.
TEST(ShaderIncludes, NestedIncludesResolveBesideTheFileThatIncludesThem)
{
    const std::string path = fixtures + "/nested_vert.glsl";
    const Result result = assemble(readFixture(path), {{"VERTEX_SHADER", "1"}}, path);
    // Inside outer.glsl the marker names it by its quoted argument. inner.glsl ends in a line
    // break, which leaves a blank line before the close marker.
    const std::string outer = "// outer\n" + included("\"sub/outer.glsl\"", "float inner() { return 2.0; }\n", 2)
                              + "float outer() { return inner(); }\n";
    EXPECT_EQ(result.text, "#version 330 core\n#define VERTEX_SHADER 1\n" + included("nested_vert.glsl", outer, 3)
                               + "void main() {}\n");
    EXPECT_EQ(result.messages, "");
}

TEST(ShaderIncludes, DirectiveLinesAreRecognisedExactly)
{
    const std::string lib = "float lib() { return 1.0; }";
    // Messages for a rejected directive give the including name and the directive's line.
    const std::string error2 = "inline.glsl:2: Error while processing #include\n";
    struct Case {
        const char* what;
        std::string text;
        std::string expected;
        std::string messages;
    };
    // Only "#include", followed by blanks and one quoted or angled argument, is a directive. A bad
    // argument drops the line with a message; near-misses stay as ordinary text with no message.
    const Case cases[] = {
        {"quoted", "a\n#include \"lib.glsl\"\n", "a\n" + included("inline.glsl", lib, 2), ""},
        {"angle brackets, tabs, no final line break", "a\n \t#include\t<lib.glsl>",
         "a\n" + included("inline.glsl", lib, 2), ""},
        {"trailing comment counts as an argument", "a\n#include \"lib.glsl\" // the library\nb\n", "a\nb\n", error2},
        {"no argument", "a\n#include\nb\n", "a\nb\n", error2},
        {"blank after the hash", "a\n# include \"lib.glsl\"\n", "a\n# include \"lib.glsl\"\n", ""},
        {"no blank before the argument", "a\n#include\"lib.glsl\"\n", "a\n#include\"lib.glsl\"\n", ""},
        {"longer keyword", "#includes \"lib.glsl\"\n", "#includes \"lib.glsl\"\n", ""},
        {"other directives and code", "#pragma once\nx; #include \"lib.glsl\"\n \t\n\n",
         "#pragma once\nx; #include \"lib.glsl\"\n \t\n\n", ""},
        {"counter runs on over dropped lines", "#include a b\n#include \"lib.glsl\"\n",
         included("inline.glsl", lib, 2), "inline.glsl:1: Error while processing #include\n"},
    };
    for (const Case& c : cases) {
        const Result result = expand(c.text, fixtures + "/inline.glsl");
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_EQ(result.messages, c.messages) << c.what;
    }
}

TEST(ShaderIncludes, MissingFileLeavesMarkersAroundNothing)
{
    struct Case {
        std::string directive;
        std::string message;
    };
    // Only the part after the last slash is named ("nowhere/missing.glsl" gives 'missing.glsl').
    // An empty name and a directory also fail to open.
    const Case cases[] = {
        {"#include \"missing.glsl\"", "Can't open file 'missing.glsl'\n"},
        {"#include \"nowhere/missing.glsl\"", "Can't open file 'missing.glsl'\n"},
        {"#include \"\"", "Can't open file ''\n"},
        {"#include \"sub\"", "Can't open file 'sub'\n"}, // a directory is not a file
    };
    for (const Case& c : cases) {
        const Result result = expand("x\n" + c.directive + "\ny\n", fixtures + "/inline.glsl");
        // A failed include still gets both markers and the #line directive, with nothing between
        // them.
        EXPECT_EQ(result.text, "x\n" + included("inline.glsl", "", 2) + "y\n") << c.directive;
        EXPECT_EQ(result.messages, c.message) << c.directive;
    }
}

TEST(ShaderIncludes, CyclesAreReportedAndExpandNothing)
{
    struct Case {
        const char* what;
        std::string path;
        std::string expected;
        std::string message;
    };
    const std::string cycle = fixtures + "/cycle";
    // The message starts with the name of the text holding the directive and its line, then gives
    // the full path of the file already open. In the pair, b.glsl's include of a.glsl is the one
    // refused.
    const Case cases[] = {
        {"file includes itself", cycle + "/self.glsl", "// self\n" + included("self.glsl", "", 2),
         "self.glsl:2: include cycle: '" + cycle + "/self.glsl' is already being expanded\n"},
        {"two files include each other", cycle + "/a.glsl",
         "// a\n" + included("a.glsl", "// b\n" + included("\"b.glsl\"", "", 2), 2),
         "\"b.glsl\":2: include cycle: '" + cycle + "/a.glsl' is already being expanded\n"},
    };
    for (const Case& c : cases) {
        const Result result = expandFixture(c.path);
        EXPECT_EQ(result.text, c.expected) << c.what;
        EXPECT_EQ(result.messages, c.message) << c.what;
    }
}

TEST(ShaderIncludes, ACycleMetManyTimesIsReportedOnce)
{
    TempDir dir;
    std::string text = "// many\n";
    // 2000 self-includes meet the cycle 2000 times; the assertion below expects a single message
    // line.
    for (int line = 0; line < 2000; ++line)
        text += "#include \"many.glsl\"\n";
    const std::string path = dir.write("many.glsl", text);
    const Result result = expand(text, path);
    EXPECT_EQ(std::count(result.messages.begin(), result.messages.end(), '\n'), 1) << result.messages.substr(0, 300);
    EXPECT_NE(result.messages.find("include cycle"), std::string::npos);
    // The search starts at offset 1, so the "// many" at offset 0 is skipped and any later copy
    // would mean the file was expanded inside itself.
    EXPECT_EQ(result.text.find("// many", 1), std::string::npos) << "the cycle is not expanded";
}

// A cycle that does not pass through the top-level text is caught one level
// down: the outer copy of the file is expanded once.
TEST(ShaderIncludes, CycleBelowTheTopLevelTextExpandsTheFileOnce)
{
    const std::string cycle = fixtures + "/cycle";
    // The top-level text is inline.glsl, so self.glsl is not yet open when first named. It is
    // expanded once, and its own directive is the one refused.
    const Result result = expand("#include \"cycle/self.glsl\"\n", fixtures + "/inline.glsl");
    EXPECT_EQ(result.text, included("inline.glsl", "// self\n" + included("\"cycle/self.glsl\"", "", 2), 1));
    EXPECT_EQ(result.messages,
              "\"cycle/self.glsl\":2: include cycle: '" + cycle + "/self.glsl' is already being expanded\n");
}

// Two files that include the same third file are no cycle.
TEST(ShaderIncludes, SharedIncludeIsExpandedWhereverItIsNamed)
{
    // left.glsl and right.glsl both include base.glsl. Only files still being expanded count as a
    // cycle, so base is expanded in both places without messages.
    const Result result = expandFixture(fixtures + "/diamond/top.glsl");
    const std::string left = "// left\n" + included("\"left.glsl\"", "// base", 2);
    const std::string right = "// right\n" + included("\"right.glsl\"", "// base", 2);
    EXPECT_EQ(result.text, included("top.glsl", left, 1) + included("top.glsl", right, 2));
    EXPECT_EQ(result.messages, "");
}

TEST(ShaderFile, ReadsTextWithWindowsLineEndingsNormalised)
{
    TempDir dir;
    std::string text;
    ASSERT_TRUE(nolvar::readShaderFile(dir.write("crlf.glsl", "a\r\nb\rc\r\n\r\nd"), text));
    // Only "\r\n" pairs become "\n"; the lone "\r" between b and c is kept.
    EXPECT_EQ(text, "a\nb\rc\n\nd");
}

TEST(ShaderFile, RefusesWhatIsNoShaderTextAndSaysWhy)
{
    TempDir dir;
    const std::string large = dir.write("large.glsl", "");
    // One byte past the limit. resize_file leaves the file sparse, so no megabyte is written; the
    // message rounds this size up to "2 MiB".
    boost::filesystem::resize_file(large, nolvar::largestShaderText + 1); // sparse
    // Exactly at the limit, which must still be read in full.
    const std::string atTheLimit = dir.write("limit.glsl", std::string(nolvar::largestShaderText, ' '));
    const struct {
        std::string path;
        std::string problem;
    } cases[] = {
        {(dir.path() / "absent.glsl").string(), "file not found"},
        {dir.path().string(), "not a regular file"},
        {large, "2 MiB, more than the 1 MiB a shader file may hold"},
    };
    for (const auto& c : cases) {
        std::string text, problem;
        EXPECT_FALSE(nolvar::readShaderFile(c.path, text, &problem)) << c.path;
        EXPECT_EQ(problem, c.problem) << c.path;
    }
    std::string text;
    EXPECT_TRUE(nolvar::readShaderFile(atTheLimit, text));
    EXPECT_EQ(text.size(), nolvar::largestShaderText);
}

TEST(ShaderIncludes, EachMessageIsWrittenOncePerShader)
{
    TempDir dir;
    // inner.glsl yields the same two messages on each of the 50 includes. The missing-file message
    // carries no location, so main's and inner's copies are the same text.
    dir.write("inner.glsl", "#include \"missing.glsl\"\n#include two words\n");
    std::string text;
    for (int copy = 0; copy < 50; ++copy)
        text += "#include \"missing.glsl\"\n#include \"inner.glsl\"\n";
    const Result result = expand(text, dir.write("main.glsl", text));
    // Each distinct message text appears once, however often it is produced.
    EXPECT_EQ(result.messages, "Can't open file 'missing.glsl'\n\"inner.glsl\":2: Error while processing #include\n");
}

// A chain of files each including the next: the expansion stops below the
// deepest level allowed, and says so once.
TEST(ShaderIncludes, IncludesNestedTooDeepAreLeftOut)
{
    TempDir dir;
    // Four files past the limit, so the chain certainly reaches it.
    const int files = nolvar::deepestInclude + 4;
    for (int level = 1; level <= files; ++level)
        dir.write("level" + std::to_string(level) + ".glsl",
                  "// level " + std::to_string(level) + "\n#include \"level" + std::to_string(level + 1) + ".glsl\"\n");
    // main.glsl is written empty only to give the top-level text a path inside the scratch
    // directory.
    const Result result = expand("#include \"level1.glsl\"\n", dir.write("main.glsl", ""));
    const std::string deepest = std::to_string(nolvar::deepestInclude);
    EXPECT_NE(result.text.find("// level " + deepest + "\n"), std::string::npos);
    EXPECT_EQ(result.text.find("// level " + std::to_string(nolvar::deepestInclude + 1) + "\n"), std::string::npos);
    // The message names the deepest file that was expanded, the line of its directive and the file
    // left out.
    EXPECT_EQ(result.messages, "\"level" + deepest + ".glsl\":2: includes nest deeper than " + deepest +
                                   " levels; \"level" + std::to_string(nolvar::deepestInclude + 1) +
                                   ".glsl\" is left out\n");
}

// Twelve levels of files, each including the next level four times, a
// missing file, a malformed directive and the top file: 4^12 expansions
// unbounded, each with its three messages. The includes may add 1 MiB in
// all; the shader then is not compiled, and each message comes once.
TEST(ShaderIncludes, AnIncludeTreeThatFansOutStopsAtTheSizeLimit)
{
    TempDir dir;
    const int levels = 12;
    for (int level = 0; level < levels; ++level) {
        // 200 dots of padding make each expansion add over 200 bytes, so the 4^12-fold tree runs
        // past the 1 MiB allowance long before it is expanded.
        std::string text = "// level " + std::to_string(level) + ": " + std::string(200, '.') + "\n";
        for (int copy = 0; copy < 4; ++copy)
            text += "#include \"level" + std::to_string(level + 1) + ".glsl\"\n";
        // Each file also gets a missing include, a malformed directive and a cycle back to the top
        // file, so all three messages arise at every level.
        text += "#include \"missing.glsl\"\n#include two words\n#include \"level0.glsl\"\n";
        dir.write("level" + std::to_string(level) + ".glsl", text);
    }
    const std::string path = (dir.path() / "level0.glsl").string();
    Result result;
    testing::internal::CaptureStderr();
    result.ok = nolvar::assembleShaderSource(readFixture(path), {{"FRAGMENT_SHADER", "1"}}, path, result.text);
    result.messages = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(result.ok) << "an incomplete text is not compiled";
    // The assembled text may overshoot by at most the limit again: the 1 MiB the includes may add,
    // on top of a source no larger than 1 MiB.
    EXPECT_LE(result.text.size(), 2 * nolvar::largestShaderText);
    const std::size_t lines = std::count(result.messages.begin(), result.messages.end(), '\n');
    // Four lines plus one per level file.
    EXPECT_LE(lines, 4u + levels) << result.messages.substr(0, 2000); // at most one of each message per file
    // Each of these texts must appear, and a second search past the first hit must find nothing.
    for (const char* once : {"Can't open file 'missing.glsl'", "include cycle", "passes 1 MiB"}) {
        const std::size_t first = result.messages.find(once);
        EXPECT_NE(first, std::string::npos) << once;
        EXPECT_EQ(result.messages.find(once, first + 1), std::string::npos) << once << "\n" << result.messages;
    }
}

// Runs in a scratch working directory holding
//   shaders/main.glsl's includes beside it (shaders/inc/pick.glsl) and
//   under the working directory (inc/pick.glsl, inc/deeper.glsl, deeper.glsl).
class ShaderIncludeSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous directory is saved first, so TearDown can restore it.
        previous = boost::filesystem::current_path();
        boost::filesystem::current_path(dir.path().string());
    }

    // TearDown runs before member destruction, so the working directory is restored before `dir`
    // is removed.
    void TearDown() override { boost::filesystem::current_path(previous); }

    // shaders/main.glsl is never written; the path only makes "shaders" the directory searched
    // first.
    Result expandMain() { return expand("#include \"inc/pick.glsl\"\n", "shaders/main.glsl"); }

    TempDir dir;
    boost::filesystem::path previous;
};

TEST_F(ShaderIncludeSearch, BesideTheIncludingFileComesBeforeTheWorkingDirectory)
{
    dir.write("shaders/inc/pick.glsl", "beside");
    dir.write("inc/pick.glsl", "working directory");
    EXPECT_EQ(expandMain().text, included("main.glsl", "beside", 1));

    // With the copy beside main.glsl gone, the working-directory copy is used, and no message is
    // written.
    boost::filesystem::remove(dir.path().string() + "/shaders/inc/pick.glsl");
    const Result fallback = expandMain();
    EXPECT_EQ(fallback.text, included("main.glsl", "working directory", 1));
    EXPECT_EQ(fallback.messages, "");
}

// A file found under the working directory still looks for its own includes
// from the directory of the text that named it ("shaders" + "inc"), then
// under the working directory with the include's own directory only.
TEST_F(ShaderIncludeSearch, NestedIncludesOfAFallbackFileStartFromTheIncludingDirectory)
{
    // Two candidates for "deeper.glsl" exist under the working directory: inc/deeper.glsl beside
    // pick.glsl, and deeper.glsl at the root.
    dir.write("inc/pick.glsl", "#include \"deeper.glsl\"\n");
    dir.write("inc/deeper.glsl", "beside the fallback file");
    dir.write("deeper.glsl", "working directory root");
    // The copy beside the fallback file is passed over: the search tries shaders/inc, then the
    // root.
    EXPECT_EQ(expandMain().text,
              included("main.glsl", included("\"inc/pick.glsl\"", "working directory root", 1), 1));

    // Once a copy exists in shaders/inc, the directory of the text that named pick.glsl, it wins
    // over the root copy.
    dir.write("shaders/inc/deeper.glsl", "shaders/inc");
    EXPECT_EQ(expandMain().text, included("main.glsl", included("\"inc/pick.glsl\"", "shaders/inc", 1), 1));
}

} // namespace
