// inotify watches on a few folders, read without blocking once a frame.
#include "app/FileWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A save by an editor ends in one of these: written in place, or a new file
// renamed over the old one.
const std::uint32_t changeEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

} // namespace

// The descriptor is opened non-blocking so that changes() can empty the queue every frame without
// stalling, and close-on-exec keeps it out of child processes. On failure it stays negative, and
// watch() and changes() then do nothing.
FileWatcher::FileWatcher() : descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (descriptor < 0)
        std::fprintf(stderr, "FileWatcher: inotify is not available: %s\n", std::strerror(errno));
}

FileWatcher::~FileWatcher()
{
    if (descriptor >= 0)
        close(descriptor);
}

bool FileWatcher::watch(const std::string& directory)
{
    if (descriptor < 0)
        return false;
    // Only the close-after-write and moved-in events are asked for. The returned watch descriptor
    // is kept with the folder's path so that changes() can turn each event back into a path.
    const int watched = inotify_add_watch(descriptor, directory.c_str(), changeEvents);
    if (watched < 0) {
        std::fprintf(stderr, "FileWatcher::watch: cannot watch '%s': %s\n", directory.c_str(), std::strerror(errno));
        return false;
    }
    directories.emplace_back(watched, directory);
    return true;
}

std::vector<std::string> FileWatcher::changes()
{
    std::vector<std::string> changed;
    if (descriptor < 0)
        return changed;
    // The buffer is aligned for inotify_event so that records can be read in place. One read may
    // return many records.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = read(descriptor, buffer, sizeof buffer);
        if (length <= 0)
            break; // EAGAIN: nothing more queued
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // Each record is the fixed header plus `len` bytes of padded name. The offset moves on
            // before the checks, so a skipped record still advances.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            auto directory = std::find_if(directories.begin(), directories.end(),
                                          [event](const auto& entry) { return entry.first == event->wd; });
            // Events from an unknown watch, events without a name (about the watched folder
            // itself) and events about subfolders are not file changes.
            if (directory == directories.end() || event->len == 0 || (event->mask & IN_ISDIR))
                continue;
            std::string path = directory->second + "/" + event->name;
            // A file saved twice between calls is listed once, at the place of its first change.
            if (std::find(changed.begin(), changed.end(), path) == changed.end())
                changed.push_back(std::move(path));
        }
    }
    return changed;
}
