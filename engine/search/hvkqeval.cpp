/* Query evaluation: pruning (see hvkqeval.h). */
#include "hvkqeval.h"

#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <vector>

#include "hvkarena.h"
#include "hvkdlrd.h"
#include "hvkkeyf.h"
#include "hvkstatus.h"
#include "hvkwcur.h"

// Drops void operands from a compiled condition and evaluates what is left over one part.
// hvk_EvalQuery copies the caller's records and words, and the pruning compacts those copies and
// leaves in map the way back to the old indexes. The surviving records are then filled in, cursors
// and readers are opened, and one of two list builders runs. Words keep lower indexes than nodes
// throughout, which is how an operand is told to be one or the other. Once the copies exist,
// success and failure share one clean-up, and the evaluation nodes must outlive hvk_EvalRelease.
void hvk_QueryPrune(const HvkCondNode* cnodes, int32_t node_count, HvkWordResult* recs, int32_t* map,
                    int32_t* rec_count, HvkWordInfo* words, int32_t* word_count, HvkEvalNodes* out,
                    int32_t cell_width, HvkResultOut* ctx, HvkStatus* status) {
    out->nodes = nullptr;
    out->count = 0;
    const int32_t wc = *word_count;
    int64_t slots = 0;
    for (int32_t i = 0; i < node_count; ++i) slots += cnodes[i].opnd_count > 0 ? cnodes[i].opnd_count : 0;
    size_t bytes =
        sizeof(HvkOpNode) * static_cast<size_t>(node_count) + sizeof(int32_t) * static_cast<size_t>(slots);
    // At least one byte is requested, so a null answer means a failed allocation and not a
    // condition without nodes.
    auto* block = static_cast<uint8_t*>(hvk_SearchCalloc(1, bytes > 0 ? bytes : 1));
    if (block == nullptr) return (void)hvk_FailFirst(status, HVK_RC_MEMORY, 1430);
    out->nodes = reinterpret_cast<HvkOpNode*>(block);
    // Each node packs its kept operands here and advances slot by that number. It is never above
    // opnd_count, so the slots counted above suffice.
    int32_t* slot = reinterpret_cast<int32_t*>(block + sizeof(HvkOpNode) * static_cast<size_t>(node_count));

    for (int32_t i = 0; i < node_count; ++i) {
        const HvkCondNode& c = cnodes[i];
        int32_t* kept = slot;
        int32_t n = 0;
        for (int32_t k = 0; k < c.opnd_count; ++k) {
            int32_t idx = c.opnd[k];
            bool isVoid = recs[idx].void_flag != 0;
            bool keep = !isVoid;
            // Operands [void, live] of a NOT are both kept, since dropping the first would move
            // the live one into its place; [live, void] keeps only the live one.
            if (isVoid && c.Operator.op == 'N' && k + 1 < c.opnd_count && recs[c.opnd[k + 1]].void_flag == 0)
                keep = true;
            // A dropped word of wordlen 6 at cell_width 2 adds 3 to the gap. One dropped before
            // any operand was kept adds nothing, nor does a dropped node.
            if (keep) {
                kept[n++] = idx;
            } else if (idx < wc && n > 0 && cell_width > 0) {
                // Distances between the remaining words stay true.
                recs[kept[n - 1]].gap += words[idx].wi.wordlen / cell_width;
            }
        }
        if (n == 0) {
            // Nodes later in the array see this flag when they test their operands, so an operand
            // node has to come before the node that uses it.
            recs[c.own_index].void_flag = 1;
            continue;
        }
        HvkOpNode& e = out->nodes[out->count++];
        e.op = c.Operator.op;
        e.distance = static_cast<int16_t>(c.Operator.op_dlmno);
        // The list builder gives up deferred hit records when a suffix is 'P'; a node left with
        // one operand does not cause that.
        e.suffix = (c.window == 'P' && n == 1) ? 'S' : c.window;
        e.count = n;
        e.own = c.own_index;
        e.opnd = kept;
        slot += n;
    }

    // Records that a surviving node uses.
    // renum: -1 for a record no node uses, else (once used is marked) its
    // new number; a condition of a few records keeps it on the stack.
    const int32_t rc = *rec_count;
    int32_t few[32];
    std::vector<int32_t> many;
    int32_t* renum = few;
    if (rc > 32) {
        many.resize(static_cast<size_t>(rc));
        renum = many.data();
    }
    for (int32_t i = 0; i < rc; ++i) renum[i] = -1;
    for (int32_t i = 0; i < out->count; ++i) {
        renum[out->nodes[i].own] = 0;
        for (int32_t k = 0; k < out->nodes[i].count; ++k) renum[out->nodes[i].opnd[k]] = 0;
    }
    int32_t next = 0, words_left = 0;
    // Compacts in place: next never passes i, so no unread record is overwritten. With 3 words and
    // 2 nodes of which 0, 2 and 4 are used, renum becomes {0, -1, 1, -1, 2}, map {0, 2, 4}, and 2
    // words remain.
    for (int32_t i = 0; i < rc; ++i) {
        if (renum[i] >= 0) {
            renum[i] = next;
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
            // The caller's counts are still the old ones here, so its release walks every word,
            // moved or not.
            if (status->retcode != 0) return;
        }
    }
    *rec_count = next;
    *word_count = words_left;
    // Every own and opnd was marked as used above, so no -1 can be written into a node.
    for (int32_t i = 0; i < out->count; ++i) {
        HvkOpNode& e = out->nodes[i];
        e.own = renum[e.own];
        for (int32_t k = 0; k < e.count; ++k) e.opnd[k] = renum[e.opnd[k]];
    }
}

