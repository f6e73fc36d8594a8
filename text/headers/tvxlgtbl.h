/* The change log of a text index (C++ only): the abstract log table that
 * every user reaches through the factory, with the reading of pending
 * changes that all variants share.
 *
 * States and the operations each accepts (product error 103, reason 1,
 * with the state as trace value, and nothing run, otherwise):
 *
 *   0  built for index work, no range yet    createTable, startTrackChanges,
 *                                            dropTable, stopTrackChanges,
 *                                            determineSequenceIdRange
 *   1  a range fixed, no row current         determineSequenceIdRange, deleteRows,
 *                                            getNumberOfRows, prepareForFetch
 *   2  a fetched row of the range current    determineSequenceIdRange, deleteRows,
 *                                            fetchRelevantRow, skipToNextKey
 *   3  built from the catalog record alone   dropTable, stopTrackChanges
 *   any                                      getTotalNumberOfRows
 *
 * Reading: one block-fetch cursor over the range, ordered by key, newest
 * row first; fetchRelevantRow hands out at most one row per key. The
 * newest row decides: an insert or update is handed out; a delete is
 * handed out (as a copy, the fetch having moved on) when the key's deletes
 * outnumber its inserts, and nothing is when they are as many. Two rows
 * belong to one key when their packed keys have equal length and bytes;
 * memory stays one row and one copy per key.
 *
 * The caller owns the object the factory returns. One object serves one
 * thread; every statement runs on the caller's connection and unit of
 * work. */
#ifndef TVXLGTBL_H
#define TVXLGTBL_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "tvxixex.h"
#include "tvxlgrow.h"

class TVXUTIL_EXPORT TvxLogTable {
public:
    /* The variants, as the factory chooses them. */
    enum class TvxLogTableKind { Classic, CaptureXDQ, CaptureNonXDQ, CaptureFerrow, CaptureGRefresh };

    /* The server types of the two foreign capture sources. */
    static const char* const cvServerTypeFerrow;
    static const char* const cvServerTypeGRefresh;

    /* The variant for a record: no capture, the trigger-fed log; a capture
     * that is not remote, or a remote one whose type begins with "XDQ"
     * (case included), the host capture; the two foreign types their own;
     * any other remote type the generic foreign capture. */
    static TvxLogTableKind chooseLogTableKind(bool replicationCapture, bool remoteCapture,
                                              const std::string& serverType);

    /* For index work (state 0) and from the catalog record alone (state 3).
     * Null only when the object cannot be made, with nothing in the error
     * object; errors of the construction are in the error object, and the
     * object is returned all the same. */
    static TvxLogTable* newTvxLogTable(const TvxTextIndexExtendedInformation& information,
                                       int32_t commitCount, TvxCLIConnection& connection, TvxError& error);
    static TvxLogTable* newTvxLogTable(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                                       TvxError& error);

    TvxLogTable(const TvxTextIndexExtendedInformation& information, TvxCLIConnection& connection,
                TvxError& error);
    TvxLogTable(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection, TvxError& error);
    /* Every log table object takes its memory from the heap through
     * these, so that the test seam below can refuse it. */
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;
    /* Test seam of the factory: a refusal answering true for a size makes
     * that allocation fail (the factory then answers null); null restores
     * the heap's own answer. */
    typedef bool (*AllocationRefusal)(std::size_t size);
    static void setAllocationRefusal(AllocationRefusal refusal);

    TvxLogTable(const TvxLogTable&) = delete;
    TvxLogTable& operator=(const TvxLogTable&) = delete;
    virtual ~TvxLogTable();

