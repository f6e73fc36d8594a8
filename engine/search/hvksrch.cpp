/* Search driver pieces (see hvksrch.h). */
#include "hvksrch.h"

#include <string.h>

#include "hvksel.h"
#include "hvkstatus.h"

namespace {

// Validates a search request and its result record before retrieval, makes empty results, and
// feeds word counts to the estimate. hvk_SearchArgsCheck starts with hvk_ResultRecCheck, then goes
// through operators, words, rank request, scope and skip callback, stopping at the first failure.
// checkWord returns false once it has recorded a failure, which ends the loop over the words.
// hvk_ResultMakeEmpty uses the same record check before it opens an output.
bool checkWord(const HvkWordInfo& w, int32_t index, HvkStatus* st) {
    const HvkWordCond& c = w.wi;
    const uint8_t t = c.type;
    // strchr also finds the terminating zero of its string, so type 0 would pass without the
    // second test.
    if (strchr("WBDEFS", t) == nullptr || t == 0) return hvk_FailFirst(st, HVK_RC_PARAM, 1414);
    if (c.search_flag & ~1u) return hvk_FailFirst(st, HVK_RC_PARAM, 1415);
    if ((t == 'W' || t == 'B' || t == 'E') && (c.wordp == nullptr || c.wordlen == 0))
        return hvk_FailFirst(st, HVK_RC_PARAM, 1416);
    if (t == 'B' && c.wordlen > 2047) return hvk_FailFirst(st, HVK_RC_NAME_LENGTH, 1417);
    if ((t == 'W' || t == 'E') && (c.precision < 1 || c.precision > 100))
        return hvk_FailFirst(st, HVK_RC_PRECISION, 1418);
    if (t == 'W') {
        const int32_t rangenum = static_cast<int32_t>(c.rangenum);
        if (rangenum < -1) return hvk_FailFirst(st, HVK_RC_RANGE, 1419);
        if (rangenum != 0 && c.range_dlmno > 32) return hvk_FailFirst(st, HVK_RC_RANGE, 1419);
        if (c.start_option != 0 && c.start_option != 'S') return hvk_FailFirst(st, HVK_RC_START_OPTION, 1420);
        // The sub-code here is the word's index, not a fixed number: a conflict in the third word
        // reports 2.
        if (c.fld_number != 0 && rangenum != 0) return hvk_FailFirst(st, HVK_RC_FIELD, index);
    }
    return true;
}

}  // namespace

void hvk_ResultRecCheck(HvkResult* resp, HvkStatus* status) {
    if (resp == nullptr) {
        hvk_FailFirst(status, HVK_RC_PARAM, 1405);
        return;
    }
    resp->result_docnum = 0;
    resp->result_occnum = 0;
    switch (resp->res_type) {
        case HVK_RES_FILE:
        case HVK_RES_FILE_HEADER:
            if (resp->res_fname[0] == '\0') {
                hvk_FailFirst(status, HVK_RC_NAME_LENGTH, 1406);
                return;
            }
            break;
        case HVK_RES_MEMORY:
            resp->res_handle = nullptr;
            break;
        // Returns before the data form check, since no result is written and res_dataform need not
        // be set.
        case HVK_RES_NONE:
            return;
        default:
            hvk_FailFirst(status, HVK_RC_PARAM, 1407);
            return;
    }
    if (resp->res_dataform != 1 && resp->res_dataform != 2) hvk_FailFirst(status, HVK_RC_PARAM, 1408);
}

