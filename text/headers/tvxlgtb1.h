/* The trigger-fed change log of a text index (C++ only): the log table in
 * XDQEXT with its index, the log view and its grant, for an index with an
 * auxiliary log also the MQT, the host's auxiliary log table and its view,
 * and the triggers that fill the log; the range of one update, the reading
 * of both logs and the removal of the processed rows.
 *
 * Creating and dropping commit and roll back nothing: every statement runs
 * in the caller's unit of work, and nothing created before a failure is
 * dropped again. The table space is written as a delimited identifier; an
 * empty one writes no IN clause.
 *
 * The range ends at the host's clock minus UPDATEDELAY seconds ("10" for a
 * delay "0" when IGNOREEMPTYDOCS is "1"), bound included, in the reading
 * and in every removal. The auxiliary log (OPERATIONTYPE 1 insert, -1
 * delete, GLOBALTRANSTIME) is read mapped onto the log's layout, alone or
 * in a union with the log. Removal strategies:
 *
 *   auxiliary log  update mode  commit count  strategy
 *   no             any          not 0         positioned delete, a commit
 *                                             every commit count rows (none
 *                                             once ivDeleteSeen is set)
 *   no             any          0             one searched delete
 *   yes            not 0        any           batch delete of both tables
 *   yes            0            any           the current partition's
 *                                             staging rows emptied
 *
 * When rows were read, a removal that would take more rows than were read
 * is 270 and the connection is rolled back: a change logged before the
 * bound but committed after the read stays in the log. */
#ifndef TVXLGTB1_H
#define TVXLGTB1_H

#include <cstdint>
#include <string>

#include "tvxlgtbl.h"

class TVXUTIL_EXPORT TvxLogTableClassic : public TvxLogTable {
public:
    /* For a new index: the commit count as passed, or, when the index's
     * IGNOREEMPTYDOCS is "1", sized from the database's lock list. */
    TvxLogTableClassic(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                       TvxCLIConnection& connection, TvxError& error);
    /* For dropping an index and stopping change tracking. */
    TvxLogTableClassic(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                       TvxError& error);
    ~TvxLogTableClassic() override;

    unsigned createTable(const std::string& tableSpace, TvxError& error) override;
    /* A missing auxiliary view, MQT, log view or log table counts as
     * dropped; the log view and table stay when the auxiliary log's drops
     * fail. */
    unsigned dropTable(TvxError& error) override;
    /* Existing triggers (42710) count as created. */
    unsigned startTrackChanges(TvxError& error) override;
    /* Missing triggers (42704) count as dropped. */
    unsigned stopTrackChanges(TvxError& error) override;
    unsigned determineSequenceIdRange(TvxError& error) override;
    /* Every removal commits or rolls back the connection as the table in
     * the file's comment says. The keyed form with null removes nothing
     * (no document was committed). */
    unsigned deleteRows(TvxError& error) override;
    unsigned deleteRows(const TvxKeyColumns* keyValues, TvxError& error) override;
    /* The log's rows of the range plus, for an index with an auxiliary log
     * in incremental update mode, every row of the auxiliary log. */
    unsigned getNumberOfRows(bool applyUpdateMinimum, int32_t* pNumberOfRows, TvxError& error) override;
    unsigned prepareForFetch(bool holdCursor, bool* pEndOfData, TvxError& error) override;
    unsigned fetchRelevantRow(TvxLogTableRow*& row, bool* pEndOfData, TvxError& error) override;
    virtual unsigned createAuxLogTables(const std::string& tableSpace, TvxError& error);

protected:
    /* "XDQEXT." + the index identifier + "INSERT" ("UPDATE", "DELETE",
     * "KEYUPD"). */
    static std::string getInsertTriggerName(const std::string& indexIdentifier);
    static std::string getUpdateTriggerName(const std::string& indexIdentifier);
    static std::string getDeleteTriggerName(const std::string& indexIdentifier);
    static std::string getUpdateKeyTriggerName(const std::string& indexIdentifier);
    /* 80 % of the 72-byte units in one application's share of the lock
     * list, at least 500 and at most 2147483647; 500 when the configuration
     * cannot be read (traced, the error object left clear). Returns 0. */
    unsigned determineDeleteLogCommitCount(const std::string& databaseAlias, int32_t& commitCount,
                                           TvxError& error);

    /* Reading an index with an auxiliary log: the log, the auxiliary log or
     * their union, whichever holds rows, one row a fetch, held cursor, and
     * the commit count set to 200. */
    unsigned prepareForFetchAux(bool holdCursor, bool* pEndOfData, TvxError& error);
    unsigned getNumberOfRowsForAux(int32_t* pNumberOfRows, TvxError& error);
    /* Append the key columns in the log's (PK01 ...) or the indexed table's
     * names, with SYSTARQ.PACK_TEXT_KEY(...) in front when `packed`. */
    unsigned getKeyColumnListForLog(std::string& list, const TvxKeyDescription& keyDescription, bool packed,
                                    TvxError& error);
    unsigned getKeyColumnListForAuxLog(std::string& list, const TvxKeyDescription& keyDescription,
                                       bool packed, TvxError& error);

    unsigned deleteRowsSimple(TvxError& error);
    unsigned deleteRowsSimple(const TvxKeyColumns* keyValues, TvxError& error);
    unsigned deleteRowsPositioned(TvxError& error);
    unsigned deleteRowsPositioned(const TvxKeyColumns* keyValues, TvxError& error);
    /* Deletes the cursor's rows one by one through WHERE CURRENT OF. */
    unsigned nativePositionedDelete(TvxCLISelectRowFetch& cursor, TvxError& error);
    /* Null `keyValues`: the whole range of both tables. */
    unsigned deleteRowsBatch(const TvxKeyColumns* keyValues, TvxError& error);
    unsigned resetAuxlogTable(TvxError& error);

    bool ivLogEmpty = true;
    bool ivAuxLogEmpty = true;

private:
    bool hasAuxLog() const;
    int32_t updateMode() const;
    /* The removals' condition: TIME up to the bound, the key condition when
     * `keyValues` is given, the NODENUMBER filter on a base table. */
    unsigned removalCondition(const TvxKeyColumns* keyValues, bool blankAfterBound, std::string& condition,
                              TvxError& error) const;
    unsigned bindRemoval(TvxCLIAbstractStmt& statement, const TvxKeyColumns* keyValues,
                         TvxError& error) const;
    /* 270 under `probe` with `schema` and `name`, and the rollback. */
    unsigned failRemoval(uint64_t probe, const std::string& schema, const std::string& name, TvxError& error);
    unsigned positionedDelete(const TvxKeyColumns* keyValues, uint64_t probe, TvxError& error);
    unsigned searchedDelete(const TvxKeyColumns* keyValues, uint64_t probe, TvxError& error);
};

#endif
