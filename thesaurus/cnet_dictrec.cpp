#include "cnet_dictrec.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr size_t kBufferStep = 4096;

int64_t pad4(int64_t n) { return (n + 3) & ~int64_t{3}; }

int64_t wordVarLength(int64_t termLength, int64_t groups, int64_t related) {
    return pad4(termLength) + 4 * groups + CNET_ENTRY_SIZE * related;
}

// Grows *buf to hold len bytes (a multiple of 4096; never shrinks).
bool reserve(uint8_t** buf, size_t* cap, size_t len) {
    if (len <= *cap) return true;
    const size_t want = (len + kBufferStep - 1) / kBufferStep * kBufferStep;
    free(*buf);
    *buf = static_cast<uint8_t*>(malloc(want));
    *cap = *buf != nullptr ? want : 0;
    return *buf != nullptr;
}

bool failRead(HvkCNETDictionary* d, int slot, int rc, int32_t errcode, HvkCNETStatus* st) {
    if (rc != 0) cnet_FailFile(st, rc, errcode, d->slot[slot].path);
    return rc != 0;
}

void corrupt(HvkCNETDictionary* d, int slot, HvkCNETStatus* st) {
    cnet_FailFile(st, HVK_CNET_RC_INTEGRITY, CNET_EC_CORRUPT, d->slot[slot].path);
}

bool headerConsistent(const HvkCNETDictionary* d, const HvkCNETHeader& h) {
    const int32_t counts[] = {h.wordCount,       h.groupCount,        h.skippedWords,
                              h.skippedGroups,   h.maxGroupsPerWord,  h.maxRelatedPerWord,
                              h.maxPlainMembers, h.maxRelationMembers};
    for (int32_t c : counts)
        if (c < 0) return false;
    if (h.skippedWords > h.wordCount || h.skippedGroups > h.groupCount) return false;
    if (h.maxGroupsPerWord > h.groupCount) return false;
    if (h.codePage < 1 || h.codePage > 36) return false;
    return CNET_HEADER_SIZE + int64_t{CNET_WORD_RECORD} * h.wordCount <= d->slot[CNET_WDF].end &&
           int64_t{CNET_GROUP_RECORD} * h.groupCount <= d->slot[CNET_GRF].end;
}

// Turns count big-endian numbers, stride bytes apart, into host order in
// place; false when one is not below limit (no limit without a header).
bool numbersToHost(uint8_t* p, int64_t count, size_t stride, bool checked, int32_t limit) {
    for (int64_t i = 0; i < count; ++i, p += stride) {
        const uint32_t v = cnet_Get32(p);
        if (checked && v >= static_cast<uint32_t>(limit)) return false;
        const int32_t host = static_cast<int32_t>(v);
        memcpy(p, &host, 4);
    }
    return true;
}

// Record index of the next sequential read of a fixed part.
int64_t nextRecord(const CnetFileSlot& f, int64_t base, int64_t size) { return (f.pos - base) / size; }

}  // namespace

void cnet_ReadHeader(HvkCNETDictionary* d, HvkCNETHeader* h, HvkCNETStatus* st) {
    CnetFileSlot& f = d->slot[CNET_WDF];
    if (f.end < CNET_HEADER_SIZE) return corrupt(d, CNET_WDF, st);
    uint8_t raw[CNET_HEADER_SIZE];
    if (failRead(d, CNET_WDF, cnet_FileRead(&f, 0, raw, sizeof raw), 365, st)) return;
    HvkCNETHeader out;
    memcpy(out.magic, raw, 4);
    out.version = cnet_Get32(raw + 4);
    int32_t* fields[] = {&out.wordCount,       &out.groupCount,        &out.skippedWords,
                         &out.skippedGroups,   &out.maxGroupsPerWord,  &out.maxRelatedPerWord,
                         &out.maxPlainMembers, &out.maxRelationMembers};
    for (int i = 0; i < 8; ++i) *fields[i] = static_cast<int32_t>(cnet_Get32(raw + 8 + 4 * i));
    out.codePage = raw[40];
    memcpy(out.rsv, raw + 41, sizeof out.rsv);
    if (memcmp(out.magic, "CNET", 4) != 0) return cnet_FailFile(st, HVK_CNET_RC_INTEGRITY, 4313, f.path);
    if (out.version != 0 && out.version != CNET_VERSION)
        return cnet_FailFile(st, HVK_CNET_RC_VERSION, 4314, f.path);
    if (!headerConsistent(d, out)) return corrupt(d, CNET_WDF, st);
    d->header = out;
    d->haveHeader = true;
    *h = out;
}

