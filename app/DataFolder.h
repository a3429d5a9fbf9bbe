// Where the show's files are. Every path the program reads starts with
// "data/", relative to the folder that holds data/ (the root), so the
// program looks for that folder once at start-up and makes it the working
// directory. The places, in order: the folder given with --data, the
// working directory (a checkout, or wherever the user keeps a copy), the
// executable's folder, and the installed copy in <prefix>/share/prolusa,
// found from the executable's folder so that any install prefix works.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct DataSearch {
    std::string option;              // --data DIR as given, empty when not given
    std::string workingDirectory;    // absolute
    std::string executableDirectory; // absolute; empty when it cannot be read
    std::string installedRelative;   // from the executable's folder to the installed root
};

struct DataFolder {
    std::string root;                  // the folder that holds data/; empty when none does
    std::vector<std::string> searched; // the folders looked in, in order, each once
};

// The first place of `search` that holds a data/ folder, as `isDirectory`
// sees the file system. A --data DIR names the folder that holds data/, or
// data/ itself; when given, it is the only place looked in.
DataFolder findDataFolder(const DataSearch& search, const std::function<bool(const std::string&)>& isDirectory);

// The search of this process on disk: from its working directory and
// executable, with the installed root's place relative to the executable
// as built, and the --data DIR given (or empty).
DataFolder findDataFolderOnDisk(const std::string& option);

// "A", "A or B", "A, B or C": the folders looked in, for a message.
std::string listOfPlaces(const std::vector<std::string>& places);

// Makes the root the working directory; false with `error` set otherwise.
bool enterDataFolder(const DataFolder& folder, std::string& error);
