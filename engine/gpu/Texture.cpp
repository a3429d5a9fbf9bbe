// Texture names, binding and the per-unit binding records.
#include "engine/gpu/Texture.h"

#include "engine/gpu/GlContext.h"

#include <utility>

namespace nolvar {

Texture::Texture(GLenum target) : target(target) {}

Texture::~Texture()
{
    if (id != 0 && GlContext::isCurrent())
        glDeleteTextures(1, &id);
}

void Texture::setActiveUnit(GLenum unit)
{
    // Without this return, the same records would be stored and restored, and glActiveTexture
    // would be repeated.
    if (unit == activeUnit)
        return;
    // The live records are parked under the unit being left, so its bindings come back when it is
    // active again.
    inactiveUnitRecords[activeUnit] = std::move(records);
    auto stored = inactiveUnitRecords.find(unit);
    if (stored != inactiveUnitRecords.end()) {
        records = std::move(stored->second);
        // The map entry is erased so each unit's records live in exactly one place: live or
        // stored.
        inactiveUnitRecords.erase(stored);
    } else {
        // A unit never made active before, such as a first switch to GL_TEXTURE3, starts with
        // empty records.
        records = Records{};
    }
    activeUnit = unit;
    glActiveTexture(unit);
}

GLenum Texture::bindTarget()
{
    // The bind goes to whichever unit `setActiveUnit` last selected.
    glBindTexture(target, id);
    return target;
}

GLenum Texture::unbindTarget()
{
    glBindTexture(target, 0);
    return target;
}

void Texture::generate()
{
    glGenTextures(1, &id);
}

} // namespace nolvar
