// The administration stored procedure on the kit's database: its creation,
// check and drop, and the client end calling a procedure of the same
// parameters bound to the test library tvxtrproc.c, which stores the
// request it receives and answers the reply files the test wrote. The
// procedure's name and those files are the instance's, so these tests take
// a resource lock of their own.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/lib/admin/transport/transport_test_util.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tests/support/read_file.h"
#include "tvxcli.h"
#include "tvxtrans.h"

namespace {

using trtest::entryOf;
using trtest::Message;
using trtest::ProcedureProbe;
using trtest::product;
using utiltest::Injection;
using utiltest::Prepared;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

const char* const kCreate =
    "CREATE PROCEDURE \"XDQEXT\".\"TVXSRVSP\" (IN  PBINARYINPUT     BLOB(4096), IN  PCHARACTERINPUT  "
    "CLOB(32000), OUT PBINARYOUTPUT    BLOB(4096), OUT PCHARACTEROUTPUT CLOB(32000)) SPECIFIC "
    "\"XDQEXT\".\"ADMINISTRATION\" EXTERNAL NAME 'tvxadm!TVXSRVSP' FENCED LANGUAGE C PARAMETER STYLE GENERAL "
    "DBINFO";
const char* const kGrant = "GRANT EXECUTE ON SPECIFIC PROCEDURE \"XDQEXT\".\"ADMINISTRATION\" TO PUBLIC";
const char* const kDrop = "DROP SPECIFIC PROCEDURE \"XDQEXT\".\"ADMINISTRATION\"";
// The test's procedure: the same parameters, its own library, and null
// indicators so that it can answer a null output.
const char* const kTestProcedure =
    "CREATE PROCEDURE \"XDQEXT\".\"TVXSRVSP\" (IN  PBINARYINPUT     BLOB(4096), IN  PCHARACTERINPUT  "
    "CLOB(32000), OUT PBINARYOUTPUT    BLOB(4096), OUT PCHARACTEROUTPUT CLOB(32000)) SPECIFIC "
    "\"XDQEXT\".\"ADMINISTRATION\" EXTERNAL NAME 'tvxtrproc!tvxtr_answer' FENCED LANGUAGE C PARAMETER STYLE "
    "GENERAL WITH NULLS DBINFO";
// Every routine of the tests, dropped through the server (the registry
// follows).
const char* const kDropAll =
    "DO $$DECLARE r regprocedure; BEGIN FOR r IN SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = "
    "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname IN ('tvxsrvsp', 'tvxtrother') LOOP EXECUTE "
    "'DROP ROUTINE ' || r; END LOOP; END$$;";

std::string kit(const std::string& args) { return std::string("bash ") + TVX_TEST_KIT + " " + args; }

using tvxtest::readFile;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string sqlState(const TvxError& error) {
    return std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()));
}

// A connection object over open handles that names another alias and user.
struct NamedConnection : TvxCLIConnection {
    NamedConnection(TvxCLIConnection& over, const std::string& alias, const std::string& user,
                    TvxError& error)
        : TvxCLIConnection(over.getEnvironmentHandle(), over.getConnectionHandle(), error) {
        ivDatabaseAlias = alias;
        ivUserIdentifier = user;
    }
};

struct ClientProbe : TvxClientProcedure {
    using TvxClientProcedure::ivReader;
    using TvxClientProcedure::ivWriter;
    using TvxClientProcedure::TvxClientProcedure;
    Message request() const {
        const unsigned char* b = binaryBytes(*ivWriter);
        return {trtest::Bytes(b, b + binaryBytesUsed(*ivWriter)),
                std::string(characterBytes(*ivWriter), characterBytesUsed(*ivWriter))};
    }
};

