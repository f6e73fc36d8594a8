// The START command: the instance service started on every partition of
// the instance, one after another, then the scheduler on the scheduler
// partition; a start that fails for another reason than "already running"
// (185) is undone by a forced STOP. It runs in the caller's process and
// never connects.
#ifndef LIB_ADMIN_DBCMD_TVXSTART_H
#define LIB_ADMIN_DBCMD_TVXSTART_H

#include <cstdint>

#include "tvxadmci_export.h"
#include "tvxcmd.h"
#include "tvxerror.h"

class TVXADMCI_EXPORT TvxStartCommand : public TvxClientCommand {
public:
    explicit TvxStartCommand(const TvxCommandInput& input);
    ~TvxStartCommand() override;

protected:
    /* The instance from XDQINSTANCE (139, reason 1, logged), the owner's
     * check at level 0, the service start and the scheduler start by the
     * result rules of the command. */
    uint32_t execute(TvxError& error) override;
    /* "tvxprisc" with "-i" instance, "-f" "start" and the partition on all
     * partitions; the chosen partition's code with its error. */
    virtual uint32_t startMemoryHolder(TvxError& error) const;
    /* "tvxcsdem" with "-i" instance and "-f" "start" on the scheduler
     * partition. */
    virtual uint32_t startScheduler(TvxError& error) const;
};

#endif
