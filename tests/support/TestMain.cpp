// The entry point of every test program: it runs GoogleTest from the
// repository root, so that data/ and tests/fixtures/ resolve whatever folder
// the program is started from (CTest, or the build folder by hand).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (chdir(PROLUSA_SOURCE_DIR) != 0) {
        std::cerr << "tests: cannot enter the repository root '" << PROLUSA_SOURCE_DIR
                  << "': " << std::strerror(errno) << std::endl;
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
