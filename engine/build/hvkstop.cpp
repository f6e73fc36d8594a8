#include "hvkstop.h"
#include "hvkqsort.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "hvkbuf.h"
#include "hvkstatus.h"

namespace {

void memError(HvkStatus* st, int32_t ec) { hvk_StatusSet(st, HVK_RC_MEMORY, ec, nullptr, nullptr, 0); }

void fileError(HvkStatus* st, int32_t rc, int32_t ec, const char* path, int err) {
    hvk_StatusSet(st, rc, ec, nullptr, nullptr, 0);
    hvk_StatusFile(st, rc, ec, path, err);
}

uint32_t wordLen(const uint8_t* w) { return static_cast<uint32_t>(strlen(reinterpret_cast<const char*>(w))); }

// Order of hvk_SortStrings: byte length first, then the bytes.
int lenThenBytes(const uint8_t* a, uint32_t la, const uint8_t* b, uint32_t lb) {
    if (la != lb) return la < lb ? -1 : 1;
    return memcmp(a, b, la);
}

void putBE32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u >> 24);
    p[1] = static_cast<uint8_t>(u >> 16);
    p[2] = static_cast<uint8_t>(u >> 8);
    p[3] = static_cast<uint8_t>(u);
}
int32_t getBE32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) |
                                p[3]);
}

// Bisection over count fixed-size entries as the lookup form needs it: probe
// halfway, keep low below the word, then compare the two ends.
bool findFixed(const uint8_t* base, int32_t count, uint32_t size, const uint8_t* word) {
    if (count <= 0) return false;
    int32_t lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (memcmp(base + static_cast<size_t>(mid) * size, word, size) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return memcmp(base + static_cast<size_t>(lo) * size, word, size) == 0 ||
           memcmp(base + static_cast<size_t>(hi) * size, word, size) == 0;
}

bool findLong(uint8_t* const* words, int32_t count, const uint8_t* word, uint32_t len) {
    if (count <= 0 || words == nullptr) return false;
    int32_t lo = 0, hi = count - 1;
    while (hi - lo > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (lenThenBytes(words[mid], wordLen(words[mid]), word, len) < 0)
            lo = mid;
        else
            hi = mid;
    }
    return lenThenBytes(words[lo], wordLen(words[lo]), word, len) == 0 ||
           lenThenBytes(words[hi], wordLen(words[hi]), word, len) == 0;
}

}  // namespace

void hvk_SortStrings(uint8_t** a, int32_t count) {
    hvk_QuickSort(a, count, [](const uint8_t* x, const uint8_t* y) {
        return lenThenBytes(x, wordLen(x), y, wordLen(y)) < 0;
    });
}

void hvk_StopListsAlloc(HvkWorkArea* wa, uint8_t count, HvkStatus* status) {
    hvk_StopListsFree(wa);
    if (count == 0) return;
    wa->stop_lists = static_cast<HvkStopList*>(calloc(count, sizeof(HvkStopList)));
    if (wa->stop_lists == nullptr) {
        memError(status, 2218);
        return;
    }
    wa->stop_count = count;
}

void hvk_StopWordAdd(HvkWorkArea* wa, uint8_t list, const uint8_t* word, uint32_t bytes, HvkStatus* status) {
    if (list >= wa->stop_count || word == nullptr || bytes == 0) return;
    HvkStopList* l = &wa->stop_lists[list];
    for (int32_t i = 0; i < l->counts[0]; ++i)
        if (wordLen(l->long_words[i]) == bytes && memcmp(l->long_words[i], word, bytes) == 0) return;
    if (l->counts[0] >= l->long_count) {
        auto* grown = static_cast<uint8_t**>(
            realloc(l->long_words, sizeof(uint8_t*) * static_cast<size_t>(l->long_count + 32)));
        if (grown == nullptr) {
            memError(status, 2219);
            return;
        }
        l->long_words = grown;
        l->long_count += 32;
    }
    auto* copy = static_cast<uint8_t*>(malloc(bytes + 1));
    if (copy == nullptr) {
        memError(status, 2220);
        return;
    }
    memcpy(copy, word, bytes);
    copy[bytes] = 0;
    l->long_words[l->counts[0]++] = copy;
}

