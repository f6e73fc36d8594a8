// The server index command frame, ACTIVATE CACHE and CLEAR EVENTS on the
// kit's database. The cache worker of ACTIVATE is the command tests'
// recording program, run under the name "tvxpracc" from an installation of
// the test's own, on partitions that the test's instance folder lists.
#include <fstream>
#include <typeinfo>

#include "ixcmd_installed.h"
#include "lib/admin/factory/tvxcmdfac.h"

namespace {

using namespace ixcmdtest;
using cmdtest::Entry;
using namespace host::cli;

// ---- The frame -------------------------------------------------------------

using Frame = IndexDb;

// The request carries an empty schema. createIndexObject fills ivIndexSchema itself with the
// connection's user, so the server command is changed by the call; the client command answers the
// user from its accessor and leaves the field empty.
TEST_F(Frame, NoSchemaReadsTheIndexUnderTheUserAndKeepsIt) {
    auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, "", "IDX1"));
    EXPECT_EQ(activate->getTableSchema(), "");  // nothing read before
    EXPECT_EQ(activate->getIndexIdentifier(), "");
    TvxError error;
    ASSERT_EQ(activate->createIndexObject(error), 0u) << describe(error);
    EXPECT_EQ(activate->ivIndexSchema, kUser);
    EXPECT_EQ(activate->getIndexIdentifier(), kIndex);
    EXPECT_EQ(activate->getTableSchema(), schema_);
    EXPECT_EQ(activate->getTableName(), "T");
    // the later error's inserts show the completed schema
    run("UPDATE XDQEXT.TTEXTINDEXES SET CACHEOPTION = 0");
    // A second command is needed here: the first one holds the index object it read before the
    // UPDATE and would not see CACHEOPTION 0. This one completes the schema inside execute, which
    // is why kUser shows up in the inserts of error 203.
    auto plain = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, "", "IDX1"));
    EXPECT_EQ(plain->execute(error), 1u);
    EXPECT_EQ(entryOf(error), product(203, 681, 7, {kUser, "IDX1"}));
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(Frame, NoNameAndNoIndexFailInCreateIndexObject) {
    struct Case {
        std::string name;
        int reason;
        uint64_t probe;
        std::vector<std::string> inserts;
        // Whether ivIndexDefinition is set after the failure. The empty name fails before there is
        // an object; the unknown name fails with one already attached to the command.
        bool held;
    };
    const std::vector<Case> cases = {
        {"", 103, 5, {"683", "5"}, false},
        {"NOSUCH", 132, 1, {kUser, "NOSUCH"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, c.name));
        TvxError error;
        EXPECT_EQ(activate->createIndexObject(error), 1u);
        const Entry entry = entryOf(error);
        EXPECT_EQ(entry.reason, c.reason);
        EXPECT_EQ(entry.probe, c.probe);
        EXPECT_EQ(entry.inserts, c.inserts);
        // a partly read object stays held and goes with the command (asan)
        EXPECT_EQ(activate->ivIndexDefinition != nullptr, c.held);
        // The accessors are compared with empty strings just for the case without an object. What
        // they answer from a partly read one is not fixed by this test.
        if (c.held) continue;
        EXPECT_EQ(activate->getTableSchema(), "");
        EXPECT_EQ(activate->getTableName(), "");
        EXPECT_EQ(activate->getIndexIdentifier(), "");
    }
}

TEST_F(Frame, ObjectAndListAreReadOnce) {
    auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"));
    TvxError error;
    ASSERT_EQ(activate->createIndexObject(error), 0u) << describe(error);
    ASSERT_EQ(activate->createNodeList(error), 0u) << describe(error);
    EXPECT_EQ(activate->ivNodeList, std::vector<int32_t>{0});
    // The address is kept, not a copy, so that the later comparison tells the same object from an
    // equal one read again.
    const TvxTextIndexDefinition* first = activate->ivIndexDefinition;
    // with the catalog and the event table gone, nothing is read again
    run("DELETE FROM XDQEXT.TTEXTINDEXES");
    // createNodeList finds the partitions through the event table. A second read would therefore
    // fail now, as the next test shows with error 135 for a table that has none, instead of giving
    // {0} again.
    run("DROP TABLE {S}.EVT");
    EXPECT_EQ(activate->createIndexObject(error), 0u) << describe(error);
    EXPECT_EQ(activate->createNodeList(error), 0u) << describe(error);
    EXPECT_EQ(activate->ivIndexDefinition, first);
    EXPECT_EQ(activate->ivNodeList, std::vector<int32_t>{0});
}

