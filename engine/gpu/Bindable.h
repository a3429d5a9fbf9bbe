// Lazy GL names and the binding cache shared by buffers, textures,
// framebuffers and transform-feedback objects.
//
// `Bindable<T, N>` gives a GL object type its name, created on first use,
// and one static record per binding target of T: the object bound there last.
// A record owns its object (a shared pointer), so a recorded object cannot be
// destroyed, and a GL name is deleted only after every record let go of it: a
// later object that reuses the address or the name is never taken for bound.
// `bind` always issues the GL bind, because GL state also changes behind the
// cache (a vertex array carries its own element-array binding, deleting a
// bound object resets the binding). The object must be owned by a shared
// pointer before `bind` or `unbind`.
//
// T supplies `bindingTargets` (a static array of its N targets) and the three
// per-type GL steps below; its destructor deletes the name.
#pragma once

#include "engine/gpu/NonCopyable.h"

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <memory>

namespace nolvar {

template <typename T, std::size_t N>
class Bindable : public NonCopyable, public std::enable_shared_from_this<T> {
public:
    GLuint id = 0; // GL name, 0 until generated

    // Generates the name if needed, binds it and records this object.
    void bind()
    {
        ensureGenerated();
        if (std::shared_ptr<T>* record = recordOf(bindTarget()))
            *record = this->weak_from_this().lock();
    }

    // Generates the name if needed, binds 0 and empties the record.
    void unbind()
    {
        ensureGenerated();
        if (std::shared_ptr<T>* record = recordOf(unbindTarget()))
            record->reset();
    }

    virtual void ensureGenerated()
    {
        if (id == 0)
            generate();
    }

    // The object recorded as bound to `target`, empty when none is.
    static std::shared_ptr<T> current(GLenum target)
    {
        std::shared_ptr<T>* record = recordOf(target);
        return record ? *record : nullptr;
    }

protected:
    using Records = std::array<std::shared_ptr<T>, N>;

    // Binds `id` with the type's glBind* call; returns the target bound.
    virtual GLenum bindTarget() = 0;
    // Binds 0 to the object's target; returns the target.
    virtual GLenum unbindTarget() = 0;
    // Generates the name into `id` with the type's glGen* call.
    virtual void generate() = 0;

    // The record of `target`, null for a target outside T's table.
    static std::shared_ptr<T>* recordOf(GLenum target)
    {
        for (std::size_t i = 0; i < N; ++i) {
            if (T::bindingTargets[i] == target)
                return &records[i];
        }
        return nullptr;
    }

    static inline Records records{};
};

} // namespace nolvar
