// Where the program looks for data/: the folder given with --data alone, or
// the working directory, the executable's folder and the installed copy
// beside it, in that order, each place once; and how the places read in the
// message when none holds data/. The file system is a set of folders.
#include "app/DataFolder.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DataFolder, SearchOrderAndTheFoldersLookedIn)
{
    // The installed copy's path, relative to the executable's folder: from /usr/bin it gives
    // /usr/share/prolusa.
    const std::string installed = "../share/prolusa";
    struct Case {
        const char* what;
        // The --data folder (empty when not given), the working directory, the executable's folder
        // (empty when unknown) and the installed path, in that order.
        DataSearch search;
        std::set<std::string> folders; // the directories that exist
        std::string root;              // expected; empty: none found
        // Every place looked in, in the order tried.
        std::vector<std::string> searched;
    };
    // In the fourth case /tmp/p/bin plus ../share/prolusa gives /tmp/p/share/prolusa, and
    // /usr/share/prolusa/data is never looked at though it exists. In the fifth the working
    // directory is also the executable's folder, so /usr/bin is listed once. A --data path ending
    // in data/ gives its parent as the root, but the list shows the path itself without the
    // trailing slash.
    const Case cases[] = {
        {"a checkout as the working directory wins over the installed copy",
            {"", "/home/ann/prolusa", "/usr/bin", installed}, {"/home/ann/prolusa/data", "/usr/share/prolusa/data"},
            "/home/ann/prolusa", {"/home/ann/prolusa"}},
        {"beside the executable, as an unpacked folder has it",
            {"", "/home/ann", "/opt/prolusa", installed}, {"/opt/prolusa/data", "/opt/share/prolusa/data"},
            "/opt/prolusa", {"/home/ann", "/opt/prolusa"}},
        {"the installed copy, from the executable's prefix", {"", "/home/ann", "/usr/bin", installed},
            {"/usr/share/prolusa/data"}, "/usr/share/prolusa", {"/home/ann", "/usr/bin", "/usr/share/prolusa"}},
        {"any prefix: the executable's, not a fixed one", {"", "/", "/tmp/p/bin", installed},
            {"/usr/share/prolusa/data", "/tmp/p/share/prolusa/data"}, "/tmp/p/share/prolusa",
            {"/", "/tmp/p/bin", "/tmp/p/share/prolusa"}},
        {"nowhere: every place, each once (started from the executable's folder)",
            {"", "/usr/bin", "/usr/bin", installed}, {"/usr/bin", "/usr/share/prolusa"}, "",
            {"/usr/bin", "/usr/share/prolusa"}},
        {"places are compared once made plain", {"", "/usr/./bin/", "/usr/bin", installed}, {"/usr/share/prolusa/data"},
            "/usr/share/prolusa", {"/usr/bin", "/usr/share/prolusa"}},
        {"no executable path: only the working directory", {"", "/home/ann", "", installed}, {}, "",
            {"/home/ann"}},
        {"--data names the folder that holds data/", {"/srv/show", "/home/ann/prolusa", "/usr/bin", installed},
            {"/srv/show/data", "/home/ann/prolusa/data"}, "/srv/show", {"/srv/show"}},
        {"--data names data/ itself", {"/srv/show/data/", "/home/ann", "/usr/bin", installed}, {"/srv/show/data"},
            "/srv/show", {"/srv/show/data"}},
        {"--data relative to the working directory", {"../prolusa", "/home/ann/work", "/usr/bin", installed},
            {"/home/ann/prolusa/data"}, "/home/ann/prolusa", {"/home/ann/prolusa"}},
        {"--data without data/ is looked in alone, with no fall-back",
            {"/srv/empty", "/home/ann/prolusa", "/usr/bin", installed},
            {"/srv/empty", "/home/ann/prolusa/data", "/usr/share/prolusa/data"}, "", {"/srv/empty"}},
        {"--data to a missing data/ folder", {"/srv/show/data", "/home/ann", "/usr/bin", installed}, {"/srv/show"}, "",
            {"/srv/show/data"}},
    };
    for (const Case& c : cases) {
        // The exists callback answers from the case's folder set, so no real disk is touched; an
        // empty root means nothing was found.
        const DataFolder found =
            findDataFolder(c.search, [&c](const std::string& path) { return c.folders.count(path) > 0; });
        EXPECT_EQ(found.root, c.root) << c.what;
        EXPECT_EQ(found.searched, c.searched) << c.what;
    }
}

// Places are joined with commas, with "or" before the last one.
TEST(DataFolder, PlacesReadAsAList)
{
    EXPECT_EQ(listOfPlaces({"/a"}), "/a");
    EXPECT_EQ(listOfPlaces({"/a", "/b"}), "/a or /b");
    EXPECT_EQ(listOfPlaces({"/a", "/b", "/c"}), "/a, /b or /c");
}

} // namespace
