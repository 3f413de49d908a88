// The fuzz target's seeds and every input it ever failed on, checked for
// the properties it checks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_properties.h"

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryInputKeepsTheScriptProperties)
{
    int inputs = 0;
    for (const char *folder : {"corpus", "regressions"})
        for (const auto &entry : fs::directory_iterator(fs::path(ZIRK_FUZZ_DIR) / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            EXPECT_EQ(broken_script_property(bytes.str()), "") << entry.path();
            ++inputs;
        }
    EXPECT_GT(inputs, 0) << "no corpus found in " << ZIRK_FUZZ_DIR;
}
