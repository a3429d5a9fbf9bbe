// Sending uniform values through the program's location cache.
#include "engine/gpu/Uniform.h"

#include "engine/gpu/Program.h"

namespace nolvar {

void Uniform1<float>::apply(const std::shared_ptr<Program>& program)
{
    program->setUniform(name, value);
}

} // namespace nolvar
