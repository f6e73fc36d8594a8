// TvxDataConverter: character data from one code page to another through the
// host's conversion service, into a data area that only grows.
//
// Area layout: capacity bytes, then four zero bytes that every operation
// keeps zero. A result shorter than the capacity is followed by four zero
// bytes. When the host finds the area too small (a factor that undercounts
// the pair, such as 1 for single-byte text into a four-byte code page), the
// capacity doubles and the conversion reruns, at most twice, so that valid
// text is never refused or cut.
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "host/host.h"
#include "tvxerror.h"

namespace {

constexpr uint64_t kFnConstructPair = 0x1B000400;
constexpr uint64_t kFnConstruct = 0x1B000401;
constexpr uint64_t kFnDestruct = 0x1B000402;
constexpr uint64_t kFnConvert = 0x1B000403;
constexpr uint64_t kFnConvertPair = 0x1B000404;
constexpr size_t kZeros = 4;
constexpr int kOverflowRetries = 2;

bool in(uint32_t cp, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list)
        if (v == cp) return true;
    return false;
}

const std::initializer_list<uint32_t> kUcs2 = {1200, 1202, 13488, 13490, 17584, 17586};
const std::initializer_list<uint32_t> kUtf16 = {1200, 1202, 1204, 13488, 13490, 17584, 17586};

bool doubleByteScheme(uint32_t cp) {
    const int32_t scheme = hostCodePageEncoding(cp, HOST_CP_QUERY_SCHEME);
    return scheme == 2 || scheme == 9;
}

// The failure entries built in a local object and assigned to the caller's,
// which then carries kind, error code and inserts only.
void internalError(uint32_t point, TvxError& error, int32_t hostResult) {
    TvxError local;
    local.setTvxError(103, kFnConvert, point);
    if (point == 11) local.addTrace(std::string("mandatory parameter is zero"));
    if (point == 35) local.addTrace(hostResult);
    local.trace(true);
    error = local;
}

}  // namespace

double TvxDataConverter::expansionFactor(uint32_t s, uint32_t t) {
    if (s == t || s == 0 || t == 0) return 1;
    if (t == 1208) {
        if (s == 819 || in(s, kUcs2)) return 2;
        if (s == 1232 || s == 1234) return 1;
        return 3;
    }
    if (t == 819 || t == 1252) return 1;
    if (t == 954 || t == 964) return 2;
    if (in(t, kUcs2)) return in(s, kUtf16) || doubleByteScheme(s) ? 1 : 2;
    if (t == 1232 || t == 1234) {
        if (in(s, kUtf16)) return 2;
        if (s == 1232 || s == 1234 || s == 1236) return 1;
        return doubleByteScheme(s) ? 2 : 4;
    }
    if (t == 1392 || t == 5488) {
        if (s == 1208) return 4;
        return in(s, kUtf16) ? 2 : 1;
    }
    if (in(t, {932, 942, 943, 949, 950, 970, 1363, 1375, 1381, 1383, 1386, 1394, 5039}))
        return s == 1208 ? 2 : 1;
    return 1;
}

TvxDataConverter::TvxDataConverter(uint32_t sourceCodePage, uint32_t targetCodePage, TvxError&)
    : ivSourceCodePage(sourceCodePage),
      ivTargetCodePage(targetCodePage),
      ivAreaSize(0),
      ivTargetSize(0),
      ivDataArea(nullptr),
      ivExpansionFactor(expansionFactor(sourceCodePage, targetCodePage)),
      ivTrailingZeros(kZeros) {
    uint32_t rc = 0;
    TvxFunctionTrace guard(kFnConstructPair, rc);
}

TvxDataConverter::TvxDataConverter(TvxError&)
    : ivSourceCodePage(0),
      ivTargetCodePage(0),
      ivAreaSize(0),
      ivTargetSize(0),
      ivDataArea(nullptr),
      ivExpansionFactor(1),
      ivTrailingZeros(kZeros) {
    uint32_t rc = 0;
    TvxFunctionTrace guard(kFnConstruct, rc);
}

