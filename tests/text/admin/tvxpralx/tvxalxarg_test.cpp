// The alter-index worker's options, without a database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tvxalx.h"
#include "tvxdist.h"
#include "tvxerror.h"

namespace {

// The outcome of one parse: the return code, the newest entry's error code and the options as the
// call left them.
struct Read {
    unsigned rc;
    int code;
    TvxAlterOptions options;
};

// Parses name and value pairs with a fresh error and argument list, so calls do not influence each
// other.
Read read(const std::vector<std::pair<std::string, std::string>>& parameters) {
    TvxError error;
    TvxArguments arguments(error);
    for (const auto& [name, value] : parameters) arguments.addParameter(name, value, error);
    Read r;
    TvxAlterOptions& o = r.options;
    // The fields start with the opposite of what absence must give. A parser that merely skipped a
    // missing option would leave true or "stale" behind and fail the first test.
    o.checkCache = o.noCacheCopy = true;
    o.newIndexDirectory = o.newWorkDirectory = o.newCacheDirectory = "stale";
    r.rc = readAlterArguments(arguments, o.indexIdentifier, o.newIndexDirectory, o.newWorkDirectory,
                              o.newCacheDirectory, o.checkCache, o.noCacheCopy, error);
    r.code = error.currentEntry().errorCode;
    return r;
}

TEST(AlterArguments, AbsentOptionsAreEmptyAndOfTheFlagsOnlyThePresenceCounts) {
    Read r = read({{"-x", "IX1"}});
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.code, 1);  // the absences left no error
    EXPECT_EQ(r.options.indexIdentifier, "IX1");
    // The joined text is empty only if all three directories are.
    EXPECT_EQ(r.options.newIndexDirectory + r.options.newWorkDirectory + r.options.newCacheDirectory, "");
    EXPECT_FALSE(r.options.checkCache);
    EXPECT_FALSE(r.options.noCacheCopy);

    // The order is mixed on purpose of coverage, and "-ro" with an empty value and "-CO" with "no"
    // both still count as set.
    r = read({{"-x", "IX1"}, {"-CD", "/c"}, {"-ro", ""}, {"-xd", "/x"}, {"-CO", "no"}, {"-wd", "/w"}});
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.options.newIndexDirectory, "/x");
    EXPECT_EQ(r.options.newWorkDirectory, "/w");
    EXPECT_EQ(r.options.newCacheDirectory, "/c");
    EXPECT_TRUE(r.options.checkCache);
    EXPECT_TRUE(r.options.noCacheCopy);
}

TEST(AlterArguments, TheIndexIdentifierIsRequired) {
    // Another valid option does not make up for the missing "-x". Absent and empty identifiers are
    // told apart by their codes, 252 and 103.
    const Read absent = read({{"-xd", "/x"}});
    EXPECT_NE(absent.rc, 0u);
    EXPECT_EQ(absent.code, 252);
    const Read empty = read({{"-x", ""}});
    EXPECT_EQ(empty.rc, 1u);
    EXPECT_EQ(empty.code, 103);
}

}  // namespace