class Procedure : public utiltest::UtilDb {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(hosttest::useTestInstance());
        ASSERT_EQ(hosttest::run(kit("install " + hosttest::kitRoot() + " --instance " + hosttest::kInstance +
                                    " " + TVX_TEST_TRPROC)),
                  0);
    }
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(hosttest::admin(kDropAll));
        files_ = hosttest::kitRoot() + "/" + hosttest::kInstance + "/xdqext/trproc";
        removeFiles();
        Prepared::clear();
    }
    void TearDown() override {
        if (conn_) {
            TvxError error;
            conn_->rollback(error);
        }
        removeFiles();
        hosttest::admin(kDropAll);
        UtilDb::TearDown();
    }

    void removeFiles() {
        for (const char* suffix : {".bin", ".chr", ".req.bin", ".req.chr"})
            std::remove((files_ + suffix).c_str());
    }
    Rows psql(const std::string& text) {
        std::string errors;
        Rows rows = hosttest::psqlRows(text, &errors);
        EXPECT_EQ(errors, "") << text;
        return rows;
    }
    // Whether PUBLIC holds EXECUTE on the procedure by a grant.
    bool grantedToPublic() {
        const Rows acl = psql(
            "SELECT coalesce(array_to_string(proacl, ','), '') FROM pg_proc p JOIN pg_namespace n ON n.oid = "
            "p.pronamespace WHERE n.nspname = 'xdqext' AND p.proname = 'tvxsrvsp'");
        return acl.size() == 1 && !acl[0].empty() && ("," + acl[0][0]).find(",=X/") != std::string::npos;
    }
    void commit() {
        TvxError error;
        ASSERT_EQ(conn_->commit(error), 0u) << utiltest::describe(error);
    }
    // The prepared texts of an operation, through the layer.
    template <class F>
    Texts preparedBy(F operation) {
        Injection injection;
        injection.table().SQLPrepare = Prepared::prepare;
        Prepared::clear();
        operation();
        return Prepared::texts;
    }
    // The reply of a server end for a result code and an error, as the
    // test procedure's answer files.
    void answer(uint32_t resultCode, TvxError error, bool withBinary = true) {
        ProcedureProbe server;
        server.ivResultCode = resultCode;
        ASSERT_EQ(server.writeServerItems(error), 0u);
        const Message m = ProcedureProbe::used(*server.ivWriter);
        if (withBinary) writeFile(files_ + ".bin", std::string(m.binary.begin(), m.binary.end()));
        writeFile(files_ + ".chr", m.character);
    }
    void declareTestProcedure() {
        run(kTestProcedure);
        run(kGrant);
    }

    std::string files_;
};

TEST_F(Procedure, CreateDeclaresTheProcedureAndGrantsItToPublic) {
    TvxError error;
    EXPECT_NE(TvxStoredProcedure::checkProcedure(*conn_, error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);  // missing, not failed
    const Texts texts =
        preparedBy([&] { EXPECT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u); });
    EXPECT_EQ(texts, (Texts{kCreate, kGrant}));
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    commit();
    EXPECT_EQ(psql("SELECT procschema, procname, language, fenced FROM syscat.procedures WHERE "
                   "specificname = 'ADMINISTRATION'"),
              (Rows{{"XDQEXT", "TVXSRVSP", "C", "Y"}}));
    EXPECT_EQ(psql("SELECT routinetype, fenced FROM syscat.routines WHERE routineschema = 'XDQEXT' AND "
                   "specificname = 'ADMINISTRATION'"),
              (Rows{{"P", "Y"}}));
    EXPECT_EQ(
        psql("SELECT library, entry, style, dbinfo FROM xdqhost.routines WHERE routineschema = 'xdqext' "
             "AND specificname = 'ADMINISTRATION'"),
        (Rows{{"tvxadm", "TVXSRVSP", "GENERAL", "t"}}));
    EXPECT_TRUE(grantedToPublic());
    EXPECT_EQ(TvxStoredProcedure::checkProcedure(*conn_, error), 0u);
}

// The host answers 42723 for the existing procedure: the error is reset
// and the grant still runs.
TEST_F(Procedure, ASecondCreateStillGrants) {
    TvxError error;
    ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << utiltest::describe(error);
    commit();
    ASSERT_TRUE(hosttest::admin("REVOKE EXECUTE ON ALL PROCEDURES IN SCHEMA xdqext FROM PUBLIC;"));
    ASSERT_FALSE(grantedToPublic());
    {
        TvxCLIOtherStmt again(*conn_, kCreate, error);
        EXPECT_NE(again.execute(error), 0u);
        EXPECT_EQ(sqlState(error), "42723");
        error.reset();
        conn_->rollback(error);
    }
    const Texts texts =
        preparedBy([&] { EXPECT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u); });
    EXPECT_EQ(texts, (Texts{kCreate, kGrant}));
    EXPECT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    commit();
    EXPECT_TRUE(grantedToPublic());
    EXPECT_EQ(psql("SELECT count(*) FROM syscat.procedures WHERE specificname = 'ADMINISTRATION'"),
              (Rows{{"1"}}));
}

