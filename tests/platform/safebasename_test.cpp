/*
 * Runs a table of names through SafeBaseName: separators, blanks, tabs and a leading dot become
 * underscores, so "../x" gives "_._x", and an empty name gives "_".
 */
#include <gtest/gtest.h>

#include "platform/paths.h"

namespace {

TEST(SafeBaseNameTest, NamesNeverLeaveTheirFolder) {
    struct Case {
        const char* name;
        const char* safe;
    } cases[] = {
        {"Lord_Rho-2", "Lord_Rho-2"},
        {"Lord Rho", "Lord_Rho"},
        {"../x", "_._x"},
        {"..", "_."},
        {".hidden", "_hidden"},
        {"a/b\\c", "a_b_c"},
        {"name.v1", "name.v1"},
        {"", "_"},
        {"tab\there", "tab_here"},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeBaseName(c.name), c.safe) << c.name;
}

}  // namespace
