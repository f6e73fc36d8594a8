// TvxCommandLock (tvxcmdlk.h): the life of a lock object, its registration
// in cvInstanceList, and lock and unlock with their steps (the conflict test
// checkConstraint in tvxcmdlk_check.cpp).
//
// Rules: a step tests the caller's error object before it runs its
// statement and fails without a new entry when it holds an error, so the
// first failure stays the one reported. The commit that ends lock and
// unlock runs in every outcome; after a failure it runs with a scratch
// error object. ivLockCount changes only when the whole operation and its
// commit succeeded.
#include <mutex>

#include "cmdlock_internal.h"
#include "tvxdist.h"
#include "tvxutil.h"
#include "zol_utils.h"

namespace tvxcmdlk {

// A function-local static is built on the first call, under the language's own guard, so a lock
// object may register before this source's other statics exist. The mutex is not recursive:
// deleting a lock object while holding it would block, since the destructor takes it too.
std::mutex& instanceListMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string tableName() {
    return "\"" + TvxCommandLock::cvTableSchema + "\".\"" + TvxCommandLock::cvTableName + "\"";
}

uint32_t recordCaught(TvxError& error, uint16_t function, uint64_t probe, bool log) {
    error.setTvxError(103, probeId(function), probe);
    error.addTrace(TvxExceptionCaughtText);
    error.trace(log);
    return 1;
}

// Ending the transaction also ends the table lock that lockTable took. The result of this commit
// is dropped, because the caller already has a failure to report.
uint32_t commitAfterFailure(TvxCLIConnection& connection) {
    TvxError scratch;
    connection.commit(scratch);
    scratch.reset();
    return 1;
}

// An error held on entry, or one left by preparing the statement, stops the run before anything is
// bound. The parameters are bound by address in list order, which must follow the question marks
// in the text; an empty list binds nothing.
uint32_t runStatement(TvxCLIConnection& connection, const std::string& text,
                      std::initializer_list<const TvxCLIDataType*> parameters, TvxError& error) {
    if (holdsError(error)) return 1;
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) return 1;
    for (const TvxCLIDataType* value : parameters)
        if (value->bindInputParm(&statement, error) != 0) return 1;
    return statement.execute(error);
}

}  // namespace tvxcmdlk

using tvxcmdlk::holdsError;
using tvxcmdlk::probeId;

// The lock lists name XDQEXT.TTEXTINDEXES literally in their queries, so a change of this schema
// moves the lock table alone.
const std::string TvxCommandLock::cvTableSchema = "XDQEXT";
const std::string TvxCommandLock::cvTableName = "TCOMMANDLOCKS";
const std::string TvxCommandLock::cvIndexIdentifier;
std::list<TvxCommandLock*> TvxCommandLock::cvInstanceList;

TvxCommandLock::TvxCommandLock(const std::string& indexIdentifier, uint32_t commandIdentifier,
                               uint32_t nodeNumber, TvxError& error)
    : TvxCommandLock(indexIdentifier, 0, commandIdentifier, nodeNumber, TVX_FN_COMMAND_LOCK_INDEX, error) {}

TvxCommandLock::TvxCommandLock(uint32_t commandIdentifier, uint32_t nodeNumber, TvxError& error)
    : TvxCommandLock(cvIndexIdentifier, 1, commandIdentifier, nodeNumber, TVX_FN_COMMAND_LOCK_DATABASE,
                     error) {}

