// What the driver's kit tests share: a table with INTEGER and VARCHAR keys
// and CLOB, VARCHAR, BLOB and DBCLOB text columns, a view over it, indexes
// on them built from values and checked against the table (never written
// to the catalog), a format table read from the catalog the installation's
// script makes (lock xdqext), and the calls the layer makes, counted.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/lib/util/catalog/tvxcatalog_kit.h"
#include "tests/lib/util/index/tvxixdef_kit.h"
#include "tvxformats.h"
#include "tvxixex.h"
#include "tvxtxfac.h"

namespace drivertest {

using namespace host::cli;
using utiltest::describe;
using utiltest::holdsNoError;
using utiltest::Injection;

constexpr int kTextFormat = 100000;

// An index read as the driver reads one, its lists settable and the
// database's code page given by the test.
struct Index : TvxTextIndexExtendedInformation {
    using TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation;
    static inline std::optional<uint32_t> codePage;
    unsigned databaseCodePage(TvxCLIConnection& connection, uint32_t& page, TvxError& error) const override {
        if (!codePage) return TvxTextIndexExtendedInformation::databaseCodePage(connection, page, error);
        page = *codePage;
        return 0;
    }
    using TvxTextIndexExtendedInformation::checkAndFinalize;
    using TvxTextIndexExtendedInformation::ivInitialSortOrder;
    using TvxTextIndexExtendedInformation::ivResultTableExpressions;
};

// What an index needs besides its table and column.
struct Settings {
    std::string table = "DOCS", column = "DOC";
    int ccsid = 0; /* 0: the database's */
    std::string cache, attributes, sort, viewKeys;
    int cacheCount = 1, attributeCount = 1;
    std::string function; /* a column function of the test's schema */
    std::string log;      /* a trigger-fed log of that name (in XDQEXT, its view in the test's schema) */
    bool auxiliaryLog = false;
    std::string identifier = "IX000001", indexDirectory = "/ix/dir", workDirectory = "/ix/work";
};

// The layer's calls into the host: prepared texts by handle, executions of
// each text, the hold attribute set on a handle, and the locator requests.
struct Calls {
    static inline std::map<void*, std::string> texts;
    static inline std::vector<std::string> prepared;
    static inline std::vector<std::string> executed;
    static inline std::vector<std::string> held;
    static inline int lengths = 0, substrings = 0;

    static void install(Injection& injection) {
        texts.clear();
        prepared.clear();
        executed.clear();
        held.clear();
        lengths = substrings = 0;
        injection.table().SQLPrepare = [](SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) -> SQLRETURN {
            const std::string sqlText(reinterpret_cast<const char*>(text));
            texts[h] = sqlText;
            prepared.push_back(sqlText);
            return Injection::real().SQLPrepare(h, text, length);
        };
        injection.table().SQLExecute = [](SQLHSTMT h) -> SQLRETURN {
            executed.push_back(texts[h]);
            return Injection::real().SQLExecute(h);
        };
        injection.table().SQLSetStmtAttr = [](SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value,
                                              SQLINTEGER length) -> SQLRETURN {
            if (attribute == SQL_ATTR_CURSOR_HOLD && value == reinterpret_cast<SQLPOINTER>(1))
                held.push_back(texts.count(h) ? texts[h] : "<not prepared>");
            return Injection::real().SQLSetStmtAttr(h, attribute, value, length);
        };
        injection.table().SQLGetLength = [](SQLHSTMT h, SQLSMALLINT type, SQLINTEGER locator,
                                            SQLINTEGER* length, SQLINTEGER* indicator) -> SQLRETURN {
            ++lengths;
            return Injection::real().SQLGetLength(h, type, locator, length, indicator);
        };
        injection.table().SQLGetSubString = [](SQLHSTMT h, SQLSMALLINT type, SQLINTEGER locator,
                                               SQLUINTEGER from, SQLUINTEGER length, SQLSMALLINT target,
                                               SQLPOINTER value, SQLINTEGER valueMax, SQLINTEGER* returned,
                                               SQLINTEGER* indicator) -> SQLRETURN {
            ++substrings;
            return Injection::real().SQLGetSubString(h, type, locator, from, length, target, value, valueMax,
                                                     returned, indicator);
        };
    }
    static int executions(const std::string& text) {
        int n = 0;
        for (const std::string& e : executed) n += e == text;
        return n;
    }
};

// A connection that counts its commits and notes the fetch each came
// before (the test sets `fetchNumber` before each fetch).
struct CountingConnection : utiltest::ConnectionProbe {
    using ConnectionProbe::ConnectionProbe;
    unsigned commit(TvxError& error) override {
        commitsBefore.push_back(fetchNumber);
        return ConnectionProbe::commit(error);
    }
    int fetchNumber = 0;
    std::vector<int> commitsBefore;
};

class DriverDb : public ixtest::Catalog {
protected:
    void SetUp() override {
        Catalog::SetUp();
        if (HasFatalFailure()) return;
        Index::codePage.reset();
        TvxTextDocument::setMaximumLobLength(0);
        TvxError error;
        ASSERT_EQ(TvxUtilities::getDatabaseCcsid(conn_->getDatabaseAlias(), databaseCcsid_, error), 0u);
        run("CREATE DISTINCT TYPE {S}.DOCNO AS INTEGER WITH COMPARISONS");
        run("CREATE TABLE {S}.DOCS (ID1 INTEGER NOT NULL, ID2 VARCHAR(10) NOT NULL, DOC CLOB(1M), "
            "TITLE VARCHAR(100), BDOC BLOB(1M), DDOC DBCLOB(1M), PRICE DOUBLE, PRIMARY KEY (ID1, ID2))");
        run("CREATE VIEW {S}.DOCV AS SELECT ID1 AS K1, DOC, TITLE FROM {S}.DOCS");
        run("CREATE TABLE {S}.TYPED (NO {S}.DOCNO NOT NULL, TITLE VARCHAR(100), PRIMARY KEY (NO))");
        insert("TFORMATS", {{"SOURCEIDENTIFIER", std::to_string(kTextFormat)},
                            {"SOURCENAME", "'TEXT'"},
                            {"TARGETIDENTIFIER", std::to_string(kTextFormat)}});
        formats_ = std::make_unique<TvxFormatTable>(*conn_, error);
        ASSERT_TRUE(holdsNoError(error)) << describe(error);
    }
    void TearDown() override {
        formats_.reset();
        Index::codePage.reset();
        TvxTextDocument::setMaximumLobLength(0);
        Catalog::TearDown();
    }

