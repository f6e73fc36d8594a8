/* hvkCNETverify: four passes over a dictionary under the read lock, then
 * the engine's verification of its item index.
 *   1 every group record: skipped ones counted (header's count, 4256);
 *   2 every word record: the same (4259);
 *   3 every live group: member counts, its relation, every entry's word,
 *     strength and relation, plain and relation entries counted;
 *   4 every live word: counts, group numbers and related entries, each
 *     checked from the last to the first.
 * The first inconsistency ends the run as 541 with its errcode. */
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include <vector>

#include "cnet_console.h"
#include "cnet_dictrec.h"
#include "cnet_reader.h"
#include "cnet_relation.h"
#include "hvkcnetapi.h"

namespace {

// State shared by the passes. countSkipped fills the two live tables, indexed by word and group
// number, and the later passes look references up in them, so it has to run first.
struct Verify {
    HvkCNETDictionary* d;
    const HvkCNETHeader* h;
    const HvkCNETOptions* opt;
    std::vector<bool> liveWords;
    std::vector<bool> liveGroups;
    int32_t done = 0;
    int32_t total = 0;

    // Reports the progress before adding n, so the last step never shows the full total;
    // verifyFiles does that at the end.
    void step(int32_t n) {
        cnet_Progress(opt, done, total);
        done += n;
    }
};

// Strength 0 counts as damage, not as "unset".
bool strengthOk(uint8_t s) { return s >= 1 && s <= 100; }

// A read result below 0 is a failure, 1 a skipped record and 0 a live one. On failure the pass
// just returns, as verifyFiles judges the outcome by st alone.
void countSkipped(Verify* v, HvkCNETStatus* st) {
    int32_t skipped = 0;
    for (int32_t g = 0; g < v->h->groupCount; ++g) {
        v->step(1);
        HvkCNETGroupRecord rec;
        const int rc = cnet_ReadGroup(v->d, g, &rec, nullptr, st);
        if (rc < 0) return;
        if (rc == 1) ++skipped;
        v->liveGroups[static_cast<size_t>(g)] = rc == 0;
    }
    // The count must match exactly: a header that says 3 skipped groups when 2 are found is
    // reported, just as one that says 1.
    if (skipped != v->h->skippedGroups) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4256);
    skipped = 0;
    for (int32_t w = 0; w < v->h->wordCount; ++w) {
        v->step(2);
        // All outputs are null because only the result code, live or skipped, matters in this
        // pass.
        const int rc = cnet_ReadWord(v->d, w, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, st);
        if (rc < 0) return;
        if (rc == 1) ++skipped;
        v->liveWords[static_cast<size_t>(w)] = rc == 0;
    }
    if (skipped != v->h->skippedWords) cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4259);
}

// The range is tested before the table is read, since w comes from the files and may be any value.
bool liveWord(const Verify* v, int32_t w) {
    return w >= 0 && w < v->h->wordCount && v->liveWords[static_cast<size_t>(w)];
}

void checkGroups(Verify* v, HvkCNETStatus* st) {
    for (int32_t g = 0; g < v->h->groupCount; ++g) {
        v->step(3);
        if (!v->liveGroups[static_cast<size_t>(g)]) continue;
        HvkCNETGroupRecord rec;
        const HvkCNETMember* entries = nullptr;
        if (cnet_ReadGroup(v->d, g, &rec, &entries, st) < 0) return;
        // The header's maxima are upper bounds, so smaller counts pass. They are checked before
        // the entries are walked with these counts.
        if (rec.plainCount > v->h->maxPlainMembers) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4260);
        if (rec.relationCount > v->h->maxRelationMembers) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4261);
        if (!cnet_IsValidRelation(rec.rel)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4262);
        int32_t plain = 0;
        // Plain and relation entries share one array, and their order is not checked.
        const int32_t n = rec.plainCount + rec.relationCount;
        for (int32_t i = 0; i < n; ++i) {
            const HvkCNETMember& m = entries[i];
            if (!liveWord(v, m.word)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4263);
            if (!strengthOk(m.strength)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4264);
            if (!cnet_IsValidRelation(m.rel)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4265);
            if (m.rel.kind == CNET_KIND_PLAIN) ++plain;
        }
        // With plainCount 3 and relationCount 2, five entries are walked; if just two of them are
        // of plain kind, the sum still fits but this test fails.
        if (plain != rec.plainCount) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4278);
    }
}

