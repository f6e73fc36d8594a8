// The database authorities on the kit's database. The instance owner the
// database reports is replaced, through the host's entry table, by an id of
// the test's own, so that no test changes what the kit's owner holds.
#include <cstring>
#include <string>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxutil.h"

namespace {

using namespace host::cli;
using utiltest::Failure;
using utiltest::failureOf;

constexpr const char* kOwnerQuery = "VALUES SYSPROC.AUTH_GET_INSTANCE_AUTHID()";
constexpr const char* kAuthorities =
    "SELECT D_USER,D_GROUP,D_PUBLIC,ROLE_USER,ROLE_GROUP,ROLE_PUBLIC,D_ROLE FROM "
    "TABLE(SYSPROC.AUTH_LIST_AUTHORITIES_FOR_AUTHID(?,'U')) AS T WHERE AUTHORITY=? FOR READ ONLY";
const Failure kNotHeld{360, {"User does not have the authority to perform the requested command"}};

std::string sqlLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Statements prepared through the layer: the owner query answers `owner`,
// and the authority query with column `forced` (0 to 6) set to 'Y'.
struct Statements {
    static inline std::string owner;
    static inline int forced = -1;
    static inline int ownerQueries = 0;

    static SQLRETURN prepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
        std::string sqlText(reinterpret_cast<const char*>(text));
        if (sqlText == kOwnerQuery && !owner.empty()) {
            ++ownerQueries;
            sqlText = "VALUES CAST(" + sqlLiteral(owner) + " AS VARCHAR(128))";
        } else if (sqlText == kAuthorities && forced >= 0) {
            static const char* const columns[] = {"D_USER",     "D_GROUP",     "D_PUBLIC", "ROLE_USER",
                                                  "ROLE_GROUP", "ROLE_PUBLIC", "D_ROLE"};
            const size_t at = sqlText.find(columns[forced]);
            sqlText.replace(at, std::strlen(columns[forced]), "'Y'");
        }
        return utiltest::Injection::real().SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sqlText.data()), SQL_NTS);
    }
};

class Authorities : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        Statements::owner.clear();
        Statements::forced = -1;
        Statements::ownerQueries = 0;
        injection_.table().SQLPrepare = &Statements::prepare;
        id_ = schema_ + "ID";  // never granted anything
    }
    void TearDown() override {
        ASSERT_TRUE(hosttest::admin("DELETE FROM xdqhost.dbauth WHERE grantee LIKE '" + schema_ + "%';"));
        UtilDb::TearDown();
    }

    // The test's own id as the instance owner.
    void ownerIs(const std::string& owner) { Statements::owner = owner; }

    // The function's row for the id and authority, as the host answers it.
    std::vector<std::string> holdings(const std::string& id, const std::string& authority) {
        const auto rows = query(kAuthorities, {id, authority});
        return rows.empty() ? std::vector<std::string>{} : rows[0];
    }

    utiltest::Injection injection_;
    std::string id_;
};

TEST_F(Authorities, TheOwnerAsTheDatabaseReportsIt) {
    TvxError error;
    std::string owner = "old";
    ASSERT_EQ(TvxUtilities::getInstanceOwnerDB("", *conn_, owner, error), 0u) << utiltest::describe(error);
    EXPECT_EQ(owner, query(kOwnerQuery)[0][0]);
    EXPECT_NE(owner, "old");
}

TEST_F(Authorities, AGrantedDBADMShowsInTheAuthorityFunctionWithDATAACCESS) {
    ownerIs(schema_ + "own");  // upper-cased by the grant
    const std::string grantee = schema_ + "OWN";
    TvxError error;
    EXPECT_EQ(TvxUtilities::checkDBADMAuthorization(grantee, *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), kNotHeld);
    error.reset();
    ASSERT_EQ(TvxUtilities::grantDBADMAuthority("INST", *conn_, error), 0u) << utiltest::describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(holdings(grantee, "DBADM"), (std::vector<std::string>{"Y", "N", "N", "N", "N", "N", "*"}));
    EXPECT_EQ(TvxUtilities::checkDBADMAuthorization(grantee, *conn_, error), 0u);
    EXPECT_EQ(TvxUtilities::checkDATAACCESSAuthorization(grantee, *conn_, error), 0u);
    EXPECT_EQ(TvxUtilities::checkInstanceOwnerDBADMDATAACCESS("INST", *conn_, error), 0u);
    EXPECT_TRUE(utiltest::holdsNoError(error)) << utiltest::describe(error);
}