TEST_F(Frame, AnEventTableWithoutPartitionsIs135) {
    // The name is changed before createIndexObject, which takes it from the catalog without
    // looking for the table. The index object is thus complete and the failure belongs to
    // createNodeList alone.
    run("UPDATE XDQEXT.TTEXTINDEXES SET EVENTTABLENAME = 'NOEVT'");
    auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"));
    TvxError error;
    ASSERT_EQ(activate->createIndexObject(error), 0u) << describe(error);
    EXPECT_EQ(activate->createNodeList(error), 1u);
    EXPECT_EQ(entryOf(error).reason, 135);
    EXPECT_EQ(entryOf(error).probe, 1u);
    EXPECT_EQ(entryOf(error).inserts, (std::vector<std::string>{schema_, "NOEVT"}));
    EXPECT_TRUE(activate->ivNodeList.empty());
    // without an index object the list is refused by name
    auto none = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"));
    // The error still holds the entry of reason 135 from above; it is emptied so that the next
    // check sees what the command without an index object reports.
    error.reset();
    EXPECT_EQ(none->createNodeList(error), 1u);
    EXPECT_EQ(entryOf(error), fault(685, 5, "index definition not available"));
}

// ---- ACTIVATE CACHE ---------------------------------------------------------

// The recording worker as tvxpracc.
class ActivateCache : public Installed {
protected:
    ActivateCache() : Installed({{"tvxpracc", TVX_TEST_CMD_WORKER}}) {}

    // Runs the command inside installed(), so that the worker is started from the test's own
    // installation. Tests that expect a worker to run go through here and not straight to
    // activate.execute.
    uint32_t execute(Activate& activate, TvxError& error) {
        return installed([&] { return activate.execute(error); });
    }

    // The parameter file the worker got on a partition; "" when it did not
    // run there.
    std::string parameters(int partition) {
        return readFile(scratch_.file(std::to_string(partition) + ".par"));
    }
    // Tells the worker what to do on a partition. It has to be called before execute, as the
    // worker runs during that call; the temporary stream is closed at the end of the statement, so
    // the text is on disk by then.
    void act(int partition, const std::string& action) {
        std::ofstream(scratch_.file(std::to_string(partition) + ".do")) << action;
    }
};

TEST_F(ActivateCache, TheWorkersParametersWithAndWithoutRecreate) {
    // The parameter file is compared byte for byte, including the CR LF line ends and the blank
    // after "-ro". With recreate 1 the "-ro" line stands between the "-x" line and "WORD32"; with
    // 0 nothing stands there.
    const std::string common = "STRING\r\n-i " + conn_->getInstanceName() + "\r\n-d TVXDB\r\n-x IX000001\r\n";
    const std::string tail = "WORD32\r\n-c 1208\r\nNODE\r\n-n\r\nEND\r\n";
    // The expected texts of the two turns differ, so a file left over from the first turn cannot
    // satisfy the second.
    for (int32_t recreate : {0, 1}) {
        SCOPED_TRACE(recreate);
        TvxCommandInput in = input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1");
        in.ivRecreate = recreate;
        auto activate = command<Activate>(in);
        TvxError error;
        EXPECT_EQ(execute(*activate, error), 0u) << describe(error);
        EXPECT_EQ(parameters(0), common + (recreate == 1 ? "-ro \r\n" : "") + tail);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});  // the lock is gone
    }
}

