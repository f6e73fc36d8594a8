/* hvkCNETdump: a dictionary written back as a definition file, all its
 * groups in group-number order or the groups of one word in ascending
 * order, each group as one block through the definition-file writer. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cnet_common.h"
#include "cnet_console.h"
#include "cnet_deffile.h"
#include "cnet_dictrec.h"
#include "cnet_reader.h"
#include "cnet_termsearch.h"
#include "hvkcnetapi.h"

namespace {

// Checks the request, opens the dictionary and the output file, then turns group numbers into
// blocks of text. Either the numbers from 0 up to the header's group count are visited in turn, or
// a term is looked up first and the group numbers of its words are gathered, sorted and made
// unique. Both paths end in writeGroup, which resolves member word numbers to terms inside the
// writer object's buffers and hands over one block. Those buffers are reused from group to group,
// and an error in the shared status stops the loops.
constexpr int32_t kEntryStep = 256;
constexpr int32_t kTextStep = 4096;
constexpr int32_t kGroupStep = 128;

// Stops at the first breach. The order counts: out is tested for null before its fields are read,
// and the path before its length is taken. An empty word passes here and later selects the full
// dump, yet its precision must still be 100.
void checkArguments(const char* name, const char* dir, const HvkCNETWord* word, const HvkCNETFileSpec* out,
                    const HvkCNETOptions* opt, int32_t rsv, HvkCNETStatus* st) {
    if (!cnet_CheckDictionaryNames(name, dir)) return cnet_Fail(st, HVK_CNET_RC_NAME, 4214);
    if (out == nullptr) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4215);
    if (word != nullptr && (word->wordLength > 64 || word->precision != 100))
        return cnet_Fail(st, HVK_CNET_RC_PARAM, 4216);
    if (out->kind == 1) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4211);
    if (out->kind != 2) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4220);
    if (out->path == nullptr || out->path[0] == '\0') return cnet_Fail(st, HVK_CNET_RC_PARAM, 4219);
    if (out->format != 0) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4221);
    if (strlen(out->path) > CNET_NAME_MAX) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4280);
    // Flags above 7 mean that a bit beyond the lowest three is set, which is refused like a
    // non-zero reserved field.
    const bool reserved =
        rsv != 0 || cnet_FirstNonZero(out->rsv1, sizeof out->rsv1) ||
        cnet_FirstNonZero(out->rsv2, sizeof out->rsv2) || cnet_FirstNonZero(out->rsv3, sizeof out->rsv3) ||
        (word != nullptr && cnet_FirstNonZero(word->rsv, sizeof word->rsv)) ||
        (opt != nullptr && (opt->flags > 7 || cnet_FirstNonZero(opt->rsv, sizeof opt->rsv)));
    if (reserved) cnet_Fail(st, HVK_CNET_RC_RESERVED, 4217);
}

// Rounds the capacity up to a multiple of step: need 257 with step 256 gives 512. On false, buffer
// and capacity are unchanged and the caller still owns the old block. With need 0 and no buffer
// yet it succeeds and *buf stays null. Growing may move the block, so pointers into it must not be
// kept across a call.
template <typename T>
bool growTo(T** buf, int32_t* cap, int32_t need, int32_t step) {
    if (need <= *cap) return true;
    // The 64-bit sum cannot overflow when need is close to INT32_MAX; the limit is tested
    // afterwards.
    const int64_t room = (static_cast<int64_t>(need) + step - 1) / step * step;
    if (room > INT32_MAX) return false;
    void* bigger = realloc(*buf, sizeof(T) * static_cast<size_t>(room));
    if (bigger == nullptr) return false;
    *buf = static_cast<T*>(bigger);
    *cap = static_cast<int32_t>(room);
    return true;
}

void writeGroup(HvkCNETDictionary* d, HvkCNETDefReader* w, int32_t g, uint16_t flags, HvkCNETStatus* st) {
    HvkCNETGroupRecord rec;
    const HvkCNETMember* read = nullptr;
    const int rc = cnet_ReadGroup(d, g, &rec, &read, st);
    // A group with its skip flag set (1) is left out without an error; -1 is an error and ends the
    // caller's loop through st.
    if (rc != 0) return;
    const int32_t n = rec.plainCount + rec.relationCount;
    if (!growTo(&w->members, &w->memberCap, n, kEntryStep)) return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4225);
    w->textUsed = 0;
    for (int32_t i = 0; i < n; ++i) {
        // The entries stay valid while words are read, because they lie in the group buffer and
        // not in the word buffer.
        const HvkCNETMember m = read[i];
        uint8_t term[CNET_TERM_MAX];
        int32_t length = 0;
        const int wrc = cnet_ReadWord(d, m.word, nullptr, nullptr, nullptr, nullptr, term, &length, st);
        if (wrc < 0) return;
        // Unlike a skipped group, a skipped word inside a group is an error: passing over it would
        // leave fewer members than the record's counts say.
        if (wrc == 1) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4226);
        if (!growTo(&w->text, &w->textCap, w->textUsed + length, kTextStep))
            return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4227);
        memcpy(w->text + w->textUsed, term, static_cast<size_t>(length));
        // Members hold an offset into text, not a pointer, since growing text for a later term may
        // move it. Terms of 3 and 5 bytes get offsets 0 and 3, and textUsed ends at 8.
        w->members[i] = CnetMember{w->textUsed, length, 0, m.strength, m.rel, 0};
        w->textUsed += length;
    }
    w->rel = rec.rel;
    w->plainCount = rec.plainCount;
    w->relationCount = rec.relationCount;
    w->memberCount = n;
    cnet_WriteBlock(w, flags, st);
}

void dumpAll(CnetReader* r, HvkCNETDefReader* w, const HvkCNETOptions* opt, uint16_t flags,
             HvkCNETStatus* st) {
    const int32_t groups = r->header.groupCount;
    for (int32_t g = 0; g < groups && !cnet_HasError(st); ++g) {
        writeGroup(r->dict, w, g, flags, st);
        cnet_Progress(opt, g, groups);
    }
    if (cnet_HasError(st)) return;
    // The loop never reports the full count, so it is reported here before the newline ends the
    // progress line.
    cnet_Progress(opt, groups, groups);
    if (cnet_ProgressOn(opt)) fputs("\n", stdout);
}

// Collects the group numbers of all hits before writing the first block, because writeGroup reads
// words itself and so replaces the word buffer. 4222 means that no word matched, 4224 that words
// matched but yielded no group.
void dumpWord(CnetReader* r, HvkCNETDefReader* w, const HvkCNETWord* word, uint16_t flags,
              HvkCNETStatus* st) {
    const uint8_t cp = r->header.codePage;
    uint8_t key[4 * CNET_TERM_MAX];
    int32_t keyLength = 0;
    cnet_NormalizeTerm(cp, reinterpret_cast<const uint8_t*>(word->word), word->wordLength, key, sizeof key,
                       &keyLength, st);
    if (cnet_HasError(st)) return;
    // key has room beyond the limit, so a term that is too long once normalised is refused here by
    // its length.
    if (keyLength > CNET_TERM_MAX) return cnet_Fail(st, HVK_CNET_RC_PARAM, 4281);
    int32_t hitCount = 0;
    HvkOccurrence* hits = nullptr;
    cnet_FindTermWords(nullptr, r->dict, &r->header, key, keyLength, static_cast<uint16_t>(word->precision),
                       word->charMask, &hitCount, &hits, st);
    if (!cnet_HasError(st) && hitCount == 0) cnet_Fail(st, HVK_CNET_RC_NOT_FOUND, 4222);
    int32_t* numbers = nullptr;
    int32_t count = 0, cap = 0;
    for (int32_t i = 0; i < hitCount && !cnet_HasError(st); ++i) {
        // The number must be checked before the call, as cnet_ReadWord takes -1 for "the word
        // after the last read" and would return another word.
        if (hits[i].docno < 0 || hits[i].docno >= r->header.wordCount) {
            cnet_Fail(st, HVK_CNET_RC_INTEGRITY, CNET_EC_CORRUPT);
            break;
        }
        int32_t groupCount = 0;
        const int32_t* groups = nullptr;
        const int rc = cnet_ReadWord(r->dict, hits[i].docno, &groupCount, &groups, nullptr, nullptr, nullptr,
                                     nullptr, st);
        if (rc != 0) continue;
        if (!growTo(&numbers, &cap, count + groupCount, kGroupStep)) {
            cnet_Fail(st, HVK_CNET_RC_MEMORY, 4223);
            break;
        }
        // Copied at once, since the next cnet_ReadWord invalidates groups.
        memcpy(numbers + count, groups, sizeof(int32_t) * static_cast<size_t>(groupCount));
        count += groupCount;
    }
    free(hits);
    if (!cnet_HasError(st) && count == 0) cnet_Fail(st, HVK_CNET_RC_NOT_FOUND, 4224);
    // Hits can share groups: the lists 7, 3 and 3, 9 become 3, 7, 9, so a shared group is written
    // once.
    cnet_SortUnique(numbers, &count);
    for (int32_t i = 0; i < count && !cnet_HasError(st); ++i) writeGroup(r->dict, w, numbers[i], flags, st);
    free(numbers);
}

void dump(const char* name, const char* dir, const HvkCNETWord* word, const HvkCNETFileSpec* out,
          const HvkCNETOptions* opt, HvkCNETStatus* st) {
    const bool replace = opt != nullptr && (opt->flags & HVK_CNET_OPT_REPLACE) != 0;
    if (!replace && cnet_FileExists(out->path, 0) == 0)
        return cnet_FailFile(st, HVK_CNET_RC_OUTPUT_EXISTS, 4279, out->path);
    cnet_PrintMessage(opt, nullptr, "Dump start...\n");
    CnetReader r;
    cnet_OpenReader(&r, name, dir, 4272, st);
    auto* w = static_cast<HvkCNETDefReader*>(calloc(1, sizeof(HvkCNETDefReader)));
    if (w == nullptr) cnet_Fail(st, HVK_CNET_RC_MEMORY, 4400);
    if (!cnet_HasError(st)) cnet_OpenDefinitionFile(w, out, r.header.codePage, "w", st);
    const uint16_t flags = opt != nullptr ? opt->flags : HVK_CNET_OPT_PROGRESS | HVK_CNET_OPT_WARNINGS;
    if (!cnet_HasError(st)) {
        if (word != nullptr && word->wordLength != 0 && word->word[0] != '\0')
            dumpWord(&r, w, word, flags, st);
        else
            dumpAll(&r, w, opt, flags, st);
    }
    if (!cnet_HasError(st)) cnet_PrintMessage(opt, nullptr, "Dump end\n");
    if (w != nullptr) {
        // After an earlier error the close reports into a scratch status, which keeps the first
        // error for the caller. Without one, a failure while closing goes into st.
        HvkCNETStatus scratch;
        cnet_ClearStatus(&scratch);
        cnet_CloseDefinitionFile(w, cnet_HasError(st) ? &scratch : st);
        free(w);
    }
    cnet_CloseReader(&r, false, st);
}

}  // namespace

HVK_CNET_CAPI void hvkCNETdump(const char* name, const char* dir, const HvkCNETWord* word,
                               const HvkCNETFileSpec* out, const HvkCNETOptions* opt, int32_t rsv,
                               HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    try {
        checkArguments(name, dir, word, out, opt, rsv, status);
        if (cnet_HasError(status)) return;
        // The dictionary must exist before the output file is looked at.
        const int exists = cnet_DictionaryExists(name, dir, nullptr, status);
        if (cnet_HasError(status)) return;
        // An answer other than 1 that set no error is reported as a missing dictionary.
        if (exists != 1) return cnet_Fail(status, HVK_CNET_RC_NO_DICTIONARY, 4272);
        dump(name, dir, word, out, opt, status);
    } catch (...) {
        cnet_Fail(status, HVK_CNET_RC_MEMORY, 4400);
    }
}
