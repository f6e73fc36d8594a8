// The daemon command channel: the names of its objects, the command block,
// the two events and the service's answers on a named channel.
#include "tvxdimpl.h"

#include "tvxdfail.h"
#include "tvxdname.h"

using namespace tvxdemon;

TvxDemonResource::TvxDemonResource() = default;

TvxDemonResource::TvxDemonResource(const std::string& channelName) { setInstanceName(channelName); }

TvxDemonResource::~TvxDemonResource() = default;

unsigned TvxDemonResource::setInstanceName(const std::string& channelName) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kSetInstanceName, rc);
    ivInstanceName = channelName;
    ivUpperInstanceName = channelName;
    // Byte by byte as the C locale does, whatever locale the process has.
    for (char& c : ivUpperInstanceName)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return rc;
}

const std::string& TvxDemonResource::getMemoryName() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kGetMemoryName, rc);
    ivObjectName = ivUpperInstanceName + "." + kDemonMemoryName;
    return ivObjectName;
}

const std::string& TvxDemonResource::getRequestEventName() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kGetRequestEventName, rc);
    ivObjectName = ivUpperInstanceName + "." + kDemonEventName;
    return ivObjectName;
}

std::string TvxDemonResource::replyEventName() { return getRequestEventName() + kDemonReplySuffix; }

// ---- The command block

unsigned TvxDemonResource::createMemory(uint32_t size, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kCreateMemory, rc);
    ivMemory.setName(getMemoryName().c_str());
    ivMemory.create(static_cast<int32_t>(size));
    if (ivMemory.ivErrorState != 0) {
        // A block of that name: let go of it and try once more; a live
        // holder keeps it, a dead one's is gone.
        ivMemory.open();
        ivMemory.close();
        ivMemory.destroy();
        ivMemory.create(static_cast<int32_t>(size));
    }
    if (ivMemory.ivErrorState != 0) rc = failed(error, 257, kCreateMemory, 1, Written::Logged);
    return rc;
}

unsigned TvxDemonResource::openMemory(uint32_t& code) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kOpenMemory, rc);
    ivMemory.setName(getMemoryName().c_str());
    if (ivMemory.ivErrorState == 0) ivMemory.open();
    code = ivMemory.ivErrorState;
    if (code != 0) rc = 1;
    return rc;
}

unsigned TvxDemonResource::getBuffer(DemonCommandBlock*& block) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kGetBuffer, rc);
    if (ivMemory.ivErrorState == 0) block = static_cast<DemonCommandBlock*>(ivMemory.ivStartAddress);
    if (block == nullptr) rc = 1;
    return rc;
}

unsigned TvxDemonResource::closeMemory(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kCloseMemory, rc);
    ivMemory.close();
    if (ivMemory.ivErrorState != 0) rc = failed(error, 183, kCloseMemory, 1, Written::Nowhere);
    return rc;
}

unsigned TvxDemonResource::destroyMemory(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kDestroyMemory, rc);
    ivMemory.destroy();
    if (ivMemory.ivErrorState != 0) rc = failed(error, 183, kDestroyMemory, 1, Written::Nowhere);
    return rc;
}

// ---- The events

unsigned TvxDemonResource::createEvent(TvxSemaphoreEvent& event, const std::string& name, uint64_t probe,
                                       TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    event.setName(name.c_str());
    event.create();
    if (event.ivErrorState != 0) {
        event.open();
        event.close();
        event.destroy();
        event.create();
    }
    if (event.ivErrorState != 0) rc = failed(error, 183, probe, 1, Written::Logged);
    return rc;
}

unsigned TvxDemonResource::openEvent(TvxSemaphoreEvent& event, const std::string& name, uint64_t probe,
                                     TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    event.setName(name.c_str());
    event.open();
    if (event.ivErrorState != 0) rc = failed(error, 183, probe, 1, Written::Nowhere);
    return rc;
}

