// A client's request on an instance's daemon channel: the texts checked and
// written into the command block, the request posted, the reply awaited
// (60 seconds, then a second post and 5 seconds), the service's error
// object taken over.
#include <string>

#include "tvxdfail.h"
#include "tvxdimpl.h"
#include "tvxdsched.h"

using namespace tvxdemon;

namespace {

constexpr int32_t kReplySeconds = 60;
constexpr int32_t kSecondReplySeconds = 5;

struct RequestText {
    const std::string& text;
    size_t offset;
    size_t longest;
    bool keptInFile;  // the scheduler file keeps it in a line of its own
};

unsigned refuse(const RequestText (&texts)[6], TvxError& error) {
    error.setTvxError(103, kSendSchedulerCommand, 3);
    for (const RequestText& t : texts) error.addTrace(t.text);
    error.trace(true);
    return 1;
}

// The clean-up of a request: every step runs, its failures are dropped.
void cleanUp(TvxDemonResource& channel) {
    TvxError scratch;
    channel.closeMemory(scratch);
    channel.closeRequestEvent(scratch);
    channel.closeReplyEvent(scratch);
    channel.destroyReplyEvent(scratch);
}

// Posts the request (after clearing an old reply) and waits; 0 answered,
// kDemonTimedOut, or 1 when an event operation failed (in error).
uint32_t postAndWait(TvxDemonResource& channel, int32_t seconds, TvxError& error) {
    if (channel.resetReply(error) != 0 || channel.postRequest(error) != 0) return 1;
    uint32_t code = 0;
    if (channel.waitReply(seconds, code) == 0) return 0;
    return code == kDemonTimedOut ? kDemonTimedOut : 1;
}

}  // namespace

unsigned TvxDemonResource::sendSchedulerCommand(const std::string& instanceName, const std::string& command,
                                                const std::string& databaseName,
                                                const std::string& indexIdentifier,
                                                const std::string& updateFrequency,
                                                const std::string& commandLine, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kSendSchedulerCommand, rc);
    TvxDemonResource channel(instanceName);

    uint32_t code = 0;
    if (channel.openMemory(code) != 0) {
        if (code == kDemonNoBlock) return rc = failed(error, 184, kSendSchedulerCommand, 1, Written::Nowhere);
        return rc = failed(error, 183, kSendSchedulerCommand, 2, Written::Logged);
    }
    DemonCommandBlock* block = nullptr;
    channel.getBuffer(block);

    // The order of the trace data.
    const RequestText texts[6] = {
        {instanceName, offsetof(DemonCommandBlock, channelName), sizeof block->channelName - 1, true},
        {command, offsetof(DemonCommandBlock, command), sizeof block->command - 1, false},
        {databaseName, offsetof(DemonCommandBlock, databaseName), sizeof block->databaseName - 1, true},
        {indexIdentifier, offsetof(DemonCommandBlock, indexIdentifier), sizeof block->indexIdentifier - 1,
         true},
        {updateFrequency, offsetof(DemonCommandBlock, updateFrequency), sizeof block->updateFrequency - 1,
         false},
        // The command line's NUL may fill the error area's first byte.
        {commandLine, offsetof(DemonCommandBlock, commandLine), sizeof block->commandLine, true},
    };
    for (const RequestText& t : texts) {
        if (t.text.size() > t.longest || (t.keptInFile && forgesScheduleLines(t.text))) {
            TvxError scratch;
            channel.closeMemory(scratch);
            return rc = refuse(texts, error);
        }
    }
    for (const RequestText& t : texts) putDemonText(*block, t.offset, t.text);

    if (channel.createReplyEvent(error) != 0) {
        channel.closeMemory(error);
        TvxError scratch;
        channel.closeReplyEvent(scratch);
        channel.destroyReplyEvent(scratch);
        return rc = 1;
    }
    if (channel.openRequestEvent(error) != 0) {
        TvxError scratch;
        channel.closeMemory(scratch);
        channel.closeReplyEvent(scratch);
        channel.destroyReplyEvent(scratch);
        return rc = 1;
    }

    uint32_t answer = postAndWait(channel, kReplySeconds, error);
    if (answer == kDemonTimedOut) answer = postAndWait(channel, kSecondReplySeconds, error);
    if (answer != 0) {
        if (answer == kDemonTimedOut) {
            error.reset();
            failed(error, 188, kSendSchedulerCommand, 3, Written::Nowhere);
        }
        cleanUp(channel);
        return rc = 1;
    }

    error.reset();
    TvxErrorImportBuffer(block->errorArea, sizeof block->errorArea, &error.ivErrorInfo);
    cleanUp(channel);
    if (error.currentEntry().kind != TVX_ERROR_NONE) rc = 1;
    return rc;
}