// The operand slots lie in the same block, so the opnd pointers of all nodes end with it.
void hvk_EvalNodesFree(HvkEvalNodes* nodes) {
    hvk_SearchFree(nodes->nodes);
    nodes->nodes = nullptr;
    nodes->count = 0;
}

namespace {

// Every word path of recs[0 .. count) is released. A pruning that failed
// halfway may leave a moved record in two places: each state goes once.
void releaseWords(HvkWordResult* recs, int32_t count, HvkResultOut* ctx, HvkStatus* status) {
    // Releases report here, so they run even after a failure and cannot overwrite the one already
    // in status.
    HvkStatus scratch{};
    // A search of a few words keeps the states on the stack.
    void* few[16];
    std::vector<void*> many;
    void** states = few;
    if (count > 16) {
        many.resize(static_cast<size_t>(count));
        states = many.data();
    }
    // States are noted before the first release, so finding duplicates does not depend on what a
    // release leaves in a record.
    for (int32_t i = 0; i < count; ++i) states[i] = recs[i].state;
    for (int32_t i = 0; i < count; ++i) {
        HvkWordResult& w = recs[i];
        bool seen = false;
        for (int32_t k = 0; k < i && w.state != nullptr && !seen; ++k) seen = states[k] == w.state;
        if (seen) continue;
        // After a build, Build::cleanUp has already made this call with a null ctx, so a next that
        // is still set must bear being called again.
        if (w.next != nullptr) w.next(&w, w.part, w.arg2, ctx, HVK_DOC_END, 0x40000000, &scratch);
    }
    hvk_StatusKeepFirst(status, &scratch);
}

// Sets only what the compiled word supplies; state, next and gap stay as the word evaluation and
// the pruning left them.
void fillWord(HvkWordResult& r, const HvkWordInfo& wi) {
    r.rangenum = static_cast<int32_t>(wi.wi.rangenum);
    if (r.rangenum != 0) {
        r.range = wi.wi.range;
        r.range_dlmno = static_cast<int16_t>(wi.wi.range_dlmno);
    }
    r.fw.fld_number = wi.wi.fld_number;
    r.fw.fld_range = wi.wi.pFieldRange;
    r.fw.weight = wi.wi.weight;
    r.fw.fld_weight = wi.wi.pFieldWeight;
    r.fw.factor = 1.0f;
    r.type = wi.wi.type;
    r.tag = wi.flag;
    r.cond_index = wi.word_number;
    r.doc_hits = 0;
    r.factor = 1.0f;
}

// Null fld_range and fld_weight mean a node without field options, which Build::setUp gives the
// default pass. A weight table of 3 entries gives weight 3, no table gives 100.
void fillNode(HvkWordResult& r, const HvkCondNode& c) {
    r.fw.fld_number = c.fld_range_count;
    r.fw.fld_range = c.fld_range;
    r.fw.fld_weight = c.fld_weight;
    // With a field-weight table the weight field carries its entry count.
    r.fw.weight =
        c.fld_weight != nullptr && c.fld_weight_count >= 1 ? static_cast<int16_t>(c.fld_weight_count) : 100;
    r.fw.factor = 1.0f;
    r.factor = 1.0f;
}

}  // namespace