// Both public constructors end here; function tells the trace and the error entries which one was
// called. An identifier above 2147483647 turns negative in its column: 3000000000 is stored as
// -1294967296, and checkConstraint casts the process number back before it asks for the holder's
// fate.
TvxCommandLock::TvxCommandLock(const std::string& indexIdentifier, int32_t lockScope,
                               uint32_t commandIdentifier, uint32_t nodeNumber, uint16_t function,
                               TvxError& error)
    : ivCommandIdentifier(error),
      ivIndexIdentifier(18, error),
      ivLockScope(error),
      ivProcessIdentifier(error),
      ivThreadIdentifier(error),
      ivNodeNumber(error),
      ivLockTime(error),
      ivIndexSchema(128, error),
      ivIndexName(128, error),
      ivForced(false),
      ivLockCount(0) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(function), result);
    // An object refused here never enters cvInstanceList; its destructor then finds nothing to
    // remove.
    if (holdsError(error)) {
        result = 1;
        return;
    }
    // The ids are the base library's unsigned 32-bit numbers, stored in
    // INTEGER columns as the same 32 bits.
    const bool filled =
        ivCommandIdentifier.setValue(static_cast<int32_t>(commandIdentifier), error) == 0 &&
        ivIndexIdentifier.setValue(indexIdentifier.data(), static_cast<int>(indexIdentifier.size()), error) ==
            0 &&
        ivLockScope.setValue(lockScope, error) == 0 &&
        ivProcessIdentifier.setValue(static_cast<int32_t>(ZolClProcessProperty().getId()), error) == 0 &&
        ivThreadIdentifier.setValue(static_cast<int32_t>(ZolClThreadProperty().getId()), error) == 0 &&
        ivNodeNumber.setValue(static_cast<int32_t>(nodeNumber), error) == 0 &&
        ivIndexSchema.setValue("", 0, error) == 0 && ivIndexName.setValue("", 0, error) == 0;
    // The chain stops at the first setValue that fails, and the error object tells the caller, as
    // a constructor returns nothing. The object is registered even so.
    if (!filled) result = 1;
    try {
        std::lock_guard<std::mutex> guard(tvxcmdlk::instanceListMutex());
        cvInstanceList.push_back(this);
    } catch (...) {
        result = tvxcmdlk::recordCaught(error, function, 3, true);
    }
}

// A copy describes the lock without holding it: its count is 0 and it does not take over the
// database alias, so its destructor leaves the row alone. It is not entered in cvInstanceList
// either, which lets getLockList hand out copies by value without clearInstanceList deleting them.
TvxCommandLock::TvxCommandLock(const TvxCommandLock& other)
    : ivCommandIdentifier(other.ivCommandIdentifier),
      ivIndexIdentifier(other.ivIndexIdentifier),
      ivLockScope(other.ivLockScope),
      ivProcessIdentifier(other.ivProcessIdentifier),
      ivThreadIdentifier(other.ivThreadIdentifier),
      ivNodeNumber(other.ivNodeNumber),
      ivLockTime(other.ivLockTime),
      ivIndexSchema(other.ivIndexSchema),
      ivIndexName(other.ivIndexName),
      ivForced(other.ivForced),
      ivLockCount(0) {}

// Unlock a target that holds a lock beforehand: assignment runs no SQL and sets its count to 0,
// after which neither unlock nor the destructor deletes its row. Registration goes by address and
// stays as it was.
TvxCommandLock& TvxCommandLock::operator=(const TvxCommandLock& other) {
    if (this == &other) return *this;
    ivCommandIdentifier = other.ivCommandIdentifier;
    ivIndexIdentifier = other.ivIndexIdentifier;
    ivLockScope = other.ivLockScope;
    ivProcessIdentifier = other.ivProcessIdentifier;
    ivThreadIdentifier = other.ivThreadIdentifier;
    ivNodeNumber = other.ivNodeNumber;
    ivLockTime = other.ivLockTime;
    ivIndexSchema = other.ivIndexSchema;
    ivIndexName = other.ivIndexName;
    ivForced = other.ivForced;
    ivLockCount = 0;
    ivDatabaseAlias.clear();
    return *this;
}

TvxCommandLock::~TvxCommandLock() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_END), result);
    // Only an object whose lock was committed and not yet released deletes here. deleteRow matches
    // scope and index, not the process, so without the count test an object that was refused with
    // 233 would remove the row of the very holder that refused it.
    if (ivLockCount != 0 && !ivDatabaseAlias.empty()) {
        TvxError own;
        try {
            // The object keeps no connection, only the alias that lock stored, so the release
            // opens its own. A failure ends in the trace result, as no caller can receive it, and
            // the row then stays.
            TvxCLIConnection connection(ivDatabaseAlias, cvIndexIdentifier, cvIndexIdentifier, own);
            if (!holdsError(own) && deleteRow(connection, own) == 0 && connection.commit(own) == 0)
                ivLockCount = 0;
            else
                result = 1;
        } catch (...) {
            result = tvxcmdlk::recordCaught(own, TVX_FN_COMMAND_LOCK_END, 3, false);
        }
        own.reset();
    }
    try {
        std::lock_guard<std::mutex> guard(tvxcmdlk::instanceListMutex());
        // Removal compares addresses; for a copy, or an object that clearInstanceList has already
        // taken out, it finds nothing and changes nothing.
        cvInstanceList.remove(this);
    } catch (...) {
        TvxError own;
        result = tvxcmdlk::recordCaught(own, TVX_FN_COMMAND_LOCK_END, 5, false);
        own.reset();
    }
}

