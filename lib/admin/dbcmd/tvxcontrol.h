// TvxControl: the run-time state of an instance's text services as the
// CONTROL command looks at and repairs it. Static operations only; every
// one that uses the lock service attaches to it and detaches before it
// returns, and keeps nothing between calls.
//
// The two listings write each piece of text twice: as one new element of
// the caller's message list and on standard output, flushed. The cache
// status and the service check write nothing and leave their answer in the
// caller's error object.
//
// Results: 0 for success, 1 with the failure in the caller's error object.
// A failing detach never hides an earlier failure.
#ifndef LIB_ADMIN_DBCMD_TVXCONTROL_H
#define LIB_ADMIN_DBCMD_TVXCONTROL_H

#include <cstdint>
#include <list>
#include <string>

#include "tvxadmci_export.h"
#include "tvxerror.h"

class TvxCommandLock;

/* The name of every instance's lock service. */
extern TVXADMCI_EXPORT const char extenderIdentifier[];

/* Trace function numbers of the control operations and the CONTROL command
 * (the low half of a probe id, under the component 0x1B00). */
enum TvxControlFunction : uint16_t {
    TVX_FN_CONTROL_CLEAR_LOCKS = 0x02C0,
    TVX_FN_CONTROL_LIST_LOCKS = 0x02C1,
    TVX_FN_CONTROL_LIST_COMMAND_LOCKS = 0x02C2,
    TVX_FN_CONTROL_SHOW_CACHE_STATUS = 0x02C3,
    TVX_FN_CONTROL_CHECK_SERVICE = 0x02C4,
    TVX_FN_CONTROL_CHECK_ACTIVATION = 0x02C5,
    TVX_FN_CONTROL_COMMAND_EXECUTE = 0x02C8,
    TVX_FN_CONTROL_COMMAND_CHECK_AUTHORIZATION = 0x02C9,
    TVX_FN_CONTROL_COMMAND_CHECK_INDEX = 0x02CA,
    TVX_FN_CONTROL_COMMAND_CREATE_INDEX_OBJECT = 0x02CB
};

class TVXADMCI_EXPORT TvxControl {
public:
    TvxControl() = delete;

    /* Every lock of the database and its indexes, or of one index, leaves
     * the lock table; a database or index the table does not hold is no
     * failure. Lock manager errors: reason 1 attach, 2 clear, 3 detach,
     * each logged. */
    static uint32_t clearLocks(const std::string& instance, const std::string& database, TvxError& error);
    static uint32_t clearLocks(const std::string& instance, const std::string& database,
                               const std::string& indexIdentifier, TvxError& error);
    /* Frees the lock service's index entries of the database whose names
     * are none of the identifiers (the catalog's indexes): what drops whose
     * workers failed left. Lock manager errors: reason 6 attach, 7 free,
     * 8 detach, each logged. */
    static uint32_t freeEntriesOfDroppedIndexes(const std::string& instance, const std::string& database,
                                                const std::list<std::string>& identifiers, TvxError& error);

    /* The index locks of the database, each entry named from the three
     * parallel catalog lists ("?" for an identifier they lack), then 382
     * (or 381 without a capacity) and an empty line. Lock manager errors:
     * reason 1 attach (logged), 2 status (nothing printed), 4 detach. */
    static uint32_t listLocks(const std::string& instance, const std::string& database,
                              const std::list<std::string>& identifiers,
                              const std::list<std::string>& schemas, const std::list<std::string>& names,
                              TvxError& error, std::list<std::string>& messages);
    /* The same for one index, named by its schema and name. */
    static uint32_t listLocks(const std::string& instance, const std::string& database,
                              const std::string& indexIdentifier, const std::string& indexSchema,
                              const std::string& indexName, TvxError& error,
                              std::list<std::string>& messages);

    /* 393 and a quoted line per index row (scope 0), an empty line, then
     * 390, 391 or 392 and an empty line for the last database row (scope
     * 1). No rows: nothing written. An exception: 103 reason 11, logged. */
    static uint32_t listCommandLocks(std::list<TvxCommandLock>& locks, TvxError& error,
                                     std::list<std::string>& messages);

    /* The cache of one index on one partition as entries of the error
     * object, oldest first: 402 to 405 when it is activated, 401 when it
     * is not or an activation still loads it, or the failure. The message
     * list is not written. */
    static uint32_t showCacheStatus(const std::string& instance, const std::string& database,
                                    int32_t partition, const std::string& indexIdentifier,
                                    const std::string& indexSchema, const std::string& indexName,
                                    TvxError& error, std::list<std::string>& messages);

    /* 0 when the instance's lock service can be opened; else 184 reason 9
     * (no lock table), or the lock manager's error with reason 11; traced. */
    static uint32_t checkService(const std::string& instance, TvxError& error);

    /* Whether the update lock of the index is held by a cache activation
     * (update kind 2). Lock manager errors: reason 11 attach (logged), 33
     * status, 55 detach (logged). */
    static uint32_t checkActivation(const std::string& instance, const std::string& database,
                                    const std::string& indexIdentifier, bool& activating, TvxError& error);
};

#endif
