#include "hvkframe.h"

void HvkFrame::endStatus(const char* loc) const {
    if (!traced() || m_gsp == nullptr) return;
    const HvkStatus* g = m_gsp;
    auto raw = [&](const char* label, const void* p, uint32_t n) {
        if (hvk_TraceOn()) hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_RAW, loc, label, p, n);
    };
    auto str = [&](const char* label, const char* s) {
        if (hvk_TraceOn())
            hvk_TraceDump(HVK_TRC_LOW, HVK_TRC_STRING, loc, label, s,
                          static_cast<uint32_t>(strnlen(s, HVK_FNAME_FIELD)));
    };
    raw("(gsp)->retcode", &g->retcode, 4);
    raw("(gsp)->errcode", &g->errcode, 4);
    str("(gsp)->errfname1", g->errfname1);
    str("(gsp)->errfname2", g->errfname2);
    raw("(gsp)->retrieve_status", &g->retrieve_status, 1);
    raw("(gsp)->processed_index", &g->processed_index, 1);
    raw("(gsp)->system_errno", &g->system_errno, 4);
    hvk_TraceFlush();
}
