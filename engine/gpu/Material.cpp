// Material parameters sent as uniforms.
#include "engine/gpu/Material.h"

#include "engine/gpu/Program.h"
#include "engine/gpu/ShaderInterface.h"


namespace nolvar {

void Material::apply(Program& program, const std::string& prefix) const
{
    namespace member = uniform::materialMember;
    // The shared prefix takes the whole names from the uniform table, so no strings are built for
    // it; any other prefix gets each member suffix appended, which builds six strings per call.
    if (prefix == uniform::materialPrefix) {
        program.setUniform(uniform::materialEmissive, emissive);
        program.setUniform(uniform::materialAmbient, ambient);
        program.setUniform(uniform::materialDiffuse, diffuse);
        program.setUniform(uniform::materialSpecular, specular);
        program.setUniform(uniform::materialShininess, shininess);
        program.setUniform(uniform::materialOpacity, opacity);
        return;
    }
    program.setUniform((prefix + member::emissive).c_str(), emissive);
    program.setUniform((prefix + member::ambient).c_str(), ambient);
    program.setUniform((prefix + member::diffuse).c_str(), diffuse);
    program.setUniform((prefix + member::specular).c_str(), specular);
    program.setUniform((prefix + member::shininess).c_str(), shininess);
    program.setUniform((prefix + member::opacity).c_str(), opacity);
}

const Material& Material::none()
{
    // Built once, on the first call, and shared by every later caller; emissive and ambient keep
    // their zero defaults and opacity stays 1, so only diffuse, specular and shininess differ from
    // a new Material.
    static const Material material = [] {
        Material white("");
        white.diffuse = glm::vec3(1.0f);
        white.specular = glm::vec3(0.0f);
        white.shininess = 0.0f;
        return white;
    }();
    return material;
}

} // namespace nolvar