void hvk_StopListsSort(HvkWorkArea* wa, int16_t unit, HvkStatus* status) {
    if (unit <= 0) unit = 2;
    for (int li = 0; li < wa->stop_count; ++li) {
        HvkStopList* l = &wa->stop_lists[li];
        uint8_t** words = l->long_words;
        int32_t n = l->counts[0];
        hvk_SortStrings(words, n);
        memset(l->counts, 0, sizeof l->counts);
        l->long_count = 0;
        l->long_words = nullptr;
        int32_t c = 0;
        int32_t i = 0;
        while (i < n) {
            uint32_t len = wordLen(words[i]);
            int32_t j = i;
            while (j < n && wordLen(words[j]) == len) ++j;
            c = static_cast<int32_t>(len / static_cast<uint32_t>(unit));
            if (c == 0) {  // shorter than one cell: never a stop word
                for (int32_t k = i; k < j; ++k) free(words[k]);
                i = j;
                continue;
            }
            if (c <= HVK_STOP_BUCKETS) {
                size_t entry = static_cast<size_t>(c) * unit;
                int32_t have = l->counts[c - 1];
                auto* b = static_cast<uint8_t*>(realloc(l->buckets[c - 1], entry * (have + (j - i))));
                if (b == nullptr) {
                    for (int32_t k = i; k < n; ++k) free(words[k]);
                    free(words);
                    memError(status, 2221);
                    return;
                }
                l->buckets[c - 1] = b;
                for (int32_t k = i; k < j; ++k) {
                    memcpy(b + entry * have++, words[k], entry);
                    free(words[k]);
                }
                l->counts[c - 1] = have;
                i = j;
                continue;
            }
            // Every word from here on is a long word.
            l->long_words = static_cast<uint8_t**>(malloc(sizeof(uint8_t*) * (n - i)));
            if (l->long_words == nullptr) {
                for (int32_t k = i; k < n; ++k) free(words[k]);
                free(words);
                memError(status, 2222);
                return;
            }
            memcpy(l->long_words, words + i, sizeof(uint8_t*) * (n - i));
            l->long_count = n - i;
            c = static_cast<int32_t>(wordLen(words[n - 1]) / static_cast<uint32_t>(unit));
            break;
        }
        free(words);
        l->longest = c;
        l->unit = unit;
        if (c > 0) {
            l->scratch = static_cast<uint8_t*>(malloc(static_cast<size_t>(c) * unit));
            if (l->scratch == nullptr) {
                memError(status, 2223);
                return;
            }
        }
    }
    wa->stop_pending = 1;
}

int32_t hvk_StopWordFind(HvkWorkArea* wa, uint8_t list, const uint8_t* word, uint32_t chars,
                         HvkStopNormFn norm) {
    if (wa->stop_lists == nullptr || list >= wa->stop_count || word == nullptr) return 0;
    HvkStopList* l = &wa->stop_lists[list];
    if (chars == 0 || chars > static_cast<uint32_t>(l->longest)) return 0;
    uint32_t bytes = chars * static_cast<uint32_t>(l->unit);
    if (chars <= HVK_STOP_BUCKETS && l->counts[chars - 1] == 0) return 0;
    if (chars > HVK_STOP_BUCKETS && l->long_count == 0) return 0;
    const uint8_t* probe = word;
    if (norm != nullptr && l->scratch != nullptr) {
        memcpy(l->scratch, word, bytes);
        norm(l->scratch, static_cast<uint16_t>(bytes), l->unit);
        probe = l->scratch;
    }
    if (chars <= HVK_STOP_BUCKETS)
        return findFixed(l->buckets[chars - 1], l->counts[chars - 1], bytes, probe);
    return findLong(l->long_words, l->long_count, probe, bytes);
}

