// The search functions from SQL end to end on the host stand-in: the
// function scripts run through `xdqkit sql` as the instance owner; a table
// of documents is indexed as the owner under the keys PACK_TEXT_KEY(ID); the
// index is registered, and statements through the call-level interface and,
// in PostgreSQL's own form, through psql search it while the instance
// service's lock service runs with short waits.
#include "tests/lib/ue/functions/tvxue_sqlfunc_server_fixture.h"

namespace {

using namespace sqlfunctest;
using namespace hosttest;
using Rows = std::vector<std::vector<std::string>>;

// For each word, every row: TEXTMATCH 1 exactly when the text holds it,
// TEXTMATCHCOUNT its occurrences, TEXTSCORE above 0 exactly for matches;
// TEXTSEARCH gives the matching keys (joined back to ID) with the same
// counts and scores.
TEST_F(SearchFromSql, ScalarAndTableFunctionsAgreeWithTheDocuments) {
    for (const std::string word : {"apple", "banana", "kiwi", "melon", "nosuchword"}) {
        SCOPED_TRACE(word);
        const std::string arg = "\"" + word + "\"";
        const Rows scalars =
            both("SELECT ID, " + scalar("TEXTMATCH", arg) + ", " + scalar("TEXTMATCHCOUNT", arg) +
                 ", CASE WHEN " + scalar("TEXTSCORE", arg) + " > 0 THEN 1 ELSE 0 END, " +
                 scalar("TEXTSCORE", arg) + " FROM {S}.DOCS ORDER BY ID");
        ASSERT_EQ(scalars.size(), kDocs.size());
        Rows expected;
        std::map<std::string, std::string> scoreOf;
        int matching = 0;
        for (size_t i = 0; i < kDocs.size(); ++i) {
            const int n = occurrences(kDocs[i].second, word);
            matching += n > 0;
            const std::string id = std::to_string(kDocs[i].first);
            EXPECT_EQ(scalars[i][0], id);
            EXPECT_EQ(scalars[i][1], n > 0 ? "1" : "0") << "row " << id;
            EXPECT_EQ(scalars[i][2], std::to_string(n)) << "row " << id;
            EXPECT_EQ(scalars[i][3], n > 0 ? "1" : "0") << "row " << id;
            if (n > 0) {
                expected.push_back({id, "1", std::to_string(n)});
                scoreOf[id] = scalars[i][4];
            }
        }
        EXPECT_EQ(matching > 0, word != "nosuchword");

        const Rows table =
            both("SELECT D.ID, T.MATCH, T.MATCHES, T.SCORE FROM {S}.DOCS D, TABLE(XDQEXT.TEXTSEARCH(" +
                 search(arg) +
                 ", NULL, NULL)) AS T WHERE T.KEY = SYSTARQ.PACK_TEXT_KEY(D.ID) "
                 "ORDER BY D.ID");
        Rows found;
        for (const auto& r : table) {
            found.push_back({r[0], r[1], r[2]});
            EXPECT_EQ(r[3], scoreOf[r[0]]) << "score of row " << r[0];
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(both("SELECT COUNT(*) FROM TABLE(XDQEXT.TEXTSEARCH(" + search(arg) + ", NULL, NULL)) AS T"),
                  (Rows{{std::to_string(matching)}}));
    }
}

// The integer unpacker turns the document key back into its ID.
TEST_F(SearchFromSql, TheIntegerUnpackerGivesTheKeysIdBack) {
    const Rows r = both(
        "SELECT COUNT(*), SUM(CASE WHEN XDQEXT.TVXUNPACKTEXTKEYINT(SYSTARQ.PACK_TEXT_KEY(ID), 0) "
        "= ID THEN 1 ELSE 0 END) FROM {S}.DOCS");
    EXPECT_EQ(r, (Rows{{std::to_string(kDocs.size()), std::to_string(kDocs.size())}}));
    EXPECT_EQ(both("SELECT ID FROM {S}.DOCS D, TABLE(XDQEXT.TEXTSEARCH(" + search("\"melon\" & \"kiwi\"") +
                   ", NULL, NULL)) AS T WHERE XDQEXT.TVXUNPACKTEXTKEYINT(T.KEY, 0) = D.ID"),
              (Rows{{"8"}}));
}

// The planner takes a search's rows from the cost function, which asks the
// engine: a word's documents (at least one), the same for the row-range
// function; a search argument that is no constant keeps the declared 100.
TEST_F(SearchFromSql, ThePlannerTakesASearchsRowsFromTheCostFunction) {
    // The estimate of the plan's function scan: "rows=N".
    const auto estimate = [&](const std::string& from) {
        std::string errors;
        const Rows plan = psqlRows("EXPLAIN SELECT * FROM " + compose(from, pg_), &errors);
        for (const auto& line : plan) {
            const size_t at = line.at(0).find("Function Scan on text");
            const size_t rows = line.at(0).find("rows=", at);
            if (at != std::string::npos && rows != std::string::npos)
                return line.at(0).substr(rows, line.at(0).find(' ', rows) - rows);
        }
        return "no function scan: " + errors;
    };
    const std::string props = "xdqhost.text_props('" + index_ + "')";
    for (const auto& [word, rows] : std::vector<std::pair<std::string, int>>{
             {"kiwi", 5}, {"apple", 3}, {"melon", 2}, {"nosuchword", 1}}) {
        SCOPED_TRACE(word);
        const std::string expected = "rows=" + std::to_string(rows);
        EXPECT_EQ(estimate("xdqext.textsearch('" + index_ + "', '', " + props + ", '\"" + word +
                           "\"', NULL, NULL)"),
                  expected);
        EXPECT_EQ(estimate("xdqext.textsearchrows('" + index_ + "', '', " + props + ", '\"" + word +
                           "\"', NULL, NULL, 0, 0, 0)"),
                  expected);
    }
    EXPECT_EQ(
        estimate("{S}.docs d, xdqext.textsearch('" + index_ + "', '', " + props + ", d.body, NULL, NULL)"),
        "rows=100");
}

// TEXTSEARCHROWS: a range of the hits by ResultFirstRow and ResultNumberRows
// (0: all from the first row on); in every row the total, which counts every
// hit although the ranked search keeps only the rows asked for, and
// occurrence positions of 392 bytes and 16 per occurrence up to the
// NumberOfHits cap.
TEST_F(SearchFromSql, TheRowRangeFunctionGivesRangesTotalsAndPositions) {
    int matching = 0;
    for (const auto& doc : kDocs) matching += occurrences(doc.second, "kiwi") > 0;
    ASSERT_EQ(matching, 5);
    struct Case {
        int first, count, cap, rows;
    };
    for (const Case& c : {Case{0, 0, 9, 5}, Case{0, 2, 9, 2}, Case{3, 10, 9, 2}, Case{4, 1, 9, 1},
                          Case{10, 5, 9, 0}, Case{0, 0, 2, 5}}) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.count) + " cap " +
                     std::to_string(c.cap));
        const std::string cap = std::to_string(c.cap);
        const Rows r = both(
            "SELECT COUNT(*), SUM(CASE WHEN T.TOTAL = " + std::to_string(matching) +
            " THEN 1 ELSE 0 END), SUM(CASE WHEN LENGTH(T.POSITIONS) = 392 + 16 * (CASE WHEN T.MATCHES > " +
            cap + " THEN " + cap +
            " ELSE T.MATCHES END) THEN 1 ELSE 0 END) FROM TABLE(XDQEXT.TEXTSEARCHROWS(" + search("\"kiwi\"") +
            ", NULL, NULL, " + std::to_string(c.first) + ", " + std::to_string(c.count) + ", " + cap +
            ")) AS T");
        const std::string n = std::to_string(c.rows);
        EXPECT_EQ(r, (Rows{{n, c.rows ? n : "-", c.rows ? n : "-"}}));
    }
}

