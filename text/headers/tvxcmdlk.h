/* The command lock table of libTVXADMCI.so (C++ only): TvxCommandLock, one
 * row of "XDQEXT"."TCOMMANDLOCKS" together with the operations that insert,
 * delete, list and clear rows. Server commands serialize themselves through
 * these rows across processes and partitions.
 *
 * A row's kind is its LOCKSCOPE: 0 an index command lock (INDEXIDENTIFIER
 * the index), 1 a database command lock (INDEXIDENTIFIER empty), 2 an index
 * object lock (the owner sets ivLockScope to 2 before lock). A request is
 * refused at once, without waiting, when a row already there conflicts:
 *
 *   requested   0 same index  0 other  1    2 same index  2 other
 *   0           233           -        233  -             -
 *   1           234           234      233  -             -
 *   1 forced    -             -        233  -             -
 *   2           -             -        -    233           -
 *
 * A database request that meets rows of scope 1 and of scope 0 gets 233,
 * whatever order the server returns them in. Both are product errors with
 * reason 11 and no inserts, traced; nothing is inserted.
 *
 * Before the test, lock deletes the rows of holders known to have ended
 * (a killed command's). A row whose holder cannot be told (another
 * machine's partition) stays, and a request it would refuse gets 235,
 * reason 12, with the row's process and partition as inserts.
 *
 * Transactions: lock runs LOCK TABLE ... IN EXCLUSIVE MODE, the conflict
 * query and the insert as one unit that its commit ends (so two lock calls
 * serialize on the table). lock, unlock and the all-rows clear commit the
 * caller's connection in every outcome, and the one-index clear once it has
 * made its lock object; the commit covers everything pending on the
 * connection. Only the destructor opens a connection of its own.
 *
 * Results: 0 for success, nonzero with the error in the caller's error
 * object. An operation handed an error object that already holds an error
 * runs no statement and fails (lock, unlock and the all-rows clear still
 * commit). */
#ifndef TVXCMDLK_H
#define TVXCMDLK_H

#include <cstdint>
#include <list>
#include <string>

#include "tvxadmci_export.h"
#include "tvxcli.h"
#include "tvxerror.h"

/* Trace function numbers of the command lock (the low half of a probe id,
 * under the component 0x1B00). */
enum TvxCommandLockFunction : uint16_t {
    TVX_FN_COMMAND_LOCK_INDEX = 0x0280,
    TVX_FN_COMMAND_LOCK_DATABASE = 0x0281,
    TVX_FN_COMMAND_LOCK_END = 0x0282,
    TVX_FN_COMMAND_LOCK_LOCK = 0x0283,
    TVX_FN_COMMAND_LOCK_UNLOCK = 0x0284,
    TVX_FN_COMMAND_LOCK_LOCK_TABLE = 0x0285,
    TVX_FN_COMMAND_LOCK_CHECK = 0x0286,
    TVX_FN_COMMAND_LOCK_INSERT = 0x0287,
    TVX_FN_COMMAND_LOCK_DELETE = 0x0288,
    TVX_FN_COMMAND_LOCK_CLEAR_INDEX = 0x0289,
    TVX_FN_COMMAND_LOCK_CLEAR_ALL = 0x028A,
    TVX_FN_COMMAND_LOCK_LIST_INDEX = 0x028B,
    TVX_FN_COMMAND_LOCK_LIST_ALL = 0x028C,
    TVX_FN_COMMAND_LOCK_CLEAR_INSTANCES = 0x028D
};

class TVXADMCI_EXPORT TvxCommandLock {
public:
    /* An index command lock (scope 0) of the index. The caller tests the
     * error object: a value that cannot be set (an identifier longer than
     * 18 characters: 103) leaves the later members unset. Every object is
     * registered in cvInstanceList, except one made with an error object
     * that already held an error, which stays unfilled. */
    TvxCommandLock(const std::string& indexIdentifier, uint32_t commandIdentifier, uint32_t nodeNumber,
                   TvxError& error);
    /* A database command lock (scope 1), the empty index identifier. */
    TvxCommandLock(uint32_t commandIdentifier, uint32_t nodeNumber, TvxError& error);
    /* Copies never carry the lock: every column value and ivForced are
     * taken, ivLockCount becomes 0 and ivDatabaseAlias empty, so that
     * destroying a copy deletes no row. A copy is not registered. A value
     * that cannot be copied throws a TvxErrorThrowable. */
    TvxCommandLock(const TvxCommandLock& other);
    TvxCommandLock& operator=(const TvxCommandLock& other);
    /* A lock still counted is released through a new connection to
     * ivDatabaseAlias under the process's own identity; nothing is
     * reported (a failure leaves the row). Then the object leaves
     * cvInstanceList. */
    virtual ~TvxCommandLock();

