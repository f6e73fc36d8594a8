// The authority checks of the catalog access object on the kit's database,
// over real grants to roles made for the test (the kit admits its own user
// only, so the other users are grantees, not connections).
#include <cctype>
#include <string>
#include <vector>

#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxcat.h"

namespace {

using utiltest::Failure;
using utiltest::failureOf;
using utiltest::holdsNoError;
using utiltest::Prepared;
using Texts = std::vector<std::string>;

// Compared character by character with what reaches SQLPrepare, so blanks count. The test accepts
// 'G' beside 'Y', so CONTROL held with the grant option passes as well.
const char* const kControlText =
    "SELECT 1 FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME=? AND GRANTEE=? AND CONTROLAUTH IN ('Y','G') "
    "FETCH FIRST 1 ROWS ONLY FOR READ ONLY";
const char* const kIndexText =
    "SELECT 1 FROM SYSCAT.TABAUTH WHERE TABSCHEMA=? AND TABNAME=? AND GRANTEE=? AND INDEXAUTH IN ('Y','G') "
    "FETCH FIRST 1 ROWS ONLY FOR READ ONLY";
// The double blanks are part of the expected text and must not be tidied.
const char* const kCreateInText =
    "SELECT 1  FROM SYSCAT.SCHEMAAUTH WHERE SCHEMANAME=? AND GRANTEE=? AND CREATEINAUTH IN ('Y','G')  FETCH "
    "FIRST 1 ROWS ONLY FOR READ ONLY";
// Unlike the other privileges this one is compared with 'Y' alone, and its single marker is the
// grantee, as it belongs to the database and not to a schema.
const char* const kImplicitSchemaText =
    "SELECT 1  FROM SYSCAT.DBAUTH WHERE GRANTEE=? AND IMPLSCHEMAAUTH= 'Y' FETCH FIRST 1 ROWS ONLY FOR READ "
    "ONLY";
const char* const kSchemaText =
    "SELECT 1  FROM SYSCAT.SCHEMATA WHERE SCHEMANAME=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY";

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Grantees named after the test's schema: C holds CONTROL, G CONTROL with
// the grant option, I INDEX and CREATEIN (with the grant option) on the
// schema, N INDEX (with the grant option) alone, M INDEX and
// IMPLICIT_SCHEMA, P only what PUBLIC holds.
class CatalogAuthorities : public utiltest::UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        // A fatal failure in the base's SetUp returns from that function only, so it has to be
        // asked for here before the connection is used.
        if (HasFatalFailure()) return;
        std::string roles;
        // The roles get lower-case names, while the grants and the checks use id() unchanged. They
        // must exist before the grants below name them.
        for (const char* r : {"C", "G", "I", "N", "M", "P"})
            roles += "CREATE ROLE " + lower(id(r)) + " LOGIN;";
        ASSERT_TRUE(hosttest::admin(roles));
        run("CREATE TABLE {S}.T (A INTEGER)");
        // The two grants to PUBLIC are there to be ignored: the checks bind one grantee, and a
        // privilege that reaches a user through PUBLIC must not make them pass.
        for (const std::string& grant : std::vector<std::string>{
                 "GRANT CONTROL ON TABLE {S}.T TO USER " + id("C"),
                 "GRANT CONTROL ON TABLE {S}.T TO USER " + id("G") + " WITH GRANT OPTION",
                 "GRANT INDEX ON TABLE {S}.T TO USER " + id("I"),
                 "GRANT CREATEIN ON SCHEMA {S} TO USER " + id("I") + " WITH GRANT OPTION",
                 "GRANT INDEX ON TABLE {S}.T TO USER " + id("N") + " WITH GRANT OPTION",
                 "GRANT INDEX ON TABLE {S}.T TO USER " + id("M"),
                 "GRANT IMPLICIT_SCHEMA ON DATABASE TO USER " + id("M"),
                 "GRANT CONTROL ON TABLE {S}.T TO PUBLIC", "GRANT CREATEIN ON SCHEMA {S} TO PUBLIC"})
            run(grant);
        TvxError error;
        ASSERT_EQ(conn_->getXDQCatalog(catalog_, error), 0u) << utiltest::describe(error);
        Prepared::clear();
        // Set as the last step, so that the statements of the set-up itself are not recorded in
        // Prepared::texts.
        injection_.table().SQLPrepare = &Prepared::prepare;
    }
    // The base's teardown runs first and the roles are dropped last, after the registry rows that
    // name them.
    void TearDown() override {
        UtilDb::TearDown();
        // Only one test makes this second schema, hence IF EXISTS. The trailing underscore in the
        // LIKE pattern stands for one character, so it covers the grantees that id() makes from a
        // one-letter suffix.
        std::string cleanup = "DROP SCHEMA IF EXISTS " + pg_ + "new CASCADE;" +
                              "DELETE FROM xdqhost.tabauth WHERE relschema = '" + pg_ + "';" +
                              "DELETE FROM xdqhost.dbauth WHERE grantee LIKE '" + schema_ + "_';";
        for (const char* r : {"C", "G", "I", "N", "M", "P"})
            cleanup += "DROP ROLE IF EXISTS " + lower(id(r)) + ";";
        hosttest::admin(cleanup);
    }

    // Putting the test's schema in front keeps role names of different schemas apart, as roles
    // belong to no schema. Suffixes of grantees must stay one letter long, or the cleanup pattern
    // misses their rows.
    std::string id(const char* suffix) const { return schema_ + suffix; }

    utiltest::Injection injection_;
    TvxXDQCatalog* catalog_ = nullptr;
};

