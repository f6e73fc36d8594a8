// The capture log statements of the host's own capture run unchanged
// against the capture stand-in (xdqhost.capture_*): registration, range,
// the reading of the change rows, acknowledgement with pruning, removal;
// locally, and for a remote source through nicknames (foreign tables over
// the loopback server) on a second database of the instance.
#include <unistd.h>

#include <cstring>

#include "tests/host/hostdb_fixture.h"

namespace {

using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

// A bound parameter: character text, or a 10-byte binary value.
struct Param {
    // Characters for a text parameter, raw bytes for a binary one. Raw bytes may include NUL, so
    // their length comes from size() and not from a terminator.
    std::string value;
    bool binary = false;
};

// Each test runs once with the source in the local database and once with it in a second database.
// The statements are the same in both runs; what differs is the schema that compose() puts in and
// the database that change() and capture() work on.
class Capture : public HostDb, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        HostDb::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // asked for here before the rest relies on the connection.
        if (HasFatalFailure()) return;
        // The process id keeps the schemas and the server of test processes running side by side
        // apart.
        id_ = std::to_string(::getpid());
        remote_ = GetParam();
        source_ = remote_ ? "tvxrem" : "tvxdb";
        // For process 4711 the statements go to CAP4711 when the source is local and to CAPN4711,
        // the schema of foreign tables, when it is remote. The real control tables are in CAP4711
        // of the source database in both cases.
        control_ = (remote_ ? "CAPN" : "CAP") + id_;
        // Removes what an earlier process with the same id may have left. It needs id_, remote_
        // and source_, so it comes after they are set and before anything is created.
        cleanup();
        // Runs in the source database. The test schema is created here just for the remote case;
        // locally it must exist already. The control tables have to be there before the table is
        // registered with its change table CDSRC.
        ASSERT_TRUE(
            admin((remote_ ? "CREATE SCHEMA " + pg_ + ";" : std::string()) + "CREATE TABLE " + pg_ +
                      ".src (k1 integer NOT NULL, k2 varchar(10) NOT NULL, body text, PRIMARY KEY (k1, k2));"
                      "SELECT xdqhost.capture_create_control('CAP" +
                      id_ + "'); SELECT xdqhost.capture_register('CAP" + id_ + "', '" + schema_ +
                      "', 'SRC', 'CAP" + id_ + "', 'CDSRC');",
                  source_));
        if (remote_) {
            // The nicknames: the remote control and change-data tables imported
            // over a loopback server, as the server's own account (peer). The
            // extension alone first: another test may create it meanwhile.
            const std::string ext = "CREATE EXTENSION IF NOT EXISTS postgres_fdw;";
            // The second call runs only if the first fails. By then the extension made by the
            // other session is there, and IF NOT EXISTS turns the repeat into a success.
            ASSERT_TRUE(admin(ext) || admin(ext));
            // IMPORT FOREIGN SCHEMA takes over the tables that exist at that moment, so the
            // control and change tables must have been created before. The user mapping is built
            // with format() because its options accept literals and no subquery; oid 10 is the
            // role the cluster was initialised with.
            ASSERT_TRUE(
                admin("CREATE SERVER rem" + id_ + " FOREIGN DATA WRAPPER postgres_fdw OPTIONS (host '" +
                      socketDir() +
                      "', port '5432', dbname 'tvxrem'); DO $$ BEGIN EXECUTE format('CREATE USER MAPPING FOR "
                      "CURRENT_USER SERVER rem" +
                      id_ +
                      " OPTIONS (user %L)', (SELECT rolname FROM pg_roles WHERE oid = 10)); END $$; CREATE "
                      "SCHEMA capn" +
                      id_ + "; IMPORT FOREIGN SCHEMA cap" + id_ + " FROM SERVER rem" + id_ + " INTO capn" +
                      id_ + ";"));
        }
        // The order is APPLY_QUAL, SET_NAME, TARGET_SERVER, as in the WHERE clauses below.
        // Parameters are bound by position, so changing it would make those statements miss their
        // rows.
        key_ = {{"KQVINST1"}, {"IX000001"}, {"TVXDB"}};
    }
    void TearDown() override {
        // The base class goes first: a transaction still open on dbc_ would hold locks for which
        // the DROP of another session has to wait.
        HostDb::TearDown();
        cleanup();
    }
    // IF EXISTS lets this run before anything is created as well as after a test. The source's
    // schemas go from the source database, the foreign tables and their server from the local one.
    void cleanup() {
        admin("DROP SCHEMA IF EXISTS cap" + id_ + " CASCADE;" +
                  (remote_ ? "DROP SCHEMA IF EXISTS " + pg_ + " CASCADE;" : std::string()),
              source_);
        if (remote_)
            admin("DROP SCHEMA IF EXISTS capn" + id_ + " CASCADE; DROP SERVER IF EXISTS rem" + id_ +
                  " CASCADE;");
    }
    // {S} stands for the control schema here, not for the test schema. Each loop ends because the
    // text put in does not contain the placeholder again.
    std::string compose(std::string text) const {
        for (size_t at; (at = text.find("{S}")) != std::string::npos;)
            text.replace(at, 3, "\"" + control_ + "\"");
        for (size_t at; (at = text.find("{CD}")) != std::string::npos;)
            text.replace(at, 4, "\"" + control_ + "\".\"CDSRC\"");
        return text;
    }
    // Changes of the source and capture runs happen where the source lives.
    void change(const std::string& sqlText) { ASSERT_TRUE(admin(sqlText, source_)); }
    // Runs a statement with parameters; the rows come back with binary
    // columns in hexadecimal.
    Rows exec(const std::string& text, const std::vector<Param>& params = {}) {
        SQLHSTMT h = prepare(compose(text));
        // SQLBindParameter stores addresses that are read at SQLExecute. Both vectors therefore
        // get their full size before the first bind and live until the statement has run; growing
        // one in the loop would leave earlier addresses dangling.
        std::vector<Param> values(params);
        std::vector<SQLINTEGER> inds(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            inds[i] = values[i].binary ? static_cast<SQLINTEGER>(values[i].value.size()) : SQL_NTS;
            EXPECT_EQ(SQLBindParameter(h, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                                       values[i].binary ? SQL_C_BINARY : SQL_C_CHAR,
                                       values[i].binary ? SQL_BINARY : SQL_VARCHAR,
                                       values[i].binary ? 10 : 128, 0, values[i].value.data(),
                                       static_cast<SQLINTEGER>(values[i].value.size()), &inds[i]),
                      SQL_SUCCESS);
        }
        const SQLRETURN rc = SQLExecute(h);
        // SQL_NO_DATA is accepted because a searched UPDATE or DELETE that finds no row reports
        // it.
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA)
            << text << "\n"
            << diag(SQL_HANDLE_STMT, h).state << " " << diag(SQL_HANDLE_STMT, h).message;
        Rows out;
        SQLSMALLINT cols = 0;
        SQLNumResultCols(h, &cols);
        // A statement without a result set has 0 columns, so nothing is fetched for an INSERT,
        // UPDATE or DELETE.
        while (cols > 0 && SQLFetch(h) == SQL_SUCCESS) {
            std::vector<std::string> row;
            for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(cols); ++c) {
                SQLSMALLINT type = 0, digits = 0, nullable = 0, nl = 0;
                SQLUINTEGER size = 0;
                SQLCHAR name[64];
                SQLDescribeCol(h, c, name, sizeof name, &nl, &type, &size, &digits, &nullable);
                const bool binary = type == SQL_BINARY || type == SQL_VARBINARY ||
                                    type == SQL_LONGVARBINARY || type == host::cli::SQL_BLOB;
                char buf[600] = {0};
                SQLINTEGER ind = 0;
                // A value that does not fit in buf gives SQL_SUCCESS_WITH_INFO, so the test fails
                // instead of comparing a cut value.
                EXPECT_EQ(SQLGetData(h, c, binary ? SQL_C_BINARY : SQL_C_CHAR, buf, sizeof buf, &ind),
                          SQL_SUCCESS);
                // NULL is tested first: its indicator is negative and would become a huge length
                // in the binary branch. It is shown as "-", which the tests and read() take as "no
                // synchpoint yet".
                row.push_back(ind == SQL_NULL_DATA ? "-"
                              : binary             ? hex(std::string(buf, static_cast<size_t>(ind)))
                                                   : std::string(buf));
            }
            out.push_back(row);
        }
        return out;
    }
    // Puts the key behind other parameters, for statements such as SET SYNCHPOINT=? WHERE
    // APPLY_QUAL=? AND SET_NAME=? AND TARGET_SERVER=?.
    std::vector<Param> withKey(std::vector<Param> front = {}) const {
        front.insert(front.end(), key_.begin(), key_.end());
        return front;
    }
    // Turns each pair of hexadecimal digits into one byte, so "00FF" becomes the bytes 0 and 255.
    // It reverses the form in which exec() returns binary columns: 20 digits give the 10 bytes
    // that exec() binds.
    static Param bin(const std::string& hexText) {
        Param p{"", true};
        for (size_t i = 0; i + 1 < hexText.size(); i += 2)
            p.value.push_back(static_cast<char>(std::stoi(hexText.substr(i, 2), nullptr, 16)));
        return p;
    }
    // A capture run between two units of work of the reader (a nickname's
    // remote transaction keeps its snapshot until the local one ends).
    void capture() {
        // The commit also makes the reader's own rows, such as an acknowledgement, visible to the
        // capture, which runs in another session. A failed ASSERT leaves just this helper, and the
        // test itself goes on.
        ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
        change("SELECT xdqhost.capture_run('CAP" + id_ + "');");
    }

    bool remote_ = false;
    // source_ is the database that holds the source table and runs the capture; control_ is the
    // schema that exec() reads and writes through dbc_.
    std::string source_, control_;

    std::string id_;
    std::vector<Param> key_;
};

