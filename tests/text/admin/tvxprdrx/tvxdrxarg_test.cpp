// The drop-index worker's options, without a database.
#include <gtest/gtest.h>

#include "tvxdist.h"
#include "tvxdrx.h"
#include "tvxerror.h"

namespace {

// Everything a test compares, copied out because the error and argument objects end with read().
struct Read {
    unsigned rc;
    int code;
    std::string identifier, indexDirectory, cacheDirectory;
    bool given;
};

Read read(const std::vector<std::pair<std::string, std::string>>& parameters) {
    TvxError error;
    TvxArguments arguments(error);
    for (const auto& [name, value] : parameters) arguments.addParameter(name, value, error);
    // The directories and the flag start with values no absent option may leave behind. The first
    // case below expects "", "" and false, so it fails if the reader leaves its output arguments
    // untouched.
    Read r{0, 0, "", "stale", "stale", true};
    r.rc = readDropArguments(arguments, r.identifier, r.indexDirectory, r.cacheDirectory, r.given, error);
    r.code = error.currentEntry().errorCode;
    return r;
}

TEST(DropArguments, AbsentOptionsAreEmptyAndAnEmptyCacheDirectoryIsGiven) {
    // The first two cases both yield an empty cache directory; only the flag tells an absent -CD
    // from an empty one. The third puts -CD before -xd.
    const struct {
        std::vector<std::pair<std::string, std::string>> parameters;
        std::string indexDirectory, cacheDirectory;
        bool given;
    } cases[] = {
        {{{"-x", "IX1"}}, "", "", false},
        {{{"-x", "IX1"}, {"-CD", ""}}, "", "", true},
        {{{"-x", "IX1"}, {"-CD", "/c"}, {"-xd", "/x"}}, "/x", "/c", true},
    };
    for (const auto& c : cases) {
        const Read r = read(c.parameters);
        EXPECT_EQ(r.rc, 0u);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.identifier, "IX1");
        EXPECT_EQ(r.indexDirectory, c.indexDirectory);
        EXPECT_EQ(r.cacheDirectory, c.cacheDirectory);
        EXPECT_EQ(r.given, c.given);
    }
}

TEST(DropArguments, TheIndexIdentifierIsRequired) {
    const Read absent = read({{"-xd", "/x"}});
    // An absent -x and an empty one both fail, but with different codes, 252 and 103.
    EXPECT_NE(absent.rc, 0u);
    EXPECT_EQ(absent.code, 252);
    const Read empty = read({{"-x", ""}});
    EXPECT_EQ(empty.rc, 1u);
    EXPECT_EQ(empty.code, 103);
}

}  // namespace