TEST_F(CatalogAuthorities, EachTestAnswersForTheGranteeAsItsGrantsSay) {
    TvxError error;
    // Two return styles meet here: the CONTROL checks answer true for a held privilege, the others
    // answer 0 for held and 1 for not held.
    EXPECT_TRUE(catalog_->checkControlAuthority(id("C"), schema_, "T", error));
    EXPECT_TRUE(catalog_->checkDirectControlAuthority(id("G"), schema_, "T", error));
    EXPECT_FALSE(catalog_->checkControlAuthority(id("I"), schema_, "T", error));
    EXPECT_FALSE(catalog_->checkControlAuthority(id("P"), schema_, "T", error));  // PUBLIC's does not count
    // The grantee is bound as given and compared with case, so the lower-case form of a name that
    // holds CONTROL finds no row.
    EXPECT_FALSE(catalog_->checkControlAuthority(lower(id("C")), schema_, "T", error));
    EXPECT_EQ(catalog_->checkTabIndexAuthority(id("I"), schema_, "T", error), 0u);
    EXPECT_EQ(catalog_->checkTabIndexAuthority(id("N"), schema_, "T", error), 0u);  // "G"
    EXPECT_EQ(catalog_->checkTabIndexAuthority(id("P"), schema_, "T", error), 1u);
    EXPECT_EQ(catalog_->checkSchemaCreateInAuthority(id("I"), schema_, error), 0u);  // "G"
    // N holds INDEX but not CREATEIN. PUBLIC holds CREATEIN on this schema, and that must not help
    // N.
    EXPECT_EQ(catalog_->checkSchemaCreateInAuthority(id("N"), schema_, error), 1u);
    EXPECT_EQ(catalog_->checkDbImplicitSchemaAuthority(id("M"), error), 0u);
    EXPECT_EQ(catalog_->checkDbImplicitSchemaAuthority(id("N"), error), 1u);
    // One error object goes through all the calls above, so this also shows that a plain refusal
    // is an answer and sets no error.
    EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
}

// What the connection's user holds (it owns the table and the schema): the
// forms without a grantee ask the same questions for it.
TEST_F(CatalogAuthorities, TheFormsWithoutAGranteeAskForTheConnectionsUser) {
    const std::string me = conn_->getUserIdentifier();
    TvxError error;
    EXPECT_TRUE(catalog_->checkControlAuthority(schema_, "T", error));
    EXPECT_TRUE(catalog_->checkDirectControlAuthority(schema_, "T", error));
    EXPECT_EQ(catalog_->checkTabIndexAuthority(schema_, "T", error), 0u);
    EXPECT_EQ(catalog_->checkSchemaCreateInAuthority(schema_, error), 0u);
    EXPECT_EQ(catalog_->checkDbImplicitSchemaAuthority(error), 0u);
    EXPECT_EQ(catalog_->checkTabCreateAuthority(schema_, "T", schema_, error), 0u);
    // Keeps the statements of the first round. Without the clear that follows, the second round
    // would be appended to them and the comparison would fail.
    const Texts own = Prepared::texts;
    Prepared::texts.clear();
    EXPECT_TRUE(catalog_->checkControlAuthority(me, schema_, "T", error));
    EXPECT_TRUE(catalog_->checkDirectControlAuthority(me, schema_, "T", error));
    EXPECT_EQ(catalog_->checkTabIndexAuthority(me, schema_, "T", error), 0u);
    EXPECT_EQ(catalog_->checkSchemaCreateInAuthority(me, schema_, error), 0u);
    EXPECT_EQ(catalog_->checkDbImplicitSchemaAuthority(me, error), 0u);
    EXPECT_EQ(catalog_->checkTabCreateAuthority(me, schema_, "T", schema_, error), 0u);
    EXPECT_EQ(Prepared::texts, own);
    // Six calls give six texts: the owner holds CONTROL, so checkTabCreateAuthority stops after
    // its first question. The texts have markers for the grantee, so both rounds must be
    // identical.
    EXPECT_EQ(own, (Texts{kControlText, kControlText, kIndexText, kCreateInText, kImplicitSchemaText,
                          kControlText}));
    EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);

    // Another table of this name is not the user's.
    TvxError refused;
    EXPECT_EQ(catalog_->checkTabCreateAuthority(schema_, "NONE", schema_, refused), 1u);
    // The failure names the user although the call passed none: the connection's user is filled in
    // before the error is set.
    EXPECT_EQ(failureOf(refused), (Failure{300, {me, schema_, "NONE"}}));
}

