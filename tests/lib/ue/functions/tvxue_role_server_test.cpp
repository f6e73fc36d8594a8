// Whose rights a search from SQL answers for, on the host tests' kit
// instance, over the test's DOCS as an index of the product's catalog:
//
// The effective role: the current user at the call, as PostgreSQL checks a
// SELECT written in the same place: after SET ROLE, inside SECURITY DEFINER
// functions of a rightless role and of a reader, and for an index over a
// view, whose tables are read as the view reads them.
//
// Row security: a table whose policy hides rows from a role: every function
// refuses that role (TVX0314E, 42501), so no hidden key is returned and no
// hidden row can be probed; users row security does not apply to answer.
//
// The whole property string: it must be the index's own: another instance
// path (no thesaurus is read from it), another instance name, fields no
// index has, and for a reader any byte the catalog's string does not hold,
// are refused.
//
// Quiet refusals: a rightless role's malformed calls are refused before the
// string is decoded and leave the diagnostic log nearly as it was; a
// reader's malformed call keeps its decoding error.
#include <sys/stat.h>

#include <cstdio>

#include "tests/lib/ue/functions/tvxue_catalog_server_fixture.h"

namespace {

using namespace sqlfunctest;

// The pieces of a property string: the 20 bytes of fixed fields and the
// four counted texts (work directory, index directory, instance path,
// instance name).
struct PropsPieces {
    std::string head;
    std::vector<std::string> texts;

    explicit PropsPieces(const std::string& props) : head(props.substr(0, 20)) {
        for (size_t at = 20; at + 2 <= props.size();) {
            const size_t n =
                (static_cast<unsigned char>(props[at]) << 8) | static_cast<unsigned char>(props[at + 1]);
            texts.push_back(props.substr(at + 2, n - 1));
            at += 2 + n;
        }
    }
    std::string bytes() const {
        std::string p = head;
        for (const std::string& t : texts) {
            const size_t n = t.size() + 1;
            p += static_cast<char>(n >> 8);
            p += static_cast<char>(n & 0xFF);
            p += t + '\0';
        }
        return p;
    }
};

class RoleSearch : public SearchAuthority {
protected:
    void TearDown() override {
        admin("ALTER ROLE " + pgName(kDataAccess) + " NOBYPASSRLS;");
        SearchAuthority::TearDown();
    }

    // The search of "apple" (3 rows) in PostgreSQL's form, with the
    // properties that `props` gives.
    std::string pgCount(const std::string& props) const {
        return "SELECT count(*) FROM xdqext.textsearch('" + index_ + "', '', " + props +
               ", '\"apple\"', NULL, NULL)";
    }
    std::string pgProps() const { return "xdqhost.text_props('" + index_ + "')"; }
    static std::string pgBytes(const std::string& props) {
        return "'\\x" + tvxtest::hexText(props) + "'::bytea";
    }