int32_t hvk_StopWordCheck(HvkWorkArea* wa, uint8_t list, const uint8_t* word, uint32_t chars,
                          HvkStopNormFn norm, HvkStatus* status) {
    if (!hvk_StopWordFind(wa, list, word, chars, norm)) return 1;
    HvkStopList* l0 = &wa->stop_lists[0];
    uint64_t len = static_cast<uint64_t>(chars) * static_cast<uint64_t>(wa->stop_lists[list].unit);
    // Leftmost entry not below the word.
    int32_t lo = 0, hi = l0->met_count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        const HvkStopMet& m = l0->met[l0->met_order[mid]];
        int c = m.len != len ? (m.len < len ? -1 : 1) : memcmp(m.word, word, len);
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < l0->met_count) {
        const HvkStopMet& m = l0->met[l0->met_order[lo]];
        if (m.len == len && memcmp(m.word, word, len) == 0) return 4;
    }
    if (l0->met_count >= l0->met_cap) {
        int32_t cap = l0->met_cap * 2;
        if (cap > l0->met_cap + 1024) cap = l0->met_cap + 1024;
        if (cap < 256) cap = 256;
        auto* met = static_cast<HvkStopMet*>(realloc(l0->met, sizeof(HvkStopMet) * cap));
        if (met == nullptr) {
            memError(status, 2226);
            return 0;
        }
        l0->met = met;
        auto* order = static_cast<int32_t*>(realloc(l0->met_order, sizeof(int32_t) * cap));
        if (order == nullptr) {
            memError(status, 2227);
            return 0;
        }
        l0->met_order = order;
        l0->met_cap = cap;
    }
    auto* copy = static_cast<uint8_t*>(malloc(len ? len : 1));
    if (copy == nullptr) {
        memError(status, 2228);
        return 0;
    }
    memcpy(copy, word, len);
    memmove(l0->met_order + lo + 1, l0->met_order + lo, sizeof(int32_t) * (l0->met_count - lo));
    l0->met_order[lo] = l0->met_count;
    l0->met[l0->met_count].word = copy;
    l0->met[l0->met_count].len = len;
    ++l0->met_count;
    return 2;
}

void hvk_StopFileWrite(HvkWorkArea* wa, const char* path, HvkStatus* status) {
    if (wa->stop_lists == nullptr || wa->stop_count == 0 || wa->stop_pending == 0) return;
    if (status->retcode != 0) return;
    HvkBufFile* f = hvk_BufOpen(path, "wb");
    if (f == nullptr) {
        fileError(status, HVK_RC_OPEN, 2213, path, errno);
        return;
    }
    uint8_t head[64] = {};
    head[0] = wa->stop_count;
    bool ok = hvk_BufWrite(head, sizeof head, 1, f) == 1;
    if (!ok) fileError(status, HVK_RC_WRITE, 2214, path, errno);
    for (int li = 0; ok && li < wa->stop_count; ++li) {
        const HvkStopList* l = &wa->stop_lists[li];
        uint8_t lh[128] = {};
        for (int c = 0; c < HVK_STOP_BUCKETS; ++c) putBE32(lh + 4 * c, l->counts[c]);
        putBE32(lh + 40, l->long_count);
        putBE32(lh + 44, l->longest);
        int32_t total = 0;
        for (int32_t k = 0; k < l->long_count; ++k)
            total += static_cast<int32_t>(wordLen(l->long_words[k]) + 1);
        putBE32(lh + 48, total);
        lh[52] = static_cast<uint8_t>(static_cast<uint16_t>(l->unit) >> 8);
        lh[53] = static_cast<uint8_t>(l->unit);
        if (hvk_BufWrite(lh, sizeof lh, 1, f) != 1) {
            fileError(status, HVK_RC_WRITE, 2215, path, errno);
            ok = false;
        }
    }
    for (int li = 0; ok && li < wa->stop_count; ++li) {
        const HvkStopList* l = &wa->stop_lists[li];
        for (int c = 1; ok && c <= HVK_STOP_BUCKETS; ++c) {
            if (l->counts[c - 1] <= 0) continue;
            uint32_t n = static_cast<uint32_t>(l->counts[c - 1]) * c * l->unit;
            if (hvk_BufWrite(l->buckets[c - 1], 1, n, f) != n) {
                fileError(status, HVK_RC_WRITE, 2216, path, errno);
                ok = false;
            }
        }
        for (int32_t k = 0; ok && k < l->long_count; ++k) {
            uint32_t n = wordLen(l->long_words[k]) + 1;
            if (hvk_BufWrite(l->long_words[k], 1, n, f) != n) {
                fileError(status, HVK_RC_WRITE, 2217, path, errno);
                ok = false;
            }
        }
    }
    if (hvk_BufClose(f) != 0 && status->retcode == 0) fileError(status, HVK_RC_CLOSE, 2246, path, errno);
}

