// The section of a flush (hvkpsect.h).
#include "hvkpsect.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include "hvkbuf.h"
#include "hvkktab.h"
#include "hvkprog.h"
#include "hvkstatus.h"

using namespace hvkkt;

namespace {

/* The flush's progress line: the vocabulary index's last document, or the
 * documents the run had taken in. */
void showFlush(HvkWorkArea* wa, int32_t used_mb, int32_t docs, bool xindex) {
    if (wa->display != 'D') return;
    char msg[96];
    const char* part = wa->part_name ? wa->part_name : "";
    snprintf(msg, sizeof msg, "%s", part);
    hvk_ShowProgress(&wa->timing, msg, 1, 'T', wa->display);
    snprintf(msg, sizeof msg, xindex ? " Flush <PART:%6ld><%2ldM>" : " Flush <DOC :%6ld><%2ldM>",
             static_cast<long>(docs), static_cast<long>(used_mb));
    hvk_ShowProgress(&wa->timing, msg, 1, 'N', wa->display);
}

/* The entries of k in its chain up to (endBlk, endAt) (null: its end):
 * each handed to fn(doc, codes, len). A code run that crosses blocks is
 * gathered in scratch. */
template <typename Fn>
void readEntries(const KeyEnt* k, const Block* endBlk, const uint8_t* endAt, std::vector<uint8_t>& scratch,
                 Fn fn) {
    int64_t doc = -1;
    int32_t entryDoc = -1;
    bool open = false, gathered = false;
    const uint8_t* run = nullptr; /* codes of the open entry in the current block */
    auto close = [&](const uint8_t* end) {
        if (gathered) {
            scratch.insert(scratch.end(), run, end);
            fn(entryDoc, scratch.data(), static_cast<uint32_t>(scratch.size()));
        } else {
            fn(entryDoc, run, static_cast<uint32_t>(end - run));
        }
    };
    for (const Block* b = k->head; b != nullptr; b = b->next) {
        if (b->next != nullptr) __builtin_prefetch(b->next);
        const uint8_t* p = const_cast<Block*>(b)->bytes();
        const uint8_t* e = b == endBlk ? endAt : p + k->fill(b);
        run = p;
        while (p < e) {
            uint8_t x = *p;
            if (x != kMark && x != kMarkAbs) {
                p += kCodeLen.v[x];
                continue;
            }
            if (open) close(p);
            if (x == kMark) {
                uint32_t d = 0;
                int shift = 0;
                ++p;
                for (;;) {
                    uint8_t y = *p++;
                    d |= uint32_t(y & 0x7F) << shift;
                    if (y < 0x80) break;
                    shift += 7;
                }
                doc += d;
            } else {
                int32_t v;
                memcpy(&v, p + 1, 4);
                doc = v;
                p += 5;
            }
            entryDoc = static_cast<int32_t>(doc);
            open = true;
            gathered = false;
            run = p;
        }
        // The block ends: an open entry's codes may go on in the next one.
        if (open) {
            if (!gathered) scratch.clear();
            gathered = true;
            scratch.insert(scratch.end(), run, e);
        }
        if (b == endBlk) break;
    }
    if (open) fn(entryDoc, scratch.data(), static_cast<uint32_t>(scratch.size()));
}

/* One entry as read from a chain: its codes in a buffer. */
struct EntryRef {
    int32_t doc;
    uint32_t off;
    uint32_t len;
};

/* A key in section order: group and first eight bytes as one number. */
struct SortEnt {
    uint64_t order;
    uint8_t group;
    KeyEnt* key;
};

/* Section order of two keys of one group with the same first eight bytes. */
bool tieLess(const SortEnt& a, const SortEnt& b) {
    const KeyEnt* u = a.key;
    const KeyEnt* v = b.key;
    if (u->group != kVar) return false;
    uint32_t m = u->len < v->len ? u->len : v->len;
    if (m > 8) {
        int c = memcmp(u->bytes() + 8, v->bytes() + 8, m - 8);
        if (c != 0) return c < 0;
    }
    return u->len < v->len;
}

/* The keys in section order: by group, first eight bytes, then the rest
 * (tieLess). Many keys are sorted by their bytes, least significant first
 * (a byte all of them share takes no pass), then by group, and the runs of
 * keys alike so far by tieLess. */
void sectionSort(std::vector<SortEnt>& v) {
    const size_t n = v.size();
    if (n < 512) {
        std::sort(v.begin(), v.end(), [](const SortEnt& a, const SortEnt& b) {
            if (a.group != b.group) return a.group < b.group;
            if (a.order != b.order) return a.order < b.order;
            return tieLess(a, b);
        });
        return;
    }
    std::vector<SortEnt> spare(n);
    SortEnt* from = v.data();
    SortEnt* to = spare.data();
    // The counts of every byte of the number, and of the group, in one walk.
    std::vector<uint32_t> counts(9 * 256, 0);
    for (const SortEnt& e : v) {
        for (int b = 0; b < 8; ++b) ++counts[size_t(b) * 256 + ((e.order >> (8 * b)) & 255)];
        ++counts[8 * 256 + e.group];
    }
    for (int b = 0; b < 9; ++b) {
        uint32_t* c = counts.data() + size_t(b) * 256;
        if (std::find(c, c + 256, static_cast<uint32_t>(n)) != c + 256) continue;
        uint32_t at = 0;
        for (int d = 0; d < 256; ++d) {
            const uint32_t k = c[d];
            c[d] = at;
            at += k;
        }
        for (size_t i = 0; i < n; ++i) {
            const SortEnt& e = from[i];
            const uint32_t d = b < 8 ? uint32_t((e.order >> (8 * b)) & 255) : e.group;
            to[c[d]++] = e;
        }
        std::swap(from, to);
    }
    if (from != v.data()) std::copy(from, from + n, v.data());
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && v[j].order == v[i].order && v[j].group == v[i].group) ++j;
        if (j - i > 1 && v[i].group == kVar) std::sort(v.begin() + i, v.begin() + j, tieLess);
        i = j;
    }
}

}  // namespace

