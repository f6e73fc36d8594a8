// Kernel names, security attributes and the system-call trace of the
// library's objects.
#include <stdio.h>
#include <string.h>

#include <new>

#include "host/host_kobj.h"
#include "host/host_trace.h"
#include "tvxsync_implement.h"

namespace {
// Builds the names and security attributes that the library's objects are made with, and writes
// the trace of their system calls. The prefix is chosen once at static initialization, and
// newNameExtension puts it before each name it is given, unless testDecidePrefix has changed it
// since.
constexpr uint64_t kTracePrefix = 0x1B000301;
const char kGlobalPrefix[] = "Global\\";
}  // namespace

// Named objects of this platform always live in the instance-wide
// namespace; the version check of older systems has no counterpart here.
bool TvxSxmImplement::hasObjectNameGlobalPrefix() {
    if (hostTraceMask() != 0) traceFunction(kTracePrefix, "::VerifyVersionInfo()", 0);
    return true;
}

const char* TvxSxmImplement::cvObjectNamePrefix =
    TvxSxmImplement::hasObjectNameGlobalPrefix() ? kGlobalPrefix : "";

void TvxSxmImplement::testDecidePrefix(bool versionAnswer) {
    cvObjectNamePrefix = versionAnswer ? kGlobalPrefix : "";
}

// With the global prefix in place, abc becomes Global\abc in 7 + 3 + 1 = 11 bytes.
char* TvxSxmImplement::newNameExtension(const char* name) {
    if (name == nullptr) return nullptr;
    const size_t prefix = strlen(cvObjectNamePrefix);
    const size_t length = strlen(name);
    char* out = new (std::nothrow) char[prefix + length + 1];
    if (out == nullptr) return nullptr;
    memcpy(out, cvObjectNamePrefix, prefix);
    memcpy(out + prefix, name, length + 1);
    return out;
}

bool TvxSxmImplement::getGlobalSecurity(SECURITY_ATTRIBUTES* sa) {
    if (sa == nullptr || sa->lpSecurityDescriptor == nullptr) return false;
    void* descriptor = sa->lpSecurityDescriptor;
    // Cleared first, so a failing call below leaves the caller's descriptor zeroed rather than
    // stale.
    memset(descriptor, 0, sizeof(WIN_SECURITY_DESCRIPTOR));
    SECURITY_ATTRIBUTES host{};
    const int32_t rc = hostInitSecurityAttributes(15, HOST_SCOPE_GROUP, &host);
    if (rc != 0 || host.lpSecurityDescriptor == nullptr) {
        traceFunction(0x1B000302, "::InitializeSecurityDescriptor()", rc);
        return false;
    }
    // The descriptor is copied into the caller's own record, so sa keeps pointing at that storage
    // and not at the host's.
    memcpy(descriptor, host.lpSecurityDescriptor, sizeof(WIN_SECURITY_DESCRIPTOR));
    sa->nLength = sizeof(SECURITY_ATTRIBUTES);
    sa->lpSecurityDescriptor = descriptor;
    sa->bInheritHandle = TRUE;
    return true;
}

void TvxSxmImplement::traceFunction(uint64_t point, const char* call, int32_t code) {
    static const char kFormat[] = "function name: '%s'; system code / error state: '%s'";
    char codeText[16];
    snprintf(codeText, sizeof codeText, "%d", code);
    if (call == nullptr) call = "";
    const size_t codeLength = strlen(codeText);
    // The two %s of kFormat count as four characters too many here, so a text that passes fits the
    // 2048 bytes below. A longer one is sent as the bare format and the code, without the call's
    // name.
    if (strlen(kFormat) + strlen(call) + codeLength > 2047) {
        hostTraceData(point, static_cast<uint32_t>(point), 2, strlen(kFormat), kFormat, codeLength, codeText);
        return;
    }
    char text[2048];
    const int n = snprintf(text, sizeof text, kFormat, call, codeText);
    hostTraceData(point, static_cast<uint32_t>(point), 1, static_cast<size_t>(n), text, 0, nullptr);
}
