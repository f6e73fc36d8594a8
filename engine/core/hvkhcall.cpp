/* Exported entry points of the engine. Every working export runs in the
 * frame of hvkframe.h; trace locations name this file. */
#include "hvkframe.h"
#include "hvkstatus.h"

#define LOC HVK_LOC("hvkhcall.cpp")

namespace {

// The life calls are the frame alone: the engine keeps no process or thread
// state, so any order and any number of calls succeed.
void lifeCall(const char* start, const char* end, HvkStatus* gsp) {
    HvkFrame f(start, end, gsp);
    f.start(LOC);
    HvkFrame::argPtr(LOC, "gsp", gsp);
    f.started();
    f.clearStatus();
    f.end(LOC);
    f.endStatus(LOC);
}

}  // namespace

HVK_CAPI void HVKinit(HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { lifeCall("HVKinit start", "HVKinit end", gsp); });
}

HVK_CAPI void HVKterm(HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { lifeCall("HVKterm start", "HVKterm end", gsp); });
}

HVK_CAPI void HVKinitThread(HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { lifeCall("HVKinitThread start", "HVKinitThread end", gsp); });
}

HVK_CAPI void HVKtermThread(HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] { lifeCall("HVKtermThread start", "HVKtermThread end", gsp); });
}
