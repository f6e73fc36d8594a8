// getEnablementStatus and resetEnablementStatus: which of the product's
// eight catalog tables and the host text search's three a database holds,
// kept per process for the last instance and database asked about.
//
// One catalog query lists the tables of the two schemas; every table found
// is marked in a map that starts with the eleven expected ones unmarked
// (other tables of the schemas are marked too, and never looked at). The
// kept answer changes only when a query completes, and the lock guards it
// alone: two threads asking about a new database both query.
#include <map>
#include <mutex>
#include <string>

#include "tvxcat.h"
#include "tvxcatalog_compose.h"
#include "tvxcatalog_query.h"
#include "tvxcli_fail.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcat::bindAndExecute;
using tvxcat::textOf;
using tvxcli::holdsError;
using Catalog = TvxXDQCatalog;

namespace {

constexpr uint64_t kProbeEnablement = 0x1B00013A;
constexpr uint64_t kPointCaught = 99;

constexpr const char* kTables =
    "SELECT RTRIM({TABLES_TABSCHEMA}), RTRIM({TABLES_TABNAME}) FROM {SCHEMA}.{TABLES} WHERE "
    "{TABLES_TABSCHEMA} "
    "IN ('XDQEXT', 'SYSTARQTS') FOR READ ONLY";

const char* const kProductTables[] = {
    "XDQEXT.TDBDEFAULTS",   "XDQEXT.TTEXTINDEXES",   "XDQEXT.TFORMATS",         "XDQEXT.TMODELS",
    "XDQEXT.TCOMMANDLOCKS", "XDQEXT.TCONFIGURATION", "XDQEXT.TTEXTREPLICATION", "XDQEXT.TTEXTCOLUMNS",
};
const char* const kTextSearchTables[] = {
    "SYSTARQTS.SYSTSCOLUMNS",
    "SYSTARQTS.SYSTSDEFAULTS",
    "SYSTARQTS.SYSTSINDEXES",
};

std::mutex gCacheLock;

// Whether the kept answer is the connection's database's; then the out
// values are set from it.
bool cachedAnswer(const TvxCLIConnection& connection) {
    return !TvxUtilities::cvEnablementForDatabase.empty() &&
           TvxUtilities::cvEnablementForDatabase == connection.getDatabaseAlias() &&
           TvxUtilities::cvEnablementForInstance == connection.getInstanceName();
}

// The query and its evaluation: 0 and the two answers, else the failing
// step's result.
unsigned evaluate(TvxCLIConnection& connection, TvxUtilities::EnablementStatus& status, bool& textSearch,
                  TvxError& error) {
    TvxXDQCatalog* catalog = nullptr;
    if (const unsigned rc = connection.getXDQCatalog(catalog, error); rc != 0) return rc;
    TvxCLISelectRowFetch select(connection, tvxcat::compose(*catalog, kTables), error);
    if (holdsError(error)) return 1;
    TvxCLIVarchar schema(catalog->ivColumnLength[Catalog::TABLES_TABSCHEMA], error);
    if (holdsError(error)) return 1;
    TvxCLIVarchar table(catalog->ivColumnLength[Catalog::TABLES_TABNAME], error);
    if (holdsError(error)) return 1;

    std::map<std::string, bool> found;
    for (const char* name : kProductTables) found[name] = false;
    for (const char* name : kTextSearchTables) found[name] = false;
    if (const unsigned rc = bindAndExecute(select, {}, {&schema, &table}, error); rc != 0) return rc;
    for (bool endOfData = false;;) {
        if (const unsigned rc = select.fetch(&endOfData, error); rc != 0) return rc;
        if (endOfData) break;
        found[textOf(schema) + "." + textOf(table)] = true;
    }

    int product = 0;
    for (const char* name : kProductTables) product += found[name] ? 1 : 0;
    status = product == 8   ? TvxUtilities::ENABLED
             : product == 0 ? TvxUtilities::NOT_ENABLED
                            : TvxUtilities::PARTIALLY_ENABLED;
    textSearch = true;
    for (const char* name : kTextSearchTables) textSearch = textSearch && found[name];
    return 0;
}

}  // namespace

unsigned TvxUtilities::getEnablementStatus(TvxCLIConnection& connection, EnablementStatus& status,
                                           bool& textSearchIsEnabled, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeEnablement, rc);
    {
        std::lock_guard<std::mutex> lock(gCacheLock);
        if (cachedAnswer(connection)) {
            status = cvEnablementStatus;
            textSearchIsEnabled = cvTextSearchIsEnabled;
            return rc;
        }
    }
    EnablementStatus evaluated = ENABLED;
    bool textSearch = false;
    try {
        rc = evaluate(connection, evaluated, textSearch, error);
    } catch (...) {
        rc = tvxutil::failInternal(error, kProbeEnablement, kPointCaught, TvxExceptionCaughtText);
    }
    std::lock_guard<std::mutex> lock(gCacheLock);
    if (rc == 0) {
        cvEnablementStatus = evaluated;
        cvTextSearchIsEnabled = textSearch;
        cvEnablementForDatabase = connection.getDatabaseAlias();
        cvEnablementForInstance = connection.getInstanceName();
    }
    status = cvEnablementStatus;
    textSearchIsEnabled = cvTextSearchIsEnabled;
    return rc;
}

void TvxUtilities::resetEnablementStatus() {
    std::lock_guard<std::mutex> lock(gCacheLock);
    cvEnablementForDatabase.clear();
    cvEnablementForInstance.clear();
    cvEnablementStatus = ENABLED;
    cvTextSearchIsEnabled = false;
}