TEST_F(CatalogAuthorities, CreatingATextIndexNeedsControlOrIndexWithTheSchemaPrivilege) {
    const std::string fresh = schema_ + "NEW";
    struct Case {
        const char* grantee;
        const char* indexSchema;  // "" is the table's, "+" a schema that does not exist
        unsigned rc;
        Texts texts;
    };
    // The third text asks whether the index schema exists, and the answer picks the fourth:
    // CREATEIN for an existing schema, IMPLICIT_SCHEMA for a missing one. N with "" holds INDEX,
    // the schema exists, CREATEIN is not held, so the result is 1. P has no INDEX and stops after
    // two texts.
    for (const Case& c : {
             // CONTROL, also with the grant option: no further question.
             Case{"C", "", 0, {kControlText}},
             Case{"G", "", 0, {kControlText}},
             Case{"I", "", 0, {kControlText, kIndexText, kSchemaText, kCreateInText}},
             Case{"N", "", 1, {kControlText, kIndexText, kSchemaText, kCreateInText}},
             Case{"M", "+", 0, {kControlText, kIndexText, kSchemaText, kImplicitSchemaText}},
             // INDEX without IMPLICIT_SCHEMA, which PUBLIC holds; nothing at all.
             Case{"N", "+", 1, {kControlText, kIndexText, kSchemaText, kImplicitSchemaText}},
             Case{"P", "", 1, {kControlText, kIndexText}},
         }) {
        SCOPED_TRACE(std::string(c.grantee) + " " + c.indexSchema);
        Prepared::texts.clear();
        const std::string indexSchema = std::string(c.indexSchema) == "+" ? fresh : schema_;
        // Made anew for each case, because a refusal leaves error 300 in it and the next case
        // would start with an error.
        TvxError error;
        EXPECT_EQ(catalog_->checkTabCreateAuthority(id(c.grantee), schema_, "T", indexSchema, error), c.rc);
        EXPECT_EQ(Prepared::texts, c.texts);
        if (c.rc == 0) {
            EXPECT_TRUE(holdsNoError(error)) << utiltest::describe(error);
        } else {
            // Whichever question failed, the refusal is the same error 300 with grantee, schema
            // and table. The texts above are what tells the cases apart.
            EXPECT_EQ(failureOf(error), (Failure{300, {id(c.grantee), schema_, "T"}}));
        }
    }

    // Once the index schema exists, IMPLICIT_SCHEMA no longer helps.
    run("CREATE TABLE " + fresh + ".X (A INTEGER)");
    TvxError error;
    EXPECT_EQ(catalog_->checkTabCreateAuthority(id("M"), schema_, "T", fresh, error), 1u);
    EXPECT_EQ(failureOf(error), (Failure{300, {id("M"), schema_, "T"}}));

    // An error brought along makes the CONTROL test fail without a
    // statement; it is dropped, and INDEX with CREATEIN still passes.
    TvxError held;
    held.setTvxError(105, 0x1B000001, 1);
    Prepared::texts.clear();
    EXPECT_EQ(catalog_->checkTabCreateAuthority(id("I"), schema_, "T", schema_, held), 0u);
    EXPECT_TRUE(holdsNoError(held));
    EXPECT_EQ(Prepared::texts, (Texts{kIndexText, kSchemaText, kCreateInText}));
}

TEST_F(CatalogAuthorities, ASingleTestRunsNoStatementOnAnErrorItIsGiven) {
    using Call = bool (*)(TvxXDQCatalog&, const std::string&, const std::string&, TvxError&);
    // The lambdas capture nothing, so they convert to plain function pointers. They also bring
    // both return styles to one meaning: true is a held privilege.
    const Call calls[] = {
        [](TvxXDQCatalog& c, const std::string& g, const std::string& s, TvxError& e) {
            return c.checkControlAuthority(g, s, "T", e);
        },
        [](TvxXDQCatalog& c, const std::string& g, const std::string& s, TvxError& e) {
            return c.checkDirectControlAuthority(g, s, "T", e);
        },
        [](TvxXDQCatalog& c, const std::string& g, const std::string& s, TvxError& e) {
            return c.checkTabIndexAuthority(g, s, "T", e) == 0;
        },
        [](TvxXDQCatalog& c, const std::string& g, const std::string& s, TvxError& e) {
            return c.checkSchemaCreateInAuthority(g, s, e) == 0;
        },
        [](TvxXDQCatalog& c, const std::string& g, const std::string&, TvxError& e) {
            return c.checkDbImplicitSchemaAuthority(g, e) == 0;
        },
    };
    for (const Call call : calls) {
        TvxError held;
        held.setTvxError(105, 0x1B000001, 1);
        Prepared::texts.clear();
        // C holds CONTROL, so with an empty error object the first two calls would return true.
        // Here the error brought along has to turn them to false.
        EXPECT_FALSE(call(*catalog_, id("C"), schema_, held));
        EXPECT_EQ(Prepared::texts, Texts{});
        // The error must still be the 105 set above, not replaced by one of the check.
        EXPECT_EQ(failureOf(held).code, 105);
    }
}

}  // namespace
