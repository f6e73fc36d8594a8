// The statement base, TvxCLIOtherStmt and TvxCLICallStmt on the kit's
// database: states, row counts, native error 437, parameter numbers and
// repeated executions.
#include "tests/lib/util/cli/tvxcli_kit.h"

namespace {

using namespace utiltest;

using Statement = UtilDb;

TEST_F(Statement, AnUpdateThatTouchesNoRowIsExecuted) {
    ASSERT_TRUE(
        hosttest::admin("CREATE TABLE " + pg_ + ".t (k int); INSERT INTO " + pg_ + ".t VALUES (1), (2);"));
    TvxError error;
    StmtProbe<TvxCLIOtherStmt> none(*conn_, sqlIn("UPDATE {S}.T SET K = 5 WHERE K = 99"), error);
    StmtProbe<TvxCLIOtherStmt> both(*conn_, sqlIn("UPDATE {S}.T SET K = K + 10"), error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    int count = -1;
    ASSERT_EQ(none.execute(error), 0u) << describe(error);
    EXPECT_EQ(none.state(), 3);
    ASSERT_EQ(none.getRowCount(count, error), 0u) << describe(error);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(both.execute(error), 0u) << describe(error);
    ASSERT_EQ(both.getRowCount(count, error), 0u) << describe(error);
    EXPECT_EQ(count, 2);
}

TEST_F(Statement, ARowCountBeforeAnExecutionIsAWrongState) {
    TvxError error;
    StmtProbe<TvxCLIOtherStmt> stmt(*conn_, "VALUES 1", error);
    ASSERT_EQ(stmt.state(), 2);
    int count = -1;
    EXPECT_EQ(stmt.getRowCount(count, error), 1u);
    EXPECT_EQ(count, -1);
    const TvxErrorEntry& e = error.currentEntry();
    EXPECT_EQ(e.kind, TVX_ERROR_TVX);
    EXPECT_EQ(e.errorCode, 103);
    EXPECT_EQ(e.functionId, 0x1B000027u);
    ASSERT_NE(e.traceFirst, nullptr);
    EXPECT_STREQ(e.traceFirst->text, "2");  // the state
}

// Prepare or execute answering with a warning: native 437 is success, any
// other warning a failure.
struct WarningCase {
    bool atPrepare;
    SQLINTEGER native;
    unsigned result;
    int state;
    bool registered;
};

struct WarnAt {
    static inline bool prepare = false;
};

TEST_F(Statement, NativeError437IsToleratedAndOtherWarningsFail) {
    const WarningCase cases[] = {
        {true, 437, 0, 2, true},
        {true, 1, 1, 1, false},
        {false, 437, 0, 3, true},
        {false, 1, 1, 2, true},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(std::string(c.atPrepare ? "prepare " : "execute ") + std::to_string(c.native));
        Injection injection;
        InjectedWarning::install(injection);
        InjectedWarning::native = c.native;
        InjectedWarning::sqlstate = c.native == 437 ? "01602" : "01004";
        WarnAt::prepare = c.atPrepare;
        injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
            const SQLRETURN rc = Injection::real().SQLPrepare(h, text, length);
            if (rc != SQL_SUCCESS || !WarnAt::prepare) return rc;
            InjectedWarning::handles.push_back(h);
            return SQL_SUCCESS_WITH_INFO;
        };
        injection.table().SQLExecute = [](SQLHSTMT h) -> SQLRETURN {
            const SQLRETURN rc = Injection::real().SQLExecute(h);
            if (rc != SQL_SUCCESS || WarnAt::prepare) return rc;
            InjectedWarning::handles.push_back(h);
            return SQL_SUCCESS_WITH_INFO;
        };
        TvxError error;
        StmtProbe<TvxCLIOtherStmt> stmt(*conn_, "VALUES 1", error);
        unsigned result = holdsNoError(error) ? 0 : 1;
        if (!c.atPrepare) {
            ASSERT_EQ(result, 0u) << describe(error);
            result = stmt.execute(error);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(stmt.state(), c.state);
        const auto& list = conn_->statements();
        EXPECT_EQ(std::find(list.begin(), list.end(), &stmt) != list.end(), c.registered);
        if (c.result == 0) {
            // Cleared whole, not just marked as success.
            EXPECT_EQ(error.ivErrorInfo.current, 0);
            EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_NONE);
            EXPECT_EQ(error.currentEntry().errorCode, 1);
            EXPECT_EQ(error.currentEntry().insertCount, 0);
        } else {
            EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
            EXPECT_EQ(error.currentEntry().diag.nativeError, 1);
        }
    }
}

struct BoundNumbers {
    static inline std::vector<int> numbers;
};

// The numbers go on after a commit; the text has no second marker, which
// the host refuses.
TEST_F(Statement, BindingAfterACommitTakesTheNextNumber) {
    ASSERT_TRUE(hosttest::admin("CREATE TABLE " + pg_ + ".t (k int); INSERT INTO " + pg_ + ".t VALUES (1);"));
    Injection injection;
    BoundNumbers::numbers.clear();
    injection.table().SQLBindParameter = [](SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT io,
                                            SQLSMALLINT cType, SQLSMALLINT sqlType, SQLUINTEGER size,
                                            SQLSMALLINT digits, SQLPOINTER value, SQLINTEGER length,
                                            SQLINTEGER* ind) -> SQLRETURN {
        BoundNumbers::numbers.push_back(number);
        if (number > 1) return SQL_ERROR;  // 07009 on the host: no such marker
        return Injection::real().SQLBindParameter(h, number, io, cType, sqlType, size, digits, value, length,
                                                  ind);
    };
    TvxError error;
    TvxCLIInteger key(error), again(error);
    StmtProbe<TvxCLIOtherStmt> stmt(*conn_, sqlIn("UPDATE {S}.T SET K = K WHERE K = ?"), error);
    ASSERT_EQ(key.setValue(1, error), 0u);
    ASSERT_EQ(key.bindInputParm(&stmt, error), 0u) << describe(error);
    ASSERT_EQ(stmt.execute(error), 0u) << describe(error);
    EXPECT_EQ(again.bindInputParm(&stmt, error), 1u);  // executed: a wrong state
    EXPECT_EQ(error.currentEntry().errorCode, 103);
    EXPECT_EQ(stmt.parameterNumber(), 1);

    ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
    ASSERT_EQ(stmt.state(), 2);
    EXPECT_EQ(again.bindInputParm(&stmt, error), 1u);
    EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
    EXPECT_EQ(stmt.parameterNumber(), 2);
    EXPECT_EQ(BoundNumbers::numbers, (std::vector<int>{1, 2}));
}

struct Closes {
    static inline SQLHSTMT handle = nullptr;
    static inline int count = 0;
};

TEST_F(Statement, ExecutingAgainClosesTheCursorAndReadsTheParametersAnew) {
    ASSERT_TRUE(hosttest::admin("CREATE TABLE " + pg_ + ".t (k int); INSERT INTO " + pg_ +
                                ".t VALUES (1), (2), (3);"));
    TvxError error;
    TvxCLIInteger from(error), key(error);
    StmtProbe<TvxCLISelectRowFetch> select(*conn_, sqlIn("SELECT K FROM {S}.T WHERE K >= ? ORDER BY K"),
                                           error);
    ASSERT_TRUE(from.bindInputParm(&select, error) == 0 && key.bindOutputColumn(&select, error) == 0)
        << describe(error);
    Injection injection;
    Closes::handle = select.handle();
    Closes::count = 0;
    injection.table().SQLFreeStmt = [](SQLHSTMT h, SQLUSMALLINT option) -> SQLRETURN {
        if (h == Closes::handle && option == SQL_CLOSE) ++Closes::count;
        return Injection::real().SQLFreeStmt(h, option);
    };
    bool end = true;
    ASSERT_EQ(from.setValue(1, error), 0u);
    ASSERT_TRUE(select.execute(error) == 0 && select.fetch(&end, error) == 0) << describe(error);
    EXPECT_EQ(key.getValue(), 1);
    EXPECT_EQ(Closes::count, 0);
    ASSERT_EQ(from.setValue(2, error), 0u);
    ASSERT_TRUE(select.execute(error) == 0 && select.fetch(&end, error) == 0) << describe(error);
    EXPECT_EQ(Closes::count, 1);
    EXPECT_FALSE(end);
    EXPECT_EQ(key.getValue(), 2);
}

struct Frees {
    static inline std::vector<SQLHANDLE> statements;
};

// The handle of a statement whose attributes failed is freed all the same.
TEST_F(Statement, AHandleWithoutItsAttributesIsFreed) {
    Injection injection;
    Frees::statements.clear();
    injection.table().SQLSetStmtAttr = [](SQLHSTMT h, SQLINTEGER attr, SQLPOINTER value,
                                          SQLINTEGER length) -> SQLRETURN {
        if (attr == SQL_ATTR_DEFERRED_PREPARE) return SQL_ERROR;
        return Injection::real().SQLSetStmtAttr(h, attr, value, length);
    };
    injection.table().SQLFreeHandle = [](SQLSMALLINT type, SQLHANDLE h) -> SQLRETURN {
        if (type == SQL_HANDLE_STMT) Frees::statements.push_back(h);
        return Injection::real().SQLFreeHandle(type, h);
    };
    SQLHANDLE handle = nullptr;
    {
        TvxError error;
        StmtProbe<TvxCLIOtherStmt> stmt(*conn_, "VALUES 1", error);
        EXPECT_EQ(error.currentEntry().kind, TVX_ERROR_XDQ);
        EXPECT_EQ(stmt.state(), 0);
        handle = stmt.handle();
        ASSERT_NE(handle, nullptr);
        TvxError late;
        EXPECT_EQ(stmt.execute(late), 1u);
        EXPECT_EQ(late.currentEntry().errorCode, 103);
    }
    EXPECT_EQ(Frees::statements, (std::vector<SQLHANDLE>{handle}));
}

TEST_F(Statement, ACallSharesTheParameterNumbersOfInputAndOutput) {
    ASSERT_TRUE(
        hosttest::admin("CREATE PROCEDURE " + pg_ +
                        ".twice(IN a int, INOUT b int) LANGUAGE plpgsql AS $$ BEGIN b := 2 * a; END $$;"));
    TvxError error;
    TvxCLIInteger in(error), out(error);
    StmtProbe<TvxCLICallStmt> call(*conn_, sqlIn("CALL {S}.TWICE(?, ?)"), error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    ASSERT_EQ(in.setValue(21, error), 0u);
    ASSERT_EQ(in.bindInputParm(&call, error), 0u) << describe(error);
    ASSERT_EQ(out.bindOutputParm(&call, error), 0u) << describe(error);
    EXPECT_EQ(call.parameterNumber(), 2);
    ASSERT_EQ(call.execute(error), 0u) << describe(error);
    EXPECT_EQ(out.getValue(), 42);
}

}  // namespace
