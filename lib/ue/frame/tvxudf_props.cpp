// Decoders of the index properties and the access plan. Every read is
// bounded by the argument's length: the host passes these bytes from SQL,
// where a caller can write them by hand.
#include "tvxudf_props.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/host.h"
#include "tvxudf_partition.h"

namespace {

constexpr uint64_t kFnDecodeProps = 0x1B001001;
constexpr uint64_t kFnDecodeErrInfo = 0x1B001002;
constexpr uint64_t kFnDecodeExtInfo = 0x1B001003;
constexpr uint64_t kFnDecodePlan = 0x1B001004;

constexpr size_t kFixedProps = 20;
// The host's partitions are numbered 0 to 999; a key is as long as the
// index library's longest document name can be.
constexpr uint16_t kMostPartitions = 1000;
constexpr int32_t kLongestKey = 65535;

// The bytes are the caller's: a failure is traced, not logged, so that no
// caller fills the diagnostic log with them.
uint32_t fail(int32_t code, uint64_t functionId, uint32_t reason, TvxErrorInfo* error) {
    TvxErrorSetTvxError(code, functionId, reason, error);
    TvxErrorTrace(error, false);
    return 1;
}

uint16_t be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

int32_t be32(const unsigned char* p) {
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

enum class Counted { Absent, BadLength, NoNul, Ok };

// The counted text at *at; on Ok, text is the bytes before its first NUL
// and *at moves past it.
Counted readCounted(const unsigned char* bytes, size_t length, size_t* at, std::string_view* text) {
    if (length < *at || length - *at < 2) return Counted::Absent;
    const int16_t n = static_cast<int16_t>(be16(bytes + *at));
    const size_t start = *at + 2;
    if (n < 1 || static_cast<size_t>(n) > length - start) return Counted::BadLength;
    const char* p = reinterpret_cast<const char*>(bytes + start);
    if (p[n - 1] != '\0') return Counted::NoNul;
    *text = std::string_view(p, std::strlen(p));
    *at = start + static_cast<size_t>(n);
    return Counted::Ok;
}

// The directory with the partition suffix, when both fit the buffer.
bool withSuffix(std::string_view text, char (&buffer)[kTvxDirectorySize]) {
    char suffix[32];
    const int n = std::snprintf(suffix, sizeof suffix, TVX_PARTITION_SUFFIX, TvxPartitionForNames());
    if (n < 0 || text.size() + static_cast<size_t>(n) >= sizeof buffer) return false;
    std::memcpy(buffer, text.data(), text.size());
    std::memcpy(buffer + text.size(), suffix, static_cast<size_t>(n) + 1);
    return true;
}

struct TextReasons {
    uint32_t absent, badLength, noNul, unsafe;
};

// One directory of the property string into its buffer, or the failure's
// reason.
uint32_t readText(const unsigned char* bytes, size_t length, size_t* at, const TextReasons& r,
                  std::string_view* text) {
    switch (readCounted(bytes, length, at, text)) {
        case Counted::Absent:
            return r.absent;
        case Counted::BadLength:
            return r.badLength;
        case Counted::NoNul:
            return r.noNul;
        case Counted::Ok:
            break;
    }
    return 0;
}

uint32_t readDirectory(const unsigned char* bytes, size_t length, size_t* at, const TextReasons& r,
                       char (&buffer)[kTvxDirectorySize]) {
    std::string_view text;
    if (const uint32_t reason = readText(bytes, length, at, r, &text)) return reason;
    if (!withSuffix(text, buffer)) return r.badLength;
    if (!TvxPlainAbsolute(text.data(), text.size())) {
        buffer[0] = '\0';
        return r.unsafe;
    }
    return 0;
}

uint32_t readPointer(const unsigned char* bytes, size_t length, size_t* at, const TextReasons& r,
                     const char** out) {
    std::string_view text;
    if (const uint32_t reason = readText(bytes, length, at, r, &text)) return reason;
    *out = text.data();
    return 0;
}

void copyHead(const unsigned char* bytes, TvxIndexProps* props) {
    props->version = bytes[0];
    props->localFlag = bytes[1];
    props->nicknameFlag = bytes[2];
    std::memcpy(props->partitionText, bytes + 3, sizeof props->partitionText);
    props->partitionCount = be16(bytes + 7);
}

// The fixed fields no index of the host has: a partition that is not four
// digits, more partitions than the host numbers, a key length that is
// negative or longer than any document name.
uint32_t headReason(const TvxIndexProps& props) {
    for (const char c : props.partitionText)
        if (c < '0' || c > '9') return 16;
    if (props.partitionCount > kMostPartitions) return 17;
    if (props.keyLength < 0 || props.keyLength > kLongestKey) return 18;
    return 0;
}

}  // namespace

bool TvxPlainAbsolute(const char* path, size_t length) {
    const std::string_view whole(path, length);
    if (whole.empty() || whole[0] != '/') return false;
    size_t from = 1;
    while (from <= whole.size()) {
        size_t to = whole.find('/', from);
        if (to == std::string_view::npos) to = whole.size();
        const std::string_view part = whole.substr(from, to - from);
        if (part == "." || part == "..") return false;
        from = to + 1;
    }
    return true;
}

uint32_t TvxDecodeProps(const unsigned char* bytes, size_t length, TvxIndexProps* props,
                        TvxErrorInfo* error) {
    props->workDirectory[0] = '\0';
    props->indexDirectory[0] = '\0';
    props->instancePath = "";
    if (length >= 1 && bytes[0] != 1) return fail(103, kFnDecodeProps, 13, error);
    if (length < kFixedProps + 2) return fail(103, kFnDecodeProps, 9, error);
    copyHead(bytes, props);
    props->keyLength = be32(bytes + 16);
    if (const uint32_t reason = headReason(*props)) return fail(103, kFnDecodeProps, reason, error);

    size_t at = kFixedProps;
    uint32_t reason = readDirectory(bytes, length, &at, {9, 1, 3, 14}, props->workDirectory);
    if (reason == 0) reason = readDirectory(bytes, length, &at, {10, 2, 4, 15}, props->indexDirectory);
    const char* instancePath = nullptr;
    if (reason == 0) reason = readPointer(bytes, length, &at, {11, 5, 6, 0}, &instancePath);
    if (reason == 0) props->instancePath = instancePath;
    if (reason == 0) reason = readPointer(bytes, length, &at, {12, 7, 8, 0}, &props->instanceName);
    return reason == 0 ? 0 : fail(103, kFnDecodeProps, reason, error);
}

uint32_t TvxDecodePropsErrInfo(const unsigned char* bytes, size_t length, TvxIndexProps* props,
                               TvxErrorInfo* error) {
    props->workDirectory[0] = '\0';
    props->indexDirectory[0] = '\0';
    size_t at = 0;
    const struct {
        uint32_t badLength, noNul;
        char* buffer;
    } texts[] = {{7, 9, props->workDirectory}, {8, 10, props->indexDirectory}};
    for (const auto& t : texts) {
        std::string_view text;
        const Counted c = readCounted(bytes, length, &at, &text);
        if (c == Counted::NoNul) return fail(103, kFnDecodeErrInfo, t.noNul, error);
        if (c != Counted::Ok || text.size() >= kTvxDirectorySize)
            return fail(103, kFnDecodeErrInfo, t.badLength, error);
        std::memcpy(t.buffer, text.data(), text.size());
        t.buffer[text.size()] = '\0';
    }
    return 0;
}

uint32_t TvxDecodePropsExtInfo(const unsigned char* bytes, size_t length, TvxIndexProps* props,
                               TvxErrorInfo* error) {
    if (length < 1 || bytes[0] == 0) return fail(103, kFnDecodeExtInfo, 1, error);
    if (length < 9) return fail(103, kFnDecodeExtInfo, 2, error);
    copyHead(bytes, props);
    return 0;
}

uint32_t TvxDecodePlan(const HostBinary* argument, TvxSearchPlan** plan, TvxErrorInfo* error) {
    *plan = nullptr;
    if (argument == nullptr || argument->length == 0) return 0;
    const size_t length = argument->length;
    char* copy = static_cast<char*>(hostMemAlloc(length + 1, __FILE__, __LINE__));
    if (copy == nullptr) return fail(105, kFnDecodePlan, 1, error);
    std::memcpy(copy, argument->data, length);
    copy[length] = '\0';
    if (copy[0] != 'A') {
        TvxErrorSetTvxError(103, kFnDecodePlan, 2, error);
        TvxErrorAddTraceBinary(copy, 1, error);
        TvxErrorTrace(error, false);
        hostMemFree(copy);
        return 1;
    }
    if (length < kTvxPlanFixedSize) {
        hostMemFree(copy);
        return fail(103, kFnDecodePlan, 3, error);
    }
    *plan = reinterpret_cast<TvxSearchPlan*>(copy);
    return 0;
}
