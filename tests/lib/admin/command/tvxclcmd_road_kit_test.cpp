// The client road on the kit's database: the request check, the ends of
// transaction around it and the call of a procedure of the stored
// procedure's parameters bound to the transport tests' library, which
// stores the request it receives and answers the reply the test wrote. The
// procedure and its files are the instance's, hence the transport's
// resource lock.
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "command_test_util.h"
#include "tests/lib/admin/transport/transport_test_util.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/support/read_file.h"

namespace {

using namespace host::cli;
using namespace cmdtest;
using utiltest::describe;
using utiltest::Injection;

// The SPECIFIC name is the one SetUp grants EXECUTE on, and the plain name is the one
// kDropProcedure looks for, so a change of either has to be made in all three places.
const char* const kTestProcedure =
    "CREATE PROCEDURE \"XDQEXT\".\"TVXSRVSP\" (IN  PBINARYINPUT     BLOB(4096), IN  PCHARACTERINPUT  "
    "CLOB(32000), OUT PBINARYOUTPUT    BLOB(4096), OUT PCHARACTEROUTPUT CLOB(32000)) SPECIFIC "
    "\"XDQEXT\".\"ADMINISTRATION\" EXTERNAL NAME 'tvxtrproc!tvxtr_answer' FENCED LANGUAGE C PARAMETER STYLE "
    "GENERAL WITH NULLS DBINFO";
// Finds the routines by name and drops each by its oid, so a leftover with another parameter list
// goes as well. With no match the loop runs zero times, which lets SetUp use it before the first
// creation. The catalog holds unquoted names folded to lower case, and the comparison is exact.
const char* const kDropProcedure =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp' LOOP EXECUTE 'DROP ROUTINE ' || r; "
    "END LOOP; END$$;";

using tvxtest::readFile;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Ends of transactions on the interface, by completion type.
struct Transactions {
    // Static because the interface table takes a plain function pointer, which cannot carry an
    // object; SetUp therefore has to zero them for each test.
    static inline int commits = 0;
    static inline int rollbacks = 0;
    static SQLRETURN endTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion) {
        // Counted before the real call, so an end of transaction that fails counts too; whatever
        // is not SQL_COMMIT counts as a rollback.
        ++(completion == SQL_COMMIT ? commits : rollbacks);
        return Injection::real().SQLEndTran(type, handle, completion);
    }
};

class ClientRoad : public utiltest::UtilDb {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(hosttest::useTestInstance());
        ASSERT_EQ(hosttest::run(std::string("bash ") + TVX_TEST_KIT + " install " + hosttest::kitRoot() +
                                " --instance " + hosttest::kInstance + " " + TVX_TEST_TRPROC),
                  0);
    }
    void SetUp() override {
        UtilDb::SetUp();
        // A fatal failure in the base's SetUp returns from that function alone, so without this
        // test the code below would go on with a half-made fixture.
        if (HasFatalFailure()) return;
        files_ = hosttest::kitRoot() + "/" + hosttest::kInstance + "/xdqext/trproc";
        removeFiles();
        ASSERT_TRUE(hosttest::admin(kDropProcedure));
        run(kTestProcedure);
        run("GRANT EXECUTE ON SPECIFIC PROCEDURE \"XDQEXT\".\"ADMINISTRATION\" TO PUBLIC");
        // The default reply is result 0 with an empty error; a test that wants a failure
        // overwrites the files with its own answer.
        answer(0, TvxError());
        // The counting function goes in after the preparing statements and the counters are zeroed
        // last, so a test sees just the transactions it ends itself.
        injection_.table().SQLEndTran = &Transactions::endTran;
        Transactions::commits = Transactions::rollbacks = 0;
    }
    void TearDown() override {
        removeFiles();
        hosttest::admin(kDropProcedure);
        UtilDb::TearDown();
    }
    // The server's reply as the test procedure's answer files.
    void answer(uint32_t resultCode, TvxError error) {
        // The reply is written by the server side's own writer, so the files hold the same form
        // the client reads: the binary part in ".bin", the character part in ".chr".
        trtest::ProcedureProbe server;
        server.ivResultCode = resultCode;
        ASSERT_EQ(server.writeServerItems(error), 0u);
        const trtest::Message m = trtest::ProcedureProbe::used(*server.ivWriter);
        std::ofstream(files_ + ".bin", std::ios::binary) << std::string(m.binary.begin(), m.binary.end());
        std::ofstream(files_ + ".chr", std::ios::binary) << m.character;
    }
    void removeFiles() {
        for (const char* suffix : {".bin", ".chr", ".req.bin", ".req.chr"})
            std::remove((files_ + suffix).c_str());
    }
    // A command on the test's connection.
    std::unique_ptr<ClientCommand> command(int requestCheck) {
        auto c = std::make_unique<ClientCommand>(Input{});
        c->requestCheck = requestCheck;
        TvxError error;
        EXPECT_EQ(c->setConnection(conn_.get(), error), 0u);
        return c;
    }

    Injection injection_;
    std::string files_;
};

TEST_F(ClientRoad, PassingChecksCommitTwiceAndSendTheText) {
    auto c = command(0);
    TvxError error;
    EXPECT_EQ(c->executeCommand(error), 0u) << describe(error);
    EXPECT_EQ(c->calls, std::vector<std::string>{"checkRequest"});
    // The request check is replaced by the test's answer and ends no transaction itself, so both
    // commits come from the road around it.
    EXPECT_EQ(Transactions::commits, 2);
    const std::string request = readFile(files_ + ".req.chr");
    // Each part ends with one NUL byte. They are added as characters, because a string literal of
    // a NUL would append nothing.
    EXPECT_EQ(request,
              conn_->getDatabaseAlias() + '\0' + conn_->getUserIdentifier() + '\0' + Input{}.text + '\0');
    c->ivConnection = nullptr;
}

TEST_F(ClientRoad, AFailingRequestCheckRollsBackAndSendsNothing) {
    auto c = command(1);
    TvxError error;
    EXPECT_EQ(c->executeCommand(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 132);
    EXPECT_EQ(Transactions::commits, 0);
    EXPECT_EQ(Transactions::rollbacks, 1);
    // SetUp removed the request files, so a missing one shows that the procedure did not store a
    // request in this test.
    EXPECT_FALSE(exists(files_ + ".req.chr"));
    c->ivConnection = nullptr;
}

TEST_F(ClientRoad, AFailedCallRollsBackAndReturnsTheServersCode) {
    TvxError reported;
    reported.setTvxError(260, 0x1B000999, 2);
    answer(7, reported);
    auto c = command(0);
    TvxError error;
    // Called directly, without executeCommand. The 7 is the result code written into the reply; a
    // general failure code of 1 would not match.
    EXPECT_EQ(c->callProcedure(error), 7u);
    EXPECT_EQ(entryOf(error).reason, 260);
    EXPECT_EQ(Transactions::commits, 0);
    EXPECT_GE(Transactions::rollbacks, 1);
    c->ivConnection = nullptr;
}

}  // namespace
