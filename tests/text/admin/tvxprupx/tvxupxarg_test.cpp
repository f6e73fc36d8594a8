// The update-index worker's options, without a database.
#include <gtest/gtest.h>

#include "tvxdist.h"
#include "tvxerror.h"
#include "tvxupx.h"

namespace {

// Checks how the worker's parameter list becomes update options, on lists built in memory. A
// helper fills the list, calls the reader and hands back return code, current error code and
// options together, so that each case is a few comparisons.
struct Read {
    unsigned rc;
    int code;
    TvxUpdateOptions options;
};

// With numbers false, "-um" and "-cc" are left out, to show that they are required.
Read read(const std::vector<std::pair<std::string, std::string>>& strings, bool numbers = true) {
    TvxError error;
    TvxArguments arguments(error);
    for (const auto& [name, value] : strings) arguments.addParameter(name, value, error);
    if (numbers) {
        arguments.addParameter("-um", 1u, error);
        arguments.addParameter("-cc", 4294967295u, error);
    }
    Read r;
    TvxUpdateOptions& o = r.options;
    // Presets the optional outputs with values that no case expects by default: the reader has to
    // clear them when "-mx", "-cs" and "-hb" are absent, not just leave them alone.
    o.reorganize = o.checkDiskSpace = true;
    o.rangeUpperBound = "stale";
    r.rc = readUpdateArguments(arguments, o.indexIdentifier, o.updateMinimum, o.commitCount, o.reorganize,
                               o.checkDiskSpace, o.rangeUpperBound, error);
    r.code = error.currentEntry().errorCode;
    return r;
}

TEST(UpdateArguments, NumbersUnchangedAndOfTheFlagsOnlyThePresenceCounts) {
    Read r = read({{"-x", "IX1"}});
    EXPECT_EQ(r.rc, 0u);
    // The current entry of an error object that nothing was reported to has code 1, not 0.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.options.updateMinimum, 1u);
    EXPECT_EQ(r.options.commitCount, 4294967295u);
    EXPECT_FALSE(r.options.reorganize);
    EXPECT_FALSE(r.options.checkDiskSpace);
    EXPECT_EQ(r.options.rangeUpperBound, "");

    // "-mx" with the value "no" still switches reorganizing on, as the value of a flag is not
    // looked at.
    r = read({{"-x", "IX1"}, {"-mx", "no"}, {"-cs", ""}, {"-hb", "0000000000000000002A"}});
    EXPECT_EQ(r.rc, 0u);
    EXPECT_TRUE(r.options.reorganize);
    EXPECT_TRUE(r.options.checkDiskSpace);
    EXPECT_EQ(r.options.rangeUpperBound, "0000000000000000002A");
}

TEST(UpdateArguments, TheRequiredOptions) {
    // A required option that is present but empty gives 103, one that is absent gives 252.
    EXPECT_EQ(read({{"-x", ""}}).code, 103);
    EXPECT_EQ(read({{"-x", ""}}).rc, 1u);
    EXPECT_EQ(read({}).code, 252);
    EXPECT_EQ(read({{"-x", "IX1"}}, false).code, 252);

    TvxError error;
    TvxArguments arguments(error);
    arguments.addParameter("-i", "", error);
    std::string instance = "stale";
    EXPECT_EQ(readUpdateInstanceArgument(arguments, instance, error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 103);
}

}  // namespace
