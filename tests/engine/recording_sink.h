/* A trace sink that keeps every record, for tests. Installs itself for its
 * lifetime. */
#ifndef TESTS_ENGINE_RECORDING_SINK_H
#define TESTS_ENGINE_RECORDING_SINK_H

#include <string>
#include <vector>

#include "engine/core/hvktrace.h"

// Turns trace callbacks into TraceRec entries, appended in call order, so a test can check what
// was traced. The object passes its own address as ctx, which is how the static callbacks reach
// recs, so it must stay in place while installed; off() and on() switch the same table without
// clearing the records.
struct TraceRec {
    int32_t level, component, type;
    std::string location, label, data;  // data: the bytes the record carried
    bool flush = false;                 // a flush marker, no record
};

class RecordingSink {
public:
    RecordingSink() {
        m_sink.dump = &RecordingSink::dump;
        m_sink.flush = &RecordingSink::flush;
        m_sink.ctx = this;
        m_prev = hvk_TraceSetSink(&m_sink);
    }
    ~RecordingSink() { hvk_TraceSetSink(m_prev); }
    void off() { hvk_TraceSetSink(nullptr); }
    void on() { hvk_TraceSetSink(&m_sink); }

    std::vector<TraceRec> recs;

private:
    static void dump(void* ctx, int32_t level, int32_t component, int32_t type, const char* loc,
                     const char* label, const void* data, uint32_t length) {
        auto* self = static_cast<RecordingSink*>(ctx);
        // The explicit length keeps zero bytes in the data, which a C-string copy would cut at.
        TraceRec r{level, component, type, loc, label, std::string(static_cast<const char*>(data), length)};
        self->recs.push_back(r);
    }
    static void flush(void* ctx) {
        TraceRec r{};
        r.flush = true;
        static_cast<RecordingSink*>(ctx)->recs.push_back(r);
    }
    HvkTraceSink m_sink{};
    const HvkTraceSink* m_prev = nullptr;
};

#endif
