// The real tvxadmsv behind the administration stored procedure, on a kit
// instance of its own whose installation holds it: a CALL from the client
// end runs the server command in the program and brings its reply back.
#include <string>

#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxcli.h"
#include "tvxtrans.h"
#include "tvxutil.h"

namespace {

const char* const kDropAll =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

class ServerCall : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kDropAll));
        TvxError error;
        ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << utiltest::describe(error);
        ASSERT_EQ(TvxUtilities::grantDBADMAuthority(conn_->getInstanceName(), *conn_, error), 0u)
            << utiltest::describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        hosttest::admin(kDropAll);
        UtilDb::TearDown();
    }
    uint32_t call(const std::string& command, TvxError& error) {
        TvxClientProcedure procedure(command, *conn_, error);
        EXPECT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
        const uint32_t result = procedure.execute(error);
        TvxError scratch;
        conn_->commit(scratch);
        return result;
    }
};

TEST_F(ServerCall, HelpRunsInTheServerProgram) {
    TvxError error;
    EXPECT_EQ(call("HELP", error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
}

TEST_F(ServerCall, TheServersRefusalComesBackAsTheReply) {
    TvxError error;
    EXPECT_EQ(call("NOT A COMMAND", error), 1u);
    EXPECT_EQ(error.currentEntry().errorCode, 151);
}

}  // namespace