unsigned TvxDemonResource::eventStep(TvxSemaphoreEvent& event, void (TvxSemaphoreEvent::*step)(),
                                     uint64_t probe, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    (event.*step)();
    if (event.ivErrorState != 0) rc = failed(error, 183, probe, 1, Written::Nowhere);
    return rc;
}

unsigned TvxDemonResource::waitEvent(TvxSemaphoreEvent& event, int32_t seconds, uint32_t& code,
                                     uint64_t probe) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    event.wait(seconds);
    code = event.ivErrorState;
    if (code != 0) rc = 1;
    return rc;
}

unsigned TvxDemonResource::createRequestEvent(TvxError& error) {
    return createEvent(ivRequestEvent, getRequestEventName(), kCreateRequestEvent, error);
}

unsigned TvxDemonResource::openRequestEvent(TvxError& error) {
    return openEvent(ivRequestEvent, getRequestEventName(), kOpenRequestEvent, error);
}

unsigned TvxDemonResource::postRequest(TvxError& error) {
    return eventStep(ivRequestEvent, &TvxSemaphoreEvent::post, kPostRequest, error);
}

unsigned TvxDemonResource::resetRequest(TvxError& error) {
    return eventStep(ivRequestEvent, &TvxSemaphoreEvent::reset, kResetRequest, error);
}

unsigned TvxDemonResource::waitRequest(int32_t seconds, uint32_t& code) {
    return waitEvent(ivRequestEvent, seconds, code, kWaitRequest);
}

unsigned TvxDemonResource::closeRequestEvent(TvxError& error) {
    return eventStep(ivRequestEvent, &TvxSemaphoreEvent::close, kCloseRequestEvent, error);
}

unsigned TvxDemonResource::destroyRequestEvent(TvxError& error) {
    return eventStep(ivRequestEvent, &TvxSemaphoreEvent::destroy, kDestroyRequestEvent, error);
}

unsigned TvxDemonResource::createReplyEvent(TvxError& error) {
    return createEvent(ivReplyEvent, replyEventName(), kCreateReplyEvent, error);
}

unsigned TvxDemonResource::openReplyEvent(TvxError& error) {
    return openEvent(ivReplyEvent, replyEventName(), kOpenReplyEvent, error);
}

unsigned TvxDemonResource::postReply(TvxError& error) {
    return eventStep(ivReplyEvent, &TvxSemaphoreEvent::post, kPostReply, error);
}

unsigned TvxDemonResource::resetReply(TvxError& error) {
    return eventStep(ivReplyEvent, &TvxSemaphoreEvent::reset, kResetReply, error);
}

unsigned TvxDemonResource::waitReply(int32_t seconds, uint32_t& code) {
    return waitEvent(ivReplyEvent, seconds, code, kWaitReply);
}

unsigned TvxDemonResource::closeReplyEvent(TvxError& error) {
    return eventStep(ivReplyEvent, &TvxSemaphoreEvent::close, kCloseReplyEvent, error);
}

unsigned TvxDemonResource::destroyReplyEvent(TvxError& error) {
    return eventStep(ivReplyEvent, &TvxSemaphoreEvent::destroy, kDestroyReplyEvent, error);
}

// ---- The service's answers

unsigned TvxDemonResource::exportDemonError(const std::string& channelName, const TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kExportDemonError, rc);
    TvxDemonResource channel(channelName);
    uint32_t code = 0;
    DemonCommandBlock* block = nullptr;
    if (channel.openMemory(code) != 0 || channel.getBuffer(block) != 0) return rc = 1;
    TvxErrorExport(&error.ivErrorInfo, sizeof block->errorArea, block->errorArea);
    TvxError scratch;
    channel.closeMemory(scratch);
    return rc;
}

unsigned TvxDemonResource::postDemonRequest(const std::string& channelName) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kPostDemonRequest, rc);
    TvxDemonResource channel(channelName);
    TvxError scratch;
    if (channel.openRequestEvent(scratch) != 0) return rc = 1;
    channel.postRequest(scratch);
    channel.closeRequestEvent(scratch);
    return rc;
}