// Any other failure of the CREATE: 247 over the host's error, no grant.
// (The kit admits its superuser only, so the failure here is the specific
// name held by another routine.)
TEST_F(Procedure, AnotherCreateFailureIs247AndGrantsNothing) {
    run("CREATE FUNCTION \"XDQEXT\".\"TVXTROTHER\" (INTEGER) RETURNS INTEGER SPECIFIC "
        "\"XDQEXT\".\"ADMINISTRATION\" EXTERNAL NAME 'tvxtrproc!none' LANGUAGE C PARAMETER STYLE SQL");
    TvxError error;
    const Texts texts =
        preparedBy([&] { EXPECT_NE(TvxStoredProcedure::createProcedure(*conn_, error), 0u); });
    EXPECT_EQ(texts, Texts{kCreate});
    EXPECT_EQ(entryOf(error), product(247, {}));
    EXPECT_EQ(error.currentEntry().reason, 7u);
    ASSERT_GE(error.ivErrorInfo.current, 1);
    const TvxErrorEntry& host = error.ivErrorInfo.entries[error.ivErrorInfo.current - 1];
    EXPECT_EQ(host.kind, TVX_ERROR_XDQ);
    EXPECT_STREQ(host.diag.sqlState, "42710");
}

TEST_F(Procedure, DropTwiceMeetsTheHostsMissingObject) {
    TvxError error;
    ASSERT_EQ(TvxStoredProcedure::createProcedure(*conn_, error), 0u) << utiltest::describe(error);
    commit();
    // with an error brought along nothing runs, and the error stays
    TvxError held;
    held.setTvxError(260, 0x1B000999, 2);
    EXPECT_EQ(TvxStoredProcedure::dropProcedure(*conn_, held), 0u);
    EXPECT_EQ(held.currentEntry().errorCode, 260);
    EXPECT_EQ(TvxStoredProcedure::checkProcedure(*conn_, error), 0u);
    EXPECT_EQ(preparedBy([&] { EXPECT_EQ(TvxStoredProcedure::dropProcedure(*conn_, error), 0u); }),
              Texts{kDrop});
    commit();
    EXPECT_NE(TvxStoredProcedure::checkProcedure(*conn_, error), 0u);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
    EXPECT_NE(TvxStoredProcedure::dropProcedure(*conn_, error), 0u);
    EXPECT_EQ(sqlState(error), "42704");
}