void cnet_WriteHeader(HvkCNETDictionary* d, const HvkCNETHeader* h, HvkCNETStatus* st) {
    uint8_t raw[CNET_HEADER_SIZE];
    memcpy(raw, "CNET", 4);
    cnet_Put32(raw + 4, CNET_VERSION);
    const int32_t fields[] = {h->wordCount,       h->groupCount,        h->skippedWords,
                              h->skippedGroups,   h->maxGroupsPerWord,  h->maxRelatedPerWord,
                              h->maxPlainMembers, h->maxRelationMembers};
    for (int i = 0; i < 8; ++i) cnet_Put32(raw + 8 + 4 * i, static_cast<uint32_t>(fields[i]));
    raw[40] = h->codePage;
    memcpy(raw + 41, h->rsv, sizeof h->rsv);
    const int rc = cnet_FileWrite(&d->slot[CNET_WDF], 0, raw, sizeof raw);
    if (rc != 0) cnet_FailFile(st, rc, 364, d->slot[CNET_WDF].path);
}

int cnet_ReadWord(HvkCNETDictionary* d, int32_t n, int32_t* groupCount, const int32_t** groups,
                  int32_t* relatedCount, const HvkCNETRelated** related, uint8_t* term, int32_t* termLength,
                  HvkCNETStatus* st) {
    CnetFileSlot& wdf = d->slot[CNET_WDF];
    const int64_t index = n >= 0 ? n : nextRecord(wdf, CNET_HEADER_SIZE, CNET_WORD_RECORD);
    const int64_t limit =
        d->haveHeader ? d->header.wordCount : (wdf.end - CNET_HEADER_SIZE) / CNET_WORD_RECORD;
    if (index < 0 || index >= limit) return corrupt(d, CNET_WDF, st), -1;
    uint8_t rec[CNET_WORD_RECORD];
    if (failRead(
            d, CNET_WDF,
            cnet_FileRead(&wdf, n >= 0 ? CNET_HEADER_SIZE + CNET_WORD_RECORD * index : -1, rec, sizeof rec),
            379, st))
        return -1;
    const int64_t offset = cnet_Get32(rec);
    const int64_t tl = cnet_Get32(rec + 4);
    const int64_t rc = cnet_Get32(rec + 8);
    const int64_t gc = cnet_Get32(rec + 12);
    const int64_t varLength = wordVarLength(tl, gc, rc);
    const bool countsOk =
        !d->haveHeader || (gc <= d->header.maxGroupsPerWord && rc <= d->header.maxRelatedPerWord);
    if (tl < 1 || tl > CNET_TERM_MAX || gc > INT32_MAX || rc > INT32_MAX || !countsOk ||
        offset + varLength > d->slot[CNET_WDV].end)
        return corrupt(d, CNET_WDF, st), -1;
    if (rec[16] & CNET_SKIP_FLAG) return 1;
    if (groupCount != nullptr) *groupCount = static_cast<int32_t>(gc);
    if (relatedCount != nullptr) *relatedCount = static_cast<int32_t>(rc);
    if (groups == nullptr && related == nullptr && term == nullptr) return 0;

    if (!reserve(&d->wordBuf, &d->wordCap, static_cast<size_t>(varLength)))
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4306), -1;
    if (failRead(d, CNET_WDV,
                 cnet_FileRead(&d->slot[CNET_WDV], offset, d->wordBuf, static_cast<size_t>(varLength)), 380,
                 st))
        return -1;
    uint8_t* g = d->wordBuf + pad4(tl);
    uint8_t* r = g + 4 * gc;
    if (!numbersToHost(g, gc, 4, d->haveHeader, d->header.groupCount) ||
        !numbersToHost(r, rc, CNET_ENTRY_SIZE, d->haveHeader, d->header.wordCount))
        return corrupt(d, CNET_WDV, st), -1;
    if (term != nullptr) memcpy(term, d->wordBuf, static_cast<size_t>(tl));
    if (termLength != nullptr) *termLength = static_cast<int32_t>(tl);
    if (groups != nullptr) *groups = reinterpret_cast<const int32_t*>(g);
    if (related != nullptr) *related = reinterpret_cast<const HvkCNETRelated*>(r);
    return 0;
}

