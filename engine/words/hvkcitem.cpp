/*
 * Turns the text of a character item word into segments, with the distances and allowances a match
 * may have between them. The text is first given its markers and then cut; the segments point into
 * that prepared buffer, so it must outlive them. The cut works in two stages: the first finds
 * runs, kinds and start-to-start distances, and the second needs the finished list to work out
 * fixed flags and word-class allowances. Those allowances later decide which markers a word-class
 * segment carries into its vocabulary lookup. The slot arithmetic stands apart, and no function
 * keeps state between calls.
 */
#include "hvkcitem.h"

#include <string.h>

namespace {

bool same(const uint8_t* a, const uint8_t* b, int32_t w) { return memcmp(a, b, static_cast<size_t>(w)) == 0; }

// An all-zero mask counts as not in use; without this test a zero cell in the text would be taken
// for a mask.
bool isEmptyMask(const uint8_t* m, int32_t w) {
    for (int32_t i = 0; i < w; ++i)
        if (m[i] != 0) return false;
    return true;
}

struct Masks {
    const uint8_t* any;
    const uint8_t* one;
    int32_t w;
    bool isAny(const uint8_t* p) const { return !isEmptyMask(any, w) && same(p, any, w); }
    bool isOne(const uint8_t* p) const { return !isEmptyMask(one, w) && same(p, one, w); }
    bool isMask(const uint8_t* p) const { return isAny(p) || isOne(p); }
};

// An open distance stays at exactly HVK_ANY_DISTANCE instead of growing, so the later >= tests
// still recognise it and the sum cannot overflow.
int32_t addDist(int32_t d, int32_t l) { return d >= HVK_ANY_DISTANCE ? HVK_ANY_DISTANCE : d + l; }

}  // namespace

void hvk_ItemTextPrepare(const uint8_t* text, int32_t len, int32_t w, const uint8_t* any_mask,
                         const uint8_t* one_mask, const uint8_t* start_marker, const uint8_t* end_marker,
                         uint8_t* out, int32_t* out_len, int16_t* start_flag, int16_t* end_flag) {
    Masks m{any_mask, one_mask, w};
    int32_t n = 0;
    *start_flag = 0;
    *end_flag = 0;
    // The length test comes first because an empty text has no cell to compare; such a text gets
    // both markers.
    if (!(len >= w && m.isAny(text))) {
        memcpy(out, start_marker, static_cast<size_t>(w));
        n += w;
        *start_flag = 1;
    }
    memcpy(out + n, text, static_cast<size_t>(len));
    n += len;
    bool endsAny = len >= w && m.isAny(text + len - w);
    if (!(endsAny && len > w)) {
        memcpy(out + n, end_marker, static_cast<size_t>(w));
        n += w;
        *end_flag = 1;
    }
    *out_len = n;
}

