// Shaders and programs on a real OpenGL 3.3 core context: compiling and
// linking from files, the diagnostics of compile and link failures, the
// uniform-location cache and its reset on relink and on a live reload, the
// current-program record, uniform values, transform-feedback varyings
// (declared by hand, or built from the source and captured by a feedback
// draw, before and after a live reload) and deletion only while a context is
// current. Stage files live in tests/fixtures/shaders/program, or in a
// temporary folder for the tests that edit them.
#include "engine/gpu/Buffer.h"
#include "engine/gpu/FeedbackObject.h"
#include "engine/gpu/Geometry.h"
#include "engine/gpu/GlContext.h"
#include "engine/gpu/Program.h"
#include "engine/gpu/Shader.h"
#include "engine/gpu/Uniform.h"
#include "tests/support/GlTest.h"
#include "tests/support/TempDir.h"

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <gmock/gmock.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using nolvar::Program;
using nolvar::Shader;
using testing::HasSubstr;
using testing::StartsWith;
using testing::EndsWith;
using testing::Not;

const std::string dir = "tests/fixtures/shaders/program/";
const std::string basicVert = dir + "basic_vert.glsl";
const std::string basicFrag = dir + "basic_frag.glsl";

// Each test starts and ends with no current program on record.
class ProgramGL : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        Program::forceUnbind();
    }

    void TearDown() override
    {
        Program::forceUnbind();
        GlTest::TearDown();
    }

    static GLint currentGlProgram()
    {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return program;
    }

    // The stage of every shader attached to `program`.
    static std::vector<GLint> attachedStages(GLuint program)
    {
        GLuint shaders[8] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program, 8, &count, shaders);
        std::vector<GLint> stages;
        for (GLsizei i = 0; i < count; ++i) {
            GLint stage = 0;
            glGetShaderiv(shaders[i], GL_SHADER_TYPE, &stage);
            stages.push_back(stage);
        }
        return stages;
    }

    // Feeds the points (1, 2, 3, 4), (5, 6, 7, 8) and (9, 10, 11, 12) through
    // `program` with rasterisation off; returns what it wrote into each
    // capture buffer, which held -1s before and takes `floatsPerPoint[i]`
    // floats a point at binding i.
    static std::vector<std::vector<float>> captureThreePoints(const std::shared_ptr<Program>& program,
                                                              const std::vector<int>& floatsPerPoint)
    {
        const std::vector<float> points{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        nolvar::Geometry source;
        source.setVertices({0, 4, GL_FLOAT, false, 0, 0, 0}, 3, false, floatBuffer(points));
        source.drawCall = nolvar::DrawCall{GL_POINTS, 0, 3, 1, nullptr};
        std::vector<std::shared_ptr<nolvar::VertexBuffer>> captures;
        for (int floats : floatsPerPoint)
            captures.push_back(floatBuffer(std::vector<float>(3 * floats, -1.0f)));

        auto feedback = std::make_shared<nolvar::FeedbackObject>();
        program->bind();
        feedback->bind();
        for (size_t index = 0; index < captures.size(); ++index)
            nolvar::FeedbackObject::bindBufferBase(static_cast<GLuint>(index), captures[index]);
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        source.draw();
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        feedback->unbind();
        Program::unbind();

        std::vector<std::vector<float>> captured;
        for (const auto& capture : captures) {
            std::vector<float> floats(static_cast<size_t>(capture->size) / sizeof(float));
            capture->bind();
            glGetBufferSubData(GL_ARRAY_BUFFER, 0, capture->size, floats.data());
            captured.push_back(floats);
        }
        nolvar::Buffer::unbindTarget(GL_ARRAY_BUFFER);
        return captured;
    }

    static std::shared_ptr<nolvar::VertexBuffer> floatBuffer(const std::vector<float>& floats)
    {
        return nolvar::makeVertexBuffer(floats.data(), static_cast<GLsizeiptr>(floats.size() * sizeof(float)),
                                        GL_STREAM_COPY);
    }

    static std::shared_ptr<Program> createCapturing(const std::string& vertex, const std::string& fragment,
                                                    std::string& messages)
    {
        testing::internal::CaptureStderr();
        std::shared_ptr<Program> program = Program::create(vertex.c_str(), fragment.c_str());
        messages = testing::internal::GetCapturedStderr();
        return program;
    }
};

