/* The frame every working HVK export runs in: start trace with the
 * arguments, binary-trace switch taken once when the export first asks for
 * it (only index-changing exports do: a file test on every result-cursor
 * call would cost more than the call), status record cleared, end trace
 * with the status fields.
 *
 * Each record tests the trace sink on its own, so tracing may be switched
 * on or off between two records of one call; end records are written only
 * when the start was traced. Callers pass the location of each trace
 * statement (HVK_LOC) so records name the export's own source line. */
#ifndef HVKFRAME_H
#define HVKFRAME_H

#include <string.h>

#include "hvkapi.h"
#include "hvkbtrc.h"
#include "hvktrace.h"

class HvkFrame {
public:
    HvkFrame(const char* start_label, const char* end_label, HvkStatus* gsp)
        : m_start(start_label), m_end(end_label), m_gsp(gsp) {}

    char btrc() const {
        if (m_btrc == 0) m_btrc = hvk_BtrcEnabled();
        return m_btrc;
    }
    bool traced() const { return m_traced == 'Y'; }

    void start(const char* loc) const {
        if (hvk_TraceOn()) hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, loc, m_start, m_start, 0);
    }
    static void argPtr(const char* loc, const char* label, const void* p) {
        if (hvk_TraceOn()) hvk_TraceDump(HVK_TRC_MEDIUM, HVK_TRC_RAW, loc, label, &p, sizeof p);
    }
    static void argU8(const char* loc, const char* label, uint8_t v, int32_t level = HVK_TRC_MEDIUM) {
        if (hvk_TraceOn()) hvk_TraceDump(level, HVK_TRC_RAW, loc, label, &v, 1);
    }
    static void argI16(const char* loc, const char* label, int16_t v, int32_t level = HVK_TRC_MEDIUM) {
        if (hvk_TraceOn()) hvk_TraceDump(level, HVK_TRC_RAW, loc, label, &v, 2);
    }
    static void argI32(const char* loc, const char* label, int32_t v, int32_t level = HVK_TRC_MEDIUM) {
        if (hvk_TraceOn()) hvk_TraceDump(level, HVK_TRC_RAW, loc, label, &v, 4);
    }
    /* A text argument; nothing for a null pointer. */
    static void argText(const char* loc, const char* label, const char* s, uint32_t len,
                        int32_t level = HVK_TRC_MEDIUM) {
        if (s != nullptr && hvk_TraceOn()) hvk_TraceDump(level, HVK_TRC_STRING, loc, label, s, len);
    }
    static void argText(const char* loc, const char* label, const char* s) {
        if (s != nullptr) argText(loc, label, s, static_cast<uint32_t>(strlen(s)));
    }
    /* A whole record at detail high ("*name"); nothing for a null pointer. */
    static void argRecord(const char* loc, const char* label, const void* rec, uint32_t size) {
        if (rec != nullptr && hvk_TraceOn()) hvk_TraceDump(HVK_TRC_HIGH, HVK_TRC_RAW, loc, label, rec, size);
    }
    /* One field of a record at detail medium ("name->field"). */
    static void argField(const char* loc, const char* label, const void* p, uint32_t size) {
        if (hvk_TraceOn()) hvk_TraceDump(HVK_TRC_MEDIUM, HVK_TRC_RAW, loc, label, p, size);
    }

    /* Ends the start trace: flush, and remember that the start was traced. */
    void started() {
        if (hvk_TraceOn()) {
            hvk_TraceFlush();
            m_traced = 'Y';
        }
    }
    void clearStatus() {
        if (m_gsp != nullptr) memset(m_gsp, 0, sizeof *m_gsp);
    }

    /* The end label; results may follow (argPtr etc.) before endStatus. */
    void end(const char* loc) const {
        if (traced() && hvk_TraceOn()) hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, loc, m_end, m_end, 0);
    }
    void endStatus(const char* loc) const;

private:
    const char* m_start;
    const char* m_end;
    HvkStatus* m_gsp;
    mutable char m_btrc = 0;
    char m_traced = 'N';
};

#endif
