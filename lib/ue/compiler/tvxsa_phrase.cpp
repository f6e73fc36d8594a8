// Terms: a phrase normalized the way the index stores its words, in UTF-8
// between double quotes, with its options; into the main text or into every
// part of an open SECTIONS clause, each with its section's options.
#include <cstring>

#include "host/host.h"
#include "tvxsa_build.h"
#include "tvxudf_px5.h"

namespace {

constexpr uint64_t kFnPhrase = 0x1B000000 | 451;
constexpr size_t kMaxTermUnits = 128;
constexpr size_t kTermSpare = 20;
// The normalizer writes at most this many units a source unit.
constexpr size_t kNormalizedUnitsPerUnit = 5;

// A work area of the host allocator that is freed on every way out.
class WorkArea {
public:
    explicit WorkArea(size_t bytes) : block(hostMemAlloc(bytes == 0 ? 1 : bytes, __FILE__, __LINE__)) {}
    ~WorkArea() { hostMemFree(block); }
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;
    char16_t* units() const { return static_cast<char16_t*>(block); }

private:
    void* block;
};

uint32_t writeOptions(int masked, const TvxsaStream& stream, const _VARIABLE_LIST* section,
                      _TVXTLSData* state) {
    const bool inPart = section != nullptr && state->sectionsUsed == 'Y';
    if (writePrecision(state->precisionOption, stream, state) != 0) return 1;
    if (inPart && writeFieldNumbers(section, stream, state) != 0) return 1;
    if (writeCaseSensitive(state->preciseForm, stream, state) != 0) return 1;
    if (masked && writeMaskInformation(state->mask, stream, state) != 0) return 1;
    if (writeWeight(state->weightOption, stream, state) != 0) return 1;
    if (inPart && writeSectionWeight(section, stream, state) != 0) return 1;
    return 0;
}

// A normalizer that separates words (Thai) sets blanks between the words
// of a phrase, a mask among them: a blank it set beside a mask goes, so
// that the mask stays in the word it was written in. Only a phrase that
// is the source with blanks set into it is changed.
size_t joinMasks(const char16_t* source, size_t n, char16_t* text, size_t m, const _MSK* mask) {
    if (mask == nullptr || m <= n) return m;
    auto masked = [&](size_t i) {
        return i < n && (source[i] == mask->singleMaskChar || source[i] == mask->multiMaskChar);
    };
    size_t i = 0, j = 0, kept = 0;
    for (; j < m; ++j) {
        if (i < n && text[j] == source[i]) {
            text[kept++] = text[j];
            ++i;
        } else if (text[j] == u' ') {
            if (!(i > 0 && masked(i - 1)) && !masked(i)) text[kept++] = text[j];
        } else {
            return m;
        }
    }
    return i == n ? kept : m;
}

}  // namespace

uint32_t writePhraseToStream(const char16_t* phrase, size_t length, int masked, const TvxsaStream& stream,
                             const _VARIABLE_LIST* section, _TVXTLSData* state) {
    (void)length;  // the phrase is NUL-terminated
    const size_t n = utf16_strlen(phrase);
    WorkArea work(2 * kNormalizedUnitsPerUnit * n);
    if (work.units() == nullptr) {
        TvxErrorSetTvxError(105, kFnPhrase, 3, state->error);
        return 1;
    }
    uint64_t normalized = kNormalizedUnitsPerUnit * n;
    const DuvEnReturnCode rc =
        duvNormalizerProcess(state->normalizer, state->language, phrase, n, work.units(), &normalized);
    if (handlePx5Error(rc, state->errorInfo, kFnPhrase, 4, state->error) != 0) return 1;
    if (masked) normalized = joinMasks(phrase, n, work.units(), static_cast<size_t>(normalized), state->mask);
    size_t bytes = 0;
    const char* utf8 = tvxsaUtf8(work.units(), static_cast<size_t>(normalized), &bytes, kFnPhrase, state);
    if (utf8 == nullptr) return 1;
    if (n > kMaxTermUnits) {
        TvxErrorSetTvxError(248, kFnPhrase, 7, state->error);
        TvxErrorAddMsgLong(static_cast<int32_t>(kMaxTermUnits), state->error);
        return 1;
    }
    if (writePhraseAndDoubleQuotes(utf8, bytes, stream, state) != 0) return 1;
    return writeOptions(masked, stream, section, state);
}

uint32_t chooseTargetStream(const char16_t* phrase, size_t length, int masked, int inSections,
                            _TVXTLSData* state) {
    if (inSections != 1) {
        const TvxsaStream main = tvxsaMainStream(state);
        if (tvxsaReserve(main, kTermSpare, state) != 0) return 1;
        return writePhraseToStream(phrase, length, masked, main, nullptr, state);
    }
    const _VARIABLE_LIST* section = state->sectionList;
    for (sectionQuery* part = state->sectionQuery; part != nullptr; part = part->next) {
        const TvxsaStream stream = tvxsaPartStream(part);
        if (tvxsaReserve(stream, kTermSpare, state) != 0) return 1;
        if (writePhraseToStream(phrase, length, masked, stream, section, state) != 0) return 1;
        if (section != nullptr) section = section->next;
    }
    return 0;
}

uint32_t HVKDS_writePhraseToTargetStream(const char16_t* phrase, size_t length, int masked, int inSections,
                                         _TVXTLSData* state) {
    if (state->expandPending == 'Y') {
        state->expandMasked = masked;
        return 0;
    }
    const uint32_t rc = chooseTargetStream(phrase, length, masked, inSections, state);
    initOptions(state);
    return rc;
}
