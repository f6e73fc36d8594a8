// The hook to the server command factory as the code below the factories
// finds it when nothing has set it: this program links the command folder
// and the folders below it, not the factories.
#include <gtest/gtest.h>

#include "tests/lib/admin/command/command_test_util.h"
#include "tvxcmd.h"

TEST(ServerCommandHook, UnsetMakesNoCommand) {
    for (const char* text : {"HELP", "", "DROP INDEX S.I FOR TEXT"}) {
        uint32_t result = 99;
        TvxError error;
        TvxCommand* command = tvxCreateServerCommand("DB1", "USR1", 1208, text, result, error);
        EXPECT_EQ(command, nullptr) << text;
        EXPECT_EQ(result, 1u) << text;
        EXPECT_EQ(cmdtest::entryOf(error), cmdtest::fault(590, 3, "unknown command identifier")) << text;
        delete command;
    }
}