    // A new index over the test's table, checked against it.
    std::unique_ptr<Index> index(const Settings& s, TvxCLIConnection* connection = nullptr) {
        TvxCLIConnection& c = connection != nullptr ? *connection : *conn_;
        TvxError error;
        auto ix = std::make_unique<Index>(s.identifier, "USR", "IDX1", s.indexDirectory, s.workDirectory,
                                          "EVS", "EVT", "EVVS", "EVVN", "D(*)H(*)M(0)", schema_, s.table,
                                          s.column, s.ccsid != 0 ? s.ccsid : static_cast<int>(databaseCcsid_),
                                          "EN_US", kTextFormat, true, "", c, error);
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        if (!s.cache.empty() || !s.sort.empty()) ix->setCacheColumns(s.cache, s.cacheCount, error);
        if (!s.attributes.empty()) ix->setAttributes(s.attributes, s.attributeCount, error);
        if (!s.sort.empty()) ix->setInitialSortOrder(s.sort, 1, error);
        if (!s.viewKeys.empty()) ix->setViewKeyColumns(s.viewKeys, 1, error);
        if (!s.function.empty()) ix->setColumnFunction(schema_, s.function, error);
        if (!s.log.empty()) {
            const std::string aux = s.auxiliaryLog ? s.log + "A" : "";
            ix->setIncrementalUpdate("XDQEXT", s.log, schema_, s.log + "V", s.auxiliaryLog ? schema_ : "",
                                     aux, s.auxiliaryLog ? schema_ : "", s.auxiliaryLog ? s.log + "AV" : "",
                                     s.auxiliaryLog ? s.log + "M" : "", error);
            ix->setNodeInfo({0}, error);
        }
        EXPECT_TRUE(holdsNoError(error)) << describe(error);
        EXPECT_EQ(ix->checkAndFinalize(c, error), 0u) << describe(error);
        return ix;
    }

    // The text of the document as bytes.
    static std::string textOf(TvxTextDocument& document, uint32_t* ccsid = nullptr) {
        const char* text = nullptr;
        int32_t length = -1;
        uint32_t c = 0;
        TvxError error;
        EXPECT_EQ(document.getDocumentText(text, length, c, error), 0u) << describe(error);
        if (ccsid != nullptr) *ccsid = c;
        return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
    }

    // Every fetch of the factory until the end, the documents' texts.
    static std::vector<std::string> drain(TvxXDQFactoryTextDocument& factory) {
        std::vector<std::string> texts;
        TvxXDQFactoryTextDocument::TvxTextDocumentFetchState state{false, false};
        for (;;) {
            TvxError error;
            TvxTextDocument* document = nullptr;
            EXPECT_EQ(factory.fetch(document, &state, error), 0u) << describe(error);
            if (document == nullptr || state.endOfData) break;
            texts.push_back(textOf(*document));
        }
        return texts;
    }

    uint32_t databaseCcsid_ = 0;
    std::unique_ptr<TvxFormatTable> formats_;
};

}  // namespace drivertest