TEST_F(Authorities, AnEmptyInstanceNameIsNothingToDo) {
    ownerIs(schema_ + "OWN");
    TvxError error;
    EXPECT_EQ(TvxUtilities::grantDBADMAuthority("", *conn_, error), 0u);
    EXPECT_EQ(TvxUtilities::checkInstanceOwnerDBADMDATAACCESS("", *conn_, error), 0u);
    EXPECT_EQ(Statements::ownerQueries, 0);
    EXPECT_EQ(holdings(schema_ + "OWN", "DBADM")[0], "N");
}

// The owner is a delimited identifier in the grant, the id a parameter in
// the check: a double quote in either is part of the name.
TEST_F(Authorities, ADoubleQuoteInANameChangesNothingInTheStatements) {
    const std::string odd = schema_ + "\"Q";
    const std::string tail = schema_ + "\" ";
    ownerIs(odd);
    TvxError error;
    ASSERT_EQ(TvxUtilities::grantDBADMAuthority("INST", *conn_, error), 0u) << utiltest::describe(error);
    ASSERT_EQ(conn_->commit(error), 0u);
    EXPECT_EQ(holdings(odd, "DBADM")[0], "Y");
    EXPECT_EQ(holdings(schema_, "DBADM")[0], "N");
    EXPECT_EQ(TvxUtilities::checkDBADMAuthorization(odd, *conn_, error), 0u);
    EXPECT_EQ(TvxUtilities::checkDBADMAuthorization(tail + "OR 1=1 --", *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), kNotHeld);
}

TEST_F(Authorities, AnyOfTheSevenWaysOfHoldingCountsAStarDoesNot) {
    TvxError error;
    // D_ROLE of a user is "*".
    EXPECT_EQ(holdings(id_, "DBADM"), (std::vector<std::string>{"N", "N", "N", "N", "N", "N", "*"}));
    EXPECT_EQ(TvxUtilities::commonCheckAuthorization("DBADM", id_, *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), kNotHeld);
    for (int column = 0; column < 7; ++column) {
        Statements::forced = column;  // 5: the only "Y" is ROLE_PUBLIC
        error.reset();
        EXPECT_EQ(TvxUtilities::commonCheckAuthorization("DBADM", id_, *conn_, error), 0u)
            << column << ": " << utiltest::describe(error);
    }
}

TEST_F(Authorities, AnAuthorityNotHeldIs360Reason10) {
    TvxError error;
    EXPECT_EQ(TvxUtilities::commonCheckAuthorization("NOSUCHAUTHORITY", id_, *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), kNotHeld);
    EXPECT_EQ(error.currentEntry().reason, 10u);
    error.reset();
    EXPECT_EQ(TvxUtilities::checkDBADMAuthorization(id_, *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), kNotHeld);
    EXPECT_EQ(error.currentEntry().reason, 10u);
}

TEST_F(Authorities, AnOwnerWithoutDATAACCESSIs301) {
    const std::string owner = schema_ + "OWN";
    ownerIs(owner);
    TvxError error;
    EXPECT_EQ(TvxUtilities::checkInstanceOwnerDBADMDATAACCESS("INST", *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{301, {}}));
    EXPECT_EQ(error.currentEntry().reason, 10u);  // no DBADM
    error.reset();
    ASSERT_EQ(TvxUtilities::grantDBADMAuthority("INST", *conn_, error), 0u) << utiltest::describe(error);
    run("REVOKE DATAACCESS ON DATABASE FROM " + owner);
    EXPECT_EQ(holdings(owner, "DATAACCESS")[0], "N");
    EXPECT_EQ(TvxUtilities::checkInstanceOwnerDBADMDATAACCESS("INST", *conn_, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{301, {}}));
    EXPECT_EQ(error.currentEntry().reason, 20u);  // DBADM, no DATAACCESS
    EXPECT_EQ(error.ivErrorInfo.current, 0);      // the check's own error is gone
}

TEST_F(Authorities, TheLocalCheckGoesOnToTheDatabaseForTheOwner) {
    ownerIs(schema_ + "OWN");
    TvxError error;
    std::string owner;
    ASSERT_EQ(TvxUtilities::getInstanceOwner(hosttest::kInstance, owner, error), 0u);
    EXPECT_EQ(TvxUtilities::checkLocalAuthorization(conn_.get(), hosttest::kInstance, owner, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{301, {}}));
    error.reset();
    ASSERT_EQ(TvxUtilities::grantDBADMAuthority("INST", *conn_, error), 0u) << utiltest::describe(error);
    EXPECT_EQ(TvxUtilities::checkLocalAuthorization(conn_.get(), hosttest::kInstance, owner, error), 0u)
        << utiltest::describe(error);
}

}  // namespace
