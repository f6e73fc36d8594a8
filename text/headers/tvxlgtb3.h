/* The host-database capture log (C++ only): the change log of an index
 * whose source is watched by the host's own replication capture, local or
 * remote (through nicknames).
 *
 * The subscription, keyed by the subscriber key (tvxlgtbc.h):
 *   registration    a prune-set row (SYNCHPOINT the initial value), a
 *                   prune-control row (MAP_ID one above the largest,
 *                   computed inside its insert; '0' for an empty table) and
 *                   a 'CMD' 'CAPSTART' signal for that MAP_ID;
 *   range           above the prune set's synchpoint once it differs from
 *                   its initial value, else above the prune control's, up
 *                   to the register row's CD_NEW_SYNCHPOINT; the intent
 *                   sequence runs from ten zero bytes to ten 0xFF bytes;
 *   acknowledgement the prune set's synchpoint to the range's end; a NULL
 *                   end writes nothing;
 *   removal         the signal, the prune set, the prune control.
 *
 * The range is read on the main connection; registration, acknowledgement
 * and removal of a remote capture run on the connection for remote
 * changes. */
#ifndef TVXLGTB3_H
#define TVXLGTB3_H

#include <cstdint>
#include <string>
#include <vector>

#include "tvxlgtbc.h"

class TVXUTIL_EXPORT TvxLogTableCaptureXDQ : public TvxLogTableCapture {
public:
    TvxLogTableCaptureXDQ(const TvxTextIndexExtendedInformation& information, int32_t commitCount,
                          TvxCLIConnection& connection, TvxError& error);
    TvxLogTableCaptureXDQ(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                          TvxError& error);
    ~TvxLogTableCaptureXDQ() override;

    unsigned startTrackChanges(TvxError& error) override;
    unsigned stopTrackChanges(TvxError& error) override;
    /* 103, reason 1, when the register has no row for the source. */
    unsigned determineSequenceIdRange(TvxError& error) override;
    unsigned deleteRows(TvxError& error) override;
    using TvxLogTableCapture::deleteRows;

protected:
    std::vector<TvxCLIBinary*> getUpperBoundValues() override;
    uint64_t getRangeProbe() const override;

private:
    /* The main connection for a local capture, else the connection for
     * remote changes (null when it cannot be had). */
    TvxCLIConnection* controlConnection(TvxError& error);
};

#endif
