/* The capture log base (C++ only): what every change log read from a
 * replication capture's change-data table shares. The index takes part in
 * the capture's bookkeeping as a subscriber under its subscriber key:
 *
 *   APPLY_QUAL     "KQV" + the server name of the main connection (up to
 *                  its first blank)                               18 bytes
 *   SET_NAME       the index identifier                           18 bytes
 *   TARGET_SERVER  the database alias of the main connection      18 bytes
 *
 * bound in this order wherever a statement names the subscriber. A key
 * part that does not fit is refused (103, reason 1) at construction, and
 * the parts after it stay NULL.
 *
 * The control tables (TARQSNAP_PRUNE_SET, _PRUNCNTL, _REGISTER, _SIGNAL,
 * and for other sources _REG_SYNCH) lie under the record's local control
 * schema, written as a delimited identifier; for a remote capture they are
 * nicknames. Synchpoints and sequence values are 10-byte binary values.
 *
 * A remote capture's control-table statements run on a second connection
 * to the main connection's database, which the main connection owns once
 * it is registered: it commits, rolls back and deletes it with itself.
 * Nothing here commits or rolls back.
 *
 * The range bound: the upper bound of a determined range travels as text,
 * each 10-byte value of the upper sequence identifier in field order as 20
 * hexadecimal digits, or "NULL" for a NULL value (the host capture: commit
 * and intent sequence, 40 digits; other sources: one value). With a bound
 * set, determineSequenceIdRange reads only the lower bound, so several
 * objects (one per partition) read one range, which is acknowledged once. */
#ifndef TVXLGTBC_H
#define TVXLGTBC_H

#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <vector>

#include "tvxlgtbl.h"

class TVXUTIL_EXPORT TvxLogTableCapture : public TvxLogTable {
public:
    /* The commit count is stored; the subscriber key is computed. */
    TvxLogTableCapture(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                       TvxCLIConnection& connection, TvxError& error);
    TvxLogTableCapture(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                       TvxError& error);
    ~TvxLogTableCapture() override;

    /* The change-data and control tables belong to the capture: creating
     * creates nothing (state 0), dropping removes the registration through
     * stopTrackChanges (states 0 and 3). */
    unsigned createTable(const std::string& tableSpace, TvxError& error) override;
    unsigned dropTable(TvxError& error) override;
    using TvxLogTable::deleteRows;
    /* A capture acknowledges only whole ranges: 0, nothing written; the
     * next update reads the range again (re-indexing is idempotent). */
    unsigned deleteRows(const TvxKeyColumns* keyValues, TvxError& error) override;

    /* The control tables exist (135 with the schema and the first missing
     * name; any object of that name counts), and the source's register row
     * (286, reason 3, when there is none) has CHG_UPD_TO_DEL_INS 'Y' or
     * NULL (else 287, reason 4) and CCD_CONDENSED other than 'Y' (else
     * 287, reason 5). Writes nothing. */
    virtual unsigned checkReplicationSettings(TvxError& error);

    /* The upper bound of the determined range as text (states 1 and 2). */
    unsigned getRangeUpperBound(std::string& bound, TvxError& error);
    /* Takes the caller's bound (states 0 to 2); 103, reason 2, with the
     * text as trace datum for a text of another form, nothing changed. */
    unsigned setRangeUpperBound(const std::string& bound, TvxError& error);

protected:
    static constexpr int32_t cvCLIApplyQualLength = 18;
    static constexpr int32_t cvCLITargetServerLength = 18;
    static constexpr int32_t cvCLISetNameLength = 18;
    static constexpr int32_t cvSourceSchemaLength = 128;
    static constexpr int32_t cvSourceNameLength = 128;
    static constexpr int32_t cvPhysChangeOwnerLength = 128;
    static constexpr int32_t cvPhysChangeNameLength = 128;
    static constexpr int32_t cvUpd2DelInsLength = 1;
    static constexpr int32_t cvCondensedLength = 1;
    static constexpr int32_t cvMapId = 10;

    /* SET PASSTHRU to the record's server (a delimited identifier), for a
     * remote capture not yet in pass-through mode; no operation of the
     * logs calls it. */
    virtual unsigned setPassthru(TvxError& error);
    /* SET PASSTHRU RESET when active; the mode counts as ended whatever
     * the statement's result. */
    virtual unsigned resetPassthru(TvxError& error);
    /* The second connection, made and registered on first use. One that
     * cannot be opened or registered is deleted: null, the error in the
     * error object, and the next call tries again. */
    virtual TvxCLIConnection* getConnectionForRemoteChanges(TvxError& error);
    /* The names the source is registered under: a remote capture's remote
     * source and change-data tables, else the base table and the log
     * table. */
    virtual void getControlTableValues(std::string& sourceOwner, std::string& sourceTable,
                                       std::string& physChangeOwner, std::string& physChangeTable) const;
    /* SQL literals of the synchpoints that registration writes. */
    virtual std::string getPruneSetInitialValue() const;
    virtual std::string getPrunCntlInitialValue() const;
    /* Appends the control tables that must exist, behind what the list
     * holds. */
    virtual unsigned getTablesToCheck(std::list<std::string>& tables, TvxError& error) const;
    std::string getHex10HighValue() const;
    std::string getHex10LowValue() const;

    /* The 10-byte values of ivLastId in field order, and the function
     * number the range's errors carry. */
    virtual std::vector<TvxCLIBinary*> getUpperBoundValues() = 0;
    virtual uint64_t getRangeProbe() const = 0;

    /* "schema".<table> of the local control schema. */
    std::string controlTable(const char* table) const;
    /* The removal of the start signal, which finds its MAP_ID through the
     * prune-control row (so it goes first); bound with the subscriber key. */
    std::string startSignalDelete() const;
    /* A statement whose markers are `first` (when given), then the
     * subscriber key. */
    unsigned runForSubscriber(TvxCLIConnection& connection, const std::string& text, TvxError& error,
                              const TvxCLIDataType* first = nullptr);
    /* The statements in order, each with the subscriber key; the first
     * failure ends them. */
    unsigned runAllForSubscriber(TvxCLIConnection& connection, std::initializer_list<std::string> texts,
                                 TvxError& error);
    /* ivFirstId from the prune set's synchpoint once it differs from the
     * initial value, else from the prune control's; kept when neither has
     * a row. `columns` is the select list, `tail` what follows the
     * condition. */
    unsigned readLowerBound(TvxCLIConnection& connection, const std::string& columns, const std::string& tail,
                            TvxError& error);
    /* ivLastId from the register row of the source; 103, reason 1, under
     * the range's function number when there is none. */
    unsigned readUpperBound(TvxCLIConnection& connection, const std::string& columns,
                            const std::string& sourceOwner, const std::string& sourceTable,
                            const std::string& tail, TvxError& error);

    bool ivIsRemote;
    bool ivPassthruActive = false;
    TvxCLIConnection* ivRemoteChangesConnection = nullptr; /* owned by ivConnection */
    std::string ivApplyQualifier;
    std::string ivTargetServer;
    std::string ivSetName;
    TvxCLIVarchar ivCLIApplyQualifier;
    TvxCLIVarchar ivCLITargetServer;
    TvxCLIVarchar ivCLISetName;
    /* Set by setRangeUpperBound: the range's upper bound is the caller's. */
    bool ivRangeUpperBoundSet = false;

private:
    void setSubscriberKey(TvxError& error);
};

#endif
