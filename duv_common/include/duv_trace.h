/* Trace of the index library: the function-trace guard that brackets a
 * function with one entry and one exit record, and its data records.
 *
 * Nothing is written, and no trace call made, while the process has no
 * enabled trace instance (gs_pclZolTraceInstance null when the guard is
 * made). Trace calls never throw: a record that cannot be written is
 * dropped. */
#ifndef DUV_TRACE_H
#define DUV_TRACE_H

#include <stddef.h>
#include <stdint.h>

#include "duvapi.h"
#include "zol_trace.h"

/* Component ids of the library's records. */
enum {
    DUV_COMP_ERROR = 2,     /* error information and library exceptions */
    DUV_COMP_API = 3,       /* exported functions */
    DUV_COMP_TEXT = 4,      /* text analysis */
    DUV_COMP_DOCMAP = 5,    /* document maps and index configuration */
    DUV_COMP_PARSER = 6,    /* document parsers */
    DUV_COMP_QUERY = 7,     /* queries and search */
    DUV_COMP_UPDATE = 9,    /* update documents, attributes, their text analysis */
    DUV_COMP_MODEL = 10,    /* document models */
    DUV_COMP_HIGHLIGHT = 11 /* highlighter and offset mapper */
};

class DUV_EXPORT DuvClFunctionTrace {
public:
    /* Writes the entry record when tracing is on. pszFunction is a static
     * "folder/source:line" text. */
    explicit DuvClFunctionTrace(const char* pszFunction, ZolEnTraceDetail enDetail = ZOL_TRACE_DETAIL_HIGH,
                                uint16_t usComponentId = DUV_COMP_API) noexcept;
    /* Writes the exit record unless exit() or disarm() came first. */
    ~DuvClFunctionTrace() {
        if (iv_pclInstance != nullptr) exit();
    }
    DuvClFunctionTrace(const DuvClFunctionTrace&) = delete;
    DuvClFunctionTrace& operator=(const DuvClFunctionTrace&) = delete;

    bool isOn() const { return iv_pclInstance != nullptr; }
    /* Writes the exit record now; the destructor writes none. */
    void exit() noexcept;
    /* No exit record at all (a path that leaves by a throw). */
    void disarm() { iv_pclInstance = nullptr; }

    /* One data record under this guard's detail, component and name. */
    void data(const char* pszLabel, ZolEnTraceDataType enType, const void* pvData, size_t ulLength) noexcept;
    void string(const char* pszLabel, const char* psz) noexcept;
    void bytes(const char* pszLabel, const void* pv, uint64_t ullLength) noexcept;
    void unicode(const char* pszLabel, const DuvTyUTF16Unit* pText, uint64_t ullUnits) noexcept;
    void address(const char* pszLabel, const void* pv) noexcept { data(pszLabel, ZOL_TRACE_ADDRESS, &pv, 8); }
    void flag(const char* pszLabel, uint8_t f) noexcept { data(pszLabel, ZOL_TRACE_BOOL, &f, 1); }
    void i16(const char* pszLabel, int16_t s) noexcept { data(pszLabel, ZOL_TRACE_I16, &s, 2); }
    void w16(const char* pszLabel, uint16_t us) noexcept { data(pszLabel, ZOL_TRACE_W16, &us, 2); }
    void i32(const char* pszLabel, int32_t l) noexcept { data(pszLabel, ZOL_TRACE_I32, &l, 4); }
    void w32(const char* pszLabel, uint32_t ul) noexcept { data(pszLabel, ZOL_TRACE_W32, &ul, 4); }
    void w64(const char* pszLabel, uint64_t ull) noexcept { data(pszLabel, ZOL_TRACE_W64, &ull, 8); }
    void dbl(const char* pszLabel, double d) noexcept { data(pszLabel, ZOL_TRACE_DOUBLE, &d, 8); }

private:
    ZolClTraceInstance* iv_pclInstance;
    ZolEnTraceDetail iv_enDetail;
    uint16_t iv_usComponentId;
    const char* iv_pszFunction;
};

/* One data record into the current trace instance, if there is one. */
DUV_EXPORT void duvTraceData(ZolEnTraceDetail enDetail, uint16_t usComponentId, ZolEnTraceDataType enType,
                             const char* pszOrigin, const char* pszLabel, const void* pvData,
                             size_t ulLength) noexcept;

#endif