// The positions of the row-range function turn, through TEXTHIGHLIGHT, every
// matching document into its text with each occurrence of the word tagged.
TEST_F(SearchFromSql, TheHighlightFunctionTagsEveryOccurrence) {
    for (const std::string word : {"apple", "kiwi"}) {
        SCOPED_TRACE(word);
        Rows expected;
        for (const auto& [id, body] : kDocs) {
            if (occurrences(body, word) == 0) continue;
            std::istringstream in(body);
            std::string tagged;
            for (std::string w; in >> w;)
                tagged += (tagged.empty() ? "" : " ") + (w == word ? "<b>" + w + "</b>" : w);
            expected.push_back({std::to_string(id), tagged});
        }
        EXPECT_EQ(
            both("SELECT D.ID, XDQEXT.TEXTHIGHLIGHT(D.BODY, T.POSITIONS, 'TAGS=(\"<b>\",\"</b>\")') "
                 "FROM {S}.DOCS D, TABLE(XDQEXT.TEXTSEARCHROWS(" +
                 search("\"" + word + "\"") +
                 ", NULL, NULL, 0, 0, 100)) AS T WHERE T.KEY = SYSTARQ.PACK_TEXT_KEY(D.ID) ORDER BY D.ID"),
            expected);
    }
}

// STEMMED FORM OF finds the word and the forms that share one of its stems
// with it; the plain word finds itself only. The rows: ID and the match
// count of every matching document.
TEST_F(SearchFromSql, AStemmedSearchFindsTheWordAndItsInflectedForms) {
    const std::vector<std::pair<std::string, Rows>> cases = {
        {"\"database\"", {{"9", "1"}}},
        {"STEMMED FORM OF \"database\"", {{"9", "2"}}},
        {"STEMMED FORM OF \"databases\"", {{"9", "2"}}},
        {"STEMMED FORM OF \"index\"", {{"10", "3"}}},
        {"STEMMED FORM OF \"indexing\"", {{"10", "3"}}},
        {"STEMMED FORM OF \"apple\"", {{"1", "1"}, {"2", "2"}, {"3", "3"}}},
    };
    for (const auto& [argument, hits] : cases) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(both("SELECT ID, " + scalar("TEXTMATCHCOUNT", argument) + " FROM {S}.DOCS WHERE " +
                       scalar("TEXTMATCH", argument) + " = 1 ORDER BY ID"),
                  hits);
    }
}

