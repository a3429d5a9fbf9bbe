// GL texture objects of any target, and the texture units.
//
// Binding records are kept per texture unit: the live table of
// `Bindable<Texture, 9>` belongs to the active unit, and `setActiveUnit`
// stores it away and brings back the table of the unit switched to. Binding a
// sampler is always `setActiveUnit(GL_TEXTURE0 + n)`, `bind`, then the sampler
// uniform set to n. Each level-0 upload takes the next value of a process-wide
// texture upload counter as the texture's `serial`.
#pragma once

#include "engine/gpu/Bindable.h"
#include "engine/gpu/GpuMemory.h"

#include <map>

namespace nolvar {

class Texture : public Bindable<Texture, 9> {
public:
    static constexpr std::array<GLenum, 9> bindingTargets{
        GL_TEXTURE_2D,       GL_TEXTURE_1D,       GL_TEXTURE_3D,
        GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D_ARRAY, GL_TEXTURE_2D_ARRAY,
        GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_2D_MULTISAMPLE_ARRAY};

    GLenum target;     // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, ...
    GLenum format = 0; // GL pixel format of the last upload (GL_RGB, GL_RGBA, GL_RED, ...)
    int serial = 0;    // texture upload counter value of the last upload
    CountedBytes storage{GpuMemoryKind::Textures}; // bytes of its levels, set by whoever allocates them

    explicit Texture(GLenum target);
    ~Texture() override;

    // Makes `unit` (GL_TEXTURE0 + n) active, with its own binding records;
    // asking for the active unit again does nothing.
    static void setActiveUnit(GLenum unit);
    static GLenum getActiveUnit() { return activeUnit; }

    // Takes the next value of the texture upload counter into `serial`; called
    // after every level-0 upload.
    void countUpload() { serial = ++uploads; }
    // The value of the texture upload counter (0 before any upload).
    static int uploadCount() { return uploads; }

protected:
    GLenum bindTarget() override;
    GLenum unbindTarget() override;
    void generate() override;

private:
    static inline GLenum activeUnit = GL_TEXTURE0;
    static inline std::map<GLenum, Records> inactiveUnitRecords; // by unit enum
    static inline int uploads = 0;
};

// A cube map; the texture manager fills its six faces from image files.
class TextureCube : public Texture {
public:
    TextureCube() : Texture(GL_TEXTURE_CUBE_MAP) {}
};

} // namespace nolvar