    virtual unsigned createTable(const std::string& tableSpace, TvxError& error) = 0;
    virtual unsigned dropTable(TvxError& error) = 0;
    virtual unsigned startTrackChanges(TvxError& error) = 0;
    virtual unsigned stopTrackChanges(TvxError& error) = 0;
    virtual unsigned determineSequenceIdRange(TvxError& error) = 0;
    /* Removes (or acknowledges) every processed row of the range. */
    virtual unsigned deleteRows(TvxError& error) = 0;
    /* The rows of the range, on every partition; 0 when `applyUpdateMinimum`
     * and fewer than the index's update minimum. */
    virtual unsigned getNumberOfRows(bool applyUpdateMinimum, int32_t* pNumberOfRows, TvxError& error);
    /* Every row of the log, whatever its sequence. */
    virtual unsigned getTotalNumberOfRows(int32_t* pNumberOfRows, TvxError& error);
    /* Opens the fetch of the range and reads its first row; `*pEndOfData`
     * is written only on success. The cursor is held over commits when
     * `holdCursor` is set or the commit count is above 0. */
    virtual unsigned prepareForFetch(bool holdCursor, bool* pEndOfData, TvxError& error);
    /* The next relevant row, borrowed until the next call; at the end
     * `*pEndOfData` true and `row` null. */
    virtual unsigned fetchRelevantRow(TvxLogTableRow*& row, bool* pEndOfData, TvxError& error);
    /* Removes the processed rows up to and including the key (a failed
     * update's last committed one); a capture log answers 0 and writes
     * nothing, its range being read again in full by the next update. */
    virtual unsigned deleteRows(const TvxKeyColumns* keyValues, TvxError& error) = 0;

protected:
    /* Fetches past the rest of the current key; with both counters given
     * counts its deletes and inserts. */
    virtual unsigned skipToNextKey(int32_t* pDeleteCount, int32_t* pInsertCount, TvxError& error);
    /* 0 when `condition` holds, else 103 under `probeId`, reason 1, the
     * state as trace value. */
    unsigned checkState(bool condition, uint64_t probeId, TvxError& error);
    /* prepareForFetch after its state check: the range's block fetch opened
     * and its first row read; `probe` names the caller in its own errors. */
    unsigned openRange(bool holdCursor, bool* pEndOfData, uint64_t probe, TvxError& error);
    /* The first row of the executed `ivFetchStmt`: state 2 with the row's
     * key current, or the end of data in state 1. */
    unsigned readFirstRow(bool* pEndOfData, TvxError& error);
    /* fetchRelevantRow under the caller's `probe` (state check, 237). */
    unsigned nextRelevantRow(TvxLogTableRow*& row, bool* pEndOfData, uint64_t probe, TvxError& error);
    /* One COUNT(*) statement, its parameters bound by `bind` (may be
     * empty); 103 under `probe` when no row comes. */
    unsigned countRows(const std::string& text, uint64_t probe, int32_t* pNumberOfRows, TvxError& error,
                       const std::function<unsigned(TvxCLIAbstractStmt&)>& bind);
    /* The rows of the range on every partition, without the update
     * minimum and without a state check. */
    unsigned countRange(int32_t* pNumberOfRows, uint64_t probe, TvxError& error);

    const TvxTextIndexExtendedInformation* ivTextIndexExtendedInformation = nullptr;
    const TvxTextIndexDefinition* ivTextIndexDefinition;
    TvxCLIConnection* ivConnection;
    TvxCLISelectAbstractStmt* ivFetchStmt = nullptr;
    const TvxKeyDescription* ivKeyDescription = nullptr;
    TvxLogSequenceId* ivFirstId = nullptr;
    TvxLogSequenceId* ivLastId = nullptr;
    TvxLogTableRow* ivLogEntry = nullptr;
    TvxLogTableRow* ivLogEntryDelete = nullptr;
    int32_t ivRowsRead = -1;
    /* The log tables as "schema"."name", inner double quotes doubled. */
    std::string ivLogTableName;
    std::string ivAuxLogTableName;
    bool ivEndOfData = false;
    bool ivKeyHandedOut = false;
    TvxKeyColumns* ivCurrentKey = nullptr;
    int32_t ivState;
    int32_t ivCommitCount = 0;
    /* Set when a skipped row of a key that was not a delete was followed
     * by a delete; never cleared. */
    bool ivDeleteSeen = false;

private:
    /* The reading rule for the current row: 0 with `row` set, or with
     * `*keyDone` set when the key yields nothing. */
    unsigned decideKey(TvxLogTableRow*& row, bool& keyDone, uint64_t probe, TvxError& error);
    void addOperationInserts(TvxError& error) const;
};

#endif