// EXPANSION LIMIT n lets a masked term expand to n words ("data%" gives
// database and databases); more words fail the statement with 38909 and the
// message that says so.
TEST_F(SearchFromSql, TheExpansionLimitIsTheLargestNumberOfWordsOfAMask) {
    for (const char* limit : {"2", "3"}) {
        const std::string argument = std::string("EXPANSION LIMIT ") + limit + " \"data%\"";
        EXPECT_EQ(both("SELECT ID, " + scalar("TEXTMATCHCOUNT", argument) + " FROM {S}.DOCS WHERE " +
                       scalar("TEXTMATCH", argument) + " = 1"),
                  (Rows{{"9", "2"}}))
            << limit;
    }
    const std::string text =
        "SELECT ID FROM {S}.DOCS WHERE " + scalar("TEXTMATCH", "EXPANSION LIMIT 1 \"data%\"") + " = 1";
    const Outcome o = execute(text);
    EXPECT_EQ(o.rc, SQL_ERROR);
    ASSERT_FALSE(o.diags.empty());
    EXPECT_EQ(o.diags[0].state, "38909") << o.diags[0].message;
    const char* const message = "TVX0309E A masked term of the search argument matches more index words";
    EXPECT_NE(o.diags[0].message.find(message), std::string::npos) << o.diags[0].message;
    std::string errors;
    EXPECT_EQ(psqlRows(compose(text, pg_), &errors), Rows{});
    EXPECT_NE(errors.find(message), std::string::npos) << errors;
}