TEST_F(ProgramGL, CreateCompilesAndLinksTwoOrThreeStages)
{
    struct Case {
        const char* geometry;
        std::vector<GLint> stages;
    };
    const std::string geometry = dir + "passthrough_geom.glsl";
    const Case cases[] = {
        {nullptr, {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER}},
        {geometry.c_str(), {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER, GL_GEOMETRY_SHADER}},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        std::shared_ptr<Program> program = Program::create(basicVert.c_str(), basicFrag.c_str(), c.geometry);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(program);
        EXPECT_TRUE(program->linked);
        EXPECT_NE(program->id, 0u);
        EXPECT_THAT(attachedStages(program->id), testing::UnorderedElementsAreArray(c.stages));
        // Both stages saw their own stage define through the shared include.
        EXPECT_NE(program->getUniformLocation("scale"), -1);
        EXPECT_NE(program->getUniformLocation("tint"), -1);
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(ProgramGL, DefinesReachTheCompilerAfterTheVersionLineInNameOrder)
{
    Shader shader;
    shader.define("FXAA_PRESET", "3");
    ASSERT_TRUE(shader.loadFile(basicFrag.c_str(), GL_FRAGMENT_SHADER));
    EXPECT_TRUE(shader.compiled);
    char source[4096] = {};
    glGetShaderSource(shader.id, sizeof source, nullptr, source);
    EXPECT_THAT(source, StartsWith("#version 330 core\n#define FRAGMENT_SHADER 1\n#define FXAA_PRESET 3\n"
                                   "// ----------- VVV INCLUDE basic_frag.glsl ----------------\n"));
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, CompileErrorReportsThePathAndTheCompilerLog)
{
    const std::string path = dir + "broken_frag.glsl";
    Shader shader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader.loadFile(path.c_str(), GL_FRAGMENT_SHADER));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(shader.compiled);
    EXPECT_NE(shader.id, 0u) << "the failed shader object is kept";
    const std::string first = path + ": compilation failed:\n";
    ASSERT_THAT(messages, StartsWith(first));
    const std::string log = messages.substr(first.size());
    EXPECT_THAT(log, EndsWith("\n"));
    EXPECT_GT(log.size(), 1u) << "the compiler log follows on the next line";
    EXPECT_NO_GL_ERROR();
}

// A half-written file can make the compiler list every overload of a
// function for each call (Mesa: a few hundred lines); the terminal and the
// HUD get the first messages and a count of the rest.
TEST_F(ProgramGL, ALongCompilerLogIsCutToItsFirstMessages)
{
    std::string source = "#version 330 core\nuniform sampler2D s;\nout vec4 colour;\nvoid main()\n{\n";
    for (int call = 0; call < 12; ++call)
        source += "    colour += texture(s, " + std::to_string(call) + ".0);\n";
    source += "}\n";
    Shader shader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader.compile(source.c_str(), GL_FRAGMENT_SHADER, "half_written_frag.glsl"));
    const std::string messages = testing::internal::GetCapturedStderr();
    GLint fullLog = 0;
    glGetShaderiv(shader.id, GL_INFO_LOG_LENGTH, &fullLog);
    ASSERT_THAT(messages, StartsWith("half_written_frag.glsl: compilation failed:\n"));
    EXPECT_LE(std::count(messages.begin(), messages.end(), '\n'), 1 + 4 * (1 + 3) + 1) << messages;
    EXPECT_LT(messages.size(), static_cast<std::size_t>(fullLog) / 4) << "the log is " << fullLog << " bytes";
    EXPECT_THAT(messages, testing::ContainsRegex("\n\\.\\.\\. [0-9]+ more messages and [0-9]+ more lines of the "
                                                 "log not shown\n$"));
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, TextBeforeTheVersionLineFailsWithoutAGlObject)
{
    Shader shader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shader.compile("// header\n#version 330 core\nvoid main() {}\n", GL_VERTEX_SHADER, "x_vert.glsl"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "x_vert.glsl: compilation failed: #version must be the first token\n");
    EXPECT_EQ(shader.id, 0u);
    EXPECT_FALSE(shader.compiled);
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, FailedStagesStillYieldAnUnlinkedProgram)
{
    struct Case {
        const char* what;
        std::string fragment;
        std::string firstMessage; // the compile-side report that precedes the link report
    };
    const Case cases[] = {
        {"compile error", dir + "broken_frag.glsl", dir + "broken_frag.glsl: compilation failed:\n"},
        {"link error", dir + "unresolved_frag.glsl", "Shader link failed:\n"},
    };
    for (const Case& c : cases) {
        std::string messages;
        std::shared_ptr<Program> program = createCapturing(basicVert, c.fragment, messages);
        ASSERT_TRUE(program) << c.what;
        EXPECT_FALSE(program->linked) << c.what;
        EXPECT_THAT(messages, StartsWith(c.firstMessage)) << c.what;
        EXPECT_THAT(messages, HasSubstr("Shader link failed:\n")) << c.what;
        EXPECT_THAT(messages, EndsWith("\nFailed to link program.\n")) << c.what;
        EXPECT_NO_GL_ERROR() << c.what;
    }
}

