/*
 * Tests hits against delimiter units and works out how much a hit counts by the field it lies in.
 * The range test stands apart: it needs only the bounds found beforehand and the unit around the
 * hit. Field weights pass through a shared record array in a fixed order: lists are built from the
 * operands up to the root, optionally reduced to the fields present, then normalised from the root
 * down. Hit decisions read the finished records.
 */
#include "hvkdelim.h"

#include "hvkstatus.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// The last position of the hit must lie before the unit's end: pos 10 with len 5 ends at 14, which
// fits an end of 15 but not of 14. The sum is 64-bit so that it cannot overflow.
bool endsInside(int32_t pos, int32_t len, const HvkDelimUnit* u) {
    return static_cast<int64_t>(pos) + len - 1 < u->end;
}

// Weight of the last pFieldWeight range containing field f, or fallback.
int16_t weightOf(const HvkFieldWeight* fw, int32_t n, uint32_t f, int16_t fallback) {
    int16_t w = fallback;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t first = fw[i].fld_start_num == 0 ? 1 : fw[i].fld_start_num;
        if (f >= first && f <= fw[i].fld_end_num) w = fw[i].weight;
    }
    return w;
}

}  // namespace

void hvk_RangeBounds(int32_t rangenum, const HvkRange* range, int32_t* lowest, int32_t* highest) {
    *lowest = 0x7ffffffe;
    *highest = 1;
    for (int32_t i = 0; i < rangenum; ++i) {
        if (range[i].end < range[i].start) continue;
        if (range[i].start < *lowest) *lowest = range[i].start;
        if (range[i].end > *highest) *highest = range[i].end;
    }
}

int32_t hvk_RangeCheck(int32_t rangenum, const HvkRange* range, int32_t lowest, int32_t highest,
                       const HvkDelimUnit* u, int32_t doc, int32_t pos, int32_t len, int32_t seg_end,
                       int32_t* target_doc, int32_t* target_pos) {
    if (rangenum == 0) return HVK_HIT_ACCEPT;
    if (rangenum < 0) {
        // Unit 1 lies before the first delimiter and unit 2 between the first and second, so odd
        // units are outside a pair and the next even one begins at this unit's end.
        if (u->unit % 2 != 0) {
            *target_doc = doc;
            *target_pos = u->end;
            return HVK_HIT_SKIP;
        }
        return endsInside(pos, len, u) ? HVK_HIT_ACCEPT : HVK_HIT_SKIP;
    }
    int32_t k = u->unit;
    if (k < lowest) {
        *target_doc = doc;
        *target_pos = u->end;
        return HVK_HIT_SKIP;
    }
    if (k > highest) {
        if (seg_end > 0) {
            *target_doc = doc;
            *target_pos = seg_end;
        } else {
            *target_doc = doc + 1;
            *target_pos = 1;
        }
        return HVK_HIT_SKIP;
    }
    bool in = false;
    // With ranges 1-2 and 5-6 a hit in unit 3 passes both bound checks and is turned away only
    // here.
    for (int32_t i = 0; i < rangenum && !in; ++i) in = range[i].start <= k && k <= range[i].end;
    if (!in) {
        *target_doc = doc;
        *target_pos = u->end;
        return HVK_HIT_SKIP;
    }
    return endsInside(pos, len, u) ? HVK_HIT_ACCEPT : HVK_HIT_SKIP;
}

