// The session services a server registers for the routines it runs.
#include "host/host_session.h"

#include <atomic>
#include <cstring>

#include "host/host_defs.h"
#include "win/win_wait.h"

namespace {

// Registration sets the four slots one after the other, so a call running meanwhile may find a new
// service beside an old one. A null slot selects that service's own fallback: not cancelled,
// refused, user 0 or the default memory.
std::atomic<int32_t (*)(void)> g_cancel{nullptr};
std::atomic<int32_t (*)(const char*, int32_t, HostTextIndexAccess*)> g_access{nullptr};
std::atomic<uint32_t (*)(void)> g_user{nullptr};
std::atomic<int64_t (*)(void)> g_memory{nullptr};

// Everything but the user, whom a refusal names.
void refuse(HostTextIndexAccess* answer) {
    if (answer == nullptr) return;
    // The name is set aside because the memset clears the whole record, props and lengths
    // included.
    char user[sizeof answer->user];
    std::memcpy(user, answer->user, sizeof user);
    std::memset(answer, 0, sizeof *answer);
    std::memcpy(answer->user, user, sizeof user);
    answer->verdict = HOST_ACCESS_REFUSED;
}

}  // namespace

extern "C" {

void hostSetSessionServices(const HostSessionServices* services) {
    g_cancel.store(services != nullptr ? services->cancelRequested : nullptr, std::memory_order_release);
    g_access.store(services != nullptr ? services->textIndexAccess : nullptr, std::memory_order_release);
    g_user.store(services != nullptr ? services->currentUser : nullptr, std::memory_order_release);
    g_memory.store(services != nullptr ? services->searchMemoryKb : nullptr, std::memory_order_release);
    // The platform's waits (events, mutexes, the named objects' lock) end
    // on the same test.
    winSetCancelTest(services != nullptr && services->cancelRequested != nullptr ? hostCancelRequested
                                                                                 : nullptr);
}

uint64_t hostSearchMemoryLimit(void) {
    int64_t (*setting)(void) = g_memory.load(std::memory_order_acquire);
    const int64_t kb = setting != nullptr ? setting() : HOST_SEARCH_MEMORY_DEFAULT_KB;
    // The shift turns kB into bytes: the default 262144 becomes 268435456. A setting of 0 stays 0,
    // which means no limit, and only a negative one falls back to the default.
    return static_cast<uint64_t>(kb >= 0 ? kb : HOST_SEARCH_MEMORY_DEFAULT_KB) << 10;
}

uint32_t hostCurrentUser(void) {
    uint32_t (*user)(void) = g_user.load(std::memory_order_acquire);
    return user != nullptr ? user() : 0;
}

int32_t hostCancelRequested(void) {
    int32_t (*test)(void) = g_cancel.load(std::memory_order_acquire);
    return test != nullptr && test() != 0 ? 1 : 0;
}

int32_t hostTextIndexAccess(const char* indexName, int32_t refresh, HostTextIndexAccess* answer) {
    // Must come before refuse, which keeps the user field: what the caller's buffer held before
    // would otherwise come back as a user name.
    if (answer != nullptr) answer->user[0] = '\0';
    refuse(answer);
    auto* ask = g_access.load(std::memory_order_acquire);
    if (answer == nullptr || indexName == nullptr) return HOST_RC_BAD_ARGUMENT;
    if (ask == nullptr) return HOST_RC_FAILED;
    const int32_t rc = ask(indexName, refresh, answer);
    // The user is terminated before refuse copies it; the other texts follow afterwards, so they
    // end in a NUL on both outcomes.
    answer->user[sizeof answer->user - 1] = '\0';
    if (rc != 0) refuse(answer);
    answer->indexDirectory[sizeof answer->indexDirectory - 1] = '\0';
    answer->workDirectory[sizeof answer->workDirectory - 1] = '\0';
    answer->instancePath[sizeof answer->instancePath - 1] = '\0';
    answer->instanceName[sizeof answer->instanceName - 1] = '\0';
    // A length above the 1024 bytes of props counts as no property string, so a reader that trusts
    // propsLength stays inside the array.
    if (answer->propsLength > sizeof answer->props) answer->propsLength = 0;
    return rc;
}

}  // extern "C"