int32_t hvk_ItemTextSegments(uint8_t* text, int32_t len, int32_t w, const uint8_t* any_mask,
                             const uint8_t* one_mask, int32_t key_bytes, HvkWordCellScanner segmenter,
                             HvkItemSegment* segs, int32_t cap, int32_t slot) {
    Masks m{any_mask, one_mask, w};
    uint8_t* cur = text;
    uint8_t* const end = text + len;
    int32_t n = 0;
    int32_t pmin = 1, pmax = HVK_ANY_DISTANCE;  // the pending gap
    auto takeMasks = [&](uint8_t* from, uint8_t* to) {
        bool any = false;
        int32_t ones = 0;
        bool seen = false;
        for (uint8_t* p = from; p + w <= to; p += w) {
            if (m.isAny(p)) {
                any = seen = true;
            } else if (m.isOne(p)) {
                ++ones;
                seen = true;
            }
        }
        // Masks ahead of the first segment leave the start gap as it is.
        if (n == 0 || !seen) return;
        // Single masks stand for required characters, so they set the minimum even beside an
        // any-string mask: two of them plus an any-string mask, with slot 130, give a gap of 2 to
        // 130.
        pmin = ones;
        pmax = any ? HVK_ANY_DISTANCE : ones;
        if (pmax > slot) pmax = slot;
    };
    while (cur < end && n < cap) {
        uint8_t* p = cur;
        while (p + w <= end && m.isMask(p)) p += w;
        takeMasks(cur, p);
        cur = p;
        if (cur >= end) break;
        uint8_t *s = nullptr, *e = nullptr, *next = nullptr;
        int wordClass = segmenter(cur, end, w, &s, &e, &next);
        // A scanner that yields no segment ends the cut, but the segments already stored are kept.
        if (s == nullptr || e == nullptr || s >= e) break;
        if (s > cur) takeMasks(cur, s);
        // The run: the segment's characters up to the first mask.
        uint8_t* r = s;
        while (r + w <= e && !m.isMask(r)) r += w;
        if (r == s) {  // the segment starts with a mask
            cur = s;
            while (cur + w <= end && m.isMask(cur)) cur += w;
            takeMasks(s, cur);
            continue;
        }
        HvkItemSegment& g = segs[n];
        memset(&g, 0, sizeof g);
        g.start = s;
        g.len = static_cast<int32_t>(r - s);
        if (n == 0) {
            g.min_dist = pmin;
            g.max_dist = pmax;
        } else {
            // Distances run from start to start, so the previous length is added to the gap: after
            // a 3-character segment, two single masks give 5 to 5, and an any-string mask with
            // slot 130 gives 3 to 133.
            int32_t l = segs[n - 1].len / w;
            g.min_dist = pmin + l;
            g.max_dist = addDist(pmax, l);
        }
        // A run shorter than a key is still matched exactly when it stops at a scanner boundary
        // inside the text or directly follows a word-class segment. Cut off by a mask or by the
        // end of the text, it becomes a prefix range.
        if (wordClass)
            g.kind = HVK_ISEG_WORD;
        else if (g.len >= key_bytes || (n > 0 && segs[n - 1].kind == HVK_ISEG_WORD && pmax == 0) ||
                 (e < end && r == e))
            g.kind = HVK_ISEG_PIECES;
        else
            g.kind = HVK_ISEG_PREFIX;
        ++n;
        // With no mask in between, the next segment must follow directly; takeMasks replaces this
        // zero gap when it sees a mask.
        pmin = 0;
        pmax = 0;
        // Goes on from the end of the run, not from the scanner's next, so that characters behind
        // a mask inside the segment are scanned again.
        cur = r;
    }
    if (n == 0) return 0;

    bool allFixed = true;
    for (int32_t i = 0; i < n; ++i) {
        // Only earlier distances count, not the segment's own: counting from 0, if segment 1 has
        // 5..5 and segment 2 has 3..133, both get Y and segment 3 gets N.
        segs[i].fixed = i == 0 ? 'N' : (allFixed ? 'Y' : 'N');
        if (i >= 1 && segs[i].min_dist != segs[i].max_dist) allFixed = false;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (segs[i].kind != HVK_ISEG_WORD) continue;
        // Leading: the distance back to the nearest record that is not
        // word-class, less its length.
        int32_t lead = 0;
        if (i == 0) {
            lead = HVK_ANY_DISTANCE;
        } else {
            for (int32_t j = i; j >= 1; --j) {
                if (segs[j].max_dist >= HVK_ANY_DISTANCE) {
                    lead = HVK_ANY_DISTANCE;
                    break;
                }
                // A 3-character pieces segment, two single masks and then this word give 5 - 3 = 2
                // characters of lead. Word-class segments in between stay in the sum, since their
                // characters also lie before the match.
                lead += segs[j].max_dist;
                if (segs[j - 1].kind != HVK_ISEG_WORD) {
                    lead -= segs[j - 1].len / w;
                    break;
                }
                if (j == 1) lead = HVK_ANY_DISTANCE;
            }
        }
        int32_t trail = HVK_ANY_DISTANCE;
        if (i < n - 1) {
            int32_t sum = 0;
            bool found = false;
            for (int32_t j = i + 1; j < n; ++j) {
                if (segs[j].max_dist >= HVK_ANY_DISTANCE) break;
                sum += segs[j].max_dist;
                // Only this segment's own length comes off, because max_dist is counted from its
                // start and trail from its end.
                if (j == i + 1) sum -= segs[i].len / w;
                if (segs[j].kind != HVK_ISEG_WORD) {
                    found = true;
                    break;
                }
            }
            if (found) trail = sum;
        }
        segs[i].lead = lead < 0 ? 0 : lead;
        segs[i].trail = trail < 0 ? 0 : trail;
    }
    return n;
}

void hvk_ItemSlotRange(int32_t p, int32_t r, int32_t e, int32_t item, int32_t slot, int32_t row,
                       int32_t* start, int32_t* end) {
    int32_t s = (r - 1) / slot;
    int32_t b = p - r + 1;
    int32_t inRow = s % row + 1;
    if (inRow == item) {
        int64_t at = b + static_cast<int64_t>(slot) * s;
        int64_t to = at + slot;
        *start = at < e ? static_cast<int32_t>(at) : e;
        *end = to < e ? static_cast<int32_t>(to) : e;
        return;
    }
    // The item's next slot is in this row if its number is higher, otherwise in the next row. With
    // slot 130, row 254 and r = 131 (s = 1, inRow = 2), item 5 gives t = 4 and item 1 gives t =
    // 254.
    int64_t t = item + static_cast<int64_t>(row) * (s / row + (item < inRow ? 1 : 0)) - 1;
    int64_t at = b + static_cast<int64_t>(slot) * t;
    int32_t v = at < e ? static_cast<int32_t>(at) : e;
    *start = v;
    *end = v;
}

int32_t hvk_ItemMarkedText(uint8_t* out, int32_t cap, const uint8_t* seg, int32_t seg_len, int32_t w,
                           const uint8_t* start_marker, const uint8_t* end_marker, int32_t lead,
                           int32_t trail) {
    int32_t need = seg_len + (lead == 0 ? w : 0) + (trail == 0 ? w : 0);
    // The size is checked before the first copy, so a result of -1 leaves out untouched.
    if (seg_len < 0 || need > cap) return -1;
    int32_t n = 0;
    if (lead == 0) {
        memcpy(out, start_marker, static_cast<size_t>(w));
        n = w;
    }
    memcpy(out + n, seg, static_cast<size_t>(seg_len));
    n += seg_len;
    if (trail == 0) {
        memcpy(out + n, end_marker, static_cast<size_t>(w));
        n += w;
    }
    return n;
}