// A wrong highlight option is reported at the final call: the statement
// fails with its SQLSTATE and message, through the call-level interface and
// through psql.
TEST_F(SearchFromSql, AWrongHighlightOptionFailsTheStatement) {
    struct Case {
        const char* options;
        const char* state;
        const char* message;
    };
    for (const Case& c : {Case{"TAGS=(\"<b>\")", "38600", "TVX0452E The option \"TAGS\""},
                          Case{"TAGS=(\"<b>", "38600", "TVX0452E The option \"TAGS\""},
                          Case{"WINDOW_NUMBER=-1", "38600", "TVX0452E The option \"WINDOW_NUMBER\""},
                          Case{"FORMAT=\"HTML\"", "38600", "TVX0451E The format \"HTML\""},
                          Case{"FORMAT=\"TEXT\" MODEL_NAME=\"m\"", "38748", "TVX0148E"},
                          Case{"SECTIONS=(\"chapter\")", "38607", "TVX0007W The section \"chapter\""}}) {
        SCOPED_TRACE(c.options);
        const std::string text = "SELECT D.ID, XDQEXT.TEXTHIGHLIGHT(D.BODY, T.POSITIONS, '" +
                                 std::string(c.options) + "') FROM {S}.DOCS D, TABLE(XDQEXT.TEXTSEARCHROWS(" +
                                 search("\"apple\"") +
                                 ", NULL, NULL, 0, 0, 100)) AS T WHERE T.KEY = SYSTARQ.PACK_TEXT_KEY(D.ID)";
        const Outcome o = execute(text);
        EXPECT_EQ(o.rc, SQL_ERROR);
        ASSERT_FALSE(o.diags.empty());
        EXPECT_EQ(o.diags[0].state, c.state) << o.diags[0].message;
        EXPECT_NE(o.diags[0].message.find(c.message), std::string::npos) << o.diags[0].message;
        std::string errors;
        EXPECT_EQ(psqlRows(inPostgres(compose(text, pg_)), &errors), Rows{});
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_NE(errors.find("SQLSTATE " + std::string(c.state)), std::string::npos) << errors;
    }
}

// The word break has no null indicator of its own: from SQL it gives its
// value, the first word (the words are ended by NULs).
TEST_F(SearchFromSql, TheWordBreakGivesItsValue) {
    Rows expected;
    for (const auto& [id, body] : kDocs)
        expected.push_back({std::to_string(id), body.substr(0, body.find(' '))});
    EXPECT_EQ(both("SELECT ID, XDQEXT.SBCSWORDBREAK(CAST(BODY AS VARCHAR(4000))) FROM {S}.DOCS ORDER BY ID"),
              expected);
    // An empty input has no word: an empty value, not NULL.
    EXPECT_EQ(both("SELECT XDQEXT.SBCSWORDBREAK(''), XDQEXT.SBCSWORDBREAK('  alpha beta') FROM {S}.DOCS "
                   "WHERE ID = 1"),
              (Rows{{"", "alpha"}}));
}

// A search argument with a syntax error fails the statement with 38757 and
// the compiler's message.
TEST_F(SearchFromSql, ASyntaxErrorFailsTheStatement) {
    for (const char* function : {"TEXTMATCH", "TEXTMATCHCOUNT", "TEXTSCORE"}) {
        SCOPED_TRACE(function);
        SQLHSTMT h = nullptr;
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
        stmts_.push_back(h);
        const std::string text =
            compose("SELECT ID, " + scalar(function, "\"apple\" & & \"kiwi\"") + " FROM {S}.DOCS", schema_);
        SQLRETURN rc = SQLExecDirect(h, sqlText(text), SQL_NTS);
        if (rc == SQL_SUCCESS) rc = SQLFetch(h);
        EXPECT_EQ(rc, SQL_ERROR);
        const Diag d = diag(SQL_HANDLE_STMT, h);
        EXPECT_EQ(d.state, "38757") << d.message;
        EXPECT_NE(d.message.find("TVX0157E"), std::string::npos) << d.message;
        SQLFreeStmt(h, SQL_CLOSE);
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    }
}