void hvk_EvalQuery(const HvkBuildPart* part, const HvkRankRequest* req, int32_t word_count,
                   HvkWordResult* recs, const HvkWordInfo* words, int32_t node_count,
                   const HvkCondNode* nodes, HvkResultOut* ctx, HvkResultOut* out, int32_t* docnum,
                   int32_t* occnum, const HvkSkipCallback* skip, HvkStatus* status) {
    const int32_t records = word_count + node_count;
    // The three working copies are one block.
    constexpr size_t a = alignof(std::max_align_t);
    // Rounds up to a multiple of a, so that the next array starts aligned: with a = 16, 100 bytes
    // of records put the words at 112.
    const size_t wordsAt = (sizeof(HvkWordResult) * static_cast<size_t>(records) + a - 1) / a * a;
    const size_t mapAt = wordsAt + (sizeof(HvkWordInfo) * static_cast<size_t>(word_count) + a - 1) / a * a;
    const size_t bytes = mapAt + sizeof(int32_t) * static_cast<size_t>(records);
    // A condition of a few words keeps the copies on the stack: their block
    // is past the allocator's cached sizes, where a block costs as much as
    // a small search's evaluation set-up.
    alignas(std::max_align_t) unsigned char few[4096];
    auto* block = bytes <= sizeof few ? few : static_cast<unsigned char*>(hvk_SearchAlloc(bytes));
    if (block == nullptr) {
        hvk_FailFirst(status, HVK_RC_MEMORY, 1429);
        releaseWords(recs, word_count, ctx, status);
        return;
    }
    auto* copy = reinterpret_cast<HvkWordResult*>(block);
    auto* wcopy = reinterpret_cast<HvkWordInfo*>(block + wordsAt);
    auto* map = reinterpret_cast<int32_t*>(block + mapAt);
    // From here the copies carry the word paths on. The states in recs are the same ones, so recs
    // must not be released as well.
    memcpy(copy, recs, sizeof(HvkWordResult) * static_cast<size_t>(records));
    memcpy(wcopy, words, sizeof(HvkWordInfo) * static_cast<size_t>(word_count));

    HvkEvalNodes en{};
    int32_t recCount = records;
    int32_t wc = word_count;
    bool prepared = false;
    bool readersOpen = false;
    HvkEvalReaders readers{};
    hvk_QueryPrune(nodes, node_count, copy, map, &recCount, wcopy, &wc, &en, part->part0->info.cellSize, ctx,
                   status);
    // With no word left nothing is built, and docnum and occnum stay as they are. A word that is
    // left belongs to a surviving node, so en.nodes[0] exists below.
    if (status->retcode == 0 && wc > 0) {
        for (int32_t i = 0; i < wc; ++i) fillWord(copy[i], wcopy[i]);
        // map yields the index before pruning, so the original word_count is subtracted, not wc:
        // with 3 words, old record 4 belongs to nodes[1].
        for (int32_t i = 0; i < en.count; ++i)
            fillNode(copy[en.nodes[i].own], nodes[map[en.nodes[i].own] - word_count]);
        hvk_WordCursorsPrepare(copy, wc, ctx, part->part0, status);
        // Set whatever the status says, so a preparation that failed is closed too; readersOpen
        // follows the same rule.
        prepared = true;
        if (status->retcode == 0) {
            hvk_DelimReadersOpen(part->part0, copy, wc, en.nodes, en.count, &readers, req, status);
            readersOpen = true;
        }
        if (status->retcode == 0) {
            // A word operand adds its weight factor and a node operand 1: words of 0.5 and 1.0
            // beside one node sum to 2.5.
            for (int32_t i = 0; i < en.count; ++i) {
                HvkOpNode& n = en.nodes[i];
                n.weight_sum = 0.0f;
                for (int32_t k = 0; k < n.count; ++k)
                    n.weight_sum += n.opnd[k] < wc ? copy[n.opnd[k]].fw.weight_factor : 1.0f;
            }
            // The caller's part is const, so the readers are attached to a copy; both live only
            // until this block or function ends.
            HvkBuildPart bp = *part;
            bp.readers = &readers;
            const HvkWordResult& own = copy[en.nodes[0].own];
            // The single-word builder takes documents without running the node evaluation, so a
            // node with field options must go through the general one.
            if (wc == 1 && en.count == 1 && own.fw.fld_range == nullptr && own.fw.fld_weight == nullptr)
                hvk_ResultListBuildOne(copy, req, &en.nodes[0], &bp, out, docnum, occnum, skip, status);
            else
                hvk_ResultListBuild(copy, wc, req, en.nodes, en.count, &bp, out, docnum, occnum, skip,
                                    status);
        }
    }
    if (prepared) hvk_WordCursorsClose(copy, wc, ctx);
    releaseWords(copy, wc, ctx, status);
    // The release keeps only a first failure.
    if (readersOpen) hvk_EvalRelease(copy, wc, en.nodes, en.count, &readers, status);
    // With map {0, 2, 4}, copy[1] returns to recs[2], while recs[1] and recs[3] keep their old
    // contents. This follows the releases, so recs receives the records as those left them.
    if (status->retcode == 0)
        for (int32_t i = 0; i < recCount; ++i) recs[map[i]] = copy[i];
    hvk_EvalNodesFree(&en);
    if (block != few) hvk_SearchFree(block);
}
