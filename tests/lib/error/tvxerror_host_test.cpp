// Host database entries from real failed statements on the kit's database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "tests/host/hostdb_fixture.h"
#include "tests/lib/error/tvxerror_test_util.h"
#include "tvxerror.h"

namespace {

using tvxerrtest::current;
using tvxerrtest::inserts;
using namespace host::cli;

// The product's message file is found in the build's "msg" folder.
class HostError : public hosttest::HostDb {
protected:
    // The variable is set before the base class's SetUp, so it is already in place for whatever
    // that starts.
    void SetUp() override {
        ::setenv("XDQ_INSTALL", TVX_TEST_INSTALL, 1);
        HostDb::SetUp();
    }
};

TEST_F(HostError, FailedStatementGivesItsDiagnostics) {
    // The failure is expected here; its diagnostics stay on the handle, and setXDQError has to
    // fetch them before another call on the same handle replaces them.
    SQLHSTMT h = prepare("SELECT * FROM TVXERR_NO_SUCH_TABLE", SQL_ERROR);
    TvxError err;
    ASSERT_TRUE(err.setXDQError(SQL_ERROR, SQL_HANDLE_STMT, h, 0x1B000062, 4));
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.kind, TVX_ERROR_XDQ);
    EXPECT_EQ(e.errorCode, 100);
    EXPECT_EQ(e.diag.returnCode, SQL_ERROR);
    EXPECT_EQ(e.diag.present, 1);
    EXPECT_STREQ(e.diag.sqlState, "42704");
    EXPECT_EQ(e.diag.nativeError, -204);
    EXPECT_EQ(e.diag.textLength, static_cast<int16_t>(std::strlen(e.diag.messageText)));
    EXPECT_STREQ(reinterpret_cast<const char*>(err.XDQCLISQLState()), "42704");
    EXPECT_EQ(err.XDQCLINativeError(), -204);
    // The inserts follow the order return code, SQLSTATE, native error, text; SQL_ERROR is -1.
    const auto ins = inserts(e);
    ASSERT_EQ(ins.size(), 4u);
    EXPECT_EQ(ins[0], "-1");
    EXPECT_EQ(ins[1], "42704");
    EXPECT_EQ(ins[2], "-204");
    EXPECT_EQ(ins[3], e.diag.messageText);
    // The statement names the table in capitals, but the host folds names that are not quoted to
    // lower case and reports them so.
    EXPECT_NE(ins[3].find("tvxerr_no_such_table"), std::string::npos) << ins[3];

    // The worded message carries the host's own text.
    char text[1001];
    TvxErrorGenerateMessage("tvxadm.mo", &err.ivErrorInfo, sizeof text, text, false);
    EXPECT_NE(std::string(text).find("TVX0100E"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("42704"), std::string::npos) << text;
    char state[6];
    // The mapping gives a state for the entry as a whole, not the host's 42704, which is available
    // from XDQCLISQLState. The buffer holds five characters and the closing zero.
    EXPECT_STREQ(TvxErrorMapToSQLSTATE(&err.ivErrorInfo, state, sizeof state), "38700");

    // The log shows the first record's SQLSTATE and text.
    char path[1024] = {0};
    hostDiagLogPath(path, sizeof path);
    // The log may already hold text from earlier, so its length before the trace is used to look
    // only at what the trace adds.
    const std::string before = hosttest::readFile(path);
    err.trace(true);
    const std::string log = hosttest::readFile(path).substr(before.size());
    EXPECT_NE(log.find("XDQ data : 42704"), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("XDQ data : ") + e.diag.messageText), std::string::npos) << log;
}

// The entry is added even though the call succeeded, but without a diagnostic record on the handle
// there are no inserts at all, not even the return code.
TEST_F(HostError, HandleWithoutDiagnosticsAddsNoInserts) {
    SQLHSTMT h = prepare("VALUES(1)");
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS);
    TvxError err;
    ASSERT_TRUE(err.setXDQError(SQL_SUCCESS, SQL_HANDLE_STMT, h, 0x1B000062, 5));
    const TvxErrorEntry& e = current(err.ivErrorInfo);
    EXPECT_EQ(e.errorCode, 100);
    EXPECT_EQ(e.diag.present, 0);
    EXPECT_EQ(e.insertCount, 0);
}

// An entry that holds no host diagnostic shows none, whatever its storage
// held: the SQLSTATE and native error are read without a look at the kind.
TEST_F(HostError, AnEntryWithoutDiagnosticsShowsNoEarlierFailure) {
    SQLHSTMT failed = prepare("SELECT * FROM TVXERR_NO_SUCH_TABLE", SQL_ERROR);
    // A lambda without a result, because the ASSERT macros return from the function they stand in.
    // Fetching diagnostics does not use them up, so one failed handle serves every call. The
    // second check proves that the old state really was there to be left behind.
    const auto fail = [&](TvxError& err) {
        ASSERT_TRUE(err.setXDQError(SQL_ERROR, SQL_HANDLE_STMT, failed, 0x1B000062, 4));
        ASSERT_STREQ(reinterpret_cast<const char*>(err.XDQCLISQLState()), "42704");
    };
    struct Case {
        const char* name;
        std::function<TvxError*(void* storage)> after;  // the object to look at, built in storage
    };
    const Case cases[] = {
        {"a fresh object where a failed one lived",
         [&](void* storage) {
             // The new object is built in the same bytes the failed one had, so a member its
             // constructor leaves unset would still show 42704.
             auto* old = new (storage) TvxError;
             fail(*old);
             old->~TvxError();
             return new (storage) TvxError;
         }},
        {"the failed object reset",
         [&](void* storage) {
             auto* err = new (storage) TvxError;
             fail(*err);
             err->reset();
             return err;
         }},
        {"a product error in the reset object's first entry",
         [&](void* storage) {
             auto* err = new (storage) TvxError;
             fail(*err);
             err->reset();
             err->setTvxError(103, 0x1B000062, 5);
             return err;
         }},
        {"a product error in an entry that held a failure before the reset",
         [&](void* storage) {
             // Two failures fill entries 0 and 1. After the reset, 194 takes entry 0 and 103 takes
             // entry 1, so the entry looked at is one that held a diagnostic but was not the
             // first; a reset that clears just the first entry would fail here.
             auto* err = new (storage) TvxError;
             fail(*err);
             fail(*err);
             err->reset();
             err->setTvxError(194, 0x1B000062, 5);
             err->setTvxError(103, 0x1B000062, 6);
             EXPECT_EQ(err->ivErrorInfo.current, 1);
             return err;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Raw bytes with the alignment of TvxError, so that each case can build, destroy and build
        // again at one address.
        alignas(TvxError) unsigned char storage[sizeof(TvxError)];
        TvxError* err = c.after(storage);
        const TvxErrorEntry& e = current(err->ivErrorInfo);
        EXPECT_STREQ(reinterpret_cast<const char*>(err->XDQCLISQLState()), "");
        EXPECT_EQ(err->XDQCLINativeError(), 0);
        EXPECT_STREQ(e.diag.messageText, "");
        EXPECT_EQ(e.diag.textLength, 0);
        EXPECT_EQ(e.diag.present, 0);
        // An object built by placement new needs its destructor called by hand; the bytes belong
        // to the array and must not be deleted. Each case leaves exactly one living object for
        // this.
        err->~TvxError();
    }
}

}  // namespace