void hvk_StopFileRead(HvkWorkArea* wa, const char* path, HvkStatus* status) {
    if (status->retcode != 0) return;
    HvkBufFile* f = hvk_BufOpen(path, "rb");
    if (f == nullptr) {
        fileError(status, HVK_RC_OPEN, 2201, path, errno);
        return;
    }
    int32_t* totals = nullptr;
    uint8_t* rbuf = nullptr;
    auto readErr = [&](int32_t ec) { fileError(status, HVK_RC_READ, ec, path, errno); };
    uint8_t head[64];
    do {
        if (hvk_BufRead(head, sizeof head, 1, f) != 1) {
            readErr(2202);
            break;
        }
        hvk_StopListsFree(wa);
        if (head[0] == 0) break;
        wa->stop_lists = static_cast<HvkStopList*>(calloc(head[0], sizeof(HvkStopList)));
        if (wa->stop_lists == nullptr) {
            memError(status, 2203);
            break;
        }
        wa->stop_count = head[0];
        totals = static_cast<int32_t*>(calloc(head[0], sizeof(int32_t)));
        if (totals == nullptr) {
            memError(status, 2204);
            break;
        }
        bool ok = true;
        // Every count is checked against what the file holds before it sizes
        // an allocation: a damaged header must not ask for gigabytes.
        const int64_t fileBytes = hvk_BufSize(f);
        int64_t need = static_cast<int64_t>(sizeof head) + 128 * static_cast<int64_t>(wa->stop_count);
        for (int li = 0; ok && li < wa->stop_count; ++li) {
            HvkStopList* l = &wa->stop_lists[li];
            uint8_t lh[128];
            if (hvk_BufRead(lh, sizeof lh, 1, f) != 1) {
                readErr(2205);
                ok = false;
                break;
            }
            for (int c = 0; c < HVK_STOP_BUCKETS; ++c) l->counts[c] = getBE32(lh + 4 * c);
            l->long_count = getBE32(lh + 40);
            l->longest = getBE32(lh + 44);
            totals[li] = getBE32(lh + 48);
            l->unit = static_cast<int16_t>((lh[52] << 8) | lh[53]);
            // A damaged header must not drive the reads below.
            bool sane = l->unit > 0 && l->long_count >= 0 && l->longest >= 0 && totals[li] >= 0;
            for (int c = 0; c < HVK_STOP_BUCKETS; ++c) sane = sane && l->counts[c] >= 0;
            if (sane) {
                for (int c = 1; c <= HVK_STOP_BUCKETS; ++c)
                    need += static_cast<int64_t>(l->counts[c - 1]) * c * l->unit;
                need += totals[li];
                sane = need <= fileBytes && static_cast<int64_t>(l->longest) * l->unit <= fileBytes &&
                       l->long_count <= totals[li];
            }
            if (!sane) {
                memset(l, 0, sizeof *l);
                readErr(2205);
                ok = false;
                break;
            }
            if (l->longest > 0) {
                l->scratch = static_cast<uint8_t*>(malloc(static_cast<size_t>(l->longest) * l->unit));
                if (l->scratch == nullptr) {
                    memError(status, 2206);
                    ok = false;
                }
            }
        }
        for (int li = 0; ok && li < wa->stop_count; ++li) {
            HvkStopList* l = &wa->stop_lists[li];
            for (int c = 1; ok && c <= HVK_STOP_BUCKETS; ++c) {
                if (l->counts[c - 1] <= 0) continue;
                size_t n = static_cast<size_t>(l->counts[c - 1]) * c * l->unit;
                l->buckets[c - 1] = static_cast<uint8_t*>(malloc(n));
                if (l->buckets[c - 1] == nullptr) {
                    memError(status, 2207);
                    ok = false;
                } else if (n > UINT32_MAX ||
                           hvk_BufRead(l->buckets[c - 1], 1, static_cast<uint32_t>(n), f) != n) {
                    readErr(2208);
                    ok = false;
                }
            }
            if (!ok) break;
            int32_t want = l->long_count;
            l->long_count = 0;
            l->long_words = static_cast<uint8_t**>(calloc(want > 0 ? want : 1, sizeof(uint8_t*)));
            if (l->long_words == nullptr) {
                memError(status, 2209);
                ok = false;
                break;
            }
            size_t cap = static_cast<size_t>(l->longest) * l->unit + 1;
            rbuf = static_cast<uint8_t*>(malloc(cap));
            if (rbuf == nullptr) {
                memError(status, 2210);
                ok = false;
                break;
            }
            size_t carried = 0;
            int64_t unread = totals[li];
            while (l->long_count < want) {
                size_t room = cap - carried;
                size_t take = unread < static_cast<int64_t>(room) ? static_cast<size_t>(unread) : room;
                if (take > 0 && hvk_BufRead(rbuf + carried, 1, static_cast<uint32_t>(take), f) != take) {
                    readErr(2211);
                    ok = false;
                    break;
                }
                unread -= static_cast<int64_t>(take);
                carried += take;
                auto* z = static_cast<uint8_t*>(memchr(rbuf, 0, carried));
                if (z == nullptr) {  // no word ends within the longest word's length
                    readErr(2211);
                    ok = false;
                    break;
                }
                size_t wl = static_cast<size_t>(z - rbuf) + 1;
                auto* w = static_cast<uint8_t*>(malloc(wl));
                if (w == nullptr) {
                    memError(status, 2212);
                    ok = false;
                    break;
                }
                memcpy(w, rbuf, wl);
                l->long_words[l->long_count++] = w;
                carried -= wl;
                memmove(rbuf, rbuf + wl, carried);
            }
            free(rbuf);
            rbuf = nullptr;
        }
        if (ok) wa->stop_pending = 0;
    } while (false);
    free(rbuf);
    free(totals);
    if (hvk_BufClose(f) != 0 && status->retcode == 0) fileError(status, HVK_RC_CLOSE, 2245, path, errno);
}

void hvk_StopListsFree(HvkWorkArea* wa) {
    for (int li = 0; wa->stop_lists && li < wa->stop_count; ++li) {
        HvkStopList* l = &wa->stop_lists[li];
        for (auto*& b : l->buckets) free(b);
        // While filling, counts[0] is the number of words held in long_words.
        int32_t n = l->longest == 0 && l->unit == 0 ? l->counts[0] : l->long_count;
        for (int32_t k = 0; l->long_words && k < n; ++k) free(l->long_words[k]);
        free(l->long_words);
        free(l->scratch);
        for (int32_t k = 0; k < l->met_count; ++k) free(l->met[k].word);
        free(l->met);
        free(l->met_order);
    }
    free(wa->stop_lists);
    wa->stop_lists = nullptr;
    wa->stop_count = 0;
    wa->stop_pending = 0;
}
