// A registry of named objects held by shared pointers, and the single-instance
// helper that process-wide registries (the texture manager) derive from.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace nolvar {

template <typename T>
class Manager {
public:
    // The object registered under `name`, empty when there is none.
    std::shared_ptr<T> find(const std::string& name) const
    {
        auto entry = items.find(name);
        return entry != items.end() ? entry->second : nullptr;
    }

protected:
    std::map<std::string, std::shared_ptr<T>> items; // by name, ordered
};

// The one instance of T, created on first use and kept until the program
// exits. T makes its constructor private and befriends Singleton<T>.
template <typename T>
class Singleton {
public:
    static T& instance()
    {
        static T theInstance;
        return theInstance;
    }
};

} // namespace nolvar
