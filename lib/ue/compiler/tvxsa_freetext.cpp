// Free text (IS ABOUT): the text normalized like every term, then compiled
// into the free-text part of the condition, which the compiler entry
// appends after the main condition text.
//
// The words become quoted terms, because the engine reads term options
// only after a closing quote and reads operator characters inside an
// unquoted term: one word is "word", several ("a" *P "b" ...). Chinese,
// Japanese and Korean text is one fuzzy term, "text"%<level>, the level
// falling by 5 for every three bytes up to 21 bytes (80 to 50).
//
// The free-text part is sized from the text (about seven bytes a word over
// the text's own), so no text of many short words overflows it.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "tvxsa_build.h"
#include "tvxsa_compile.h"
#include "tvxudf_px5.h"

namespace {

constexpr uint64_t kFnFreetext = 0x1B000000 | 429;
constexpr size_t kMaxWordBytes = 128;
constexpr size_t kNormalizedUnitsPerUnit = 5;
constexpr int32_t kFlagFreeText = 2;
constexpr uint32_t kCannotCompile = 25;

bool eastAsian(const char* language) {
    for (const char* prefix : {"ZH_C", "ZH_T", "JA_J", "KO_K"})
        if (std::strncmp(language, prefix, 4) == 0) return true;
    return false;
}

struct Writer {
    char* out;
    size_t room;
    size_t used = 0;
    bool put(const char* bytes, size_t n) {
        if (used + n >= room) return false;
        std::memcpy(out + used, bytes, n);
        used += n;
        out[used] = '\0';
        return true;
    }
    bool put(const char* text) { return put(text, std::strlen(text)); }
};

}  // namespace

size_t tvxsaFreeTextRoom(size_t length) {
    // Every word is at least one byte and one blank: at most (length + 1) / 2
    // words, each with two quotes and the operator of four bytes, plus the
    // parentheses, a match level of "%" and two digits and the NUL.
    return length + 3 * (length + 1) + 8;
}

uint32_t compileFreeText(const char* text, size_t length, const char* language, char* output, size_t room,
                         size_t* outputLength) {
    *outputLength = 0;
    if (text == nullptr || length == 0 || *text == '\0' || language == nullptr || output == nullptr ||
        room == 0)
        return kCannotCompile;
    output[0] = '\0';
    Writer w{output, room};
    if (eastAsian(language)) {
        size_t k = length / 3;
        if (k < 1) k = 1;
        if (k > 7) k = 7;
        char level[8];
        const auto r = std::to_chars(level, level + sizeof level, static_cast<int>(85 - 5 * k));
        if (!w.put("\"") || !w.put(text, length) || !w.put("\"%") ||
            !w.put(level, static_cast<size_t>(r.ptr - level)))
            return kCannotCompile;
        *outputLength = w.used;
        return 0;
    }
    struct Word {
        size_t at;
        size_t n;
    };
    std::vector<Word> words;
    for (size_t i = 0; i < length;) {
        while (i < length && text[i] == ' ') ++i;
        const size_t start = i;
        while (i < length && text[i] != ' ') ++i;
        if (i == start) continue;
        if (i - start > kMaxWordBytes) return kCannotCompile;
        words.push_back({start, i - start});
    }
    if (words.empty()) return 0;
    const bool several = words.size() > 1;
    if (several && !w.put("(")) return kCannotCompile;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && !w.put(" *P ")) return kCannotCompile;
        if (!w.put("\"") || !w.put(text + words[i].at, words[i].n) || !w.put("\"")) return kCannotCompile;
    }
    if (several && !w.put(")")) return kCannotCompile;
    *outputLength = w.used;
    return 0;
}

uint32_t HVKDS_mapAndSetFreetext(const char16_t* text, size_t length, _TVXTLSData* state) {
    (void)length;  // the text is NUL-terminated
    const size_t n = text == nullptr ? 0 : utf16_strlen(text);
    auto* work = static_cast<char16_t*>(
        hostMemAlloc(kNormalizedUnitsPerUnit * (n == 0 ? 1 : n) * sizeof(char16_t), __FILE__, __LINE__));
    if (work == nullptr) {
        TvxErrorSetTvxError(105, kFnFreetext, 3, state->error);
        return 1;
    }
    uint32_t rc = 1;
    do {
        uint64_t normalized = kNormalizedUnitsPerUnit * n;
        const DuvEnReturnCode px5 = duvNormalizerProcess(state->normalizer, state->language,
                                                         text == nullptr ? u"" : text, n, work, &normalized);
        if (handlePx5Error(px5, state->errorInfo, kFnFreetext, 4, state->error) != 0) break;
        size_t bytes = 0;
        const char* utf8 = tvxsaUtf8(work, static_cast<size_t>(normalized), &bytes, kFnFreetext, state);
        if (utf8 == nullptr) break;
        const std::string source(utf8, bytes);
        const size_t room = tvxsaFreeTextRoom(bytes);
        char* part = static_cast<char*>(tvxsaAllocate(room, state));
        if (part == nullptr) {
            TvxErrorSetTvxError(105, kFnFreetext, 5, state->error);
            break;
        }
        state->freeText = part;
        state->freeTextLength = 0;
        part[0] = '\0';
        size_t written = 0;
        const uint32_t compiled =
            compileFreeText(source.c_str(), source.size(), state->language, part, room, &written);
        if (compiled == kCannotCompile) {
            TvxErrorSetTvxError(167, kFnFreetext, 6, state->error);
            addUString2MsgString(text, state);
            break;
        }
        if (compiled != 0) {
            TvxErrorSetTvxError(103, kFnFreetext, 8, state->error);
            TvxErrorAddTraceString("Freetext compiler.", state->error);
            break;
        }
        state->freeTextLength = written;
        state->conditionFlags |= kFlagFreeText;
        rc = 0;
    } while (false);
    hostMemFree(work);
    return rc;
}

uint32_t HVKDS_signalEndOfSearchArgument(char value, _TVXTLSData* state) {
    state->endOfSearchArgument = value;
    return 0;
}
