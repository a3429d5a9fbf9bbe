// Named uniform values that can be sent to any program. Effects keep them and
// apply them every time they bind their program; the owner changes `value`
// between frames.
#pragma once

#include <memory>

namespace nolvar {

class Program;

// Base of uniform values. Released only as their concrete type (the
// destructor is protected and not virtual), typically through a shared
// pointer made for the concrete type.
class Uniform {
public:
    explicit Uniform(const char* name) : name(name) {}

    // Sends the value to `program`, which the caller has bound.
    virtual void apply(const std::shared_ptr<Program>& program) = 0;

    const char* name; // uniform name; not owned, a string that outlives the object (a literal)

protected:
    ~Uniform() = default;
};

template <typename T>
class Uniform1;

// One float, sent with glUniform1f.
template <>
class Uniform1<float> final : public Uniform {
public:
    explicit Uniform1(const char* name) : Uniform(name) {}

    void apply(const std::shared_ptr<Program>& program) override;

    float value = 0.0f;
};

} // namespace nolvar
