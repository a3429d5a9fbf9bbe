// The `prolusa` program run as a child process: what it says and its exit
// status for a bad command line, --help, and a start where no data/ folder
// is found (refused before any window opens, naming where it looked).
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ChildRun {
    int status = -1;    // exit status
    std::string output; // standard output and error
};

ChildRun runProgram(const std::string& arguments, const std::string& directory)
{
    TempDir scratch;
    const std::string log = (scratch.path() / "output.txt").string();
    const std::string command = "cd '" + directory + "' && '" PROLUSA_PROGRAM "' " + arguments + " > '" + log + "' 2>&1";
    ChildRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream file(log);
    run.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

TEST(Program, CommandLineAndStartUpRefusalsSayWhyWithTheirStatus)
{
    TempDir elsewhere;
    // As the program sees them: getcwd() and /proc/self/exe resolve links.
    const std::string here = std::filesystem::canonical(elsewhere.path()).string();
    const std::string programFolder = std::filesystem::canonical(PROLUSA_PROGRAM).parent_path().string();
    struct Case {
        const char* what;
        std::string arguments;
        std::string directory;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"unknown option", "--bogus", PROLUSA_SOURCE_DIR, 2, "prolusa: unknown option '--bogus'"},
        {"dev option without --dev", "--at 5", PROLUSA_SOURCE_DIR, 2, "add --dev"},
        {"help", "--help", PROLUSA_SOURCE_DIR, 0, "Usage: prolusa"},
        {"no data/ here, beside the program or installed", "--dev", elsewhere.path().string(), 1,
            "prolusa: no data/ folder in " + here + ", " + programFolder + " or " +
                std::filesystem::path(programFolder).parent_path().string() + "/share/prolusa; "},
        {"--data without data/", "--data '" + here + "'", PROLUSA_SOURCE_DIR, 1,
            "prolusa: no data/ folder in " + here + ", the folder given with --data"},
    };
    for (const Case& c : cases) {
        const ChildRun run = runProgram(c.arguments, c.directory);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.what << ": " << run.output;
    }
}

} // namespace
