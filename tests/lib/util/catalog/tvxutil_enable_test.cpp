// The enablement status of a database on the kit's database. The schemas
// XDQEXT and SYSTARQTS are the database's own, shared by every test: the
// statement asks about two schemas of the test's instead and names them
// back, so that the tables a test makes are the only ones it sees.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxutil.h"

namespace {

using utiltest::Failure;
using utiltest::failureOf;
using utiltest::InjectedDbms;
using utiltest::Injection;
using utiltest::Prepared;
using namespace host::cli;
using Status = TvxUtilities::EnablementStatus;

const char* const kEnablementText =
    "SELECT RTRIM(TABSCHEMA), RTRIM(TABNAME) FROM SYSCAT.TABLES WHERE TABSCHEMA IN ('XDQEXT', 'SYSTARQTS') "
    "FOR "
    "READ ONLY";

const char* const kProductTables[] = {"TDBDEFAULTS",   "TTEXTINDEXES",   "TFORMATS",         "TMODELS",
                                      "TCOMMANDLOCKS", "TCONFIGURATION", "TTEXTREPLICATION", "TTEXTCOLUMNS"};

// The server name of connections made while `name` is set.
struct InjectedInstance {
    static inline std::string name;
    static SQLRETURN getInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* length) {
        if (type != SQL_SERVER_NAME || name.empty())
            return Injection::real().SQLGetInfo(h, type, value, size, length);
        std::snprintf(static_cast<char*>(value), static_cast<size_t>(size), "%s", name.c_str());
        *length = static_cast<SQLSMALLINT>(name.size());
        return SQL_SUCCESS;
    }
};

class Enablement : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        product_ = schema_ + "P";
        textSearch_ = schema_ + "S";
        TvxUtilities::resetEnablementStatus();
        Prepared::clear();
        Prepared::changes = {
            {"RTRIM(TABSCHEMA), RTRIM(TABNAME) FROM SYSCAT.TABLES WHERE TABSCHEMA IN ('XDQEXT', 'SYSTARQTS')",
             "CASE RTRIM(TABSCHEMA) WHEN '" + product_ +
                 "' THEN 'XDQEXT' ELSE 'SYSTARQTS' END, RTRIM(TABNAME) "
                 "FROM SYSCAT.TABLES WHERE TABSCHEMA IN ('" +
                 product_ + "', '" + textSearch_ + "')"}};
        injection_.table().SQLPrepare = &Prepared::prepare;
    }
    void TearDown() override {
        TvxUtilities::resetEnablementStatus();
        UtilDb::TearDown();
        hosttest::admin("DROP SCHEMA IF EXISTS " + lower(product_) + " CASCADE; DROP SCHEMA IF EXISTS " +
                        lower(textSearch_) + " CASCADE;");
    }

    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    void make(const std::string& schema, const std::string& table) {
        run("CREATE TABLE " + schema + "." + table + " (A INTEGER)");
    }

    struct Answer {
        unsigned rc;
        Status status;
        bool textSearch;
        bool operator==(const Answer&) const = default;
    };
    Answer ask(TvxCLIConnection& connection, TvxError& error) {
        Answer a{9, TvxUtilities::NOT_ENABLED, true};
        a.rc = TvxUtilities::getEnablementStatus(connection, a.status, a.textSearch, error);
        return a;
    }
    Answer ask() {
        TvxError error;
        const Answer a = ask(*conn_, error);
        EXPECT_TRUE(utiltest::holdsNoError(error)) << utiltest::describe(error);
        return a;
    }
    // The catalog queries issued; the tables a test makes go through the
    // layer too.
    static size_t queries() {
        size_t n = 0;
        for (const std::string& text : Prepared::texts) n += text.find("SYSCAT.TABLES") != std::string::npos;
        return n;
    }

    Injection injection_;
    std::string product_, textSearch_;
};

