// The connection clause pass through libTVXADMCI.so, in a program that has
// a scanner of its own under the pass's exported scanner name: the
// library's pass must not take it.
#include <gtest/gtest.h>

#include <string>

#include "tvxcmdin.h"

// Always the end of the text: a pass that called it would find no clause.
extern "C" int xxlex(void* value, void* input) { return 0; }

namespace {

TEST(ClausePassInTheLibrary, UsesItsOwnScanner) {
    TvxCommandInput input(0, "DROP INDEX i FOR TEXT CONNECT TO mydb USER joe USING pw");
    EXPECT_EQ(xxparse(&input), 0);
    EXPECT_EQ(input.ivCommandString, "DROP INDEX i FOR TEXT CONNECT TO mydb");
    EXPECT_EQ(input.ivDatabaseName, "MYDB");
}

}  // namespace
