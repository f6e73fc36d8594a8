/* The probe of every operation of the daemon channel and the scheduler
 * file, and how they record a failure: the product error with its message
 * inserts, then written nowhere, to the trace, or to the trace and the
 * diagnostic log. Each failure answers 1, the operations' failure result. */
#ifndef SERVICES_DEMON_TVXDFAIL_H
#define SERVICES_DEMON_TVXDFAIL_H

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "tvxerror.h"

namespace tvxdemon {

enum Probe : uint64_t {
    kSetInstanceName = 0x1B000A01,
    kGetMemoryName,
    kGetRequestEventName,
    kCreateMemory,
    kOpenMemory,
    kGetBuffer,
    kCloseMemory,
    kDestroyMemory,
    kCreateRequestEvent,
    kOpenRequestEvent,
    kPostRequest,
    kResetRequest,
    kWaitRequest,
    kCloseRequestEvent,
    kDestroyRequestEvent,
    kCreateReplyEvent,
    kOpenReplyEvent,
    kPostReply,
    kResetReply,
    kWaitReply,
    kCloseReplyEvent,
    kDestroyReplyEvent,
    kExportDemonError,
    kPostDemonRequest,
    kSendSchedulerCommand,
    kBuildSchedulerFileName,
    kOpenSchedulerFile,
    kOpenTempFile,
    kCloseSchedulerFile,
    kCloseTempFile,
    kCopyTempToSchedulerFile,
    kDeleteSchedulerFile,
    kDeleteTempFile,
    kReadSchedulerFile,
    kParseScheduleLine,
    kUpdateSchedulerEntry,
    kParseUpdateFrequency,
    kFormatScheduleFields,
    kBuildScheduleKey,
    kReadScheduleRecord,
    kGetInstanceServiceName,
    kGetInstanceServiceDescription,
    kExistsInstanceService,
    kStartInstanceService,
    kStopInstanceService,
    kStartProgram,
    kStartScheduledCommand,
    kCheckLockingService,
    kStartLockingService,
    kStopLockingService,
    kDestroyIndexMemories,
    kRunScheduler,
    kReloadSchedule,
    kPositionSchedule,
    kRunDueCommands,
    kSchedulerSignalHandler,
};

enum class Written { Nowhere, Traced, Logged };

inline unsigned failed(TvxError& error, int code, uint64_t probe, uint64_t reason, Written written,
                       std::initializer_list<const char*> inserts = {}) {
    error.setTvxError(code, probe, reason);
    for (const char* insert : inserts) error.addMsgParameter(insert);
    if (written != Written::Nowhere) error.trace(written == Written::Logged);
    return 1;
}

}  // namespace tvxdemon

#endif
