/* The event table of a text index (C++ only): the errors, warnings and
 * informational messages that index work records, one row each, and the
 * view over it that every user may read.
 *
 * Columns, in order: "OPERATION" integer (the document's log operation,
 * NULL for an event of the whole index), "TIME" timestamp, "SEVERITY"
 * integer (1 information, 4 warning, 8 error), "REASON" integer (the
 * message number), "MESSAGE" varchar(1024) (the catalog text in the
 * database's code page, without a terminating zero byte), "PARTITION"
 * integer (the partition that recorded it), then PK01, PK02, ... (the
 * document's key, NULL for an event of the whole index).
 *
 * Every statement runs on the caller's connection in the caller's unit of
 * work; only the clearings commit. Recording an event never changes the
 * caller's error object, which is the event: a failure goes, with the
 * event, to the trace and the diagnostic log. All names are written as
 * delimited identifiers, the table space too. */
#ifndef TVXEVTBL_H
#define TVXEVTBL_H

#include <cstdint>
#include <string>

#include "tvxcli.h"
#include "tvxlgid.h"

class TvxTextIndexDefinition;
class TvxTextIndexExtendedInformation;
class TvxKeyColumns;

class TVXUTIL_EXPORT TvxEventTable {
public:
    TvxEventTable() = delete;

    /* The table in the record's event table space and name, partitioned by
     * the index's partitioning key list, in the table space unless it is
     * empty; then the view and the grant of SELECT on it to PUBLIC. Stops at
     * the first failure (nothing tolerated, nothing dropped again). */
    static unsigned createTable(const TvxTextIndexExtendedInformation& information,
                                const std::string& tableSpace, TvxCLIConnection& connection, TvxError& error);
    /* The view, then the table, also after a failed view drop; the result
     * and the caller's error object are the first failure's. */
    static unsigned dropTable(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                              TvxError& error);

    /* The current entry of `error` as an event of the whole index, or of the
     * document with those key values and that log operation. 1 when it
     * could not be recorded; `error` stays as it was either way. */
    static unsigned createEvent(const std::string& schema, const std::string& name,
                                TvxCLIConnection& connection, TvxError& error);
    static unsigned createEvent(const std::string& schema, const std::string& name, const TvxKeyColumns& keys,
                                TvxLogOperationId::TvxLogOperation operation, TvxCLIConnection& connection,
                                TvxError& error);

    /* Empties the record's event table in one statement and commits. */
    static unsigned clearEvents(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                                TvxError& error);
    /* Deletes the rows older than the database's time at the call: with
     * commit count 0 in one statement without a commit; otherwise row by row
     * through a held cursor, committing after every `commitCount` rows (after
     * every row for a negative count). The rows after the last commit are
     * the caller's to commit. */
    static unsigned clearEvents(const std::string& schema, const std::string& name, int32_t commitCount,
                                TvxCLIConnection& connection, TvxError& error);

private:
    /* Binds severity, reason and message of `event` as the statement's next
     * three parameters and executes it; every failure goes to `failure`. */
    static unsigned insertEvent(const std::string& schema, const std::string& name,
                                TvxCLIOtherStmt& statement, const TvxError& event, TvxError& failure);
    static unsigned PositionedDelete(const std::string& schema, const std::string& name,
                                     const TvxCLITimeStamp& before, int32_t commitCount,
                                     TvxCLIConnection& connection, TvxError& error);
    static unsigned SimpleDelete(const std::string& schema, const std::string& name,
                                 const TvxCLITimeStamp& before, TvxCLIConnection& connection,
                                 TvxError& error);
    static unsigned nativePositionedDelete(TvxCLISelectRowFetch& select, const std::string& schema,
                                           const std::string& name, int32_t commitCount,
                                           TvxCLIConnection& connection, TvxError& error);
};

#endif
