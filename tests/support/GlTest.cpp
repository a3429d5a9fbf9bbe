// The tests' shared hidden window and OpenGL 3.3 core context.
#include "tests/support/GlTest.h"

#include "engine/gpu/GlContext.h"

#include <SDL.h>
#include <cstdio>
#include <sstream>

namespace testgl {
namespace {

// One hidden window and one context, shared by every test in the process.
SDL_Window* window = nullptr;
SDL_GLContext context = nullptr;

// Requests a forward-compatible 3.3 core context with a 24-bit depth buffer. Each failing step
// prints the SDL or GLEW cause and returns false.
bool createContext()
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "GlTest: SDL_InitSubSystem(SDL_INIT_VIDEO) failed: %s\n", SDL_GetError());
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("prolusa tests", 0, 0, 256, 144, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "GlTest: SDL_CreateWindow failed: %s\n", SDL_GetError());
        return false;
    }
    context = SDL_GL_CreateContext(window);
    if (!context) {
        std::fprintf(stderr, "GlTest: SDL_GL_CreateContext (3.3 core) failed: %s\n", SDL_GetError());
        return false;
    }
    // Lets GLEW load entry points on a core profile.
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK || !GLEW_VERSION_3_3) {
        std::fprintf(stderr, "GlTest: glewInit failed or OpenGL 3.3 missing\n");
        return false;
    }
    drainErrors(); // glewInit leaves GL_INVALID_ENUM on a core context
    nolvar::GlContext::setCurrent(true);
    // Clears the engine's context flag when the process exits.
    std::atexit([] { nolvar::GlContext::setCurrent(false); });
    return true;
}

} // namespace

bool ensureContext()
{
    // The static means creation is tried only once, and a failure is kept for every later call.
    static const bool ready = createContext();
    // The context is made current again on each call.
    if (ready)
        SDL_GL_MakeCurrent(window, context);
    return ready;
}

// Reads GL errors until GL_NO_ERROR. Returns their hex codes joined by spaces, such as "0x500
// 0x502", or an empty string if there are none.
std::string drainErrors()
{
    std::ostringstream errors;
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError())
        errors << (errors.tellp() > 0 ? " " : "") << "0x" << std::hex << error;
    return errors.str();
}

} // namespace testgl

void GlTest::SetUp()
{
    ASSERT_TRUE(testgl::ensureContext()) << "no OpenGL 3.3 core context (run the tests through scripts/test.sh)";
    // Clears earlier errors so the check in TearDown sees only this test's errors.
    testgl::drainErrors();
}

void GlTest::TearDown()
{
    EXPECT_NO_GL_ERROR() << "GL errors left behind by the test";
}
