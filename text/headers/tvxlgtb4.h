/* The capture logs of other sources (C++ only): a source outside the host
 * database family, always reached through nicknames; every control-table
 * statement runs on the connection for remote changes. The source is
 * registered under the record's base and log table names.
 *
 * The subscription, keyed by the subscriber key (tvxlgtbc.h):
 *   registration    a prune-set row, then MAP_ID from a query of its own
 *                   and the prune-control row with one blank in CNTL_SERVER,
 *                   CNTL_ALIAS, TARGET_OWNER and TARGET_TABLE, three
 *                   attempts in all while the insert meets a duplicate key
 *                   (native -803), then the start signal for that MAP_ID;
 *   range           a REG_SYNCH request (TRIGGER_ME 'Y'), then from the
 *                   prune set's synchpoint (once it differs from its
 *                   initial value) or the prune control's, up to the
 *                   register row's SYNCHPOINT;
 *   acknowledgement both synchpoints to the range's end; a NULL end writes
 *                   nothing;
 *   removal         the signal, the prune control moved to the high bound
 *                   and deleted, the prune set.
 *
 * TvxLogTableCaptureFerrow registers the synchpoints X'1000...' (prune
 * set) and NULL (prune control), so its first range is empty;
 * TvxLogTableCaptureGRefresh updates the change rows of operation 'G'
 * (leaving their values) before each range's REG_SYNCH request. */
#ifndef TVXLGTB4_H
#define TVXLGTB4_H

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "tvxlgtbc.h"

class TVXUTIL_EXPORT TvxLogTableCaptureNonXDQ : public TvxLogTableCapture {
public:
    TvxLogTableCaptureNonXDQ(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                             TvxCLIConnection& connection, TvxError& error);
    TvxLogTableCaptureNonXDQ(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                             TvxError& error);
    ~TvxLogTableCaptureNonXDQ() override;

    unsigned startTrackChanges(TvxError& error) override;
    unsigned stopTrackChanges(TvxError& error) override;
    /* 103, reason 1, when the register has no row for the base table. */
    unsigned determineSequenceIdRange(TvxError& error) override;
    unsigned deleteRows(TvxError& error) override;
    using TvxLogTableCapture::deleteRows;

protected:
    void getControlTableValues(std::string& sourceOwner, std::string& sourceTable,
                               std::string& physChangeOwner, std::string& physChangeTable) const override;
    unsigned getTablesToCheck(std::list<std::string>& tables, TvxError& error) const override;
    std::vector<TvxCLIBinary*> getUpperBoundValues() override;
    uint64_t getRangeProbe() const override;

    /* The range, with `refreshG` the 'G' update of the change rows before
     * the REG_SYNCH request. */
    unsigned determineRange(bool refreshG, TvxError& error);
};

class TVXUTIL_EXPORT TvxLogTableCaptureFerrow : public TvxLogTableCaptureNonXDQ {
public:
    TvxLogTableCaptureFerrow(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                             TvxCLIConnection& connection, TvxError& error);
    TvxLogTableCaptureFerrow(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                             TvxError& error);
    ~TvxLogTableCaptureFerrow() override;

protected:
    std::string getPruneSetInitialValue() const override;
    std::string getPrunCntlInitialValue() const override;
};

class TVXUTIL_EXPORT TvxLogTableCaptureGRefresh : public TvxLogTableCaptureNonXDQ {
public:
    TvxLogTableCaptureGRefresh(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                               TvxCLIConnection& connection, TvxError& error);
    TvxLogTableCaptureGRefresh(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                               TvxError& error);
    ~TvxLogTableCaptureGRefresh() override;

protected:
    unsigned determineSequenceIdRange(TvxError& error) override;
};

#endif
