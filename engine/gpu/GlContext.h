// Whether an OpenGL context is current on this thread.
//
// GPU objects are held by shared pointers and may outlive the context: some
// sit in process-wide registries that are destroyed by static destructors
// after the window is gone. Destructors ask `GlContext::isCurrent()` before
// deleting a GL name, so no GL call ever runs without a context. The window
// (and the GL test fixture) report creation and destruction here.
#pragma once

namespace nolvar {

class GlContext {
public:
    static bool isCurrent() { return current; }
    static void setCurrent(bool isNowCurrent) { current = isNowCurrent; }

private:
    static inline bool current = false;
};

} // namespace nolvar