// GL would link the vertex stage alone; a program with a stage missing must
// not pass for a working one.
TEST_F(ProgramGL, MissingStageFileIsReportedAndTheProgramIsUnlinked)
{
    const std::string missing = dir + "missing_frag.glsl";
    std::string messages;
    std::shared_ptr<Program> program = createCapturing(basicVert, missing, messages);
    ASSERT_TRUE(program);
    EXPECT_FALSE(program->linked);
    EXPECT_EQ(messages, missing + ": file not found\nFailed to link program.\n");
    EXPECT_THAT(attachedStages(program->id), testing::ElementsAre(GL_VERTEX_SHADER));
    EXPECT_NO_GL_ERROR();
}

// A link that succeeds but leaves a log (here a warning about an input no
// stage writes) still shows the log. Mesa keeps no log for a program it finds
// in its shader cache, so the fragment source carries a fresh comment.
TEST_F(ProgramGL, LinkWarningsAreShownForALinkedProgram)
{
    auto vertex = std::make_shared<Shader>();
    auto fragment = std::make_shared<Shader>();
    ASSERT_TRUE(vertex->loadFile(basicVert.c_str(), GL_VERTEX_SHADER));
    const std::string source = "#version 330 core\n// run " + std::to_string(std::random_device()()) + "\n"
                               "in vec4 neverWritten;\nout vec4 fragColor;\nvoid main() { fragColor = neverWritten; }\n";
    ASSERT_TRUE(fragment->compile(source.c_str(), GL_FRAGMENT_SHADER, "unmatched_frag.glsl"));
    auto program = std::make_shared<Program>();
    program->attach(vertex);
    program->attach(fragment);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(program->link());
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(program->linked);
    EXPECT_THAT(messages, StartsWith("Shader link failed:\n"));
    EXPECT_THAT(messages, HasSubstr("neverWritten"));
    EXPECT_NO_GL_ERROR();
}

// The cache answers until `link`, even when GL's answer has changed behind
// it; `link` makes every name ask GL again, misses included.
TEST_F(ProgramGL, UniformLocationsAreCachedUntilTheNextLink)
{
    std::string messages;
    std::shared_ptr<Program> program = createCapturing(basicVert, basicFrag, messages);
    ASSERT_TRUE(program->linked) << messages;
    const GLint tint = program->getUniformLocation("tint");
    ASSERT_NE(tint, -1);
    EXPECT_EQ(program->getUniformLocation("unused"), -1) << "optimised away";
    EXPECT_EQ(program->getUniformLocation("brightness"), -1);

    // Swap the fragment stage for one with "brightness" and no "tint", and
    // relink behind the program's back.
    GLuint shaders[2] = {};
    glGetAttachedShaders(program->id, 2, nullptr, shaders);
    for (GLuint shader : shaders) {
        GLint stage = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &stage);
        if (stage == GL_FRAGMENT_SHADER)
            glDetachShader(program->id, shader);
    }
    auto tintStage = std::make_shared<Shader>();
    ASSERT_TRUE(tintStage->loadFile((dir + "tint_frag.glsl").c_str(), GL_FRAGMENT_SHADER));
    program->attach(tintStage);
    glLinkProgram(program->id);
    ASSERT_EQ(glGetUniformLocation(program->id, "tint"), -1);
    ASSERT_NE(glGetUniformLocation(program->id, "brightness"), -1);
    EXPECT_EQ(program->getUniformLocation("tint"), tint);
    EXPECT_EQ(program->getUniformLocation("brightness"), -1);

    EXPECT_TRUE(program->link());
    EXPECT_EQ(program->getUniformLocation("tint"), -1);
    EXPECT_EQ(program->getUniformLocation("brightness"), glGetUniformLocation(program->id, "brightness"));
    EXPECT_NO_GL_ERROR();
}