// An unknown section: the rows come back, with the warning 01H07 that names
// the section.
TEST_F(SearchFromSql, AnUnknownSectionReturnsTheRowsWithAWarning) {
    const Outcome o = execute("SELECT ID, " + scalar("TEXTMATCH", "SECTIONS (\"chapter\") \"apple\"") +
                              " FROM {S}.DOCS ORDER BY ID");
    EXPECT_EQ(o.rc, SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(o.rows.size(), kDocs.size());
    for (size_t i = 0; i < kDocs.size(); ++i) {
        EXPECT_EQ(o.rows[i][0], std::to_string(kDocs[i].first));
        EXPECT_TRUE(o.rows[i][1] == "0" || o.rows[i][1] == "1")
            << "row " << o.rows[i][0] << ": " << o.rows[i][1];
    }
    ASSERT_FALSE(o.diags.empty());
    EXPECT_EQ(o.diags[0].state, "01H07") << o.diags[0].message;
    EXPECT_NE(o.diags[0].message.find("chapter"), std::string::npos) << o.diags[0].message;

    // Once per call site, not once per row: two functions, two warnings.
    std::string errors;
    const std::string argument = "SECTIONS (\"chapter\") \"apple\"";
    EXPECT_EQ(psqlRows(compose("SELECT COUNT(*) FROM {S}.DOCS WHERE " + scalar("TEXTMATCH", argument) +
                                   " + " + scalar("TEXTMATCHCOUNT", argument) + " >= 0",
                               pg_),
                       &errors),
              (Rows{{std::to_string(kDocs.size())}}));
    size_t warnings = 0;
    for (size_t at = errors.find("WARNING:"); at != std::string::npos; at = errors.find("WARNING:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << errors;
}

// Another process holds the index's exclusive lock: the statement fails with
// the lock conflict; once the holder is gone the search runs (and the lock
// table is empty afterwards, as after every test).
TEST_F(SearchFromSql, AnExclusiveLockOfAnotherProcessFailsTheStatement) {
    const std::string apple =
        "SELECT COUNT(*) FROM {S}.DOCS WHERE " + scalar("TEXTMATCH", "\"apple\"") + " = 1";
    std::string held;
    const Outcome o = underExclusiveLock(apple, &held);
    ASSERT_EQ(held, "held");
    EXPECT_EQ(o.rc, SQL_ERROR);
    ASSERT_FALSE(o.diags.empty());
    EXPECT_EQ(o.diags[0].state, "38716") << o.diags[0].message;
    EXPECT_NE(o.diags[0].message.find("TVX0116E"), std::string::npos) << o.diags[0].message;

    EXPECT_EQ(both(apple), (Rows{{"3"}}));
}

// The session's server process keeps its lock-service attachment, and sees
// the service stop and start again: the statement after the stop fails as
// with no service; after the restart the session's searches run, lock in
// the new service's table (empty after them, as another process counts it)
// and are refused while another process holds the index's exclusive lock
// there.
TEST_F(SearchFromSql, TheSessionSeesTheLockServiceStopAndStartAgain) {
    const std::string melon = "\"melon\"";
    EXPECT_EQ(idsFound(melon), (std::vector<int>{7, 8}));
    world->stopLocks();
    const std::string apple =
        "SELECT COUNT(*) FROM {S}.DOCS WHERE " + scalar("TEXTMATCH", "\"apple\"") + " = 1";
    const Outcome stopped = execute(apple);
    EXPECT_EQ(stopped.rc, SQL_ERROR);
    ASSERT_FALSE(stopped.diags.empty());
    EXPECT_EQ(stopped.diags[0].state, "38784") << stopped.diags[0].message;
    EXPECT_NE(stopped.diags[0].message.find("TVX0184E"), std::string::npos) << stopped.diags[0].message;

    ASSERT_TRUE(world->startLocks()) << world->locksSaid();
    EXPECT_EQ(idsFound(melon), (std::vector<int>{7, 8}));
    EXPECT_EQ(locksHeld(), "locks 0\n");

    std::string held;
    const Outcome blocked = underExclusiveLock(apple, &held);
    ASSERT_EQ(held, "held");
    EXPECT_EQ(blocked.rc, SQL_ERROR);
    ASSERT_FALSE(blocked.diags.empty());
    EXPECT_NE(blocked.diags[0].message.find("TVX0116E"), std::string::npos) << blocked.diags[0].message;
    EXPECT_EQ(both(apple), (Rows{{"3"}}));
}

// The session's server process keeps what its searches opened: a change of
// the index by another process (documents added or removed, a merge, a
// rebuild) is seen by the session's next statement, every statement in
// turn searching more than once, so a kept index serves before each change.
TEST_F(SearchFromSql, TheSessionsNextSearchSeesAnotherProcessesChange) {
    const std::string base = world->dir + "/" + index_ + "/idx/NODE0000 " + index_;
    auto change = [&](const char* mode, const std::vector<std::pair<int, std::string>>& docs) {
        ASSERT_TRUE(asOwner(std::string(TVX_TEST_INDEXER) + " " + mode + " " + base + " " +
                            documentsFile(std::string(mode + 2), docs)))
            << mode;
    };
    const std::string melon = "\"melon\"";
    EXPECT_EQ(idsFound(melon), (std::vector<int>{7, 8}));
    change("--add", {{11, "melon plum"}, {12, "plum"}});
    EXPECT_EQ(idsFound(melon), (std::vector<int>{7, 8, 11}));
    EXPECT_EQ(idsFound("\"plum\""), (std::vector<int>{11, 12}));
    change("--remove", {{7, ""}, {12, ""}});
    EXPECT_EQ(idsFound(melon), (std::vector<int>{8, 11}));
    EXPECT_EQ(idsFound("\"plum\""), (std::vector<int>{11}));
    ASSERT_TRUE(asOwner(std::string(TVX_TEST_INDEXER) + " --merge " + base));
    EXPECT_EQ(idsFound(melon), (std::vector<int>{8, 11}));
    change("--rebuild", {{13, "melon"}});
    EXPECT_EQ(idsFound(melon), (std::vector<int>{13}));
    EXPECT_EQ(idsFound("\"kiwi\""), (std::vector<int>{}));
}

// An index unregistered after the session searched it fails the session's
// next search as any unregistered index does; registered again under the
// same name over other files, its new documents are the ones found.
TEST_F(SearchFromSql, AnUnregisteredOrReregisteredIndexIsNotSearchedThroughWhatWasKept) {
    const std::string melon = "\"melon\"";
    const std::string count =
        "SELECT COUNT(*) FROM TABLE(XDQEXT.TEXTSEARCH(" + search(melon) + ", NULL, NULL)) AS T";
    EXPECT_EQ(idsFound(melon), (std::vector<int>{7, 8}));
    EXPECT_EQ(idsFound(melon), (std::vector<int>{7, 8}));
    const std::string other = world->dir + "/" + index_ + "-other";
    ASSERT_TRUE(asOwner("mkdir -p -m 0755 " + other + "/idx/NODE0000 " + other + "/work/NODE0000"));
    ASSERT_TRUE(asOwner(std::string(TVX_TEST_INDEXER) + " " + other + "/idx/NODE0000 " + index_ + " " +
                        documentsFile("other", {{21, "melon"}, {22, "melon kiwi"}})));

    const KitRun gone = kitSql("CALL XDQHOST.UNREGISTER_TEXT_INDEX('" + index_ + "');\n");
    ASSERT_EQ(gone.exitCode, 0) << gone.errors;
    registered_ = false;
    const Outcome unregistered = execute(count);
    EXPECT_EQ(unregistered.rc, SQL_ERROR);
    EXPECT_TRUE(unregistered.rows.empty());
    ASSERT_FALSE(unregistered.diags.empty());
    EXPECT_EQ(unregistered.diags[0].state, "42704") << unregistered.diags[0].message;
    EXPECT_NE(unregistered.diags[0].message.find("text index " + index_ + " is not registered"),
              std::string::npos)
        << unregistered.diags[0].message;

    const KitRun again = kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + index_ + "',\n'" + other +
                                "/idx',\n'" + other + "/work', 256);\n");
    ASSERT_EQ(again.exitCode, 0) << again.errors;
    registered_ = true;
    EXPECT_EQ(idsFound(melon), (std::vector<int>{21, 22}));
    EXPECT_EQ(idsFound(melon), (std::vector<int>{21, 22}));
}

// Many statements in one session leave the server process with the files,
// mappings and memory it had after the first few: nothing a search opens (the
// index's handles and files, the lock service's connection) stays behind
// per statement.
TEST_F(SearchFromSql, ManyStatementsInOneSessionLeakNothing) {
    const Rows pid = rows("SELECT PG_BACKEND_PID()");
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    ASSERT_EQ(pid.size(), 1u);
    const std::string proc = "/proc/" + pid[0][0];
    // The server's own files and mappings (its cluster's relation files,
    // which it opens as other sessions' DDL resets its caches, its dynamic
    // shared memory, anonymous memory) come and go on their own; what a
    // search could leave behind is everything else.
    const std::string cluster = kitRoot() + "/" + kInstance + "/pg/";
    auto own = [&](const std::string& path) {
        return path.empty() || path[0] == '[' || path.rfind(cluster, 0) == 0 ||
               path.rfind("/dev/shm/PostgreSQL.", 0) == 0 || path.rfind("/SYSV", 0) == 0;
    };
    auto entries = [&](const std::string& what) {
        std::vector<std::string> kept;
        if (what == "fd") {
            for (const auto& e : std::filesystem::directory_iterator(proc + "/fd")) {
                std::error_code ec;
                const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
                if (!own(target)) kept.push_back(target);
            }
        } else {
            std::istringstream in(readFile(proc + "/maps"));
            for (std::string line; std::getline(in, line);) {
                // address, mode, offset, device, inode, then the path
                std::istringstream fields(line);
                std::string skip, path;
                for (int i = 0; i < 5; ++i) fields >> skip;
                std::getline(fields >> std::ws, path);
                if (!own(path)) kept.push_back(path);
            }
        }
        std::sort(kept.begin(), kept.end());
        return kept;
    };
    auto residentKb = [&] {
        std::istringstream in(readFile(proc + "/status"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1L;
    };
    const std::string match =
        "SELECT COUNT(*) FROM {S}.DOCS WHERE " + scalar("TEXTMATCH", "\"kiwi\"") + " = 1";
    auto statements = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(rows(match), (Rows{{"5"}})) << i;
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
            ASSERT_EQ(idsFound(i % 2 == 0 ? "\"melon\"" : "\"banana\" & \"cherry\""),
                      i % 2 == 0 ? (std::vector<int>{7, 8}) : (std::vector<int>{4, 5}))
                << i;
        }
    };
    statements(20);
    const std::vector<std::string> files = entries("fd"), maps = entries("maps");
    const long resident = residentKb();
    statements(200);
    EXPECT_EQ(entries("fd"), files);
    EXPECT_EQ(entries("maps"), maps);
    EXPECT_LT(residentKb() - resident, 2048) << "kB more after 400 more statements";
}

// The scripts: the create script declares the routines not fenced and
// threadsafe under their specific names, the drop script removes every one
// of them, and the create script runs again afterwards.
TEST_F(SearchFromSql, TheScriptsCreateAndDropTheFunctions) {
    const std::string routines =
        "SELECT SPECIFICNAME, FENCED, THREADSAFE FROM SYSCAT.ROUTINES WHERE ROUTINESCHEMA = 'XDQEXT' "
        "ORDER BY SPECIFICNAME";
    Rows expected;
    for (const char* name : {"TVX1A1", "TVX1B1", "TVX1C1", "TVX21", "TVX4D1", "TVX4D2", "TVXBE1", "TVXU1",
                             "TVXU2", "TVXU3", "TVXU4", "TVXU5", "TVXU6", "TVXU7", "TVXU8", "TVXU9"})
        expected.push_back({name, "N", "Y"});
    EXPECT_EQ(rows(routines), expected);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);

    const KitRun dropped = kitScript("tvxdudf.ddl");
    EXPECT_EQ(dropped.exitCode, 0) << dropped.errors;
    EXPECT_EQ(rows(routines), Rows{});
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    Diag d;
    SQLHSTMT h = nullptr;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS);
    stmts_.push_back(h);
    EXPECT_EQ(
        SQLExecDirect(
            h, sqlText(compose("SELECT " + scalar("TEXTMATCH", "\"apple\"") + " FROM {S}.DOCS", schema_)),
            SQL_NTS),
        SQL_ERROR);
    EXPECT_EQ(diag(SQL_HANDLE_STMT, h).state, "42884");
    SQLFreeStmt(h, SQL_CLOSE);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);

    const KitRun created = kitScript("tvxcudf.ddl");
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    EXPECT_EQ(rows(routines), expected);
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM {S}.DOCS WHERE " + scalar("TEXTMATCH", "\"apple\"") + " = 1"),
              (Rows{{"3"}}));
}

}  // namespace
