#include "hvktrace.h"

#include <atomic>
#include <mutex>

#include "zol_trace.h"

namespace {
std::atomic<const HvkTraceSink*> g_sink{nullptr};

// Without an installed sink the engine traces into the process's trace
// instance under the key "tvx" (switched on by TVX_TRACE_ACTIVE).
std::once_flag g_instanceOnce;
std::atomic<bool> g_instanceTried{false};  // the once call done: no call again

void ensureInstance() {
    if (g_instanceTried.load(std::memory_order_acquire)) return;
    std::call_once(g_instanceOnce, [] {
        try {
            zolTraceCreateInstance("tvx", nullptr);
        } catch (...) {
            // No memory for the instance: tracing stays off.
        }
    });
    g_instanceTried.store(true, std::memory_order_release);
}
}  // namespace

const HvkTraceSink* hvk_TraceSetSink(const HvkTraceSink* sink) {
    return g_sink.exchange(sink, std::memory_order_acq_rel);
}

bool hvk_TraceOn() {
    if (g_sink.load(std::memory_order_acquire) != nullptr) return true;
    ensureInstance();
    return gs_pclZolTraceInstance.load(std::memory_order_acquire) != nullptr;
}

void hvk_TraceDump(int32_t level, int32_t type, const char* location, const char* label, const void* data,
                   uint32_t length) {
    const HvkTraceSink* s = g_sink.load(std::memory_order_acquire);
    if (s != nullptr) {
        if (s->dump != nullptr)
            s->dump(s->ctx, level, HVK_TRC_COMPONENT, type, location, label, data, length);
        return;
    }
    if (gs_pclZolTraceInstance.load(std::memory_order_acquire) != nullptr)
        zolTraceDump(static_cast<ZolEnTraceDetail>(level), HVK_TRC_COMPONENT,
                     static_cast<ZolEnTraceDataType>(type), location, label, data, length);
}

void hvk_TraceFlush() {
    const HvkTraceSink* s = g_sink.load(std::memory_order_acquire);
    if (s != nullptr) {
        if (s->flush != nullptr) s->flush(s->ctx);
        return;
    }
    if (gs_pclZolTraceInstance.load(std::memory_order_acquire) != nullptr) zolTraceFlush();
}
