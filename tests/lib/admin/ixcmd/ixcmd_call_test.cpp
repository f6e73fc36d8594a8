// The index commands end to end: the client command sends its text through
// the administration procedure to the real administration server of a kit
// instance of the test's own, whose server command does the work.
#include <memory>

#include "ixcmd_kit.h"
#include "lib/admin/factory/tvxcmdfac.h"
#include "tvxtrans.h"

namespace {

using namespace ixcmdtest;

const char* const kDropProcedures =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

class ThroughTheProcedure : public IndexDb {
protected:
    void SetUp() override {
        IndexDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kDropProcedures));
        TvxError error;
        ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxUtilities::grantDBADMAuthority(conn_->getInstanceName(), *conn_, error), 0u)
            << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u);
    }
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        hosttest::admin(kDropProcedures);
        IndexDb::TearDown();
    }

    // The client half the factory makes of the text, run on the test's
    // connection.
    uint32_t send(const std::string& text, TvxError& error) {
        TvxClientCommandFactory factory;
        uint32_t result = 0;
        std::unique_ptr<TvxCommand> client(factory.createCommand(1208, text, result, error));
        if (client == nullptr) return result;
        return client->executeCommand(conn_.get(), error);
    }
};

TEST_F(ThroughTheProcedure, ClearEventsEmptiesTheEventTable) {
    events(3);
    TvxError error;
    EXPECT_EQ(send("CLEAR EVENTS FOR INDEX " + std::string(kUser) + ".IDX1 FOR TEXT COMMITCOUNT 2", error),
              0u)
        << describe(error);
    EXPECT_EQ(eventRows(), 0);
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(ThroughTheProcedure, TheServersRefusalComesBack) {
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0");
    TvxError error;
    EXPECT_EQ(send("ACTIVATE CACHE FOR INDEX " + std::string(kUser) + ".IDX1 FOR TEXT", error), 1u);
    EXPECT_EQ(entryOf(error).reason, 203);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{kUser, "IDX1"}));
}

}  // namespace