void hvk_SearchArgsCheck(int32_t word_count, const HvkWordInfo* words, int32_t node_count,
                         const HvkCondNode* nodes, const HvkRankRequest* req, HvkResult* resp,
                         const char* freq_file, const HvkResult* scope, const HvkSkipCallback* skip,
                         HvkStatus* status) {
    hvk_ResultRecCheck(resp, status);
    // Expects a status that was clear on entry; a failure already in it would end the checks here.
    if (status->retcode != 0) return;
    if (freq_file != nullptr) {
        // The bounded scan reads at most 2048 bytes: 2047 characters pass, and anything longer
        // yields 2048 and is refused.
        size_t n = strnlen(freq_file, 2048);
        if (n == 0 || n > 2047) {
            hvk_FailFirst(status, HVK_RC_NAME_LENGTH, 1409);
            return;
        }
    }
    if (word_count < 1 || words == nullptr) {
        hvk_FailFirst(status, HVK_RC_NOQUERY, 1410);
        return;
    }
    if (node_count < 1 || nodes == nullptr) {
        hvk_FailFirst(status, HVK_RC_OPERATOR, 1411);
        return;
    }
    for (int32_t i = 0; i < node_count; ++i) {
        uint8_t op = nodes[i].Operator.op;
        if (op == 'A' || op == 'O' || op == 'N') continue;
        if (op == 'D') {
            // Only 'D' nodes use a delimiter number, so op_dlmno is not looked at for 'A', 'O' and
            // 'N'.
            if (nodes[i].Operator.op_dlmno > 32) {
                hvk_FailFirst(status, HVK_RC_OPERATOR, 1413);
                return;
            }
            continue;
        }
        hvk_FailFirst(status, HVK_RC_OPERATOR, 1412);
        return;
    }
    for (int32_t i = 0; i < word_count; ++i) {
        if (!checkWord(words[i], i, status)) return;
    }
    if (req != nullptr) {
        // The mask covers bits 1, 2, 3, 6 and 7: flags 0x02 needs a callback, while 0x31 passes
        // without one.
        if ((req->flags & 0xce) != 0 && req->callback == nullptr) {
            hvk_FailFirst(status, HVK_RC_PARAM, 1421);
            return;
        }
        if (req->way != 'S' && req->way != 'F' && req->way != 'P') {
            hvk_FailFirst(status, HVK_RC_PARAM, 1422);
            return;
        }
        if (freq_file != nullptr) {
            hvk_FailFirst(status, HVK_RC_PARAM, 1423);
            return;
        }
        if (req->rankcount <= 0) {
            hvk_FailFirst(status, HVK_RC_PARAM, 1424);
            return;
        }
    }
    if (scope != nullptr) {
        // An empty scope may have a null res_handle; one with documents must have it. Both must be
        // memory results.
        if (scope->result_docnum == 0) {
            if (scope->res_type != HVK_RES_MEMORY) {
                hvk_FailFirst(status, HVK_RC_SCOPE, 1425);
                return;
            }
        } else if (scope->res_type != HVK_RES_MEMORY) {
            hvk_FailFirst(status, HVK_RC_SCOPE, 1427);
            return;
        } else if (scope->res_handle == nullptr) {
            hvk_FailFirst(status, HVK_RC_SCOPE, 1426);
            return;
        }
    }
    if (skip != nullptr && skip->cb_func == nullptr) hvk_FailFirst(status, HVK_RC_PARAM, 1428);
}

void hvk_ResultMakeEmpty(HvkOpenIndex* oi, HvkResult* resp, HvkStatus* status) {
    // Wipes any failure the caller's status held, so save it first if it still matters.
    memset(status, 0, sizeof *status);
    hvk_ResultRecCheck(resp, status);
    if (status->retcode != 0) return;
    HvkResultOut out{};
    hvk_ResultOutOpen(&out, oi != nullptr ? oi->workDir : nullptr, 0, resp, 0, nullptr, status);
    HvkStatus scratch{};
    // The output is closed even after a failed open, but into a scratch status so the first error
    // survives. Detaching to resp needs both steps to have succeeded; freeing happens regardless.
    hvk_ResultOutClose(&out, status->retcode == 0 ? status : &scratch);
    if (status->retcode == 0) hvk_ResultOutDetach(&out, resp, nullptr, status);
    hvk_ResultOutFree(&out);
}

// counts must have room for word_count + node_count entries. With 3 words and 2 nodes, entries 0
// to 2 are the words and the nodes' results start at counts + 3.
int32_t hvk_EstimateNodes(int32_t* counts, int32_t word_count, const HvkWordInfo* words,
                          const HvkCondNode* nodes, int32_t node_count, int32_t part_docs) {
    // Node n's own record lies at word_count + n.
    return hvk_SelEstimatePart(counts, word_count, words, nodes, node_count, part_docs, counts + word_count);
}