TEST_F(ActivateCache, OneFailingPartitionGivesItsErrorTheOtherRan) {
    auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"));
    // Set before execute, because a list that is already filled is kept and not read again. The
    // kit's own catalog would give {0}, and partition 1 would never be tried.
    activate->ivNodeList = {0, 1};  // as the catalog of a partitioned instance lists them
    act(1, "error");
    TvxError error;
    EXPECT_EQ(execute(*activate, error), 1u);
    // the flat form of the error file carries the code and the inserts
    EXPECT_EQ(entryOf(error), product(227, 0, 0, {"partition 1"}));
    EXPECT_NE(parameters(0), "");
    EXPECT_NE(parameters(1), "");
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(ActivateCache, RefusalsStartNoWorker) {
    struct Case {
        const char* what;
        std::string user;
        bool lockedByOther;
        Entry expected;
    };
    const std::vector<Case> cases = {
        // the server checks the request's user itself
        {"neither DBADM nor CONTROL", kNobody, false, product(142, 1031, 11, {schema_, "T", kNobody})},
        {"another command holds the index", kUser, true, product(233, TVX_FN_COMMAND_LOCK_CHECK, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The lock table is emptied at the start of a turn, so that the row count at its end
        // speaks of this case alone: 1 if the other command's row was inserted and left in place,
        // 0 otherwise.
        deleteLocks();
        // Scope 0 with the identifier locks this one index; scope 1, used in the RESET PENDING
        // tests, stands for the whole database.
        if (c.lockedByOther) insertLock(0, kIndex);
        auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"), c.user);
        TvxError error;
        EXPECT_EQ(execute(*activate, error), 1u);
        EXPECT_EQ(entryOf(error), c.expected);
        EXPECT_EQ(parameters(0), "");
        EXPECT_EQ(rows().size(), c.lockedByOther ? 1u : 0u);  // only the other's
    }
}

TEST_F(ActivateCache, AnEmptyListStartsNothing) {
    auto activate = command<Activate>(input(TVX_CMD_ACTIVATE_CACHE, kUser, "IDX1"));
    TvxError error;
    ASSERT_EQ(activate->createIndexObject(error), 0u) << describe(error);
    // activateCache is called directly, with the index object read but createNodeList left out.
    // Through execute the list would have been filled first and this check not reached.
    EXPECT_EQ(activate->activateCache(error), 1u);
    EXPECT_EQ(entryOf(error), fault(682, 9, "empty node list"));
    EXPECT_EQ(parameters(0), "");
    // an error on entry adds nothing
    EXPECT_EQ(activate->activateCache(error), 1u);
    EXPECT_EQ(entryOf(error), fault(682, 9, "empty node list"));
}

// ---- CLEAR EVENTS -----------------------------------------------------------

// The texts prepared while it lives, and the third execution of the
// positioned delete failing when `failThird` is set.
struct Statements {
    // The replaced calls are lambdas without captures, so what they record has to be static. Two
    // Statements alive at once would share these values, and the constructor must clear what an
    // earlier one left.
    static inline std::vector<std::string> prepared;
    static inline SQLHSTMT positioned = nullptr;
    static inline int executions = 0;
    static inline bool failThird = false;

    explicit Statements(utiltest::Injection& injection) {
        prepared.clear();
        positioned = nullptr;
        executions = 0;
        // Cleared here as well, so a test that wants the failure sets it after constructing the
        // object.
        failThird = false;
        injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
            // SQL_NTS marks a text that ends with a null character; with any other length the text
            // is cut at that length and needs no terminator.
            const std::string sql = length == SQL_NTS ? std::string(reinterpret_cast<char*>(text))
                                                      : std::string(reinterpret_cast<char*>(text), length);
            prepared.push_back(sql);
            // SQLExecute gets a handle and no text, so the handle is remembered here to recognise
            // the positioned delete later.
            if (sql.find("WHERE CURRENT OF") != std::string::npos) positioned = h;
            return utiltest::Injection::real().SQLPrepare(h, text, length);
        };
        injection.table().SQLExecute = [](SQLHSTMT h) -> SQLRETURN {
            // The order of the conditions matters: executions goes up for the positioned delete
            // alone, whether or not failThird is set. The first and second runs reach the
            // database; the third returns SQL_ERROR without reaching it.
            if (h == positioned && ++executions == 3 && failThird) return SQL_ERROR;
            return utiltest::Injection::real().SQLExecute(h);
        };
    }
    // The texts holding every part and not `without`.
    static int count(std::initializer_list<std::string> parts, const std::string& without = "\x01") {
        int n = 0;
        for (const std::string& text : prepared) {
            bool all = text.find(without) == std::string::npos;
            for (const std::string& part : parts) all = all && text.find(part) != std::string::npos;
            n += all;
        }
        return n;
    }
};

using ClearEvents = IndexDb;

TEST_F(ClearEvents, TheCommitCountFromTheCommandOrTheDefaults) {
    struct Case {
        const char* what;
        // -1 stands for a command without the clause, and 0 for a clause that says 0. Just the
        // first makes the command look in TDBDEFAULTS.
        int32_t given;
        const char* defaultRow;  // CLEARCOMMITCOUNT, or none
        int32_t settled;
        int deletes;
        int positioned;
    };
    // A settled count of 0 empties the table with one plain DELETE. With 2, the three events go
    // through a cursor: its positioned delete is prepared once and executed for the rows, so the
    // expected count of texts is 1, not 3.
    const std::vector<Case> cases = {
        {"no clause, no default row", -1, nullptr, 0, 1, 0},
        {"no clause, default 2", -1, "2", 2, 0, 1},
        {"COMMITCOUNT 0 reads no default", 0, "2", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run("DELETE FROM XDQEXT.TDBDEFAULTS");
        if (c.defaultRow)
            insert("TDBDEFAULTS",
                   {{"NAME", "'CLEARCOMMITCOUNT'"}, {"VALUE", std::string("'") + c.defaultRow + "'"}});
        events(3);
        TvxCommandInput in = input(TVX_CMD_CLEAR_EVENTS, kUser, "IDX1");
        in.ivCommitCount = c.given;
        auto clear = command<Clear>(in);
        // Set up after the rows and defaults are in place, so that the test's own statements are
        // not among the recorded texts.
        utiltest::Injection injection;
        Statements statements(injection);
        TvxError error;
        EXPECT_EQ(clear->execute(error), 0u) << describe(error);
        EXPECT_EQ(clear->ivCommitCount, c.settled);
        EXPECT_EQ(Statements::count({"TDBDEFAULTS"}) > 0, c.given == -1);
        // The positioned delete also contains "DELETE FROM" and "EVT", so it has to be excluded
        // here to count the plain one.
        EXPECT_EQ(Statements::count({"DELETE FROM", "EVT"}, "CURRENT OF"), c.deletes);
        EXPECT_EQ(Statements::count({"DELETE FROM", "EVT", "WHERE CURRENT OF"}), c.positioned);
        EXPECT_EQ(eventRows(), 0);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
}

TEST_F(ClearEvents, AFailureKeepsTheRowsCommittedBeforeIt) {
    events(5);
    TvxCommandInput in = input(TVX_CMD_CLEAR_EVENTS, kUser, "IDX1");
    // With a count of 1 a commit follows each deleted row. Of five rows, two are deleted and
    // committed, the third delete fails, and 5 - 2 = 3 remain.
    in.ivCommitCount = 1;
    auto clear = command<Clear>(in);
    utiltest::Injection injection;
    Statements statements(injection);
    Statements::failThird = true;
    TvxError error;
    EXPECT_EQ(clear->execute(error), 1u);
    // two rows deleted, each committed; as another session sees them
    std::string errors;
    const auto left = hosttest::psqlRows("SELECT count(*) FROM " + pg_ + ".evt", &errors);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(left, (std::vector<std::vector<std::string>>{{"3"}}));
    EXPECT_EQ(rows(), std::vector<locktest::Row>{});
}

TEST_F(ClearEvents, EmptyTableMissingIndexAndAuthority) {
    struct Case {
        const char* what;
        std::string name, user;
        uint32_t result;
        int reason;
    };
    // The empty table gives result 0 although the reason compared is 1, so it is the result, not
    // the reason, that tells success from failure.
    const std::vector<Case> cases = {
        {"an empty event table", "IDX1", kUser, 0, 1},
        {"no such index", "NOSUCH", kUser, 1, 132},
        {"neither DBADM nor CONTROL", "IDX1", kNobody, 1, 142},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clear = command<Clear>(input(TVX_CMD_CLEAR_EVENTS, kUser, c.name), c.user);
        TvxError error;
        EXPECT_EQ(clear->execute(error), c.result) << describe(error);
        EXPECT_EQ(entryOf(error).reason, c.reason);
        EXPECT_EQ(rows(), std::vector<locktest::Row>{});
    }
}

// ---- The factories' rows ------------------------------------------------------

// Both factories make the pair of each command from the real parse.
TEST(FactoryRows, TheIndexCommandsFromTheirTexts) {
    struct Case {
        const char* text;
        // A std::type_info cannot be copied, so the cases hold references; the objects that typeid
        // names live until the program ends.
        const std::type_info& client;
        const std::type_info& server;
    };
    const std::vector<Case> cases = {
        {"DROP INDEX S1.IX1 FOR TEXT", typeid(TvxClientDropCommand), typeid(TvxDropCommand)},
        {"DEACTIVATE CACHE FOR INDEX IX1 FOR TEXT", typeid(TvxClientDeactivateCommand),
         typeid(TvxDeactivateCommand)},
        {"ACTIVATE CACHE FOR INDEX S1.IX1 FOR TEXT RECREATE", typeid(TvxClientActivateCommand),
         typeid(TvxActivateCommand)},
        {"CLEAR EVENTS FOR INDEX IX1 FOR TEXT COMMITCOUNT 5", typeid(TvxClientClearCommand),
         typeid(TvxClearCommand)},
        {"RESET PENDING FOR TABLE S1.T1 FOR TEXT", typeid(TvxClientResetPendingCommand),
         typeid(TvxResetPendingCommand)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TvxClientCommandFactory clients;
        TvxServerCommandFactory servers("TVXDB", "U1");
        // Starts at a value other than 0, so that the check below shows that createCommand has
        // written it.
        uint32_t result = 9;
        TvxError error;
        TvxCommand* client = clients.createCommand(1208, c.text, result, error);
        ASSERT_NE(client, nullptr) << describe(error);
        EXPECT_EQ(result, 0u);
        // Compares the dynamic type, so a class derived from the expected one would fail too. The
        // pointer must not be null here, hence the ASSERT before it.
        EXPECT_EQ(typeid(*client), c.client);
        // The caller owns the command that a factory returns and deletes it through the base
        // pointer.
        delete client;
        TvxCommand* server = servers.createCommand(1208, c.text, result, error);
        ASSERT_NE(server, nullptr) << describe(error);
        EXPECT_EQ(typeid(*server), c.server);
        delete server;
    }
}

// ---- The frame without a database ---------------------------------------------

TEST(FrameAccessors, TheClientAnswersTheUserForAnEmptySchema) {
    // The using declarations make the named members and the constructors reachable from the test
    // without changing how they work.
    struct Probe : TvxClientActivateCommand {
        using TvxClientActivateCommand::getIndexName;
        using TvxClientActivateCommand::getIndexSchema;
        using TvxClientActivateCommand::ivIndexSchema;
        using TvxClientActivateCommand::TvxClientActivateCommand;
    };
    TvxCommandInput in = input(TVX_CMD_ACTIVATE_CACHE, "", "IDX1");
    in.ivUserIdentifier = "U1";
    Probe client(in);
    EXPECT_EQ(client.getIndexSchema(), "U1");
    EXPECT_EQ(client.ivIndexSchema, "");
    EXPECT_EQ(client.getIndexName(), "IDX1");
    in.ivIndexSchema = "S1";
    // The first probe was built before the schema was set, so a new one is made from the changed
    // input. A given schema wins over the user.
    EXPECT_EQ(Probe(in).getIndexSchema(), "S1");
}

}  // namespace
