/* TvxDemonResource: the daemon command channel of one channel name, and
 * the file operations on the instance's scheduler file.
 *
 * A channel carries one request at a time from a short-lived program to
 * the instance service and the service's answer back: the command block
 * (tvxdblock.h) in shared memory, a request event that the client posts and
 * a reply event that the service posts. Its objects are named after the
 * channel name upper-cased byte by byte (tvxdname.h), so names differing
 * only in case meet the same objects; they live while some process holds
 * them, so a dead service's objects never look alive.
 *
 * Results are 0 for success and 1 for failure; failures are recorded in
 * the error object given, with the probe of the operation that failed.
 * Logged means written to the trace and the diagnostic log, traced to the
 * trace only. A resource is built per use; its destructor neither unmaps
 * the block nor closes open streams (the end of the process does). */
#ifndef SERVICES_DEMON_TVXDIMPL_H
#define SERVICES_DEMON_TVXDIMPL_H

#include <stdint.h>
#include <stdio.h>

#include <string>

#include "tvxdblock.h"
#include "tvxerror.h"
#include "tvxsync.h"

/* Return codes of the channel's objects that callers compare. */
inline constexpr uint32_t kDemonNoBlock = 32772;  /* open: no block of that name */
inline constexpr uint32_t kDemonTimedOut = 36871; /* wait: time-out */

class TvxDemonResource {
public:
    TvxDemonResource();
    explicit TvxDemonResource(const std::string& channelName);
    virtual ~TvxDemonResource();
    TvxDemonResource(const TvxDemonResource&) = delete;
    TvxDemonResource& operator=(const TvxDemonResource&) = delete;

    /* ---- Names */
    unsigned setInstanceName(const std::string& channelName);
    /* Each builds its name into ivObjectName and returns it. */
    const std::string& getMemoryName();
    const std::string& getRequestEventName();

    /* ---- The command block */
    /* Creates it; a block of that name is opened, closed and let go, and
     * the create tried once more. 257 (reason 1), logged. */
    unsigned createMemory(uint32_t size, TvxError& error);
    /* Opens the existing block; code is the memory's return code
     * (kDemonNoBlock: none exists). No error object is touched. */
    unsigned openMemory(uint32_t& code);
    /* The block's address when the last block operation succeeded, else
     * block as it was; 0 when block then holds an address. */
    unsigned getBuffer(DemonCommandBlock*& block);
    unsigned closeMemory(TvxError& error);
    unsigned destroyMemory(TvxError& error);

    /* ---- The events; failures are 183 (reason 1). A create tries once
     * more as createMemory does, and its failure is logged. A wait times
     * out after seconds (below 1: no limit); its code is the event's
     * return code (kDemonTimedOut on time-out), no error object touched. */
    unsigned createRequestEvent(TvxError& error);
    unsigned openRequestEvent(TvxError& error);
    unsigned postRequest(TvxError& error);
    unsigned resetRequest(TvxError& error);
    unsigned waitRequest(int32_t seconds, uint32_t& code);
    unsigned closeRequestEvent(TvxError& error);
    unsigned destroyRequestEvent(TvxError& error);
    unsigned createReplyEvent(TvxError& error);
    unsigned openReplyEvent(TvxError& error);
    unsigned postReply(TvxError& error);
    unsigned resetReply(TvxError& error);
    unsigned waitReply(int32_t seconds, uint32_t& code);
    unsigned closeReplyEvent(TvxError& error);
    unsigned destroyReplyEvent(TvxError& error);

    /* ---- The service's answers on a named channel */
    /* Exports error into the channel's error area; 1 when its block does
     * not open. */
    static unsigned exportDemonError(const std::string& channelName, const TvxError& error);
    /* Posts the channel's request event; 1 when it does not open. */
    static unsigned postDemonRequest(const std::string& channelName);

    /* ---- A client's request: writes the request into the instance's block,
     * posts it and waits 60 seconds for the reply, posts once more and waits
     * 5 seconds, then takes the service's error object as the caller's.
     * No block: 184 (reason 1). A text too long for its field, or a control
     * character or "#" in a text the scheduler file keeps: 103 (reason 3),
     * the six texts as trace data, logged, nothing written. No reply: only
     * 188 (reason 3). The service's error: its entries, result 1. */
    static unsigned sendSchedulerCommand(const std::string& instanceName, const std::string& command,
                                         const std::string& databaseName, const std::string& indexIdentifier,
                                         const std::string& updateFrequency, const std::string& commandLine,
                                         TvxError& error);

    /* ---- The scheduler file (tvxdsched.h holds its format) */
    /* The instance directory + "/xdqext/tvxdem.dat"; nothing, and 0, when
     * either argument is missing. */
    static unsigned buildSchedulerFileName(std::string* fileName, TvxError* error);
    /* Opens the scheduler file with a C stream mode ("a+b", "rb", "wb");
     * a file made is 0600. 112 (reason 3), traced. */
    unsigned openSchedulerFile(const char* mode, TvxError& error);
    /* Opens "tvxdem.tmp" beside it for writing, emptied, 0600. 112
     * (reason 3). */
    unsigned openTempFile(TvxError& error);
    /* 223 (reason 1), logged. */
    unsigned closeSchedulerFile(TvxError& error);
    unsigned closeTempFile(TvxError& error);
    /* Puts the closed temporary file in the scheduler file's place: flushed
     * to disk, then renamed over it, so the instance always has a whole
     * scheduler file. 224 (reason 1), both names, traced; the scheduler
     * file is then untouched. */
    unsigned copyTempToSchedulerFile(TvxError& error);
    /* 225 (reason 1), traced. */
    unsigned deleteSchedulerFile(TvxError& error);
    unsigned deleteTempFile(TvxError& error);

    TvxSharedMemory ivMemory{TVX_SHM_PLAIN};
    TvxSemaphoreEvent ivRequestEvent;
    TvxSemaphoreEvent ivReplyEvent;
    std::string ivSchedulerFileName;
    std::string ivTempFileName;
    FILE* ivSchedulerFile = nullptr;
    FILE* ivTempFile = nullptr;
    std::string ivInstanceName;
    std::string ivUpperInstanceName;
    std::string ivObjectName;

private:
    std::string replyEventName();
    unsigned createEvent(TvxSemaphoreEvent& event, const std::string& name, uint64_t probe, TvxError& error);
    unsigned openEvent(TvxSemaphoreEvent& event, const std::string& name, uint64_t probe, TvxError& error);
    unsigned eventStep(TvxSemaphoreEvent& event, void (TvxSemaphoreEvent::*step)(), uint64_t probe,
                       TvxError& error);
    unsigned waitEvent(TvxSemaphoreEvent& event, int32_t seconds, uint32_t& code, uint64_t probe);
};

/* Test seam: the rename with which copyTempToSchedulerFile puts the
 * temporary file in place (0 on success, else an errno value); null
 * restores ::rename. */
typedef int (*TvxDemonMoveFunction)(const char* source, const char* target);
void setDemonMoveFunction(TvxDemonMoveFunction move);

#endif
