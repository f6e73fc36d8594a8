// UPDATE INDEX with the real update road on the host tests' kit instance
// (one partition, the build as installation, the instance's lock service
// running): an index whose catalog rows, event table and log table the test
// writes and whose engine index the create-index worker makes, brought up to
// date through the update worker "tvxprupx" and, with the process's code
// page known, in the process.
#include "tests/lib/util/driver/driver_engine_kit.h"
#include "tests/text/admin/worker_kit.h"
#include "tvxcmdin.h"
#include "tvxevtbl.h"
#include "tvxixcmd.h"
#include "tvxlgtbl.h"

namespace {

using namespace workerkit;

struct Update : TvxUpdateCommand {
    Update(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxUpdateCommand(in, hosttest::kAlias, user, error) {}
    // Counts the worker runs (the check run included).
    uint32_t distributeCommand(const std::string& program, const TvxArguments& arguments,
                               const std::vector<int32_t>& partitions, TvxError& error) const override {
        ++*runs;
        return TvxUpdateCommand::distributeCommand(program, arguments, partitions, error);
    }
    using TvxUpdateCommand::execute;
    using TvxUpdateCommand::setConnection;

    int* runs = nullptr;
};

class UpdateRoad : public WorkerDb {
protected:
    void SetUp() override {
        WorkerDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kEventSchemas));
        ASSERT_TRUE(hosttest::admin("INSERT INTO xdqhost.dbauth VALUES ('" + user_ + "', 'DATAACCESS');"));
        settings_.log = "LUPD";
        catalog();
        TvxError error;
        ASSERT_EQ(TvxEventTable::createTable(*definition_, "", *conn_, error), 0u) << describe(error);
        log_.reset(TvxLogTable::newTvxLogTable(*definition_, 0, *conn_, error));
        ASSERT_TRUE(log_ != nullptr && holdsNoError(error)) << describe(error);
        ASSERT_EQ(log_->createTable("", error), 0u) << describe(error);
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        for (const Outcome& o : distribute("tvxprcrx", {{"-x", settings_.identifier}}))
            ASSERT_EQ(o.rating, 0u) << o.code << " " << o.insert;
        run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (1, 'k1', 'first text', 't1')");
        const char* codePage = std::getenv("XDQCODEPAGE");
        codePage_ = codePage ? std::optional<std::string>(codePage) : std::nullopt;
    }
    void TearDown() override {
        if (codePage_)
            ::setenv("XDQCODEPAGE", codePage_->c_str(), 1);
        else
            ::unsetenv("XDQCODEPAGE");
        if (log_) {
            TvxError error;
            log_->dropTable(error);
            error.reset();
            conn_->commit(error);
            log_.reset();
        }
        hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee = '" + user_ + "';");
        hosttest::admin(kDropEventSchemas);
        WorkerDb::TearDown();
    }

    // UPDATE INDEX USR.IDX1 FOR TEXT by a user with DATAACCESS.
    uint32_t update(TvxError& error) {
        TvxCommandInput in(1208, "UPDATE INDEX USR.IDX1 FOR TEXT");
        in.ivCommandIdentifier = TVX_CMD_UPDATE_INDEX;
        in.ivIndexSchema = "USR";
        in.ivIndexName = "IDX1";
        in.ivReorganize = 0;
        in.ivCommitCount = -1;
        in.ivUsingUpdateMinimum = 0;
        Update command(in, user_, error);
        command.runs = &runs_;
        command.setConnection(conn_.get(), error);
        return command.execute(error);
    }
    int64_t found(const std::string& word) {
        return documentsWith(settings_.identifier, node(settings_.indexDirectory, 0), word);
    }
    int logRows() {
        const int n = count("SELECT COUNT(*) FROM XDQEXT.LUPD");
        TvxError error;
        conn_->commit(error);
        return n;
    }
    int updateMode() {
        const int n = count("SELECT UPDATEMODE FROM XDQEXT.TTEXTINDEXES WHERE INDEXIDENTIFIER = '" +
                            settings_.identifier + "'");
        TvxError error;
        conn_->commit(error);
        return n;
    }

    std::unique_ptr<TvxLogTable> log_;
    std::string user_ = "UPDDA" + std::to_string(::getpid() % 100000);
    std::optional<std::string> codePage_;
    int runs_ = 0;
};

// The first update loads the table and starts change tracking; the next one
// applies the change that was logged. Both through the worker, and both in
// the process.
TEST_F(UpdateRoad, TheFirstUpdateLoadsAndTheNextAppliesTheLog) {
    for (bool inProcess : {false, true}) {
        SCOPED_TRACE(inProcess ? "in the process" : "by the worker");
        if (inProcess)
            ::setenv("XDQCODEPAGE", "1208", 1);
        else
            ::unsetenv("XDQCODEPAGE");
        const std::string second = inProcess ? "third" : "second";
        TvxError error;
        runs_ = 0;
        ASSERT_EQ(update(error), 0u) << describe(error);
        EXPECT_EQ(runs_, inProcess ? 0 : 1);  // a first update has no disk-space check
        EXPECT_EQ(found("first"), 1);
        EXPECT_EQ(updateMode(), 1);
        run("INSERT INTO {S}.DOCS (ID1, ID2, DOC, TITLE) VALUES (" + std::to_string(inProcess ? 3 : 2) +
            ", 'k', '" + second + " text', 't')");
        EXPECT_EQ(logRows(), 1);  // tracked since the first update
        ASSERT_EQ(update(error), 0u) << describe(error);
        EXPECT_EQ(runs_, inProcess ? 0 : 3);  // the check run, then the update run
        EXPECT_EQ(found(second), 1);
        EXPECT_EQ(logRows(), 0);
        if (inProcess) break;
        // the next round starts over as a first update
        TvxError stop;
        ASSERT_EQ(log_->stopTrackChanges(stop), 0u) << describe(stop);
        run("UPDATE XDQEXT.TTEXTINDEXES SET UPDATEMODE = 0 WHERE INDEXIDENTIFIER = '" + settings_.identifier +
            "'");
    }
}

}  // namespace