void cnet_WriteWord(HvkCNETDictionary* d, int32_t n, int32_t groupCount, const int32_t* groups,
                    int32_t relatedCount, const HvkCNETRelated* related, const uint8_t* term,
                    int32_t termLength, HvkCNETStatus* st) {
    CnetFileSlot& wdf = d->slot[CNET_WDF];
    CnetFileSlot& wdv = d->slot[CNET_WDV];
    if (termLength < 1 || termLength > CNET_TERM_MAX || groupCount < 0 || relatedCount < 0)
        return cnet_Fail(st, HVK_CNET_RC_INTERNAL, 373);
    const int64_t recOffset = n >= 0 ? CNET_HEADER_SIZE + int64_t{CNET_WORD_RECORD} * n : -1;
    const int64_t varLength = wordVarLength(termLength, groupCount, relatedCount);
    uint8_t flags = 0;
    int64_t varOffset = -1;
    if (recOffset >= 0 && recOffset < wdf.end) {
        uint8_t old[CNET_WORD_RECORD];
        int rc = cnet_FileRead(&wdf, recOffset, old, sizeof old);
        if (rc != 0) return cnet_FailFile(st, rc, 372, wdf.path);
        flags = old[16];
        const int64_t oldLength =
            wordVarLength(cnet_Get32(old + 4), cnet_Get32(old + 12), cnet_Get32(old + 8));
        if (varLength <= oldLength) varOffset = cnet_Get32(old);
    }
    if (varOffset < 0) {
        if (cnet_FileSeekEnd(&wdv) != 0) return cnet_FailFile(st, HVK_CNET_RC_SEEK, 4359, wdv.path);
        varOffset = wdv.pos;
    }
    uint8_t padded[CNET_TERM_MAX];
    memset(padded, 0, sizeof padded);
    memcpy(padded, term, static_cast<size_t>(termLength));
    int rc = cnet_FileWrite(&wdv, varOffset, padded, static_cast<size_t>(pad4(termLength)));
    if (rc != 0) return cnet_FailFile(st, rc, 373, wdv.path);
    for (int32_t i = 0; i < groupCount; ++i) {
        uint8_t b[4];
        cnet_Put32(b, static_cast<uint32_t>(groups[i]));
        if ((rc = cnet_FileWrite(&wdv, -1, b, 4)) != 0) return cnet_FailFile(st, rc, 374, wdv.path);
    }
    for (int32_t i = 0; i < relatedCount; ++i) {
        uint8_t b[CNET_ENTRY_SIZE];
        cnet_Put32(b, static_cast<uint32_t>(related[i].word));
        memcpy(b + 4, reinterpret_cast<const uint8_t*>(&related[i]) + 4, 4);
        if ((rc = cnet_FileWrite(&wdv, -1, b, sizeof b)) != 0) return cnet_FailFile(st, rc, 375, wdv.path);
    }
    uint8_t rec[CNET_WORD_RECORD] = {};
    cnet_Put32(rec, static_cast<uint32_t>(varOffset));
    cnet_Put32(rec + 4, static_cast<uint32_t>(termLength));
    cnet_Put32(rec + 8, static_cast<uint32_t>(relatedCount));
    cnet_Put32(rec + 12, static_cast<uint32_t>(groupCount));
    rec[16] = flags;
    if ((rc = cnet_FileWrite(&wdf, recOffset, rec, sizeof rec)) != 0) cnet_FailFile(st, rc, 376, wdf.path);
}