// The request of a 100-byte text on a connection naming a 6-character
// alias and a 5-character user: 117 character bytes hold it, 114 used, and
// 75 binary bytes; the server end reads what was sent.
TEST_F(Procedure, RequestOfAConnection) {
    const std::string text(100, 'c');
    ProcedureProbe client(text);
    TvxError error;
    client.ivConnection = new NamedConnection(*conn_, "ALIAS6", "USER5", error);
    client.ivWriter = new TvxWriteItems(1024, 117, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    ASSERT_EQ(client.writeClientItems(error), 0u);
    const Message m = ProcedureProbe::used(*client.ivWriter);
    EXPECT_EQ(m.binary.size(), 75u);
    EXPECT_EQ(m.character,
              "ALIAS6" + std::string(1, '\0') + "USER5" + std::string(1, '\0') + text + std::string(1, '\0'));
    ProcedureProbe server;
    server.receive(m);
    ASSERT_EQ(server.readClientItems(error), 0u);
    EXPECT_EQ(server.calls, (Texts{"connection 0 0", "alias ALIAS6", "user USER5"}));
    EXPECT_EQ(server.ivCommandText, text);
}

// The client's request on the caller's connection: 75 binary bytes, and a
// character buffer of text, alias and user plus 6, 3 bytes of it left.
TEST_F(Procedure, ClientRequestIsSizedToItsContent) {
    const std::string text(100, 't');
    TvxError error;
    ClientProbe client(text, *conn_, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const Message request = client.request();
    EXPECT_EQ(request.binary.size(), 75u);
    EXPECT_EQ(request.character.size(),
              text.size() + conn_->getDatabaseAlias().size() + conn_->getUserIdentifier().size() + 3);
    EXPECT_EQ(ProcedureProbe::reference(*client.ivWriter, 1, "ab"), 1u);
    EXPECT_EQ(ProcedureProbe::reference(*client.ivWriter, 2, std::string(1, '\0')), 0u);
}

// Destroying the client end rolls back the transaction it shares with the
// caller.
TEST_F(Procedure, DestroyingTheClientRollsTheCallerBack) {
    run("CREATE TABLE {S}.T (K INTEGER)");
    TvxError error;
    TvxCLIOtherStmt insert(*conn_, sqlIn("INSERT INTO {S}.T VALUES (1)"), error);
    ASSERT_EQ(insert.execute(error), 0u) << utiltest::describe(error);
    { ClientProbe client("T", *conn_, error); }
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(psql("SELECT count(*) FROM " + pg_ + ".t"), (Rows{{"0"}}));
}

TEST_F(Procedure, ClientCallsTheProcedureAndReadsTheReply) {
    declareTestProcedure();
    answer(0, TvxError());
    TvxError error;
    ClientProbe client("ENABLE DATABASE FOR TEXT", *conn_, error);
    ASSERT_EQ(error.status(), TVX_ERROR_NONE) << utiltest::describe(error);
    const Message request = client.request();
    EXPECT_EQ(request.binary.size(), 75u);
    const std::string& alias = conn_->getDatabaseAlias();
    const std::string& user = conn_->getUserIdentifier();
    EXPECT_EQ(request.character, alias + '\0' + user + '\0' + "ENABLE DATABASE FOR TEXT" + '\0');
    uint32_t result = 1;
    const Texts texts = preparedBy([&] { result = client.execute(error); });
    EXPECT_EQ(texts, Texts{"CALL \"XDQEXT\".\"TVXSRVSP\"(?,?,?,?)"});
    // the procedure received the request as written
    EXPECT_EQ(readFile(files_ + ".req.bin"), std::string(request.binary.begin(), request.binary.end()));
    EXPECT_EQ(readFile(files_ + ".req.chr"), request.character);
    EXPECT_EQ(result, 0u) << utiltest::describe(error);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}

TEST_F(Procedure, ClientReturnsTheServersResultAndError) {
    declareTestProcedure();
    TvxError server;
    server.setTvxError(260, 0x1B000999, 2);
    server.addMsgParameter("INDEX1");
    answer(7, server);
    TvxError error;
    ClientProbe client("ENABLE DATABASE FOR TEXT", *conn_, error);
    const uint32_t result = client.execute(error);
    EXPECT_EQ(result, 7u);
    EXPECT_EQ(entryOf(error), product(260, {"INDEX1"}));
}

TEST_F(Procedure, ANullBinaryReplyIs249) {
    declareTestProcedure();
    answer(0, TvxError(), false);
    TvxError error;
    ClientProbe client("ENABLE DATABASE FOR TEXT", *conn_, error);
    EXPECT_EQ(client.execute(error), 1u);
    EXPECT_EQ(entryOf(error), product(249, {"tvxadmsv"}, {"read data item error"}));
}

TEST_F(Procedure, AFailingCallReadsNoReply) {
    TvxError error;
    ClientProbe client("ENABLE DATABASE FOR TEXT", *conn_, error);
    EXPECT_NE(client.execute(error), 0u);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
    EXPECT_EQ(client.ivReader, nullptr);
}

TEST_F(Procedure, ClientRefusals) {
    declareTestProcedure();
    {
        // an error brought along: no request, and execute refuses
        TvxError error;
        error.setTvxError(260, 0x1B000999, 2);
        ClientProbe client("ENABLE DATABASE FOR TEXT", *conn_, error);
        EXPECT_EQ(client.ivWriter, nullptr);
        EXPECT_EQ(client.execute(error), 1u);
        EXPECT_EQ(entryOf(error), product(103, {"535", "3"}, {"mandatory pointer is null"}));
    }
    {
        // a request larger than the procedure's input is not sent: the
        // length error shows the words of the command's first 64 bytes
        TvxError error;
        ClientProbe client("CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES (" + std::string(32000, 'x') + ")",
                           *conn_, error);
        ASSERT_EQ(error.status(), TVX_ERROR_NONE);
        const size_t used = client.request().character.size();
        const Texts texts = preparedBy([&] { EXPECT_EQ(client.execute(error), 1u); });
        EXPECT_TRUE(texts.empty()) << testing::PrintToString(texts);
        EXPECT_EQ(entryOf(error),
                  product(152, {"CREATE INDEX I FOR TEXT ON T (C) ATTRIBUTES..."},
                          {std::to_string(used), "request exceeds the procedure's parameters"}));
    }
}

}  // namespace
