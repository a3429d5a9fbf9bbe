// A uniquely named temporary directory, removed with its contents.
#include "tests/support/TempDir.h"

#include <fstream>
#include <random>

// The folder name comes from one draw of std::random_device, and create_directories throws
// std::filesystem_error if the folder cannot be made.
TempDir::TempDir()
{
    std::random_device seed;
    root = std::filesystem::temp_directory_path() / ("prolusa-test-" + std::to_string(seed()));
    std::filesystem::create_directories(root);
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload of remove_all does not throw, so a failed removal is dropped instead
    // of escaping the destructor.
    std::filesystem::remove_all(root, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::filesystem::path file = root / name;
    // Creates any folders inside `name` first, so a name such as "a/b.txt" can be written.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
}
