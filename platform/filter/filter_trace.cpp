// The readers' messages go into the process's trace through the base
// library's plain trace entry, when that library is loaded; the kit never
// writes to a standard stream.
#include <dlfcn.h>

#include "filter_readers.h"

namespace {

// The base library's zolTraceDump, in plain types: detail, component,
// record type, origin, label, data, length.
typedef void (*TraceDump)(int, uint16_t, int, const char*, const char*, const void*, size_t);

const int s_iDetailMedium = 2;
const int s_iTypeText = 8;
const uint16_t s_usComponent = 6;

}  // namespace

void filterTrace(const char* pszWhere, const std::string& message) {
    void* pvBase = dlopen("libzolc5032.so", RTLD_LAZY | RTLD_NOLOAD);
    if (pvBase == nullptr) return;
    if (auto pfuDump = reinterpret_cast<TraceDump>(dlsym(pvBase, "zolTraceDump")))
        pfuDump(s_iDetailMedium, s_usComponent, s_iTypeText, pszWhere, "filter kit", message.data(),
                message.size());
    dlclose(pvBase);
}