int cnet_ReadGroup(HvkCNETDictionary* d, int32_t g, HvkCNETGroupRecord* out, const HvkCNETMember** entries,
                   HvkCNETStatus* st) {
    CnetFileSlot& grf = d->slot[CNET_GRF];
    const int64_t index = g >= 0 ? g : nextRecord(grf, 0, CNET_GROUP_RECORD);
    const int64_t limit = d->haveHeader ? d->header.groupCount : grf.end / CNET_GROUP_RECORD;
    if (index < 0 || index >= limit) return corrupt(d, CNET_GRF, st), -1;
    uint8_t raw[CNET_GROUP_RECORD];
    if (failRead(d, CNET_GRF, cnet_FileRead(&grf, g >= 0 ? CNET_GROUP_RECORD * index : -1, raw, sizeof raw),
                 362, st))
        return -1;
    const int64_t offset = cnet_Get32(raw);
    const int64_t length = cnet_Get32(raw + 4);
    const int64_t plain = cnet_Get32(raw + 8);
    const int64_t relation = cnet_Get32(raw + 12);
    const bool countsOk =
        !d->haveHeader || (plain <= d->header.maxPlainMembers && relation <= d->header.maxRelationMembers);
    if (plain > INT32_MAX || relation > INT32_MAX || !countsOk ||
        length != CNET_ENTRY_SIZE * (plain + relation) || offset + length > d->slot[CNET_GRV].end)
        return corrupt(d, CNET_GRF, st), -1;
    if (raw[18] & CNET_SKIP_FLAG) return 1;
    if (out != nullptr) {
        out->offset = static_cast<int32_t>(offset);
        out->length = static_cast<int32_t>(length);
        out->plainCount = static_cast<int32_t>(plain);
        out->relationCount = static_cast<int32_t>(relation);
        out->rel = HvkCNETRelation{raw[16], raw[17]};
        out->flags = raw[18];
        out->rsv = raw[19];
    }
    if (entries == nullptr) return 0;
    if (!reserve(&d->groupBuf, &d->groupCap, static_cast<size_t>(length)))
        return cnet_Fail(st, HVK_CNET_RC_MEMORY, 4307), -1;
    if (failRead(d, CNET_GRV,
                 cnet_FileRead(&d->slot[CNET_GRV], offset, d->groupBuf, static_cast<size_t>(length)), 363,
                 st))
        return -1;
    if (!numbersToHost(d->groupBuf, plain + relation, CNET_ENTRY_SIZE, d->haveHeader, d->header.wordCount))
        return corrupt(d, CNET_GRV, st), -1;
    *entries = reinterpret_cast<const HvkCNETMember*>(d->groupBuf);
    return 0;
}

void cnet_WriteGroup(HvkCNETDictionary* d, const HvkCNETGroupRecord* rec, const HvkCNETMember* entries,
                     HvkCNETStatus* st) {
    CnetFileSlot& grv = d->slot[CNET_GRV];
    CnetFileSlot& grf = d->slot[CNET_GRF];
    const int64_t start = grv.pos;
    const int32_t count = rec->plainCount + rec->relationCount;
    int rc = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t b[CNET_ENTRY_SIZE];
        cnet_Put32(b, static_cast<uint32_t>(entries[i].word));
        memcpy(b + 4, reinterpret_cast<const uint8_t*>(&entries[i]) + 4, 4);
        if ((rc = cnet_FileWrite(&grv, i == 0 ? start : -1, b, sizeof b)) != 0)
            return cnet_FailFile(st, rc, 377, grv.path);
    }
    uint8_t raw[CNET_GROUP_RECORD];
    cnet_Put32(raw, static_cast<uint32_t>(start));
    cnet_Put32(raw + 4, static_cast<uint32_t>(grv.pos - start));
    cnet_Put32(raw + 8, static_cast<uint32_t>(rec->plainCount));
    cnet_Put32(raw + 12, static_cast<uint32_t>(rec->relationCount));
    raw[16] = rec->rel.kind;
    raw[17] = rec->rel.number;
    raw[18] = rec->flags;
    raw[19] = rec->rsv;
    if ((rc = cnet_FileWrite(&grf, -1, raw, sizeof raw)) != 0) cnet_FailFile(st, rc, 378, grf.path);
}

int cnet_DictionaryExists(const char* name, const char* dir, HvkCNETCodePageBlock* cp, HvkCNETStatus* st) {
    HvkCNETDictionary* d = static_cast<HvkCNETDictionary*>(malloc(sizeof(HvkCNETDictionary)));
    if (d == nullptr) return cnet_Fail(st, HVK_CNET_RC_MEMORY, CNET_EC_NO_MEMORY), 0;
    int result = 0;
    if (!cnet_SetupDictionary(d, name, dir, CNET_SET_LIVE)) {
        cnet_Fail(st, HVK_CNET_RC_NAME, CNET_EC_PATH_FIT);
    } else if (cnet_FileExists(d->slot[CNET_WDF].path, 0) == 0) {
        result = 1;
        for (int s = 1; s < CNET_SLOTS && result; ++s) {
            if (cnet_FileExists(d->slot[s].path, 0) != 0) {
                cnet_FailFile(st, HVK_CNET_RC_INTEGRITY, CNET_EC_MISSING_FILE, d->slot[s].path);
                result = 0;
            }
        }
        if (result && cp != nullptr) {
            memset(cp, 0, sizeof *cp);
            cnet_OpenDictionary(d, "rb", st);
            HvkCNETHeader h;
            if (!cnet_HasError(st)) cnet_ReadHeader(d, &h, st);
            if (!cnet_HasError(st)) cp->codePage = h.codePage;
            cnet_CloseDictionary(d, st);
            if (cnet_HasError(st)) result = 0;
        }
    }
    free(d);
    return result;
}
