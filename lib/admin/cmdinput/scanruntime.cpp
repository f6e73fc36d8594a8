// Blocks carry their size in a header in front of them, so that
// scanRelease and scanReallocate can zero the whole block.
#include "scanruntime.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "tvxcmdin.h"
#include "tvxcmdin_internal.h"

namespace {

constexpr size_t kHeader = alignof(max_align_t);

tvxadm::ScanAllocator allocator{nullptr, nullptr};

void* allocate(size_t size) { return allocator.allocate ? allocator.allocate(size) : malloc(size); }

void release(void* raw) {
    if (allocator.release) {
        allocator.release(raw);
    } else {
        free(raw);
    }
}

// Valid only for pointers that scanAllocate or scanReallocate returned; for any other pointer the
// bytes in front would be read as a size, and the wipe would run over foreign memory.
size_t& sizeOf(void* block) { return *reinterpret_cast<size_t*>(static_cast<char*>(block) - kHeader); }

}  // namespace

std::string tvxadm::tokenStart(const char* text, size_t length) {
    constexpr size_t kShown = 64;
    if (length <= kShown) return std::string(text, length);
    mbstate_t state{};
    size_t end = 0;
    for (;;) {
        size_t n = mbrlen(text + end, length - end, &state);
        if (n == static_cast<size_t>(-1)) {  // no character of the locale: a byte stands for itself
            state = mbstate_t{};
            n = 1;
        }
        if (n == 0) n = 1;  // a NUL byte
        // An incomplete character makes mbrlen return a huge value, which the first test catches.
        // With 63 bytes taken, a two-byte character would end at 65, so the cut stays at 63. The
        // loop ends because the text is longer than kShown and each round advances by at least one
        // byte.
        if (n > length - end || end + n > kShown) break;
        end += n;
    }
    return std::string(text, end) + "...";
}

void tvxadm::recordScanFailure(TvxCommandInput& input, ScanFunction function) {
    input.ivError.setTvxError(105, tvxcmdin::probe(function), 1);
    input.ivError.addTrace("scanner out of memory");
    input.ivError.trace(false);
}

void tvxadm::recordTokenTooLong(TvxCommandInput& input, ScanFunction function, const TokenTooLong& failure) {
    input.ivError.setTvxError(152, tvxcmdin::probe(function), 1);
    if (!failure.shown().empty()) input.ivError.addMsgParameter(failure.shown());
    input.ivError.addTrace("scanner input buffer overflow: token too long");
    input.ivError.trace(false);
}

// Blocks go back through whichever allocator is set at that moment, so switch only while no block
// is outstanding, and replace both functions as a matching pair.
void tvxadm::setScanAllocator(const ScanAllocator& replacement) { allocator = replacement; }

void* tvxadm::scanAllocate(size_t size) {
    if (size > SIZE_MAX - kHeader) return nullptr;
    char* raw = static_cast<char*>(allocate(size + kHeader));
    if (raw == nullptr) return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + kHeader;
}

void tvxadm::scanRelease(void* block) {
    if (block == nullptr) return;
    // The size is read from the header here, so the wipe has to come before the release. It covers
    // the caller's bytes and leaves the header as it is.
    explicit_bzero(block, sizeOf(block));
    release(static_cast<char*>(block) - kHeader);
}

void* tvxadm::scanReallocate(void* block, size_t size) {
    if (block == nullptr) return scanAllocate(size);
    void* grown = scanAllocate(size);
    const size_t old = sizeOf(block);
    if (grown != nullptr) memcpy(grown, block, old < size ? old : size);
    scanRelease(block);
    return grown;
}

// The result points into the given text and is not terminated there, so it lives only as long as
// that text. A token of two quotes gives length 0. The dropped characters are not checked to be
// quotes.
int tvxadm::stripQuotes(int token, uint64_t length, const char* text, uint64_t* outLength, char** outText) {
    if (text == nullptr || outLength == nullptr || outText == nullptr) return token;
    const bool quoted = length >= 2;
    *outLength = quoted ? length - 2 : length;
    *outText = const_cast<char*>(quoted ? text + 1 : text);
    return token;
}

char* tvxadm::TokenCopies::keep(const char* text, size_t length) {
    ivCopies.push_back(nullptr);  // room first: a failure here leaks nothing
    char* kept = static_cast<char*>(scanAllocate(length + 1));
    // The null entry pushed above stays in the list after this throw; release() passes it to
    // scanRelease, which ignores null.
    if (kept == nullptr) throw ScanError("out of dynamic memory for a token copy");
    if (length != 0) memcpy(kept, text, length);
    kept[length] = '\0';
    ivCopies.back() = kept;
    return kept;
}

void tvxadm::TokenCopies::release() {
    for (char* kept : ivCopies) scanRelease(kept);
    ivCopies.clear();
}