TEST_F(Enablement, NoneSomeOrAllOfTheProductTablesAndTheHostsTextSearch) {
    struct Step {
        std::vector<std::string> productTables;  // made before the question
        std::vector<std::string> textSearchTables;
        Answer answer;
    };
    const std::vector<std::string> sevenOfEight(std::begin(kProductTables), std::end(kProductTables) - 1);
    for (const Step& s : {
             Step{{}, {}, {0, TvxUtilities::NOT_ENABLED, false}},
             Step{sevenOfEight,
                  {"SYSTSCOLUMNS", "SYSTSDEFAULTS"},
                  {0, TvxUtilities::PARTIALLY_ENABLED, false}},
             Step{{"TTEXTCOLUMNS", "TOTHER"}, {}, {0, TvxUtilities::ENABLED, false}},
             Step{{}, {"SYSTSINDEXES"}, {0, TvxUtilities::ENABLED, true}},
         }) {
        for (const std::string& t : s.productTables) make(product_, t);
        for (const std::string& t : s.textSearchTables) make(textSearch_, t);
        TvxUtilities::resetEnablementStatus();
        EXPECT_EQ(ask(), s.answer);
    }
    std::vector<std::string> asked;
    for (const std::string& text : Prepared::texts)
        if (text.find("SYSCAT.TABLES") != std::string::npos) asked.push_back(text);
    EXPECT_EQ(asked, std::vector<std::string>(4, kEnablementText));
}

TEST_F(Enablement, TheAnswerIsKeptForTheInstanceAndTheDatabase) {
    const Answer notEnabled{0, TvxUtilities::NOT_ENABLED, false};
    EXPECT_EQ(ask(), notEnabled);
    EXPECT_EQ(queries(), 1u);
    // Kept: a second question issues no SQL and misses the new table.
    make(product_, "TDBDEFAULTS");
    EXPECT_EQ(ask(), notEnabled);
    EXPECT_EQ(queries(), 1u);
    EXPECT_EQ(TvxUtilities::cvEnablementForDatabase, hosttest::kAlias);

    // Another database replaces it: A, B, A ask three times.
    TvxError error;
    utiltest::ConnectionProbe remote(hosttest::kRemoteAlias, "", "", error);
    ASSERT_TRUE(utiltest::holdsNoError(error)) << utiltest::describe(error);
    EXPECT_EQ(ask(remote, error).rc, 0u);
    const Answer partly{0, TvxUtilities::PARTIALLY_ENABLED, false};
    EXPECT_EQ(ask(), partly);
    EXPECT_EQ(queries(), 3u);

    // The same alias of another instance is another database.
    injection_.table().SQLGetInfo = &InjectedInstance::getInfo;
    InjectedInstance::name = "OTHER";
    utiltest::ConnectionProbe other(hosttest::kAlias, "", "", error);
    InjectedInstance::name.clear();
    ASSERT_TRUE(utiltest::holdsNoError(error)) << utiltest::describe(error);
    EXPECT_EQ(ask(other, error), partly);
    EXPECT_EQ(queries(), 4u);
    EXPECT_EQ(TvxUtilities::cvEnablementForInstance, "OTHER");

    // Once forgotten, a changed catalog is seen.
    EXPECT_EQ(ask(other, error), partly);
    EXPECT_EQ(queries(), 4u);
    make(product_, "TTEXTINDEXES");
    TvxUtilities::resetEnablementStatus();
    EXPECT_EQ(ask(other, error), partly);
    EXPECT_EQ(queries(), 5u);
    for (const char* t : kProductTables)
        if (std::string(t) != "TDBDEFAULTS" && std::string(t) != "TTEXTINDEXES") make(product_, t);
    TvxUtilities::resetEnablementStatus();
    EXPECT_EQ(ask(), (Answer{0, TvxUtilities::ENABLED, false}));
}

// The first question of a process fails when the server is of no known
// kind: the answer is the one kept at the start.
TEST_F(Enablement, AFailedQuestionAnswersWithTheAnswerKept) {
    injection_.table().SQLGetInfo = &InjectedDbms::getInfo;
    InjectedDbms::name = "ABC";
    TvxError error;
    utiltest::ConnectionProbe unknown(hosttest::kAlias, "", "", error);
    ASSERT_TRUE(utiltest::holdsNoError(error)) << utiltest::describe(error);
    EXPECT_EQ(ask(unknown, error), (Answer{1, TvxUtilities::ENABLED, false}));
    EXPECT_EQ(failureOf(error), (Failure{274, {"ABC"}}));
    EXPECT_EQ(queries(), 0u);
    EXPECT_TRUE(TvxUtilities::cvEnablementForDatabase.empty());
}

}  // namespace
