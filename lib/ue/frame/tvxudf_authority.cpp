// The authority check of a search: the host's answer for the index and the
// session user, and the directories the caller named against the index's.
#include "tvxudf_authority.h"

#include <string.h>

#include "host/host_session.h"

namespace {

constexpr uint64_t kFnAuthority = 0x1B001211;
constexpr int32_t kRefused = 143;

// The decoded directory without the partition suffix its decoder appended
// ("/NODE" and four digits) is the catalog's directory.
bool sameDirectory(const char* decoded, const char* catalog) {
    if (decoded == nullptr) return true;
    const char* suffix = strrchr(decoded, '/');
    if (suffix == nullptr || strncmp(suffix, "/NODE", 5) != 0) return false;
    const size_t n = static_cast<size_t>(suffix - decoded);
    return strlen(catalog) == n && memcmp(decoded, catalog, n) == 0;
}

bool allows(const HostTextIndexAccess& a, const char* indexDirectory, const char* workDirectory) {
    if (a.verdict == HOST_ACCESS_ANY) return true;
    return a.verdict == HOST_ACCESS_BOUND && sameDirectory(indexDirectory, a.indexDirectory) &&
           sameDirectory(workDirectory, a.workDirectory);
}

}  // namespace

uint32_t TvxCheckSearchAuthority(const char* indexName, const char* indexDirectory, const char* workDirectory,
                                 TvxErrorInfo* error) {
    HostTextIndexAccess answer;
    hostTextIndexAccess(indexName, 0, &answer);
    if (allows(answer, indexDirectory, workDirectory)) return 0;
    if (answer.verdict == HOST_ACCESS_BOUND) {
        hostTextIndexAccess(indexName, 1, &answer);
        if (allows(answer, indexDirectory, workDirectory)) return 0;
    }
    TvxErrorSetTvxError(kRefused, kFnAuthority, 1, error);
    TvxErrorAddMsgString(answer.user, error);
    TvxErrorTrace(error, false);
    return 1;
}

bool TvxIsAuthorityRefusal(const TvxErrorInfo* error) {
    if (error == nullptr) return false;
    const TvxErrorEntry& e = error->entries[error->current];
    return e.kind == TVX_ERROR_TVX && e.errorCode == kRefused && e.functionId == kFnAuthority;
}
