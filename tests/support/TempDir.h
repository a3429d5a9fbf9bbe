// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return root; }
    // Writes `bytes` to the file `name` inside the directory; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path root;
};
