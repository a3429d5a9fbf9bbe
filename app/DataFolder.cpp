// Finding the folder that holds data/ and moving there.
#include "app/DataFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifndef PROLUSA_INSTALLED_DATA_RELATIVE
#error "the build gives the installed data folder's place relative to the executable"
#endif

namespace fs = std::filesystem;

namespace {

std::string normal(const fs::path& path)
{
    // Resolves "." and ".." in the text only and drops a trailing slash, keeping "/" itself; e.g.
    // "/x/y/../data/" gives "/x/data", so equal places compare equal in addPlace().
    std::string text = path.lexically_normal().string();
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

// Skips empty places and ones already listed, keeping the first order; when the working directory
// is the executable's folder it is looked in once.
void addPlace(std::vector<std::string>& places, const std::string& place)
{
    if (place.empty())
        return;
    for (const std::string& known : places)
        if (known == place)
            return;
    places.push_back(place);
}

// --data DIR: DIR holds data/, or DIR is data/ itself.
DataFolder fromOption(const DataSearch& search, const std::function<bool(const std::string&)>& isDirectory)
{
    // A relative DIR is taken from the working directory; an absolute one replaces it, as
    // operator/ does with an absolute right side.
    const std::string given = normal(fs::path(search.workingDirectory) / search.option);
    // Only DIR is reported as searched, whether or not it holds data/.
    DataFolder folder{"", {given}};
    if (isDirectory(given + "/data"))
        folder.root = given;
    else if (fs::path(given).filename() == "data" && isDirectory(given))
        folder.root = normal(fs::path(given).parent_path());
    return folder;
}

} // namespace

// `searched` lists the places up to and including the one that matched, or all of them when none
// did.
DataFolder findDataFolder(const DataSearch& search, const std::function<bool(const std::string&)>& isDirectory)
{
    if (!search.option.empty())
        return fromOption(search, isDirectory);
    std::vector<std::string> places;
    addPlace(places, normal(search.workingDirectory));
    if (!search.executableDirectory.empty()) {
        addPlace(places, normal(search.executableDirectory));
        addPlace(places, normal(fs::path(search.executableDirectory) / search.installedRelative));
    }
    DataFolder folder{"", {}};
    for (const std::string& place : places) {
        folder.searched.push_back(place);
        if (isDirectory(place + "/data")) {
            folder.root = place;
            break;
        }
    }
    return folder;
}

DataFolder findDataFolderOnDisk(const std::string& option)
{
    DataSearch search;
    search.option = option;
    // The error_code overloads keep failures from throwing: an unreadable working directory gives
    // an empty place, which addPlace() skips, and an unreadable executable path leaves the
    // executable's folder empty.
    std::error_code error;
    search.workingDirectory = fs::current_path(error).string();
    const fs::path executable = fs::canonical("/proc/self/exe", error);
    if (!error)
        search.executableDirectory = executable.parent_path().string();
    search.installedRelative = PROLUSA_INSTALLED_DATA_RELATIVE;
    return findDataFolder(search, [](const std::string& path) {
        std::error_code unreadable;
        // A path that cannot be examined counts as no directory.
        return fs::is_directory(path, unreadable);
    });
}

std::string listOfPlaces(const std::vector<std::string>& places)
{
    std::string text;
    // For A, B, C: i=1 is not last, so ", "; i=2 is last, so " or ", giving "A, B or C". No places
    // give "".
    for (size_t i = 0; i < places.size(); ++i) {
        if (i > 0)
            text += i + 1 == places.size() ? " or " : ", ";
        text += places[i];
    }
    return text;
}

bool enterDataFolder(const DataFolder& folder, std::string& error)
{
    if (chdir(folder.root.c_str()) == 0)
        return true;
    // errno is read right after chdir() failed, before anything else can change it.
    error = "cannot enter " + folder.root + ": " + std::strerror(errno);
    return false;
}
