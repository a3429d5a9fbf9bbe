// Root of every GPU object: a virtual destructor and no copying. GL objects
// own a GL name, so a copy would delete it twice.
#pragma once

namespace nolvar {

class NonCopyable {
public:
    NonCopyable() = default;
    virtual ~NonCopyable() = default;
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

} // namespace nolvar
