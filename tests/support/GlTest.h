// A real OpenGL 3.3 core context for tests, on Mesa's software renderer under
// a virtual X server. One hidden window and context serve every test of the
// process; `GlTest` fixtures make it current before each test and check that
// the test left no GL error behind.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace testgl {

// Creates the shared context on first use; false (with a reason on standard
// error) when no display or no OpenGL 3.3 is available.
bool ensureContext();

// The GL error queue drained into a readable string, "" when empty.
std::string drainErrors();

} // namespace testgl

class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Fails the current test with the pending GL errors, naming the step.
#define EXPECT_NO_GL_ERROR() EXPECT_EQ(testgl::drainErrors(), "")