// Ten zero bytes in the form exec() returns them. As an exclusive lower bound it reads from the
// beginning.
const std::string kZero = "00000000000000000000";

TEST_P(Capture, RegistrationRangeReadingAcknowledgementAndRemoval) {
    // registration
    exec(
        "INSERT INTO {S}.TARQSNAP_PRUNE_SET(APPLY_QUAL, SET_NAME, TARGET_SERVER, SYNCHTIME, SYNCHPOINT) "
        "VALUES(?, ?, ?, NULL,X'00000000000000000000')",
        key_);
    // MAX over the empty table is NULL, so COALESCE gives the first subscription the MAP_ID '0';
    // after a highest value of 0 the next would be '1'. The change owner is CAP plus the id in the
    // remote case too, because it names the schema at the source.
    exec(
        "INSERT INTO {S}.TARQSNAP_PRUNCNTL(APPLY_QUAL, SET_NAME, CNTL_SERVER, CNTL_ALIAS,SOURCE_OWNER, "
        "SOURCE_TABLE, SOURCE_VIEW_QUAL,TARGET_OWNER, TARGET_TABLE, TARGET_SERVER,TARGET_STRUCTURE, MAP_ID, "
        "PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE, SYNCHPOINT) VALUES (?, ?, '', '', ?, ?, 0, '', '', ?,  "
        "8,(SELECT "
        "COALESCE(RTRIM(CHAR(MAX(INT(MAP_ID)+1))),'0') FROM "
        "{S}.TARQSNAP_PRUNCNTL),?,?,X'00000000000000000000')",
        {key_[0], key_[1], {schema_}, {"SRC"}, key_[2], {"CAP" + id_}, {"CDSRC"}});
    // The signal carries the MAP_ID of the row just inserted, so it must follow that insert.
    exec(
        "INSERT INTO {S}.TARQSNAP_SIGNAL(SIGNAL_TIME, SIGNAL_TYPE, SIGNAL_SUBTYPE, SIGNAL_INPUT_IN, "
        "SIGNAL_STATE) "
        "VALUES(CURRENT TIMESTAMP, 'CMD', 'CAPSTART', (SELECT MAP_ID FROM {S}.TARQSNAP_PRUNCNTL WHERE "
        "APPLY_QUAL=? "
        "AND SET_NAME=? AND  TARGET_SERVER=?),'P')",
        key_);
    EXPECT_EQ(exec("SELECT SIGNAL_INPUT_IN, SIGNAL_STATE FROM {S}.TARQSNAP_SIGNAL"), (Rows{{"0", "P"}}));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);

    // A new subscription has a synchpoint of zeros, which the last condition filters out. The
    // query therefore returns no row until the first acknowledgement, while the next one, on the
    // prune control, shows the zeros.
    const std::string pruneSet =
        "SELECT SYNCHPOINT,X'00000000000000000000' FROM {S}.TARQSNAP_PRUNE_SET WHERE APPLY_QUAL=? AND "
        "SET_NAME=? AND "
        " TARGET_SERVER=? AND SYNCHPOINT <> X'00000000000000000000'";
    const std::string pruncntl =
        "SELECT SYNCHPOINT,X'00000000000000000000' FROM {S}.TARQSNAP_PRUNCNTL WHERE "
        "APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?";
    const std::string reg =
        "SELECT CD_NEW_SYNCHPOINT,X'FFFFFFFFFFFFFFFFFFFF' FROM {S}.TARQSNAP_REGISTER WHERE "
        "SOURCE_OWNER=? AND SOURCE_TABLE=? AND SOURCE_VIEW_QUAL=0";
    // The lower bounds are exclusive and the upper ones inclusive, so the high bound of one
    // reading can be the low bound of the next without a row being read twice or left out.
    const std::string reading =
        "SELECT \"TARQSNAP_OPERATION\" , \"K1\" ,\"K2\"  FROM {CD} WHERE "
        "\"TARQSNAP_COMMITSEQ\" > ? "
        "AND \"TARQSNAP_INTENTSEQ\" > ?  AND \"TARQSNAP_COMMITSEQ\" <= ? AND \"TARQSNAP_INTENTSEQ\" <= ?  "
        "ORDER BY "
        "\"K1\" ,\"K2\" , \"TARQSNAP_COMMITSEQ\" ,\"TARQSNAP_INTENTSEQ\" , \"TARQSNAP_OPERATION\" DESC ";
    auto read = [&](const std::string& low, const std::string& high) {
        const std::string& t = reading;
        // "-" means that the register has no synchpoint yet. Both upper bounds are then bound as
        // binary values of length 0, and the reading is expected to return nothing.
        if (high == "-") return exec(t, {bin(low), bin(low), Param{"", true}, Param{"", true}});
        return exec(t, {bin(low), bin(low), bin(high), bin("FFFFFFFFFFFFFFFFFFFF")});
    };
    // Before the first capture run the range is empty: no new synchpoint.
    EXPECT_TRUE(exec(pruneSet, key_).empty());
    EXPECT_EQ(exec(pruncntl, key_), (Rows{{kZero, kZero}}));
    EXPECT_EQ(exec(reg, {{schema_}, {"SRC"}}), (Rows{{"-", "FFFFFFFFFFFFFFFFFFFF"}}));

    change("INSERT INTO " + pg_ + ".src VALUES (1, 'a', 'x'), (2, 'b', 'y'); UPDATE " + pg_ +
           ".src SET body = 'z' WHERE k1 = 1; UPDATE " + pg_ +
           ".src SET k2 = 'c' WHERE k1 = 2; DELETE FROM " + pg_ + ".src WHERE k1 = 1;");
    EXPECT_TRUE(read(kZero, "-").empty());  // recorded, not captured yet
    capture();
    const Rows range = exec(reg, {{schema_}, {"SRC"}});
    ASSERT_EQ(range.size(), 1u);
    const std::string high = range[0][0];
    ASSERT_NE(high, "-");
    // Rows are sorted by key first and by sequence within a key, so I, U, D of (1, a) stand
    // together although the changes to key 2 came in between.
    EXPECT_EQ(read(kZero, high), (Rows{{"I", "1", "a"},
                                       {"U", "1", "a"},
                                       {"D", "1", "a"},
                                       {"I", "2", "b"},
                                       {"D", "2", "b"},
                                       {"I", "2", "c"}}));

    // acknowledgement, then the capture prunes what every subscriber has seen
    exec(
        "UPDATE {S}.TARQSNAP_PRUNE_SET SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE APPLY_QUAL=? AND "
        "SET_NAME=? AND  TARGET_SERVER=?",
        withKey({bin(high)}));
    EXPECT_EQ(exec(pruneSet, key_), (Rows{{high, kZero}}));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    // Pruning happens during a capture run and not at the acknowledgement, so a new change and a
    // second run are needed to see it.
    change("INSERT INTO " + pg_ + ".src VALUES (3, 'd', 'w');");
    capture();
    EXPECT_EQ(read(kZero, "FFFFFFFFFFFFFFFFFFFF"),
              (Rows{{"I", "3", "d"}}));  // the acknowledged rows are gone
    const Rows next = exec(reg, {{schema_}, {"SRC"}});
    // Continues from the acknowledged bound, as a subscriber would, and finds the new row alone.
    EXPECT_EQ(read(high, next.at(0).at(0)), (Rows{{"I", "3", "d"}}));

    // removal
    exec(
        "DELETE FROM {S}.TARQSNAP_SIGNAL WHERE SIGNAL_TYPE='CMD' AND SIGNAL_SUBTYPE='CAPSTART' AND "
        "SIGNAL_INPUT_IN= "
        "(SELECT MAP_ID FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?)",
        key_);
    exec("DELETE FROM {S}.TARQSNAP_PRUNE_SET WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?", key_);
    // The prune control row goes after the signal: the DELETE of the signal looks up its MAP_ID
    // here and would match nothing if this row were already gone.
    exec("DELETE FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?", key_);
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty. Expecting
    // exactly one result row also requires TARQSNAP_REG_SYNCH to hold one row.
    EXPECT_EQ(exec("SELECT (SELECT COUNT(*) FROM {S}.TARQSNAP_SIGNAL) + (SELECT COUNT(*) FROM "
                   "{S}.TARQSNAP_PRUNE_SET) "
                   "+ (SELECT COUNT(*) FROM {S}.TARQSNAP_PRUNCNTL) FROM {S}.TARQSNAP_REG_SYNCH"),
              (Rows{{"0"}}));
}

