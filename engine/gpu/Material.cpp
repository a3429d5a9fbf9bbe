// Material parameters sent as uniforms.
#include "engine/gpu/Material.h"

#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderInterface.h"

#include <glm/gtc/type_ptr.hpp>

namespace nolvar {
namespace {

GLint memberLocation(Program& program, const std::string& prefix, const char* member)
{
    return program.getUniformLocation((prefix + member).c_str());
}

} // namespace

void Material::apply(const std::shared_ptr<Program>& program, const std::string& prefix) const
{
    namespace member = uniform::materialMember;
    glUniform3fv(memberLocation(*program, prefix, member::emissive), 1, glm::value_ptr(emissive));
    glUniform3fv(memberLocation(*program, prefix, member::ambient), 1, glm::value_ptr(ambient));
    glUniform3fv(memberLocation(*program, prefix, member::diffuse), 1, glm::value_ptr(diffuse));
    glUniform3fv(memberLocation(*program, prefix, member::specular), 1, glm::value_ptr(specular));
    glUniform1f(memberLocation(*program, prefix, member::shininess), shininess);
    glUniform1f(memberLocation(*program, prefix, member::opacity), opacity);
}

} // namespace nolvar