void HvkSectionSink::docCodes(int32_t docno, int32_t delta, const uint8_t* codes, uint32_t len,
                              HvkStatus* st) {
    std::vector<int32_t> pos;
    decodeCodes(codes, len, 0, pos);
    docEntry(docno, delta, pos.data(), static_cast<uint32_t>(pos.size()), st);
}

void hvk_PattWriteSection(HvkWorkArea* wa, HvkKeyTable* t, const HvkFlushJob& job, HvkStatus* status) {
    HvkWriteRun writes;  // one signal-mask change for all its writes
    const HvkSectionInfo& info = job.info;
    const bool keep = job.keep;
    showFlush(wa, job.usedMb, info.xindex == 'Y' ? info.high_doc : job.runDocs, info.xindex == 'Y');
    hvk_ShowProgress(&wa->timing, "- Sort", 2, 'N', wa->display);
    std::vector<SortEnt> order;
    try {
        order.reserve(t->keys.size());
        for (KeyEnt* k : t->keys) order.push_back({k->order, k->group, k});
        sectionSort(order);
    } catch (const std::bad_alloc&) {
        hvk_Fail(status, HVK_RC_MEMORY, 101);
        return;
    }
    hvk_ShowProgress(&wa->timing, " . ", 3, 'N', wa->display);
    hvk_ShowProgress(&wa->timing, "- Writing - ", 4, 'N', wa->display);

    HvkSectionSink* sink = wa->sink;
    if (sink == nullptr) {
        hvk_Fail(status, HVK_RC_UNEXPECTED, 34);
        return;
    }
    sink->sectionBegin(wa, info, status);
    std::vector<EntryRef> sorted;
    std::vector<uint8_t> codes;
    for (size_t i = 0; i < order.size() && status->retcode == 0; ++i) {
        // The keys come in another order than they were made: each key, and
        // then its first block, is fetched ahead.
        if (i + 16 < order.size()) {
            const uint8_t* ahead = reinterpret_cast<const uint8_t*>(order[i + 16].key);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        if (i + 8 < order.size()) __builtin_prefetch(order[i + 8].key->head);
        const KeyEnt* k = order[i].key;
        const bool kept = keep && k->epoch == t->epoch;
        if (kept && k->firstEpoch == t->epoch) continue;  // the current document's alone
        const Block* endBlk = kept ? k->epochBlk : nullptr;
        const uint8_t* endAt = kept ? k->epochAt : nullptr;
        HvkSectionKey sk = {};
        sk.kind = k->kind;
        sk.type = k->group == kVar ? HVK_PATT_KEY : k->type;
        sk.records = k->records;
        sk.stopword = k->stop;
        sk.length = k->group == kSpecial ? 0 : k->len;
        sk.bytes = k->bytes();
        sink->keyBegin(sk, status);
        if (status->retcode != 0) break;
        int32_t docs = 0;
        if (!k->stop) {
            if (k->flags & kPosDescending) {
                hvk_Fail(status, HVK_RC_UNEXPECTED, 23);
                break;
            }
            int32_t prev = -1;
            auto emit = [&](int32_t doc, const uint8_t* c, uint32_t len) {
                if (status->retcode != 0) return;
                if (doc <= prev) {
                    hvk_Fail(status, HVK_RC_UNEXPECTED, 22);
                    return;
                }
                sink->docCodes(doc, doc - prev, c, len, status);
                prev = doc;
                ++docs;
            };
            if (k->flags & kDocsUnordered) {
                // Documents that arrived out of order: their entries by
                // document, equal ones in arrival order.
                sorted.clear();
                codes.clear();
                readEntries(k, endBlk, endAt, t->scratch, [&](int32_t doc, const uint8_t* c, uint32_t len) {
                    sorted.push_back({doc, static_cast<uint32_t>(codes.size()), len});
                    codes.insert(codes.end(), c, c + len);
                });
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const EntryRef& a, const EntryRef& b) { return a.doc < b.doc; });
                for (const EntryRef& en : sorted) emit(en.doc, codes.data() + en.off, en.len);
            } else {
                readEntries(k, endBlk, endAt, t->scratch, emit);
            }
            if (status->retcode != 0) break;
        }
        sink->keyEnd(docs, status);
    }
    if (status->retcode == 0) sink->sectionEnd(wa, status);
    if (status->retcode == 0) hvk_ShowProgress(&wa->timing, " . ", 1, 'N', wa->display);
}
