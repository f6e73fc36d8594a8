// The instance's diagnostic log.
#include "host/host_diaglog.h"
#include "host/host_internal.h"
#include "host/host_paths.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds diagnostic records as text and appends them to the instance's log. hostLogError finds the
// log path, compares the level with the instance's setting, formats a head and then walks its
// variable arguments, using numberText or hexText for items that are not text already. The whole
// record is gathered in one string before the log is opened, so that a single write carries it. No
// descriptor is kept between calls; each record opens and closes the log.
const char* levelName(uint32_t level) {
    switch (level) {
        case 1:
            return "Severe";
        case 2:
            return "Error";
        case 3:
            return "Warning";
        case 4:
            return "Info";
        default:
            return "Event";
    }
}

// Gives decimal and, from two bytes up, hex: -1 in two bytes becomes "-1 (0xFFFF)". The unsigned
// cast keeps sign extension out of the hex part. The empty result for other lengths is a signal on
// which hostLogError falls back to hexText.
std::string numberText(size_t length, const void* p) {
    char buf[64];
    switch (length) {
        case 1: {
            int8_t v;
            // Copied bytewise, so the caller's address needs no alignment.
            std::memcpy(&v, p, 1);
            std::snprintf(buf, sizeof buf, "%d", v);
            break;
        }
        case 2: {
            int16_t v;
            std::memcpy(&v, p, 2);
            std::snprintf(buf, sizeof buf, "%d (0x%04X)", v, static_cast<uint16_t>(v));
            break;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, p, 4);
            std::snprintf(buf, sizeof buf, "%d (0x%08X)", v, static_cast<uint32_t>(v));
            break;
        }
        case 8: {
            int64_t v;
            std::memcpy(&v, p, 8);
            std::snprintf(buf, sizeof buf, "%lld (0x%016llX)", static_cast<long long>(v),
                          static_cast<unsigned long long>(v));
            break;
        }
        default:
            return {};
    }
    return buf;
}

std::string hexText(size_t length, const void* p) {
    static const char hex[] = "0123456789ABCDEF";
    const auto* b = static_cast<const unsigned char*>(p);
    std::string s;
    // Caps the dump at 4096 bytes; longer data is cut without a mark in the text.
    size_t n = length < 4096 ? length : 4096;
    for (size_t i = 0; i < n; ++i) {
        // The separator goes before a byte, so byte 17 (i = 16) starts a new line and no line ends
        // in a blank.
        if (i) s += (i % 16) ? ' ' : '\n';
        s += hex[b[i] >> 4];
        s += hex[b[i] & 15];
    }
    return s;
}

std::string logPath() {
    std::string dir;
    if (hostint::instanceDirectory(dir) != 0) return {};
    return dir + "/xdqdiag.log";
}

}  // namespace

extern "C" {

int32_t hostLogError(uint32_t component, uint32_t functionId, uint32_t, uint32_t probe, uint32_t level,
                     uint32_t itemCount, ...) {
    std::string path = logPath();
    // Tested before the level, so a missing instance is reported even for a record that the level
    // would filter.
    if (path.empty()) return HOST_RC_NO_INSTANCE;
    int32_t diag = hostint::diagLevel();
    // With a setting of 3, levels 1 to 3 are written and 4 is dropped with success.
    if (level == 0 || static_cast<int32_t>(level) > diag) return 0;

    std::string instance;
    hostint::currentInstance(instance);
    char head[512];
    int32_t partition = hostPartitionNumber();
    std::snprintf(head, sizeof head,
                  "%s LEVEL: %s\nPID     : %-12d TID : %-10u PROC : %s\nINSTANCE: %-12s NODE : %03d\n"
                  "FUNCTION: component %u, function 0x%08X, probe %u\n",
                  hostint::timestampText().c_str(), levelName(level), static_cast<int>(::getpid()),
                  hostint::threadId(), hostint::processName().c_str(), instance.c_str(),
                  partition == HOST_PARTITION_UNSET ? 0 : partition, component, functionId, probe);
    std::string rec = head;

    va_list ap;
    va_start(ap, itemCount);
    bool pendingLabel = false;
    for (uint32_t i = 0; i < itemCount; ++i) {
        // The three va_arg types must match what the caller passed exactly; an int where size_t is
        // read is undefined behaviour.
        uint32_t type = va_arg(ap, uint32_t);
        size_t length = va_arg(ap, size_t);
        const void* p = va_arg(ap, const void*);
        std::string value;
        if (!p) {
            value = "(null)";
        } else if (type == HOST_LOG_LABEL) {
            // A label leaves its line open for the next value: label "Path" and text "/a" give
            // "Path: /a". A second label in a row must first close the line of the one before.
            if (pendingLabel) rec += '\n';
            // The length is an upper bound, so text may be unterminated, and an earlier zero byte
            // ends it.
            rec.append(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), length));
            rec += ": ";
            pendingLabel = true;
            continue;
        } else if (type == HOST_LOG_TEXT) {
            value.assign(static_cast<const char*>(p), strnlen(static_cast<const char*>(p), length));
        } else if (type == HOST_LOG_NUMBER && !numberText(length, p).empty()) {
            value = numberText(length, p);
        } else {
            value = hexText(length, p);
        }
        // The number is the item's position, labels included: an unlabelled value after one label
        // and its value is "DATA #3".
        if (!pendingLabel) rec += "DATA #" + std::to_string(i + 1) + " : ";
        rec += value;
        rec += '\n';
        pendingLabel = false;
    }
    va_end(ap);
    if (pendingLabel) rec += '\n';
    rec += '\n';

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // errno is read here before any other call can change it.
    if (fd < 0) return errno == EACCES ? HOST_RC_ACCESS_DENIED : HOST_RC_IO_ERROR;
    ssize_t n = ::write(fd, rec.data(), rec.size());
    ::close(fd);
    return n == static_cast<ssize_t>(rec.size()) ? 0 : HOST_RC_IO_ERROR;
}

int32_t hostDiagLogPath(char* pBuffer, uint32_t cbBuffer) {
    if (!pBuffer || !cbBuffer) return HOST_RC_BAD_ARGUMENT;
    std::string p = logPath();
    // The terminating zero counts: a path of 20 characters needs 21 bytes. A path that does not
    // fit is refused, not cut.
    if (p.size() + 1 > cbBuffer) {
        pBuffer[0] = '\0';
        return HOST_RC_BAD_ARGUMENT;
    }
    std::memcpy(pBuffer, p.c_str(), p.size() + 1);
    return p.empty() ? HOST_RC_NO_INSTANCE : 0;
}

}  // extern "C"
