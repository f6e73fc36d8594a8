/* Query evaluation: pruning (see hvkqeval.h). */
#include "hvkqeval.h"

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkstatus.h"

namespace {

// Only the first failure is kept; a later one leaves the status alone.
void fail(HvkStatus* st, int32_t rc, int32_t ec)
{
    if (st->retcode == 0) hvk_StatusSet(st, rc, ec, nullptr, nullptr, 0);
}

}  // namespace

void hvk_QueryPrune(const HvkCondNode* cnodes, int32_t node_count, HvkWordResult* recs, int32_t* map,
                    int32_t* rec_count, HvkWordInfo* words, int32_t* word_count, HvkEvalNodes* out,
                    int32_t cell_width, HvkResultOut* ctx, HvkStatus* status)
{
    out->nodes = nullptr;
    out->count = 0;
    const int32_t wc = *word_count;
    int64_t slots = 0;
    // A negative opnd_count counts as zero slots. The sum is an upper bound, as pruning can only
    // drop operands.
    for (int32_t i = 0; i < node_count; ++i) slots += cnodes[i].opnd_count > 0 ? cnodes[i].opnd_count : 0;
    size_t bytes = sizeof(HvkOpNode) * static_cast<size_t>(node_count) + sizeof(int32_t) * static_cast<size_t>(slots);
    // At least one byte is requested, so a null result always means failure, even for an empty
    // condition.
    auto* block = static_cast<uint8_t*>(calloc(1, bytes > 0 ? bytes : 1));
    if (block == nullptr) return fail(status, HVK_RC_MEMORY, 1430);
    out->nodes = reinterpret_cast<HvkOpNode*>(block);
    int32_t* slot = reinterpret_cast<int32_t*>(block + sizeof(HvkOpNode) * static_cast<size_t>(node_count));

    // A node found void flags its own record, and later nodes see that flag when they test their
    // operands. This works only if a node comes after the nodes it uses.
    for (int32_t i = 0; i < node_count; ++i) {
        const HvkCondNode& c = cnodes[i];
        int32_t* kept = slot;
        int32_t n = 0;
        for (int32_t k = 0; k < c.opnd_count; ++k) {
            int32_t idx = c.opnd[k];
            bool isVoid = recs[idx].void_flag != 0;
            bool keep = !isVoid;
            // For 'N' with operands void, live, both are kept; with live, void, only the first is.
            if (isVoid && c.Operator.op == 'N' && k + 1 < c.opnd_count && recs[c.opnd[k + 1]].void_flag == 0) keep = true;
            if (keep) {
                kept[n++] = idx;
            } else if (idx < wc && n > 0 && cell_width > 0) {
                // Distances between the remaining words stay true.
                recs[kept[n - 1]].gap += words[idx].wi.wordlen / cell_width;
            }
        }
        if (n == 0) {
            recs[c.own_index].void_flag = 1;
            continue;
        }
        HvkOpNode& e = out->nodes[out->count++];
        e.op = c.Operator.op;
        e.distance = static_cast<int16_t>(c.Operator.op_dlmno);
        e.suffix = (c.window == 'P' && n == 1) ? 'S' : c.window;
        e.count = n;
        e.own = c.own_index;
        e.opnd = kept;
        // The slot pointer moves only for surviving nodes, so a void node's slots are used again
        // by the next one.
        slot += n;
    }

    // Records that a surviving node uses.
    const int32_t rc = *rec_count;
    std::vector<char> used(static_cast<size_t>(rc), 0);
    for (int32_t i = 0; i < out->count; ++i) {
        used[static_cast<size_t>(out->nodes[i].own)] = 1;
        for (int32_t k = 0; k < out->nodes[i].count; ++k) used[static_cast<size_t>(out->nodes[i].opnd[k])] = 1;
    }
    std::vector<int32_t> renum(static_cast<size_t>(rc), -1);
    int32_t next = 0, words_left = 0;
    for (int32_t i = 0; i < rc; ++i) {
        if (used[static_cast<size_t>(i)]) {
            renum[static_cast<size_t>(i)] = next;
            // Moving in place works because next never exceeds i, so no unread record is
            // overwritten. With record 1 of 0 to 3 unused, renum becomes 0, -1, 1, 2 and map
            // becomes 0, 2, 3.
            if (next != i) recs[next] = recs[i];
            if (i < wc) {
                if (words_left != i) words[words_left] = words[i];
                ++words_left;
            }
            map[next] = i;
            ++next;
            continue;
        }
        if (recs[i].next != nullptr) {
            recs[i].next(&recs[i], recs[i].part, recs[i].arg2, ctx, HVK_DOC_END, 1, status);
            if (status->retcode != 0) return;
        }
    }
    *rec_count = next;
    *word_count = words_left;
    for (int32_t i = 0; i < out->count; ++i) {
        HvkOpNode& e = out->nodes[i];
        e.own = renum[static_cast<size_t>(e.own)];
        for (int32_t k = 0; k < e.count; ++k) e.opnd[k] = renum[static_cast<size_t>(e.opnd[k])];
    }
}

void hvk_EvalNodesFree(HvkEvalNodes* nodes)
{
    // The operand arrays lie in the same block as the nodes and must not be freed separately. A
    // second call is harmless, since the pointer is then null.
    free(nodes->nodes);
    nodes->nodes = nullptr;
    nodes->count = 0;
}