void hvk_FieldListBuild(HvkFieldWeights* r, int weighted, HvkStatus* status) {
    free(r->list);
    r->list = nullptr;
    r->count = 0;
    const bool hasWeights = r->fld_weight != nullptr;
    const int32_t nWeights = hasWeights && r->weight > 0 ? r->weight : 0;

    if (r->fld_number == 0 && (!weighted || !hasWeights)) {
        r->default_pass = 1;
        r->largest = r->weight;
        return;
    }

    // Each field once, with the weight of the last range that covers it.
    std::vector<int16_t> w;
    try {
        // -1 marks a field that is not listed, so a weight of 0 still makes an entry. The extra
        // element lets the field number serve as the index.
        w.assign(HVK_FIELD_MAX + 1, -1);
    } catch (...) {
        hvk_FailFirstCodes(status, HVK_RC_MEMORY, 862);
        return;
    }
    // With weight ranges the default is 100 unless a range starts at 0; the last such range sets
    // it.
    int16_t deflt = hasWeights ? 100 : r->weight;
    for (int32_t i = 0; i < nWeights; ++i)
        if (r->fld_weight[i].fld_start_num == 0) deflt = r->fld_weight[i].weight;
    bool fromWeights = false;
    if (r->fld_number == 0) {
        // Without a field restriction the weight ranges alone make the list, and hits outside them
        // still pass with the default weight.
        fromWeights = true;
        for (int32_t i = 0; i < nWeights; ++i) {
            uint32_t first = r->fld_weight[i].fld_start_num == 0 ? 1 : r->fld_weight[i].fld_start_num;
            for (uint32_t f = first; f <= r->fld_weight[i].fld_end_num; ++f) w[f] = r->fld_weight[i].weight;
        }
        r->default_pass = 1;
    } else if (r->fld_range == nullptr) {
        w[r->fld_number] = weightOf(r->fld_weight, nWeights, r->fld_number, deflt);
        r->default_pass = 0;
    } else {
        for (int32_t i = 0; i < r->fld_number; ++i) {
            uint32_t first = r->fld_range[i].fld_start_num == 0 ? 1 : r->fld_range[i].fld_start_num;
            for (uint32_t f = first; f <= r->fld_range[i].fld_end_num; ++f)
                w[f] = weightOf(r->fld_weight, nWeights, f, deflt);
        }
        r->default_pass = 0;
    }
    int32_t n = 0;
    // f is wider than 16 bits so that the loop can step past 65535 and end.
    for (uint32_t f = 1; f <= HVK_FIELD_MAX; ++f)
        if (w[f] >= 0) ++n;
    if (n > 0) {
        r->list =
            static_cast<HvkFieldWeightEntry*>(malloc(sizeof(HvkFieldWeightEntry) * static_cast<size_t>(n)));
        if (r->list == nullptr) {
            hvk_FailFirstCodes(status, HVK_RC_MEMORY, 862);
            return;
        }
    }
    int16_t largest = 0;
    int32_t k = 0;
    for (uint32_t f = 1; f <= HVK_FIELD_MAX; ++f) {
        if (w[f] < 0) continue;
        r->list[k++] = HvkFieldWeightEntry{static_cast<uint16_t>(f), w[f], static_cast<float>(w[f])};
        if (w[f] > largest) largest = w[f];
    }
    r->count = n;
    // With weight ranges, weight held their count until now; from here it is the default weight, 0
    // for a restricted record. The inputs must be set again before the record is built a second
    // time.
    r->weight = fromWeights ? deflt : 0;
    r->largest = r->weight > largest ? r->weight : largest;
}

// Relies on children coming before parents: a node's factor is set before a later node uses its
// record as an operand. An operand with largest 80 and factor 1 gives its node the factor 0.8; if
// that node's own record has largest 50, it counts 40 one level up.
void hvk_FieldListsBuild(HvkFieldWeights* recs, const HvkFieldNode* nodes, int32_t node_count, int weighted,
                         HvkStatus* status) {
    if (node_count <= 0) return;
    for (int32_t n = 0; n < node_count; ++n) {
        float best = 0;
        for (int32_t i = 0; i < nodes[n].count; ++i) {
            HvkFieldWeights& r = recs[nodes[n].opnd[i]];
            hvk_FieldListBuild(&r, weighted, status);
            if (status->retcode != 0) return;
            float v = r.largest * r.factor;
            if (v > best) best = v;
        }
        recs[nodes[n].own].max_operand = best;
        recs[nodes[n].own].factor = best / 100.0f;
    }
    hvk_FieldListBuild(&recs[nodes[node_count - 1].own], weighted, status);
}

void hvk_FieldListReduce(HvkFieldWeights* r, HvkFieldPresentFn present, void* ctx) {
    if (r->list == nullptr) return;
    int32_t k = 0;
    for (int32_t i = 0; i < r->count; ++i)
        if (present(ctx, r->list[i].field)) r->list[k++] = r->list[i];
    r->count = k;
    if (k == 0 && r->weight == 0) r->cannot_match = 1;
}