void checkWords(Verify* v, HvkCNETStatus* st) {
    for (int32_t w = 0; w < v->h->wordCount; ++w) {
        v->step(3);
        if (!v->liveWords[static_cast<size_t>(w)]) continue;
        int32_t groupCount = 0, relatedCount = 0;
        const int32_t* groups = nullptr;
        const HvkCNETRelated* related = nullptr;
        if (cnet_ReadWord(v->d, w, &groupCount, &groups, &relatedCount, &related, nullptr, nullptr, st) < 0)
            return;
        if (groupCount > v->h->maxGroupsPerWord) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4266);
        if (relatedCount > v->h->maxRelatedPerWord) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4267);
        // The bounds test in the loop has to come before the table lookup, as in liveWord.
        for (int32_t i = groupCount - 1; i >= 0; --i) {
            const int32_t g = groups[i];
            if (g < 0 || g >= v->h->groupCount || !v->liveGroups[static_cast<size_t>(g)])
                return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4268);
        }
        // The direction decides which errcode is reported when several entries are bad: with a
        // dead word in entry 0 and a strength of 0 in entry 2, the result is 4271, not 4269.
        for (int32_t i = relatedCount - 1; i >= 0; --i) {
            if (!liveWord(v, related[i].word)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4269);
            if (!cnet_IsValidRelation(related[i].rel)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4270);
            if (!strengthOk(related[i].strength)) return cnet_Fail(st, HVK_CNET_RC_INTEGRITY, 4271);
        }
    }
}

// Runs the passes in order, each only if the one before found nothing. The state points into r,
// which must stay open throughout.
void verifyFiles(CnetReader* r, const HvkCNETOptions* opt, HvkCNETStatus* st) {
    Verify v{r->dict, &r->header, opt, {}, {}};
    try {
        v.liveWords.assign(static_cast<size_t>(r->header.wordCount) + 1, false);
    } catch (...) {
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4254);
    }
    // Allocated apart from the word table so that a shortage here has its own errcode.
    try {
        v.liveGroups.assign(static_cast<size_t>(r->header.groupCount) + 1, false);
    } catch (...) {
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4255);
    }
    // The weights match the steps: 2 + 3 per word and 1 + 3 per group, so 10 words and 4 groups
    // give 66. The sum is formed in 64 bits because 500 million words alone would make 2.5
    // billion, beyond INT32_MAX; a change to a step must be repeated here.
    v.total = static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, int64_t{r->header.wordCount} * 5 + int64_t{r->header.groupCount} * 4));
    countSkipped(&v, st);
    if (!cnet_HasError(st)) checkGroups(&v, st);
    if (!cnet_HasError(st)) checkWords(&v, st);
    if (cnet_HasError(st)) return;
    cnet_Progress(opt, v.total, v.total);
    if (cnet_ProgressOn(opt)) fputs("\n", stdout);
}

}  // namespace

HVK_CNET_CAPI void hvkCNETverify(const char* name, const char* dir, const HvkCNETOptions* opt, int32_t rsv,
                                 void* rsvp, HvkCNETStatus* status) {
    if (status == nullptr) return;
    cnet_ClearStatus(status);
    try {
        if (!cnet_CheckDictionaryNames(name, dir)) return cnet_Fail(status, HVK_CNET_RC_NAME, 4200);
        // Flags above 7 carry bits outside the three defined ones.
        if (rsvp != nullptr || rsv != 0 ||
            (opt != nullptr && (opt->flags > 7 || cnet_FirstNonZero(opt->rsv, sizeof opt->rsv))))
            return cnet_Fail(status, HVK_CNET_RC_RESERVED, 4201);
        cnet_PrintMessage(opt, nullptr, "Verify start...\n");
        CnetReader r;
        cnet_OpenReader(&r, name, dir, 4253, status);
        if (!cnet_HasError(status)) verifyFiles(&r, opt, status);
        // Ends the progress line that verifyFiles leaves open when it stops early.
        if (cnet_HasError(status) && cnet_ProgressOn(opt)) fputs("\n", stdout);
        // The dictionary is closed before the engine checks the index. A failure to close goes to
        // scratch and so does not change the result; the null pointer keeps cnet_CloseReader below
        // from meeting the freed record.
        if (r.dict != nullptr) {
            HvkCNETStatus scratch;
            cnet_ClearStatus(&scratch);
            cnet_CloseDictionary(r.dict, &scratch);
            free(r.dict);
            r.dict = nullptr;
        }
        if (!cnet_HasError(status)) {
            char first[CNET_PATH_FIELD];
            // The index is looked for in the first directory when dir names two; an empty one
            // becomes the root.
            cnet_FirstDirectory(dir, first);
            HvkStatus es{};
            HVKverifyIndex(name, first[0] != '\0' ? first : "/", nullptr, cnet_ProgressOn(opt) ? 0 : 8,
                           nullptr, &es);
            cnet_CopyEngineStatus(&es, status);
        }
        if (!cnet_HasError(status)) cnet_PrintMessage(opt, nullptr, "Verify end\n");
        // Comes after the index check and is also reached after a failed open or a found
        // inconsistency, so the reader is closed in these cases too.
        cnet_CloseReader(&r, false, status);
    } catch (...) {
        cnet_Fail(status, HVK_CNET_RC_MEMORY, 4254);
    }
}
