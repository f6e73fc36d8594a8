// Test support of the index library: a trace recorder standing in for the
// process's trace instance, and a counting allocator.
#ifndef DUV_TEST_SUPPORT_H
#define DUV_TEST_SUPPORT_H

#include <stdlib.h>

#include <string>
#include <vector>

#include "zol_memmgr.h"
#include "zol_trace.h"

namespace duvtest {

struct TraceRecord {
    int detail;
    uint16_t component;
    int type;
    std::string location;
    std::string label;
    std::string data;
};

// While it lives, the library's trace instance is enabled and every record
// lands in `records`.
class TraceRecorder {
public:
    TraceRecorder() {
        m_instance = ZolClTraceInstance::createInstance("tvx", "TARQ_PX5_HVK");
        m_savedDump = m_instance->m_pfuDump;
        m_savedUser = m_instance->m_pvUserData;
        m_instance->registerUserCallback(&TraceRecorder::record, this);
        gs_pclZolTraceInstance.store(m_instance);
    }
    ~TraceRecorder() {
        gs_pclZolTraceInstance.store(nullptr);
        m_instance->registerUserCallback(m_savedDump, m_savedUser);
    }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    size_t count(int type) const {
        size_t n = 0;
        for (const TraceRecord& r : records) n += r.type == type;
        return n;
    }
    const TraceRecord* find(const std::string& label) const {
        for (const TraceRecord& r : records)
            if (r.label == label) return &r;
        return nullptr;
    }

    std::vector<TraceRecord> records;

private:
    static void record(void* self, ZolEnTraceDetail detail, uint16_t component, ZolEnTraceDataType type,
                       const char* location, const char* label, const void* data, size_t length) {
        auto* recorder = static_cast<TraceRecorder*>(self);
        std::string bytes;
        if (type != ZOL_TRACE_FUNCTION_ENTRY && type != ZOL_TRACE_FUNCTION_EXIT && data != nullptr)
            bytes.assign(static_cast<const char*>(data), length);
        recorder->records.push_back(
            {detail, component, type, location ? location : "", label ? label : "", bytes});
    }

    ZolClTraceInstance* m_instance;
    ZolPfuTraceDump m_savedDump;
    void* m_savedUser;
};

// While it lives, the base library allocates through it: it counts live
// blocks and can be told to fail from the n-th allocation on.
class CountingAllocator {
public:
    CountingAllocator()
        : m_savedAlloc(ZolClMemoryManager::cv_pfuAllocatorCallback),
          m_savedRealloc(ZolClMemoryManager::cv_pfuReallocatorCallback),
          m_savedFree(ZolClMemoryManager::cv_pfuDeallocatorCallback) {
        live() = 0;
        failAt() = -1;
        ZolClMemoryManager::setNewMemoryManager(&allocate, &reallocate, &release);
    }
    ~CountingAllocator() {
        ZolClMemoryManager::setNewMemoryManager(m_savedAlloc, m_savedRealloc, m_savedFree);
    }
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;

    static long& live() {
        static long n = 0;
        return n;
    }
    // Allocations left before every further one fails; -1 never fails.
    static long& failAt() {
        static long n = -1;
        return n;
    }

private:
    static void* allocate(size_t size) {
        if (failAt() == 0) return nullptr;
        if (failAt() > 0) --failAt();
        ++live();
        return malloc(size);
    }
    static void* reallocate(void* p, size_t size) { return realloc(p, size); }
    static void release(void* p) {
        --live();
        free(p);
    }

    ZolPfuAllocator m_savedAlloc;
    ZolPfuReallocator m_savedRealloc;
    ZolPfuDeallocator m_savedFree;
};

}  // namespace duvtest

#endif