// GL state is changed behind the record's back to show which calls reach GL.
TEST_F(ProgramGL, BindAndUnbindTouchGlOnlyWhenTheRecordChanges)
{
    std::string messages;
    std::shared_ptr<Program> first = createCapturing(basicVert, basicFrag, messages);
    std::shared_ptr<Program> second = createCapturing(basicVert, basicFrag, messages);

    first->bind();
    EXPECT_EQ(currentGlProgram(), static_cast<GLint>(first->id));
    EXPECT_EQ(Program::getCurrent(), first);
    glUseProgram(0);
    first->bind();
    EXPECT_EQ(currentGlProgram(), 0) << "binding the current program again must not call GL";

    second->bind();
    EXPECT_EQ(currentGlProgram(), static_cast<GLint>(second->id));
    EXPECT_EQ(Program::getCurrent(), second);

    Program::unbind();
    EXPECT_EQ(currentGlProgram(), 0);
    EXPECT_EQ(Program::getCurrent(), nullptr);
    glUseProgram(first->id);
    Program::unbind();
    EXPECT_EQ(currentGlProgram(), static_cast<GLint>(first->id)) << "unbind with nothing current must not call GL";
    Program::forceUnbind();
    EXPECT_EQ(currentGlProgram(), 0);
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, TheCurrentProgramStaysAliveUntilTheRecordLetsGo)
{
    std::string messages;
    std::shared_ptr<Program> program = createCapturing(basicVert, basicFrag, messages);
    const GLuint id = program->id;
    std::weak_ptr<Program> watch = program;
    program->bind();
    program.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(glIsProgram(id));
    Program::unbind();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(glIsProgram(id)) << "deleted once no owner is left";
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, BindingAProgramWithoutSharedOwnerIsRefused)
{
    Program loose;
    testing::internal::CaptureStderr();
    loose.bind();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), StartsWith("Program::bind: program "));
    EXPECT_EQ(Program::getCurrent(), nullptr);
    EXPECT_EQ(currentGlProgram(), 0);
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, FloatUniformSendsItsValueByName)
{
    std::string messages;
    std::shared_ptr<Program> program = createCapturing(basicVert, basicFrag, messages);
    nolvar::Uniform1<float> scale("scale");
    nolvar::Uniform1<float> absent("notInTheProgram");
    scale.value = 2.5f;
    absent.value = 1.0f;
    program->bind();
    scale.apply(program);
    absent.apply(program);
    GLfloat sent = 0.0f;
    glGetUniformfv(program->id, program->getUniformLocation("scale"), &sent);
    EXPECT_EQ(sent, 2.5f);
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, SetUniformSendsEachTypeAndReportsAnUnusedNameOncePerProgram)
{
    std::string messages;
    std::shared_ptr<Program> first = createCapturing(basicVert, basicFrag, messages);
    std::shared_ptr<Program> second = createCapturing(basicVert, basicFrag, messages);
    first->bind();
    testing::internal::CaptureStderr();
    first->setUniform("tint", glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    first->setUniform("scale", 3.0f);
    for (int repeat = 0; repeat < 3; ++repeat)
        first->setUniform("notInTheProgram", 1.0f);
    first->setUniform("worldMatrix", glm::mat4(1.0f)); // shared names are offered to every program
    first->setUniform("uMaterial.diffuse", glm::vec3(1.0f));
    second->bind();
    second->setUniform("notInTheProgram", 1);
    messages = testing::internal::GetCapturedStderr();

    const std::string line = "Program::setUniform: program '" + basicFrag + "' has no uniform 'notInTheProgram'\n";
    EXPECT_EQ(messages, line + line) << "once for each program";
    GLfloat tint[4] = {};
    glGetUniformfv(first->id, first->getUniformLocation("tint"), tint);
    EXPECT_EQ(glm::vec4(tint[0], tint[1], tint[2], tint[3]), glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    GLfloat scale = 0.0f;
    glGetUniformfv(first->id, first->getUniformLocation("scale"), &scale);
    EXPECT_EQ(scale, 3.0f);
    EXPECT_NO_GL_ERROR();
}

TEST_F(ProgramGL, BuildAddsEachDefineToTheStagesItNames)
{
    std::shared_ptr<Program> program = Program::build({basicVert, basicFrag, "",
        {{"EVERY_STAGE", "2"}, {"FRAGMENT_ONLY", "1", nolvar::FragmentStageBit}}});
    ASSERT_TRUE(program->linked);
    EXPECT_EQ(program->label, basicFrag);
    GLuint shaders[2] = {};
    GLsizei count = 0;
    glGetAttachedShaders(program->id, 2, &count, shaders);
    ASSERT_EQ(count, 2);
    for (GLuint shader : shaders) {
        GLint stage = 0;
        glGetShaderiv(shader, GL_SHADER_TYPE, &stage);
        char source[4096] = {};
        glGetShaderSource(shader, sizeof source, nullptr, source);
        EXPECT_THAT(source, HasSubstr("#define EVERY_STAGE 2\n"));
        if (stage == GL_FRAGMENT_SHADER)
            EXPECT_THAT(source, HasSubstr("#define FRAGMENT_ONLY 1\n"));
        else
            EXPECT_THAT(source, Not(HasSubstr("FRAGMENT_ONLY")));
    }
    EXPECT_NO_GL_ERROR();
}

// The caller declares varyings on `id` between attaching and linking, which
// needs the GL program to exist once a stage is attached.
TEST_F(ProgramGL, TransformFeedbackVaryingsAreDeclaredBeforeLink)
{
    auto program = std::make_shared<Program>();
    auto vertex = std::make_shared<Shader>();
    ASSERT_TRUE(vertex->loadFile((dir + "feedback_vert.glsl").c_str(), GL_VERTEX_SHADER));
    program->attach(vertex);
    ASSERT_NE(program->id, 0u);
    const GLchar* varyings[] = {"out_Position", "out_Life"};
    glTransformFeedbackVaryings(program->id, 2, varyings, GL_INTERLEAVED_ATTRIBS);
    ASSERT_TRUE(program->link());
    GLint count = 0;
    glGetProgramiv(program->id, GL_TRANSFORM_FEEDBACK_VARYINGS, &count);
    EXPECT_EQ(count, 2);
    GLint mode = 0;
    glGetProgramiv(program->id, GL_TRANSFORM_FEEDBACK_BUFFER_MODE, &mode);
    EXPECT_EQ(mode, GL_INTERLEAVED_ATTRIBS);
    EXPECT_NO_GL_ERROR();
}

// The source's varyings reach GL before every link, the first and the one a
// live reload makes: a feedback draw captures both outputs in either mode.
// Without them GL refuses to begin the capture and the buffers keep their -1s.
TEST_F(ProgramGL, BuildCapturesTheSourcesVaryingsAlsoAfterAReload)
{
    struct Case {
        const char* what;
        GLenum mode;
        std::vector<int> floatsPerPoint;
        std::vector<std::vector<float>> captured;
    };
    const Case cases[] = {
        {"interleaved", GL_INTERLEAVED_ATTRIBS, {5}, {{1, 2, 3, 4, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 12}}},
        {"separate", GL_SEPARATE_ATTRIBS, {4, 1}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {4, 8, 12}}},
    };
    const std::string vertex = dir + "feedback_vert.glsl";
    for (const Case& c : cases) {
        std::shared_ptr<Program> program =
            Program::build({.vertex = vertex, .captured = {{"out_Position", "out_Life"}, c.mode}});
        ASSERT_TRUE(program->linked) << c.what;
        EXPECT_EQ(program->label, vertex) << "without a fragment stage the vertex file names the program";
        EXPECT_EQ(captureThreePoints(program, c.floatsPerPoint), c.captured) << c.what << ", built";
        EXPECT_NO_GL_ERROR() << c.what << ", built";

        const GLuint builtId = program->id;
        ASSERT_TRUE(program->reload()) << c.what;
        ASSERT_NE(program->id, builtId) << "the reload put a newly linked GL program in place";
        EXPECT_EQ(captureThreePoints(program, c.floatsPerPoint), c.captured) << c.what << ", reloaded";
        EXPECT_NO_GL_ERROR() << c.what << ", reloaded";
    }
}

// A live reload links a new GL program whose uniforms sit elsewhere: a
// uniform the edit added gets its value, though the name was looked up (and
// missed) before the edit.
TEST_F(ProgramGL, ReloadForgetsTheLocationsOfTheProgramItReplaced)
{
    const TempDir folder;
    const std::string vertex = folder.write("quad_vert.glsl",
        "#version 330 core\nlayout(location = 0) in vec4 in_Position;\nvoid main() { gl_Position = in_Position; }\n");
    const auto fragmentWith = [](const std::string& uniforms, const std::string& colour) {
        return "#version 330 core\n" + uniforms + "out vec4 fragColor;\nvoid main() { fragColor = " + colour + "; }\n";
    };
    const std::string fragment =
        folder.write("tint_frag.glsl", fragmentWith("uniform vec4 tint;\n", "tint"));
    std::shared_ptr<Program> program = Program::build({vertex, fragment});
    ASSERT_TRUE(program->linked);
    program->bind();
    testing::internal::CaptureStderr();
    program->setUniform("glow", glm::vec4(1.0f)); // not in the program yet
    testing::internal::GetCapturedStderr();

    folder.write("tint_frag.glsl", fragmentWith("uniform vec4 glow;\nuniform vec4 tint;\n", "glow + tint"));
    ASSERT_TRUE(program->reload());
    program->bind();
    program->setUniform("glow", glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    program->setUniform("tint", glm::vec4(0.5f));
    for (const char* name : {"glow", "tint"}) {
        const GLint location = glGetUniformLocation(program->id, name);
        ASSERT_GE(location, 0) << name;
        EXPECT_EQ(program->getUniformLocation(name), location) << name;
    }
    GLfloat glow[4] = {};
    glGetUniformfv(program->id, glGetUniformLocation(program->id, "glow"), glow);
    EXPECT_EQ(glm::vec4(glow[0], glow[1], glow[2], glow[3]), glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_NO_GL_ERROR();
}

// Objects that outlive the context (static registries) must not call GL.
TEST_F(ProgramGL, DestructorsDeleteGlObjectsOnlyWhileAContextIsCurrent)
{
    for (bool contextCurrent : {true, false}) {
        auto program = std::make_shared<Program>();
        auto shader = std::make_shared<Shader>();
        ASSERT_TRUE(shader->loadFile(basicVert.c_str(), GL_VERTEX_SHADER));
        program->attach(shader);
        const GLuint programId = program->id;
        const GLuint shaderId = shader->id;
        nolvar::GlContext::setCurrent(contextCurrent);
        program.reset();
        shader.reset();
        nolvar::GlContext::setCurrent(true);
        EXPECT_EQ(glIsProgram(programId), contextCurrent ? GL_FALSE : GL_TRUE) << contextCurrent;
        EXPECT_EQ(glIsShader(shaderId), contextCurrent ? GL_FALSE : GL_TRUE) << contextCurrent;
        if (!contextCurrent) {
            glDeleteProgram(programId);
            glDeleteShader(shaderId);
        }
    }
    EXPECT_NO_GL_ERROR();
}

} // namespace
