// The authority check of a search: the host's answer for the index and the
// current user, and what the caller names against the index's.
#include "tvxudf_authority.h"

#include <string.h>

#include "tvxudf_errlog.h"

namespace {

constexpr uint64_t kFnAuthority = 0x1B001211;
constexpr int32_t kRefused = 143;
constexpr int32_t kRowSecurity = 314;
constexpr int32_t kUnfinishedDrop = 313;
constexpr uint64_t kReasonDropMark = 2;

// The decoded directory without the partition suffix its decoder appended
// ("/NODE" and four digits) is the catalog's directory.
bool sameDirectory(const char* decoded, const char* catalog) {
    if (decoded == nullptr) return true;
    // The last slash starts the suffix: "/db/idx/NODE0003" is cut to the 7 bytes of "/db/idx"
    // before the comparison.
    const char* suffix = strrchr(decoded, '/');
    if (suffix == nullptr || strncmp(suffix, "/NODE", 5) != 0) return false;
    const size_t n = static_cast<size_t>(suffix - decoded);
    // Equal lengths are required first, so a mere prefix does not match and memcmp stays inside
    // the catalog's text.
    return strlen(catalog) == n && memcmp(decoded, catalog, n) == 0;
}

bool sameInstance(const TvxNamedIndex& named, const HostTextIndexAccess& a) {
    // Path and name count as a pair: both null means no instance was named, while only one of them
    // null is a mismatch.
    if (named.instancePath == nullptr && named.instanceName == nullptr) return true;
    return named.instancePath != nullptr && named.instanceName != nullptr &&
           strcmp(named.instancePath, a.instancePath) == 0 && strcmp(named.instanceName, a.instanceName) == 0;
}

bool sameProps(const TvxNamedIndex& named, const HostTextIndexAccess& a) {
    if (named.props == nullptr || a.propsLength == 0) return true;
    return named.propsLength == a.propsLength && memcmp(named.props, a.props, a.propsLength) == 0;
}

// HOST_ACCESS_ANY is held to the instance alone; HOST_ACCESS_BOUND must also match the property
// string and both directories. With another verdict nothing is allowed, whatever the caller names.
bool allows(const HostTextIndexAccess& a, const TvxNamedIndex& named) {
    if (a.verdict == HOST_ACCESS_ANY) return sameInstance(named, a);
    return a.verdict == HOST_ACCESS_BOUND && sameInstance(named, a) && sameProps(named, a) &&
           sameDirectory(named.indexDirectory, a.indexDirectory) &&
           sameDirectory(named.workDirectory, a.workDirectory);
}

// An unfinished drop goes through the log gate, whereas a refusal is traced only. The result is 1
// on both paths, so callers return it directly.
uint32_t refuse(const char* indexName, const HostTextIndexAccess& a, TvxErrorInfo* error) {
    if (a.verdict == HOST_ACCESS_DROP_BEGUN) {
        TvxSetUnfinishedDrop(indexName, kFnAuthority, kReasonDropMark, error);
        TvxTraceSearchFailure(error);
        return 1;
    }
    TvxErrorSetTvxError(a.verdict == HOST_ACCESS_ROW_SECURITY ? kRowSecurity : kRefused, kFnAuthority, 1,
                        error);
    TvxErrorAddMsgString(a.user, error);
    TvxErrorTrace(error, false);
    return 1;
}

}  // namespace

uint32_t TvxAskSearchAuthority(const char* indexName, HostTextIndexAccess* answer, TvxErrorInfo* error) {
    hostTextIndexAccess(indexName, 0, answer);
    if (answer->verdict == HOST_ACCESS_BOUND || answer->verdict == HOST_ACCESS_ANY) return 0;
    return refuse(indexName, *answer, error);
}

uint32_t TvxCheckNamedIndex(const char* indexName, const TvxNamedIndex& named, HostTextIndexAccess* answer,
                            TvxErrorInfo* error) {
    // The answer is compared before the host is asked, so it must already be filled by
    // TvxAskSearchAuthority.
    if (allows(*answer, named)) return 0;
    // A kept answer may predate a change of the catalog row, so the 1 has the host look again. The
    // new verdict can itself be a refusal or a drop mark, which refuse then reports; if it still
    // permits the user but the names differ, the error is 143.
    hostTextIndexAccess(indexName, 1, answer);
    if (allows(*answer, named)) return 0;
    return refuse(indexName, *answer, error);
}

// This only fills the error object; tracing it is left to the caller.
void TvxSetUnfinishedDrop(const char* indexName, uint64_t functionId, uint64_t reason, TvxErrorInfo* error) {
    TvxErrorSetTvxError(kUnfinishedDrop, functionId, reason, error);
    TvxErrorAddMsgString(indexName, error);
}

bool TvxIsAuthorityRefusal(const TvxErrorInfo* error) {
    if (error == nullptr) return false;
    const TvxErrorEntry& e = error->entries[error->current];
    // The function id is compared too, so the same code set by another function does not count as
    // a refusal of these checks.
    return e.kind == TVX_ERROR_TVX && (e.errorCode == kRefused || e.errorCode == kRowSecurity) &&
           e.functionId == kFnAuthority;
}
