// Column descriptions by role: what each is made with, and the type and
// name checks of the text, result and attribute roles over real describes.
#include <functional>

#include "tests/lib/error/tvxerror_test_util.h"
#include "tests/lib/util/cli/tvxcli_kit.h"
#include "tvxcolumns.h"

namespace {

using namespace utiltest;

// Every entry of the error object, oldest first.
std::vector<Failure> failures(const TvxError& error) {
    std::vector<Failure> out;
    const TvxErrorInfo& rec = error.ivErrorInfo;
    for (int i = 0; i <= rec.current; ++i)
        if ((rec.entries[i].kind & 1) == 0)
            out.push_back({rec.entries[i].errorCode, tvxerrtest::inserts(rec.entries[i])});
    return out;
}

TEST(ColumnDescription, EachRoleStartsWithWhatItIsMadeWith) {
    struct Case {
        const char* name;
        std::function<TvxSQLTypeInfo*()> make;
        const char* expression;
        const char* internalName;
    };
    const Case cases[] = {
        {"text", [] { return new TvxTextColumnDescription("DOC", ""); }, "\"DOC\"", "INVALID"},
        {"text through a function", [] { return new TvxTextColumnDescription("DOC", "MYSCHEMA.TOTEXT"); },
         "MYSCHEMA.TOTEXT(\"DOC\")", "INVALID"},
        {"text named with a quote", [] { return new TvxTextColumnDescription("A\"B", ""); }, "\"A\"\"B\"",
         "INVALID"},
        {"key", [] { return new TvxKeyColumnDescription(); }, "", "INVALID"},
        {"primary key", [] { return new TvxPrimaryKeyColumnDescription("Order Id", "PK01"); }, "Order Id",
         "PK01"},
        {"view key", [] { return new TvxViewKeyColumnDescription("PK02"); }, "", "PK02"},
        {"result", [] { return new TvxResultColumnDescription(); }, "", "INVALID"},
        {"result expression", [] { return new TvxResultColumnDescription("PRICE * 2"); }, "PRICE * 2",
         "INVALID"},
        {"attribute", [] { return new TvxAttributeColumnDescription(); }, "", "INVALID"},
        {"attribute expression", [] { return new TvxAttributeColumnDescription("\"PRICE\""); }, "\"PRICE\"",
         "INVALID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TvxSQLTypeInfo> d(c.make());
        EXPECT_EQ(d->ivColumnExpression, c.expression);
        EXPECT_EQ(d->ivInternalColumnName, c.internalName);
        EXPECT_EQ(d->ivColumnNameOrNumber, "");
    }
    const TvxTextColumnDescription text("DOC", "MYSCHEMA.TOTEXT");
    EXPECT_EQ(text.ivColumnExpression.size(), 22u);
    EXPECT_EQ(TvxTextColumnDescription("DOC", "").ivColumnExpression.size(), 5u);
    TvxTextColumnDescription copy("X", "");
    copy = text;
    EXPECT_EQ(copy.ivColumnName, "DOC");
    EXPECT_EQ(copy.ivColumnFunction, "MYSCHEMA.TOTEXT");
    EXPECT_EQ(copy.ivColumnExpression, text.ivColumnExpression);
}

class Roles : public UtilDb {
protected:
    void SetUp() override {
        UtilDb::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE DISTINCT TYPE {S}.VTEXT AS VARCHAR(20) WITH COMPARISONS");
        run("CREATE DISTINCT TYPE {S}.NUMID AS INTEGER WITH COMPARISONS");
        run("CREATE TABLE {S}.T (DOC VARCHAR(100), NUM INTEGER, C CLOB(1K), PRICE DOUBLE, R REAL, "
            "DEC DECIMAL(9,2), VT {S}.VTEXT, IT {S}.NUMID, \"A\"\"B\" VARCHAR(10))");
        run("INSERT INTO {S}.T (DOC, \"A\"\"B\") VALUES ('d', 'quoted')");
        ASSERT_TRUE(hosttest::admin("CREATE FUNCTION " + pg_ +
                                    ".totext(varchar) RETURNS varchar LANGUAGE sql AS 'SELECT upper($1)';"));
    }
};

struct Described {
    const char* name;
    const char* item;  // in the select list
    std::function<TvxSQLTypeInfo*(const std::string& schema)> make;
    const char* expression;        // after the describing; "#" for the position
    const char* described;         // the described name; "#" for the position
    std::vector<Failure> refused;  // "T(*": the type definition, of type T
};

TEST_F(Roles, EachRoleRefusesWhatItCannotServe) {
    using S = const std::string&;
    const auto text = [](const char* column) {
        return [column](S) { return new TvxTextColumnDescription(column, ""); };
    };
    const Described cases[] = {
        {"text VARCHAR", "\"DOC\"", text("DOC"), "\"DOC\"", "DOC", {}},
        {"text CLOB", "\"C\"", text("C"), "\"C\"", "C", {}},
        {"text INTEGER", "\"NUM\"", text("NUM"), "\"NUM\"", "NUM", {{194, {"INTEGER", "NUM"}}}},
        {"text over VARCHAR", "\"VT\"", text("VT"), "\"VT\"", "VT", {}},
        {"text over INTEGER", "\"IT\"", text("IT"), "\"IT\"", "IT", {{194, {"NUMID", "IT"}}}},
        {"text named with a quote", "\"A\"\"B\"", text("A\"B"), "\"A\"\"B\"", "A\"B", {}},
        {"text through a function",
         "\"{S}\".\"TOTEXT\"(\"DOC\")",
         [](S schema) { return new TvxTextColumnDescription("DOC", "\"" + schema + "\".\"TOTEXT\""); },
         "\"{S}\".\"TOTEXT\"(\"DOC\")",
         "#",
         {}},
        {"result named", "DOC", [](S) { return new TvxResultColumnDescription(); }, "DOC", "DOC", {}},
        {"result unnamed",
         "NUM + 1",
         [](S) { return new TvxResultColumnDescription("NUM + 1"); },
         "NUM + 1",
         "#",
         {{255, {}}}},
        {"result CLOB",
         "C",
         [](S) { return new TvxResultColumnDescription("C"); },
         "C",
         "C",
         {{194, {"CLOB(1024)", "C"}}}},
        {"result unnamed CLOB",
         "C || 'x'",
         [](S) { return new TvxResultColumnDescription("C || 'x'"); },
         "C || 'x'",
         "#",
         {{194, {"CLOB(*", "#"}}, {255, {}}}},  // the expression's length is the server's
        {"attribute DOUBLE",
         "PRICE",
         [](S) { return new TvxAttributeColumnDescription(); },
         "PRICE",
         "PRICE",
         {}},
        {"attribute unnamed DOUBLE",
         "PRICE * 2",
         [](S) { return new TvxAttributeColumnDescription("PRICE * 2"); },
         "PRICE * 2",
         "#",
         {{204, {}}}},
        {"attribute REAL",
         "R",
         [](S) { return new TvxAttributeColumnDescription(); },
         "R",
         "R",
         {{209, {"REAL", "R"}}}},
        {"attribute DECIMAL",
         "DEC",
         [](S) { return new TvxAttributeColumnDescription(); },
         "DEC",
         "DEC",
         {{209, {"DECIMAL(9,2)", "DEC"}}}},
        {"primary key of any type",
         "C",
         [](S) { return new TvxPrimaryKeyColumnDescription("C", "PK01"); },
         "C",
         "C",
         {}},
        {"view key", "NUM", [](S) { return new TvxViewKeyColumnDescription("PK02"); }, "NUM", "NUM", {}},
    };
    std::string list;
    for (const Described& c : cases) list += (list.empty() ? "" : ", ") + sqlIn(c.item);
    TvxError prepared;
    TvxCLISelectRowFetch select(*conn_, "SELECT " + list + " FROM " + schema_ + ".T", prepared);
    ASSERT_TRUE(holdsNoError(prepared)) << describe(prepared);
    int position = 0;
    const auto resolve = [&](const char* text) {
        return std::string(text) == "#" ? std::to_string(position) : sqlIn(text);
    };
    for (const Described& c : cases) {
        ++position;
        SCOPED_TRACE(c.name);
        std::unique_ptr<TvxSQLTypeInfo> d(c.make(schema_));
        TvxError error;
        EXPECT_EQ(d->determineTypeInfo(select, position, error), c.refused.empty() ? 0u : 1u);
        std::vector<Failure> expected = c.refused;
        for (Failure& f : expected)
            for (std::string& insert : f.inserts) {
                if (insert.size() > 2 && insert.substr(insert.size() - 2) == "(*") {
                    EXPECT_EQ(d->ivTypeDefinition.rfind(insert.substr(0, insert.size() - 1), 0), 0u);
                    insert = d->ivTypeDefinition;
                }
                insert = resolve(insert.c_str());
            }
        EXPECT_EQ(failures(error), expected);
        EXPECT_EQ(d->ivColumnExpression, resolve(c.expression));
        EXPECT_EQ(d->ivColumnNameOrNumber, resolve(c.described));
    }
    // The quoted name selects its own column.
    TvxCLIVarchar quoted(10, prepared);
    TvxCLISelectRowFetch read(
        *conn_, sqlIn("SELECT " + TvxTextColumnDescription("A\"B", "").ivColumnExpression + " FROM {S}.T"),
        prepared);
    bool end = true;
    ASSERT_TRUE(quoted.bindOutputColumn(&read, prepared) == 0 && read.execute(prepared) == 0 &&
                read.fetch(&end, prepared) == 0 && !end)
        << describe(prepared);
    EXPECT_STREQ(reinterpret_cast<const char*>(quoted.getValue()), "quoted");
}

// A describing that fails is the answer, without the role's checks (an
// unnamed result would add 255).
TEST_F(Roles, AFailingDescribingIsPassedOnUnchecked) {
    TvxError error;
    TvxCLISelectRowFetch unprepared(*conn_, sqlIn("SELECT NOSUCH FROM {S}.T"), error);
    ASSERT_FALSE(holdsNoError(error));
    const std::function<TvxSQLTypeInfo*()> makers[] = {
        [] { return new TvxTextColumnDescription("NOSUCH", ""); },
        [] { return new TvxResultColumnDescription(); },
        [] { return new TvxAttributeColumnDescription(); },
    };
    for (const auto& make : makers) {
        std::unique_ptr<TvxSQLTypeInfo> d(make());
        TvxError described;
        EXPECT_EQ(d->determineTypeInfo(unprepared, 1, described), 1u);
        EXPECT_EQ(failures(described), (std::vector<Failure>{{103, {"29", "1"}}}));
    }
}

}  // namespace
