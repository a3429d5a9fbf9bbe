// Sending uniform values through the program's location cache.
#include "engine/gpu/Uniform.h"

#include "engine/gpu/Program.h"

namespace nolvar {

void Uniform1<float>::apply(const std::shared_ptr<Program>& program)
{
    glUniform1f(program->getUniformLocation(name), value);
}

} // namespace nolvar