TvxDataConverter::~TvxDataConverter() {
    uint32_t rc = 0;
    TvxFunctionTrace guard(kFnDestruct, rc);
    std::free(ivDataArea);
}

uint32_t TvxDataConverter::convertData(uint32_t sourceCodePage, uint32_t targetCodePage, size_t length,
                                       const char* data, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace guard(kFnConvertPair, rc);
    if (sourceCodePage != ivSourceCodePage || targetCodePage != ivTargetCodePage) {
        ivSourceCodePage = sourceCodePage;
        ivTargetCodePage = targetCodePage;
        ivExpansionFactor = expansionFactor(sourceCodePage, targetCodePage);
    }
    rc = convertInto(length, data, error);
    return rc;
}

uint32_t TvxDataConverter::convertData(const std::string& source, std::string& target, TvxError& error) {
    const uint32_t rc = convertData(source.size(), source.data(), error);
    if (rc == 0) target.assign(reinterpret_cast<const char*>(ivDataArea), ivTargetSize);
    return rc;
}

uint32_t TvxDataConverter::convertData(size_t length, const char* data, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace guard(kFnConvert, rc);
    rc = convertInto(length, data, error);
    return rc;
}

size_t TvxDataConverter::getTargetSize() const { return ivTargetSize; }

const unsigned char* TvxDataConverter::getTargetData() const { return ivDataArea; }

// Makes the area hold at least `capacity` bytes; false when memory is short.
bool TvxDataConverter::reserve(size_t capacity) {
    if (ivDataArea != nullptr && ivAreaSize >= capacity) return true;
    auto* area = static_cast<unsigned char*>(std::malloc(capacity + ivTrailingZeros));
    if (area == nullptr) return false;
    std::free(ivDataArea);
    ivDataArea = area;
    ivAreaSize = capacity;
    std::memset(ivDataArea + ivAreaSize, 0, ivTrailingZeros);
    return true;
}

uint32_t TvxDataConverter::convertInto(size_t length, const char* data, TvxError& error) {
    if (data == nullptr) {
        internalError(11, error, 0);
        return 1;
    }
    const size_t needed = static_cast<size_t>(static_cast<double>(length) * ivExpansionFactor);
    if (!reserve(needed)) {
        error.setTvxError(105, kFnConvert, 33);
        error.addTrace(std::string("mandatory pointer is null"));
        error.trace(true);
        return 1;
    }
    if (ivSourceCodePage == ivTargetCodePage) {
        if (length) std::memcpy(ivDataArea, data, length);
        ivTargetSize = length;
    } else {
        int32_t result = 0;
        for (int attempt = 0;; ++attempt) {
            size_t left = ivAreaSize;
            result = hostGetCodePage(ivSourceCodePage, ivTargetCodePage, data, length,
                                     reinterpret_cast<char*>(ivDataArea), &left, 0);
            ivTargetSize = ivAreaSize - left;
            if (result != HOST_RC_CP_OVERFLOW || attempt == kOverflowRetries) break;
            const size_t doubled = ivAreaSize ? 2 * ivAreaSize : kZeros;
            if (!reserve(doubled)) {
                error.setTvxError(105, kFnConvert, 33);
                error.addTrace(std::string("mandatory pointer is null"));
                error.trace(true);
                return 1;
            }
        }
        // The host writes only inside the capacity: the trailing zeros stay.
        std::memset(ivDataArea + ivAreaSize, 0, ivTrailingZeros);
        if (result == HOST_RC_CP_NO_CONVERSION) {
            TvxError local;
            local.setTvxError(134, kFnConvert, 35);
            local.addMsgParameter(static_cast<int>(ivSourceCodePage));
            error = local;
            return 1;
        }
        if (result != 0 && result != HOST_RC_CP_SUBSTITUTED) {
            internalError(35, error, result);
            return 1;
        }
    }
    if (ivTargetSize < ivAreaSize) std::memset(ivDataArea + ivTargetSize, 0, kZeros);
    assert(*(ivDataArea + ivAreaSize) == 0x00);
    return 0;
}