// Each registered object is deleted, so those registered at the time of the call must have come
// from new, and no pointer to them may be used afterwards.
uint32_t TvxCommandLock::clearInstanceList() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_CLEAR_INSTANCES), result);
    try {
        // Taken out under the mutex, deleted outside it: each destructor
        // takes the mutex again, and a release may wait on the server.
        std::list<TvxCommandLock*> registered;
        {
            std::lock_guard<std::mutex> guard(tvxcmdlk::instanceListMutex());
            registered.swap(cvInstanceList);
        }
        for (TvxCommandLock* lock : registered) delete lock;
    } catch (...) {
        TvxError own;
        result = tvxcmdlk::recordCaught(own, TVX_FN_COMMAND_LOCK_CLEAR_INSTANCES, 3, false);
        own.reset();
    }
    return result;
}

uint32_t TvxCommandLock::lock(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_LOCK), result);
    // Stored before the first step, since the destructor needs it to connect. The first
    // connection's alias stays, even if that attempt fails or a later call brings another
    // connection.
    if (ivDatabaseAlias.empty()) ivDatabaseAlias = connection.getDatabaseAlias();
    // Every command locks first: the work files of killed runs go here, also
    // when this command distributes nothing.
    TvxWorkFolder::removeLeftovers();
    // The table lock must come first and last until the commit: otherwise two commands could both
    // pass checkConstraint before either had inserted its row. Each further step runs only if the
    // one before returned 0.
    uint32_t steps = lockTable(connection, error);
    if (steps == 0) steps = checkConstraint(connection, error);
    if (steps == 0) {
        // Beside the row, so that others can tell whether this process ended.
        TvxWorkFolder::recordHolder();
        steps = insertRow(connection, error);
    }
    // The commit makes the row visible and ends the table lock, also after
    // a refusal.
    if (steps != 0) return result = tvxcmdlk::commitAfterFailure(connection);
    // The count rises only after the commit. If insertRow succeeds but the commit fails, it stays
    // 0 and the destructor attempts no delete.
    result = connection.commit(error);
    if (result == 0) ++ivLockCount;
    return result;
}

uint32_t TvxCommandLock::unlock(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_UNLOCK), result);
    // With a count of 0 nothing is deleted, because a matching row would be another holder's; the
    // call then merely commits, or fails if the error object already holds an error.
    const uint32_t step = ivLockCount != 0 ? deleteRow(connection, error) : (holdsError(error) ? 1 : 0);
    if (step != 0) return result = tvxcmdlk::commitAfterFailure(connection);
    result = connection.commit(error);
    // Set to 0 rather than lowered by one, since a single delete takes all rows of this scope and
    // index: a count of 2 also ends at 0. After a failure the count stays, so that the destructor
    // can try again.
    if (result == 0) ivLockCount = 0;
    return result;
}

// The lock lasts until the transaction ends, which is why lock commits on its failure path too.
uint32_t TvxCommandLock::lockTable(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_LOCK_TABLE), result);
    return result = tvxcmdlk::runStatement(
               connection, "LOCK TABLE " + tvxcmdlk::tableName() + " IN EXCLUSIVE MODE", {}, error);
}

// The six values must stand in the order of the first six columns. The server supplies LOCKTIME,
// so ivLockTime is not updated by the insert.
uint32_t TvxCommandLock::insertRow(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_INSERT), result);
    return result = tvxcmdlk::runStatement(
               connection,
               "INSERT INTO " + tvxcmdlk::tableName() +
                   " (\"COMMANDIDENTIFIER\",\"INDEXIDENTIFIER\",\"LOCKSCOPE\",\"PROCESSIDENTIFIER\","
                   "\"THREADIDENTIFIER\",\"NODENUMBER\",\"LOCKTIME\") VALUES(?,?,?,?,?,?,CURRENT TIMESTAMP)",
               {&ivCommandIdentifier, &ivIndexIdentifier, &ivLockScope, &ivProcessIdentifier,
                &ivThreadIdentifier, &ivNodeNumber},
               error);
}

// The process is not part of the condition, which lets clear remove a row that another process
// inserted. Callers must therefore make sure that the lock is theirs, or that it is meant to go.
uint32_t TvxCommandLock::deleteRow(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_DELETE), result);
    return result = tvxcmdlk::runStatement(
               connection,
               "DELETE FROM " + tvxcmdlk::tableName() + " WHERE LOCKSCOPE = ? AND INDEXIDENTIFIER = ?",
               {&ivLockScope, &ivIndexIdentifier}, error);
}
