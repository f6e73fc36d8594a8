// The STOP command (STOP FORCE): the instance service stopped on every
// partition of the instance, one after another, then the scheduler control
// program's stop on the scheduler partition, unless the service refused to
// stop while in use (187, 261). FORCE reaches both programs as the flag
// "-fo". It runs in the caller's process and never connects.
#ifndef LIB_ADMIN_DBCMD_TVXSTOP_H
#define LIB_ADMIN_DBCMD_TVXSTOP_H

#include <cstdint>

#include "tvxadmci_export.h"
#include "tvxcmd.h"
#include "tvxerror.h"

class TvxStartCommand;

class TVXADMCI_EXPORT TvxStopCommand : public TvxClientCommand {
public:
    /* The force flag from the parsed command's FORCE. */
    explicit TvxStopCommand(const TvxCommandInput& input);
    /* The undoing of a failed START: its instance and identifiers, its
     * level plus 1 (so no authorization check), FORCE set. */
    explicit TvxStopCommand(const TvxStartCommand& start);
    ~TvxStopCommand() override;

protected:
    /* The instance from XDQINSTANCE (139, reason 1, logged), the owner's
     * check at level 0, the service stop and the scheduler stop by the
     * result rules of the command; a failure is traced. */
    uint32_t execute(TvxError& error) override;
    /* "tvxprisc" with "-i" instance, "-f" "stop", "-fo" when forced and the
     * partition on all partitions; the chosen partition's code with its
     * error. */
    virtual uint32_t stopMemoryHolder(TvxError& error) const;
    /* "tvxcsdem" with "-i" instance, "-f" "stop" and "-fo" when forced on
     * the scheduler partition. */
    virtual uint32_t stopScheduler(TvxError& error) const;

    int32_t ivForce; /* 1: FORCE */
};

#endif