// The protocol of the capture log of other sources (its own MAP_ID query,
// the REG_SYNCH nudge, SYNCHPOINT of the register row, both synchpoints
// acknowledged, the prune control moved to the high bound before removal).
TEST_P(Capture, OtherSourcesProtocolRunsUnchanged) {
    exec(
        "INSERT INTO {S}.TARQSNAP_PRUNE_SET(APPLY_QUAL, SET_NAME, TARGET_SERVER, SYNCHTIME, SYNCHPOINT) "
        "VALUES(?, ?, ?, NULL,X'00000000000000000000')",
        key_);
    // Here the MAP_ID is read first and then passed as a parameter to both inserts, where the
    // other test computes it inside the statements.
    const Rows mapId = exec(
        "SELECT COALESCE(RTRIM(CHAR(MAX(INT(MAP_ID)+1))), '0') FROM {S}.TARQSNAP_PRUNCNTL FOR READ ONLY");
    ASSERT_EQ(mapId, (Rows{{"0"}}));
    exec(
        "INSERT INTO {S}.TARQSNAP_PRUNCNTL(APPLY_QUAL, SET_NAME, CNTL_SERVER, CNTL_ALIAS,SOURCE_OWNER, "
        "SOURCE_TABLE, SOURCE_VIEW_QUAL,TARGET_OWNER, TARGET_TABLE, TARGET_SERVER,TARGET_STRUCTURE, MAP_ID, "
        "PHYS_CHANGE_OWNER, PHYS_CHANGE_TABLE, SYNCHPOINT) VALUES (?, ?, ' ', ' ', ?, ?, 0, ' ', ' ', ?,  "
        "8,?,?,?,X'00000000000000000000')",
        {key_[0], key_[1], {schema_}, {"SRC"}, key_[2], {mapId[0][0]}, {"CAP" + id_}, {"CDSRC"}});
    exec(
        "INSERT INTO {S}.TARQSNAP_SIGNAL(SIGNAL_TIME, SIGNAL_TYPE, SIGNAL_SUBTYPE, SIGNAL_INPUT_IN, "
        "SIGNAL_STATE) "
        "VALUES(CURRENT TIMESTAMP, 'CMD', 'CAPSTART', ?,  'P')",
        {Param{mapId[0][0]}});
    change("INSERT INTO " + pg_ + ".src VALUES (4, 'x', 'b')");
    capture();
    exec("UPDATE {S}.TARQSNAP_REG_SYNCH SET TRIGGER_ME='Y' WHERE 1=1");
    EXPECT_TRUE(exec("SELECT SYNCHPOINT FROM {S}.TARQSNAP_PRUNE_SET WHERE APPLY_QUAL=? AND SET_NAME=? AND  "
                     "TARGET_SERVER=? AND SYNCHPOINT <> X'00000000000000000000' FOR READ ONLY",
                     key_)
                    .empty());
    EXPECT_EQ(exec("SELECT SYNCHPOINT FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  "
                   "TARGET_SERVER=? FOR READ ONLY",
                   key_),
              (Rows{{kZero}}));
    // This protocol takes its upper bound from SYNCHPOINT of the register row, not from
    // CD_NEW_SYNCHPOINT, so a capture run has to fill that column as well.
    const Rows last = exec(
        "SELECT SYNCHPOINT FROM {S}.TARQSNAP_REGISTER WHERE SOURCE_OWNER=? AND SOURCE_TABLE=? AND "
        "SOURCE_VIEW_QUAL=0 FOR READ ONLY",
        {{schema_}, {"SRC"}});
    ASSERT_EQ(last.size(), 1u);
    ASSERT_NE(last[0][0], "-");
    EXPECT_EQ(exec("SELECT \"TARQSNAP_OPERATION\" , \"K1\" FROM {CD} WHERE \"TARQSNAP_COMMITSEQ\" > ?  AND "
                   "\"TARQSNAP_COMMITSEQ\" <= ?  ORDER BY \"K1\" , \"TARQSNAP_COMMITSEQ\" ",
                   {bin(kZero), bin(last[0][0])}),
              (Rows{{"I", "4"}}));
    // Both statements have their markers in the same order, the bound and then the key, so one
    // parameter list serves both.
    for (const char* t : {"UPDATE {S}.TARQSNAP_PRUNE_SET SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE "
                          "APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?",
                          "UPDATE {S}.TARQSNAP_PRUNCNTL SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=? WHERE "
                          "APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?"})
        exec(t, withKey({bin(last[0][0])}));
    EXPECT_EQ(exec("SELECT SYNCHPOINT FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  "
                   "TARGET_SERVER=? FOR READ ONLY",
                   key_),
              (Rows{{last[0][0]}}));
    // removal
    exec(
        "DELETE FROM {S}.TARQSNAP_SIGNAL WHERE SIGNAL_TYPE='CMD' AND SIGNAL_SUBTYPE='CAPSTART' AND "
        "SIGNAL_INPUT_IN= "
        "(SELECT MAP_ID FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?)",
        key_);
    exec(
        "UPDATE {S}.TARQSNAP_PRUNCNTL SET SYNCHTIME=CURRENT TIMESTAMP, SYNCHPOINT=X'FFFFFFFFFFFFFFFFFFFF' "
        "WHERE "
        "APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?",
        key_);
    // Neither of the last two deletes reads the other's table, so their order is free; only the
    // signal had to go before the prune control row.
    exec("DELETE FROM {S}.TARQSNAP_PRUNCNTL WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?", key_);
    exec("DELETE FROM {S}.TARQSNAP_PRUNE_SET WHERE APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?", key_);
    EXPECT_EQ(exec("SELECT (SELECT COUNT(*) FROM {S}.TARQSNAP_SIGNAL) + (SELECT COUNT(*) FROM "
                   "{S}.TARQSNAP_PRUNE_SET) "
                   "+ (SELECT COUNT(*) FROM {S}.TARQSNAP_PRUNCNTL) FROM {S}.TARQSNAP_REG_SYNCH"),
              (Rows{{"0"}}));
}

// The names become the last part of the test name, as in
// Source/Capture.OtherSourcesProtocolRunsUnchanged/Remote, and can be used in a test filter.
INSTANTIATE_TEST_SUITE_P(Source, Capture, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Remote" : "Local"); });

}  // namespace