    /* Takes the lock (the count rises by 1) and commits. The first call
     * records the connection's alias. */
    virtual uint32_t lock(TvxCLIConnection& connection, TvxError& error);
    /* Deletes the row of the object's scope and identifier when it is
     * counted (whoever inserted it), commits, and sets the count to 0; a
     * failed delete or commit keeps the count. */
    virtual uint32_t unlock(TvxCLIConnection& connection, TvxError& error);

    /* Deletes the index command lock (scope 0) of one index and commits;
     * the index's object lock and every database lock stay. */
    static uint32_t clear(const std::string& indexIdentifier, TvxCLIConnection& connection, TvxError& error);
    /* Deletes every row and commits. */
    static uint32_t clear(TvxCLIConnection& connection, TvxError& error);
    /* Append a copy per row, after what the list holds: the rows of one
     * index, or all rows. Only rows whose index is in TTEXTINDEXES are
     * listed; the all-rows form lists database locks with an empty index
     * schema and name. Each copy holds LOCKTIME, INDEXSCHEMA and INDEXNAME. */
    static uint32_t getLockList(const std::string& indexIdentifier, TvxCLIConnection& connection,
                                std::list<TvxCommandLock>& locks, TvxError& error);
    static uint32_t getLockList(TvxCLIConnection& connection, std::list<TvxCommandLock>& locks,
                                TvxError& error);
    /* Deletes every registered object (each destructor releasing a counted
     * lock) and empties cvInstanceList; registered objects must live on the
     * free store. 0, or 1 after an exception (traced). */
    static uint32_t clearInstanceList();

    std::string getIndexSchema();
    std::string getIndexName();

    /* The row's columns, bound in this order. */
    TvxCLIInteger ivCommandIdentifier;
    TvxCLIVarchar ivIndexIdentifier; /* at most 18 characters */
    TvxCLIInteger ivLockScope;
    TvxCLIInteger ivProcessIdentifier;
    TvxCLIInteger ivThreadIdentifier;
    TvxCLIInteger ivNodeNumber;
    TvxCLITimeStamp ivLockTime;  /* filled by getLockList only */
    TvxCLIVarchar ivIndexSchema; /* empty until getLockList fills it */
    TvxCLIVarchar ivIndexName;
    /* Set by the owner before lock: a database lock then ignores index
     * command locks. */
    bool ivForced;
    /* Locked while not 0. */
    int ivLockCount;
    /* The alias of the connection of the first lock call. */
    std::string ivDatabaseAlias;

    static const std::string cvTableSchema; /* "XDQEXT" */
    static const std::string cvTableName;   /* "TCOMMANDLOCKS" */
    static const std::string
        cvIndexIdentifier; /* "": database locks, and the destructor's user and password */
    /* The process's registered lock objects. The library guards it with a
     * mutex of its own; read it only while no other thread makes or
     * destroys lock objects. */
    static std::list<TvxCommandLock*> cvInstanceList;

protected:
    /* The steps of lock and unlock; none commits. */
    uint32_t lockTable(TvxCLIConnection& connection, TvxError& error);
    uint32_t checkConstraint(TvxCLIConnection& connection, TvxError& error);
    uint32_t insertRow(TvxCLIConnection& connection, TvxError& error);
    uint32_t deleteRow(TvxCLIConnection& connection, TvxError& error);

private:
    TvxCommandLock(const std::string& indexIdentifier, int32_t lockScope, uint32_t commandIdentifier,
                   uint32_t nodeNumber, uint16_t function, TvxError& error);
    /* Fetches the rows of a prepared list query into this object and
     * appends a copy per row. */
    uint32_t appendRows(const std::string& query, bool byIdentifier, TvxCLIConnection& connection,
                        std::list<TvxCommandLock>& locks, TvxError& error);
};

#endif
