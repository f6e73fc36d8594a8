// TvxCommandLock (tvxcmdlk.h): the static operations of the CONTROL
// command, the two clears and the two lock lists. Each works through a
// local lock object, registered for the call only.
#include <initializer_list>

#include "cmdlock_internal.h"

using tvxcmdlk::holdsError;
using tvxcmdlk::probeId;
using tvxcmdlk::textOf;

// Works whether or not the holder still runs, since the delete asks for scope and index only; rows
// of scope 1 and 2 stay. The command and node numbers 0 given to the local object play no part in
// it.
uint32_t TvxCommandLock::clear(const std::string& indexIdentifier, TvxCLIConnection& connection,
                               TvxError& error) {
    uint32_t result = 1;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_CLEAR_INDEX), result);
    if (holdsError(error)) return result;
    // Its scope-0 row is deleted as if it were the object's own; having no
    // alias, the object's destructor deletes nothing.
    TvxCommandLock local(indexIdentifier, 0, 0, error);
    if (holdsError(error)) return result;
    // With a count of 0, unlock would commit without deleting anything.
    local.ivLockCount = 1;
    return result = local.unlock(connection, error);
}

// Takes the rows of every scope and holder, but leaves the lock objects alone: one that holds a
// lock keeps its count and will still run its own delete later.
uint32_t TvxCommandLock::clear(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_CLEAR_ALL), result);
    if (tvxcmdlk::runStatement(connection, "DELETE FROM " + tvxcmdlk::tableName() + " WHERE 1 = 1", {},
                               error) != 0)
        return result = tvxcmdlk::commitAfterFailure(connection);
    return result = connection.commit(error);
}

// The receiver supplies the identifier as the query's parameter and takes in the fetched columns.
// The join drops rows whose index is not in the catalog, and database locks with them. Entries are
// added to locks without clearing it, and those added before a failure remain.
uint32_t TvxCommandLock::getLockList(const std::string& indexIdentifier, TvxCLIConnection& connection,
                                     std::list<TvxCommandLock>& locks, TvxError& error) {
    uint32_t result = 1;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_LIST_INDEX), result);
    if (holdsError(error)) return result;
    TvxCommandLock receiver(indexIdentifier, 0, 0, error);
    if (holdsError(error)) return result;
    try {
        result = receiver.appendRows(
            "SELECT L.COMMANDIDENTIFIER, L.LOCKSCOPE, L.PROCESSIDENTIFIER, L.THREADIDENTIFIER, L.NODENUMBER, "
            "L.LOCKTIME, X.INDEXSCHEMA, X.INDEXNAME FROM " +
                tvxcmdlk::tableName() +
                " L, XDQEXT.TTEXTINDEXES X WHERE  L.INDEXIDENTIFIER = X.INDEXIDENTIFIER AND "
                "L.INDEXIDENTIFIER = ? FOR READ ONLY",
            true, connection, locks, error);
    } catch (...) {
        result = tvxcmdlk::recordCaught(error, TVX_FN_COMMAND_LOCK_LIST_INDEX, 3, true);
    }
    return result;
}

// Here the identifier is a fetched column instead of a parameter, so each fetch replaces the
// receiver's own identifier and scope.
uint32_t TvxCommandLock::getLockList(TvxCLIConnection& connection, std::list<TvxCommandLock>& locks,
                                     TvxError& error) {
    uint32_t result = 1;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_LIST_ALL), result);
    if (holdsError(error)) return result;
    TvxCommandLock receiver(0, 0, error);
    if (holdsError(error)) return result;
    // The catalog side gains the row ('', '', '') so that database locks,
    // whose identifier is empty, join too.
    try {
        result = receiver.appendRows(
            "WITH XTX (INDEXIDENTIFIER, INDEXSCHEMA, INDEXNAME) AS (SELECT INDEXIDENTIFIER, INDEXSCHEMA, "
            "INDEXNAME FROM XDQEXT.TTEXTINDEXES UNION ALL VALUES ('', '', '')) SELECT L.COMMANDIDENTIFIER, "
            "L.INDEXIDENTIFIER, L.LOCKSCOPE, L.PROCESSIDENTIFIER, L.THREADIDENTIFIER, L.NODENUMBER, "
            "L.LOCKTIME, X.INDEXSCHEMA, X.INDEXNAME FROM " +
                tvxcmdlk::tableName() +
                " L, XTX X WHERE  L.INDEXIDENTIFIER = X.INDEXIDENTIFIER FOR READ ONLY",
            false, connection, locks, error);
    } catch (...) {
        result = tvxcmdlk::recordCaught(error, TVX_FN_COMMAND_LOCK_LIST_ALL, 3, true);
    }
    return result;
}

// One object serves as the buffer for all rows: each fetch overwrites its bound members, and the
// list gets a copy.
uint32_t TvxCommandLock::appendRows(const std::string& query, bool byIdentifier, TvxCLIConnection& connection,
                                    std::list<TvxCommandLock>& locks, TvxError& error) {
    TvxCLISelectRowFetch select(connection, query, error);
    if (holdsError(error)) return 1;
    if (byIdentifier && ivIndexIdentifier.bindInputParm(&select, error) != 0) return 1;
    TvxCLIDataType* const identifier = byIdentifier ? nullptr : &ivIndexIdentifier;
    // The order must match the select list of both queries. By identifier, the null entry is
    // skipped and 8 columns are bound, as that query does not select INDEXIDENTIFIER; otherwise 9
    // are.
    for (TvxCLIDataType* column : std::initializer_list<TvxCLIDataType*>{
             &ivCommandIdentifier, identifier, &ivLockScope, &ivProcessIdentifier, &ivThreadIdentifier,
             &ivNodeNumber, &ivLockTime, &ivIndexSchema, &ivIndexName})
        if (column != nullptr && column->bindOutputColumn(&select, error) != 0) return 1;
    if (select.execute(error) != 0) return 1;
    for (bool end = false;;) {
        if (select.fetch(&end, error) != 0) return 1;
        // A query without rows ends here at the first fetch, returning 0 with nothing appended.
        if (end) return 0;
        // The copy constructor gives the entry a count of 0, so destroying the list releases no
        // locks.
        locks.push_back(*this);
    }
}

// Schema and name are filled by appendRows alone; an object built for locking keeps the empty text
// its constructor set.
std::string TvxCommandLock::getIndexSchema() { return textOf(ivIndexSchema); }

std::string TvxCommandLock::getIndexName() { return textOf(ivIndexName); }