void hvk_FieldWeightsNormalise(HvkFieldWeights* recs, const HvkFieldNode* nodes, int32_t node_count,
                               int weighted) {
    if (node_count <= 0) return;
    // The heaviest operand receives the full scale of its node and the others their share: largest
    // 80 and 40 with factor 1 under a scale of 1 give 1.0 and 0.5.
    auto normalise = [&](HvkFieldWeights& r, float scale, float ref) {
        if (!weighted) {
            r.default_w = 1.0f;
            r.weight_factor = 1.0f;
            for (int32_t i = 0; i < r.count; ++i) r.list[i].norm = 1.0f;
            return;
        }
        // Weights that are all 0 would otherwise divide by zero.
        if (ref <= 0) ref = 1.0f;
        r.default_w = r.weight * r.factor * scale / ref;
        r.weight_factor = r.largest * r.factor * scale / ref;
        for (int32_t i = 0; i < r.count; ++i) {
            r.list[i].norm = r.list[i].weight * r.factor * scale / ref;
            if (r.list[i].norm > r.weight_factor) r.weight_factor = r.list[i].norm;
        }
    };
    HvkFieldWeights& root = recs[nodes[node_count - 1].own];
    normalise(root, 1.0f, root.largest * root.factor);
    // Backwards, because a node's weight_factor must be final before it scales the operands.
    for (int32_t n = node_count - 1; n >= 0; --n) {
        const HvkFieldWeights& own = recs[nodes[n].own];
        for (int32_t i = 0; i < nodes[n].count; ++i)
            normalise(recs[nodes[n].opnd[i]], own.weight_factor, own.max_operand);
    }
}

void hvk_FieldWeightsSet(HvkFieldWeights* recs, const HvkFieldNode* nodes, int32_t node_count, int weighted,
                         HvkFieldPresentFn present, void* ctx, HvkStatus* status) {
    if (node_count <= 0) return;
    hvk_FieldListsBuild(recs, nodes, node_count, weighted, status);
    if (status->retcode != 0) return;
    if (present != nullptr) {
        for (int32_t n = 0; n < node_count; ++n)
            for (int32_t i = 0; i < nodes[n].count; ++i)
                hvk_FieldListReduce(&recs[nodes[n].opnd[i]], present, ctx);
        hvk_FieldListReduce(&recs[nodes[node_count - 1].own], present, ctx);
    }
    hvk_FieldWeightsNormalise(recs, nodes, node_count, weighted);
}

int32_t hvk_HitFieldDecide(const HvkFieldWeights* r, int weighted, HvkFieldInsideFn inside, void* ctx,
                           float* factor, uint16_t* found) {
    *found = 0;
    bool anyLater = false;
    // Below any norm, so that a field of weight 0 can still be taken.
    float best = -1;
    for (int32_t i = 0; i < r->count; ++i) {
        int later = 0;
        int in = inside(ctx, r->list[i].field, &later);
        if (later) anyLater = true;
        if (!in) continue;
        if (!weighted) {
            *found = r->list[i].field;
            *factor = r->default_w > 0 ? r->default_w : 1.0f;
            return HVK_HIT_ACCEPT;
        }
        if (r->list[i].norm > best) {
            best = r->list[i].norm;
            *found = r->list[i].field;
        }
    }
    if (*found != 0) {
        *factor = best;
        return HVK_HIT_ACCEPT;
    }
    if (r->default_pass) {
        *factor = r->default_w;
        return HVK_HIT_ACCEPT;
    }
    // With no listed field occurring later, no further hit in this document can pass.
    return anyLater ? HVK_HIT_SKIP : HVK_HIT_SKIP_DOC;
}

// Clears each record as well, so a second release frees nothing twice; the array itself stays with
// the caller.
void hvk_FieldWeightsRelease(HvkFieldWeights* recs, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        free(recs[i].list);
        recs[i].list = nullptr;
        recs[i].count = 0;
    }
}
