// The context flag is header-only; this unit keeps the library non-empty
// until the GPU objects arrive and anchors the header in the build.
#include "engine/gpu/GlContext.h"
