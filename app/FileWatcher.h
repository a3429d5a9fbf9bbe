// Changes to files in a few folders, through Linux's inotify: the dev mode
// asks once per frame, without blocking, which files were written, created
// or moved into place since it last asked. No polling of the files
// themselves, so an idle watcher costs nothing.
#pragma once

#include <string>
#include <vector>

class FileWatcher {
public:
    FileWatcher();
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Watches the files directly inside `directory`; false (one line on
    // standard error naming it) when it cannot be watched.
    bool watch(const std::string& directory);
    // The paths ("directory/name") changed since the last call, each once,
    // in the order of their first change; empty when nothing changed.
    std::vector<std::string> changes();

private:
    int descriptor = -1;
    std::vector<std::pair<int, std::string>> directories; // watch descriptor -> directory
};