    static bool refusedAs(const std::string& outcome, const std::string& user,
                          const char* message = "TVX0143E") {
        return outcome.find("42501") != std::string::npos && outcome.find(message) != std::string::npos &&
               outcome.find("\"" + user + "\"") != std::string::npos;
    }
};

// ------------------------------------------------------------ the effective role

// A superuser's session that SET ROLEs to a role without SELECT is refused
// as that role's SELECT is, and answers again after RESET ROLE; so is a
// statement whose role changes between its rows; after a GRANT the role
// answers, in a session that began as the superuser.
TEST_F(RoleSearch, SetRoleSearchesAsTheRole) {
    const std::string reader = pgName(kReader);
    EXPECT_NE(asSuperuser("SET ROLE " + reader + "; SELECT count(*) FROM {S}.docs;").find("42501"),
              std::string::npos);
    // The property function's string and the same bytes written out.
    for (const std::string& props : {pgProps(), pgBytes(props_)}) {
        const std::string o =
            asSuperuser(pgCount(props) + ";\nSET ROLE " + reader + ";\n" + pgCount(props) + ";\n");
        EXPECT_EQ(o.substr(0, 2), "3\n") << o;
        EXPECT_TRUE(refusedAs(o, kReader)) << o;
        EXPECT_EQ(asSuperuser("SET ROLE " + reader + "; RESET ROLE;\n" + pgCount(props) + ";"), "3");
    }
    // One call site, many rows: the role changes after the first row, whose
    // check the statement's search kept.
    const std::string perRow = asSuperuser(
        "SELECT xdqext.textmatch(systarq.pack_text_key(id), '" + index_ + "', '', " + pgBytes(props_) +
        ", '\"apple\"'), set_config('role', '" + reader + "', true) IS NOT NULL FROM {S}.docs;");
    EXPECT_TRUE(refusedAs(perRow, kReader)) << perRow;

    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(asSuperuser("SET ROLE " + reader + ";\n" + pgCount(pgProps()) + ";"), "3");
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// A SECURITY DEFINER function of a rightless role refuses the superuser who
// calls it, as its SELECT of the table does; one of a reader answers the
// rightless role it is granted to, which is refused outside it.
TEST_F(RoleSearch, SecurityDefinerFunctionsSearchAsTheirOwner) {
    const std::string reader = pgName(kReader), owner = pgName(kDataAccess);
    const std::string define =
        "CREATE FUNCTION {S}.%N() RETURNS bigint LANGUAGE sql SECURITY DEFINER AS $$ %B $$;\n"
        "ALTER FUNCTION {S}.%N() OWNER TO %O;\n";
    auto function = [&](const std::string& name, const std::string& body, const std::string& to) {
        std::string d = define;
        for (const auto& [from, with] :
             std::vector<std::pair<std::string, std::string>>{{"%N", name}, {"%B", body}, {"%O", to}})
            for (size_t at; (at = d.find(from)) != std::string::npos;) d.replace(at, from.size(), with);
        return d;
    };
    ASSERT_TRUE(admin(compose("GRANT USAGE ON SCHEMA {S} TO " + reader + ", " + owner + ";\n" +
                                  "GRANT SELECT ON {S}.docs TO " + owner + ";\n" +
                                  function("rightless_search", pgCount(pgProps()), reader) +
                                  function("rightless_select", "SELECT count(*) FROM {S}.docs", reader) +
                                  function("reader_search", pgCount(pgProps()), owner) +
                                  "REVOKE ALL ON FUNCTION {S}.reader_search() FROM PUBLIC;\n"
                                  "GRANT EXECUTE ON FUNCTION {S}.reader_search() TO " +
                                  reader + ";\n",
                              pg_)));

    EXPECT_NE(asSuperuser("SELECT {S}.rightless_select();").find("42501"), std::string::npos);
    EXPECT_TRUE(refusedAs(asSuperuser("SELECT {S}.rightless_search();"), kReader));
    EXPECT_EQ(asSuperuser("SELECT {S}.reader_search();"), "3");

    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();
    EXPECT_EQ(outcomes(session, {"VALUES {S}.READER_SEARCH()"}), (std::vector<std::string>{"3"}));
    EXPECT_TRUE(refusedFor(outcomes(session, statements(index_, bytes(props_)))[0], kReader));
    EXPECT_EQ(outcomes(session, {"VALUES {S}.READER_SEARCH()"}), (std::vector<std::string>{"3"}));
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// An index over a view answers whom a SELECT of the view answers: a reader
// of the view alone while the view reads its table with its owner's
// rights; not that reader once the view reads as its reader
// (security_invoker); and the table's row security counts for the user the
// view reads the table as.
TEST_F(RoleSearch, AnIndexOverAViewAnswersAsTheViewReads) {
    const std::string reader = pgName(kReader);
    ASSERT_TRUE(
        admin(compose("CREATE VIEW {S}.docsv AS SELECT * FROM {S}.docs;\n"
                      "GRANT USAGE ON SCHEMA {S} TO " +
                          reader + ";\nGRANT SELECT ON {S}.docsv TO " + reader + ";\n",
                      pg_)));
    sql("UPDATE XDQEXT.TTEXTCOLUMNS SET TABLENAME = 'DOCSV', TABLETYPE = 'V' WHERE INDEXIDENTIFIER = '" +
        index_ + "'");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();
    const std::vector<std::string> search = {statements(index_, bytes(props_))[0],
                                             "SELECT COUNT(*) FROM {S}.DOCSV"};
    const struct {
        const char* name;
        std::string change;
        std::string searched, selected;
    } cases[] = {
        {"the view reads as its owner", "", "3", "10"},
        {"the view reads as its reader", "ALTER VIEW {S}.docsv SET (security_invoker = true);", "refused",
         "42501"},
        {"and the reader may read the table", "GRANT SELECT ON {S}.docs TO " + reader + ";", "3", "10"},
        {"whose row security hides rows",
         "ALTER TABLE {S}.docs ENABLE ROW LEVEL SECURITY; CREATE POLICY few ON {S}.docs USING (id % 5 = 0);",
         "row security", "2"},
        {"read as the view's owner again", "ALTER VIEW {S}.docsv SET (security_invoker = false);", "3", "10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change.empty() || admin(compose(c.change, pg_)));
        const std::vector<std::string> o = outcomes(session, search);
        if (c.searched == "refused")
            EXPECT_TRUE(refusedFor(o[0], kReader)) << o[0];
        else if (c.searched == "row security")
            EXPECT_TRUE(refusedAs(o[0], kReader, "TVX0314E")) << o[0];
        else
            EXPECT_EQ(o[0], c.searched);
        EXPECT_EQ(o[1].substr(0, c.selected.size()), c.selected) << o[1];
    }
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// ------------------------------------------------------------ row security

// With a policy that shows the reader 2 of the 10 rows, every function
// refuses the reader, for a word of a hidden row and one of a shown row
// alike: no hidden key is returned and no hidden key can be probed. A
// BYPASSRLS role, the table's owner and a superuser answer; the owner not
// once the table forces row security on it; the reader again once row
// security is off.
TEST_F(RoleSearch, HiddenRowsAreNeitherReturnedNorProbed) {
    const std::string reader = pgName(kReader), other = pgName(kDataAccess);
    ASSERT_TRUE(admin(compose("GRANT USAGE ON SCHEMA {S} TO " + reader + ", " + other + ";\n" +
                                  "GRANT SELECT ON {S}.docs TO " + reader + ", " + other + ";\n" +
                                  "ALTER TABLE {S}.docs ENABLE ROW LEVEL SECURITY;\n"
                                  "CREATE POLICY few ON {S}.docs FOR SELECT USING (id % 5 = 0);\n",
                              pg_)));
    RoleSession readerSession(kReader), otherSession(kDataAccess);
    ASSERT_TRUE(readerSession.connected()) << readerSession.error();
    ASSERT_TRUE(otherSession.connected()) << otherSession.error();
    EXPECT_EQ(outcomes(readerSession, {"SELECT COUNT(*) FROM {S}.DOCS"}), (std::vector<std::string>{"2"}));

    std::vector<std::string> probes = statements(index_, bytes(props_));  // row 1 is hidden, holds "apple"
    for (const std::string& p : statements(index_, "XDQHOST.TEXT_PROPS('" + index_ + "')"))
        probes.push_back(p);
    probes.push_back("VALUES XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(10), '" + index_ + "', '', " +
                     bytes(props_) + ", '\"indexes\"')");
    probes.push_back("VALUES LENGTH(XDQHOST.TEXT_PROPS('" + index_ + "'))");
    for (const std::string& o : outcomes(readerSession, probes))
        EXPECT_TRUE(refusedAs(o, kReader, "TVX0314E")) << o;

    const std::string count = statements(index_, bytes(props_))[0];
    const struct {
        const char* name;
        std::string change;
        std::string reader, other, superuser;
    } cases[] = {
        {"the other role is not subject either", "", "row security", "row security", "3"},
        {"BYPASSRLS", "ALTER ROLE " + other + " BYPASSRLS;", "row security", "3", "3"},
        {"the owner without FORCE",
         "ALTER ROLE " + other + " NOBYPASSRLS; ALTER TABLE {S}.docs OWNER TO " + other + ";", "row security",
         "3", "3"},
        {"the owner with FORCE", "ALTER TABLE {S}.docs FORCE ROW LEVEL SECURITY;", "row security",
         "row security", "3"},
        {"row security off", "ALTER TABLE {S}.docs DISABLE ROW LEVEL SECURITY;", "3", "3", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change.empty() || admin(compose(c.change, pg_)));
        const std::string r = outcomes(readerSession, {count})[0], o = outcomes(otherSession, {count})[0];
        if (c.reader == "row security")
            EXPECT_TRUE(refusedAs(r, kReader, "TVX0314E")) << r;
        else
            EXPECT_EQ(r, c.reader);
        if (c.other == "row security")
            EXPECT_TRUE(refusedAs(o, kDataAccess, "TVX0314E")) << o;
        else
            EXPECT_EQ(o, c.other);
        EXPECT_EQ(asSuperuser(pgCount(pgProps()) + ";"), c.superuser);
    }
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// ------------------------------------------------------------ the whole property string

// The index's own string with another instance is refused for a reader and
// for a superuser alike: another instance path (one that holds a thesaurus
// which, read, would add the rows of "melon"), "/etc", another instance
// name; with its own instance the same argument fails only because this
// instance has no such thesaurus (TVX0180E).
TEST_F(RoleSearch, AnotherInstanceIsRefusedAndNoThesaurusIsRead) {
    const std::string fake = world->dir + "/" + index_ + "-inst";
    const std::string thes = fake + "/xdqext/thes";
    ASSERT_TRUE(asOwner("mkdir -p -m 0755 " + thes));
    const std::string definition = fake + "/fruit.def";
    std::ofstream(definition) << ":WORDS:SYNONYM\napple\nmelon\n";
    ::chmod(definition.c_str(), 0644);
    ASSERT_TRUE(asOwner(std::string(TVX_TEST_INSTALL) + "/bin/xdqextth -f " + definition +
                        " -ccsid 1208 -t " + thes + " -quiet"));
    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();

    const std::string argument = "THESAURUS \"fruit\" EXPAND SYNONYM TERM OF \"apple\"";
    auto statementsFor = [&](const std::string& props) {
        const std::string args = "'" + index_ + "', '', " + bytes(props) + ", '" + argument + "'";
        return std::vector<std::string>{
            "SELECT COUNT(*) FROM TABLE(XDQEXT.TEXTSEARCH(" + args + ", NULL, NULL)) AS T",
            "VALUES XDQEXT.TEXTMATCH(SYSTARQ.PACK_TEXT_KEY(7), " + args + ")"};
    };
    auto withInstance = [&](const std::string& path, const std::string& name) {
        PropsPieces p(props_);
        p.texts.at(2) = path;
        p.texts.at(3) = name;
        return p.bytes();
    };
    const PropsPieces own(props_);
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {fake, own.texts.at(3)}, {"/etc", own.texts.at(3)}, {own.texts.at(2), "INSTX"}}) {
        SCOPED_TRACE(path + " " + name);
        const std::string forged = withInstance(path, name);
        for (const std::string& o : outcomes(session, statementsFor(forged)))
            EXPECT_TRUE(refusedFor(o, kReader)) << o;
        const std::string super =
            asSuperuser("SELECT count(*) FROM xdqext.textsearch('" + index_ + "', '', " + pgBytes(forged) +
                        ", '" + argument + "', NULL, NULL);");
        EXPECT_NE(super.find("42501"), std::string::npos) << super;
        EXPECT_NE(super.find("TVX0143E"), std::string::npos) << super;
    }
    for (const std::string& o : outcomes(session, statementsFor(props_)))
        EXPECT_NE(o.find("TVX0180E"), std::string::npos) << o;
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// Fixed fields that no index has fail with the decoder's error, for a
// reader and for a superuser: a partition that is no number, 65535
// partitions, a key length of -1; they never answer as the index's own.
TEST_F(RoleSearch, FieldsNoIndexHasFail) {
    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();
    auto changed = [&](size_t at, const std::string& bytes) {
        PropsPieces p(props_);
        p.head.replace(at, bytes.size(), bytes);
        return p.bytes();
    };
    const struct {
        const char* name;
        std::string props;
    } cases[] = {
        {"partition abcd", changed(3, "abcd")},
        {"65535 partitions", changed(7, "\xFF\xFF")},
        {"key length -1", changed(16, "\xFF\xFF\xFF\xFF")},
    };
    // The row-range function (the second statement) checks the partition
    // fields first, with errors of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> o = outcomes(session, statements(index_, bytes(c.props)));
        for (size_t i = 0; i < o.size(); ++i) {
            EXPECT_EQ(o[i].substr(0, 2), "38") << o[i];
            if (i != 1) {
                EXPECT_NE(o[i].find("TVX0103E"), std::string::npos) << o[i];
            }
        }
        const std::string super = asSuperuser(pgCount(pgBytes(c.props)) + ";");
        EXPECT_NE(super.find("38703"), std::string::npos) << super;
    }
    EXPECT_EQ(outcomes(session, {statements(index_, bytes(props_))[0]}), (std::vector<std::string>{"3"}));
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// A reader's string must be the one the catalog row holds, byte for byte:
// a local flag or a nickname flag of its own is refused as another index's
// string is, though the directories and the instance are the index's.
TEST_F(RoleSearch, AReadersStringIsTheCatalogsOwn) {
    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();
    for (const auto& [at, flag] : std::vector<std::pair<size_t, char>>{{1, '\0'}, {2, 'N'}}) {
        SCOPED_TRACE(at);
        PropsPieces p(props_);
        ASSERT_NE(p.head[at], flag);
        p.head[at] = flag;
        for (const std::string& o : outcomes(session, statements(index_, bytes(p.bytes()))))
            EXPECT_TRUE(refusedFor(o, kReader)) << o;
    }
    EXPECT_EQ(outcomes(session, {statements(index_, bytes(props_))[0]}), (std::vector<std::string>{"3"}));
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// ------------------------------------------------------------ quiet refusals

std::uintmax_t logSize() {
    std::error_code failed;
    const std::uintmax_t n = std::filesystem::file_size(kitRoot() + "/" + kInstance + "/xdqdiag.log", failed);
    return failed ? 0 : n;
}

// 100 malformed calls of a rightless role, each refused with 42501 before
// its string is decoded, grow the diagnostic log by less than 10 KB; a
// reader's malformed string keeps the decoder's error, with one short
// record at most.
TEST_F(RoleSearch, MalformedCallsOfARightlessRoleAreRefusedQuietly) {
    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();
    const std::vector<std::string> five = statements(index_, "X'0101'");
    std::vector<std::string> hundred;
    for (int i = 0; i < 20; ++i) hundred.insert(hundred.end(), five.begin(), five.end());
    const std::uintmax_t before = logSize();
    const std::vector<std::string> refused = outcomes(session, hundred);
    const std::uintmax_t grown = logSize() - before;
    ASSERT_EQ(refused.size(), 100u);
    for (const std::string& o : refused) EXPECT_TRUE(refusedFor(o, kReader)) << o;
    EXPECT_LT(grown, 10u * 1024) << "the log grew by " << grown << " bytes";
    std::printf("100 refused malformed calls grew the diagnostic log by %ju bytes\n", grown);

    sql("GRANT SELECT ON {S}.DOCS TO USER " + std::string(kReader));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT), SQL_SUCCESS);
    const std::uintmax_t start = logSize();
    const std::vector<std::string> malformed = outcomes(session, five);
    const std::uintmax_t logged = logSize() - start;
    for (const std::string& o : malformed) {
        EXPECT_EQ(o.substr(0, 6), "38703 ") << o;
        EXPECT_NE(o.find("TVX0103E"), std::string::npos) << o;
    }
    EXPECT_LE(logged, 5u * 512) << "five malformed calls logged " << logged << " bytes";
    EXPECT_EQ(locksHeld(), "locks 0\n");
}

// The property function refuses as the search functions do, with the very
// text of their refusal, for want of SELECT and for row security.
TEST_F(RoleSearch, ThePropertyFunctionRefusesAsTheSearchFunctions) {
    RoleSession session(kReader);
    ASSERT_TRUE(session.connected()) << session.error();
    const std::string search = statements(index_, bytes(props_))[0];
    const std::string props = "VALUES XDQHOST.TEXT_PROPS('" + index_ + "')";
    // The search's failure carries the routine's detail after its message.
    auto message = [](const std::string& outcome) { return outcome.substr(0, outcome.find_first_of(";\n")); };
    const std::vector<std::string> refused = outcomes(session, {search, props});
    EXPECT_TRUE(refusedFor(refused[0], kReader)) << refused[0];
    EXPECT_EQ(message(refused[1]), message(refused[0]));

    ASSERT_TRUE(
        admin(compose("GRANT USAGE ON SCHEMA {S} TO " + pgName(kReader) + "; GRANT SELECT ON {S}.docs TO " +
                          pgName(kReader) +
                          "; ALTER TABLE {S}.docs ENABLE ROW LEVEL SECURITY; CREATE POLICY few ON {S}.docs "
                          "USING (id % 5 = 0);",
                      pg_)));
    const std::vector<std::string> hidden = outcomes(session, {search, props});
    EXPECT_TRUE(refusedAs(hidden[0], kReader, "TVX0314E")) << hidden[0];
    EXPECT_EQ(message(hidden[1]), message(hidden[0]));
}

}  // namespace
