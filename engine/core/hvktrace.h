/* The engine's one road to the process trace.
 *
 * Every engine trace record goes through hvk_TraceDump / hvk_TraceFlush,
 * which test the process-wide sink pointer first: with tracing off a record
 * costs one pointer load. Wiring the engine to another trace facility means
 * installing a sink here and nothing else. */
#ifndef HVKTRACE_H
#define HVKTRACE_H

#include <stdint.h>

/* detail levels */
enum { HVK_TRC_LOW = 1, HVK_TRC_MEDIUM = 2, HVK_TRC_HIGH = 3 };
/* data types */
enum { HVK_TRC_ENTRY = 1, HVK_TRC_EXIT = 2, HVK_TRC_RAW = 4, HVK_TRC_STRING = 8 };
/* the engine's component number */
enum { HVK_TRC_COMPONENT = 1 };

struct HvkTraceSink {
    void (*dump)(void* ctx, int32_t level, int32_t component, int32_t type, const char* location,
                 const char* label, const void* data, uint32_t length);
    void (*flush)(void* ctx);
    void* ctx;
};

/* Installs the sink (null switches tracing off); returns the previous one.
 * The sink must stay valid until it is replaced. */
const HvkTraceSink* hvk_TraceSetSink(const HvkTraceSink* sink);

bool hvk_TraceOn();
void hvk_TraceDump(int32_t level, int32_t type, const char* location, const char* label, const void* data,
                   uint32_t length);
void hvk_TraceFlush();

#define HVK_STR2(x) #x
#define HVK_STR(x) HVK_STR2(x)
/* Location text of a trace statement in source file f: "f:line". */
#define HVK_LOC(f) f ":" HVK_STR(__LINE__)

#endif
