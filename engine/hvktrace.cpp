/*
 * Passes trace calls on to one process-wide sink held in an atomic pointer, and drops them while
 * no sink is set.
 */
#include "hvktrace.h"

#include <atomic>

namespace {
std::atomic<const HvkTraceSink*> g_sink{nullptr};
}

const HvkTraceSink* hvk_TraceSetSink(const HvkTraceSink* sink)
{
    return g_sink.exchange(sink, std::memory_order_acq_rel);
}

bool hvk_TraceOn()
{
    return g_sink.load(std::memory_order_acquire) != nullptr;
}

void hvk_TraceDump(int32_t level, int32_t type, const char* location, const char* label,
                   const void* data, uint32_t length)
{
    // The pointer is loaded once, so the tests and the call use the same sink even if another
    // thread swaps it meanwhile.
    const HvkTraceSink* s = g_sink.load(std::memory_order_acquire);
    if (s != nullptr && s->dump != nullptr)
        s->dump(s->ctx, level, HVK_TRC_COMPONENT, type, location, label, data, length);
}

void hvk_TraceFlush()
{
    const HvkTraceSink* s = g_sink.load(std::memory_order_acquire);
    if (s != nullptr && s->flush != nullptr) s->flush(s->ctx);
}
