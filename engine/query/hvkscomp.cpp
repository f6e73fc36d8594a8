/* A search condition on its way to retrieval (see hvkscomp.h). */
#include "hvkscomp.h"

#include <string.h>

#include "hvkstatus.h"

HvkCpDesc hvk_CondDesc(uint8_t codepage) {
    HvkCpDesc d{};
    hvk_CpDescDefaults(&d);
    d.cp_number = d.codepage = codepage;
    return d;
}

int hvk_CondPartsMask(const HvkCpDesc& d, const HvkSearchCond* cond, const HvkRankInfo* rinfp) {
    // The kinds that need one clear a status record (1 KB) of their own.
    switch (cond->kind) {
        case HVK_COND_ITEMS:
            return HVK_PARTS_ITEM;
        case HVK_COND_MIXED: {
            if (cond->mix_num < 1 || cond->mix_order == nullptr || cond->mix_order[0] == '\0')
                return HVK_PARTS_FULL;
            HvkStatus scratch{};
            int m = hvk_MixParts(cond->mix_num, cond->mix, cond->mix_order, &scratch);
            return scratch.retcode == 0 && m != 0 ? m : HVK_PARTS_FULL;
        }
        case HVK_COND_QUERY_ITEMS: {
            HvkStatus scratch{};
            HvkCondBuffers reg{};
            int m = hvk_QueryWithItemsParts(d, cond->query, rinfp, &reg, &scratch);
            hvk_ReleaseCondBuffers(&reg);
            return scratch.retcode == 0 && m != 0 ? m : HVK_PARTS_FULL;
        }
        default:
            return HVK_PARTS_FULL;
    }
}

void hvk_CondPrepare(const HvkCpDesc& d, const HvkSearchCond* cond, const HvkIndexInfo* full,
                     const HvkIndexInfo* item, int* mask, const HvkRankInfo* rinfp, int32_t badKind,
                     HvkCompiledCond* c, HvkStatus* st) {
    c->kind = cond->kind;
    const HvkIndexInfo* mixInfo = (*mask & HVK_PARTS_FULL) ? full : item;
    switch (cond->kind) {
        case HVK_COND_SIMPLE: {
            HvkSimpleOption opt = cond->simple_option;
            hvk_PrepSimpleQuery(d, cond->simple_query, &opt, &c->text, &c->postfix, &c->count, full, rinfp,
                                st);
            break;
        }
        case HVK_COND_QUERY:
            hvk_PrepQuery(d, cond->query, &c->text, &c->postfix, &c->count, full, rinfp, &c->reg, st);
            break;
        case HVK_COND_STRUCT:
            hvk_PrepStructWords(d, cond->struct_num, cond->struct_word, cond->struct_order, &c->orderCopy,
                                &c->conv, &c->postfix, &c->count, full, rinfp, st);
            break;
        case HVK_COND_ITEMS:
            hvk_PrepItems(d, cond->item_num, cond->item, cond->item_order, &c->orderCopy, &c->conv,
                          &c->postfix, &c->count, item, rinfp, st);
            break;
        case HVK_COND_MIXED: {
            int m = hvk_PrepMix(d, cond->mix_num, cond->mix, cond->mix_order, &c->orderCopy, &c->conv,
                                &c->postfix, &c->count, mixInfo, rinfp, st);
            if (st->retcode == 0 && m != 0) *mask = m;
            break;
        }
        case HVK_COND_QUERY_ITEMS: {
            int m = hvk_PrepQueryWithItems(d, cond->query, &c->text, &c->conv, &c->postfix, &c->count,
                                           mixInfo, rinfp, &c->reg, st);
            if (st->retcode == 0 && m != 0) *mask = m;
            break;
        }
        default:
            c->kind = 0;
            hvk_Fail(st, HVK_RC_PARAM, badKind);
            break;
    }
}

void hvk_CondCompile(HvkCompiledCond* c, const HvkRankInfo* rinfp, int estimate, int32_t discon,
                     HvkStatus* st) {
    hvk_SetWindows(c->postfix, c->count, rinfp, estimate);
    hvk_OptimizePostfix(c->postfix, c->count, nullptr, st);
    if (st->retcode != 0) return;
    hvk_BuildCondNodes(c->postfix, c->count, discon, &c->wordCount, &c->words, &c->nodeCount, &c->nodes,
                       &c->reg, st);
}

void hvk_CondPartCheck(int mask, uint8_t codepage, const HvkIndexInfo* full, const HvkIndexInfo* item,
                       const int32_t subs[4], HvkStatus* st) {
    if (mask & HVK_PARTS_FULL) {
        if (full->codepage != codepage) return (void)hvk_Fail(st, HVK_RC_CODEPAGE, subs[0]);
        if (full->purpose != 1) return (void)hvk_Fail(st, HVK_RC_CODEPAGE, subs[1]);
    }
    if (mask & HVK_PARTS_ITEM) {
        if (item->codepage != codepage) return (void)hvk_Fail(st, HVK_RC_CODEPAGE, subs[2]);
        if (item->purpose != 2) return (void)hvk_Fail(st, HVK_RC_CODEPAGE, subs[3]);
    }
}

void hvk_CondWordsSetUp(HvkCompiledCond* c, const HvkCpDesc& d, int mask, uint8_t codepage,
                        const HvkIndexInfo* full, const HvkIndexInfo* item, const int32_t subs[4],
                        HvkStatus* st) {
    hvk_CondPartCheck(mask, codepage, full, item, subs, st);
    if (st->retcode != 0) return;
    hvk_SetupWordEntries(c->words, c->wordCount, d, (mask & HVK_PARTS_FULL) ? full : nullptr,
                         (mask & HVK_PARTS_ITEM) ? item : nullptr, st);
}

void hvk_CondDocfreqBack(const HvkCompiledCond* c, const HvkSearchCond* cond) {
    if (cond->kind != HVK_COND_STRUCT || cond->freq_fname == nullptr || cond->struct_word == nullptr) return;
    for (int32_t i = 0; i < c->wordCount; ++i) {
        const HvkWordInfo& w = c->words[i];
        if (w.word_number < 0 || w.cond_index < 0 || w.cond_index >= cond->struct_num) continue;
        cond->struct_word[w.cond_index].docfreq = w.wi.docfreq;
    }
}

void hvk_CondRelease(HvkCompiledCond* c) {
    hvk_ReleaseWordEntries(c->words, c->wordCount);
    hvk_FreeCondNodes(c->nodes);
    switch (c->kind) {
        case HVK_COND_SIMPLE:
            hvk_ReleaseSimpleQuery(c->text, c->postfix);
            break;
        case HVK_COND_QUERY:
            hvk_ReleaseQuery(c->text, c->postfix, c->count);
            break;
        case HVK_COND_STRUCT:
            hvk_ReleaseStructWords(c->orderCopy, c->conv, c->postfix, c->count);
            break;
        case HVK_COND_ITEMS:
            hvk_ReleaseItems(c->orderCopy, c->conv, c->postfix, c->count);
            break;
        case HVK_COND_MIXED:
            hvk_ReleaseMix(c->orderCopy, c->conv, c->postfix, c->count);
            break;
        case HVK_COND_QUERY_ITEMS:
            hvk_ReleaseQueryWithItems(c->text, c->conv, c->postfix, c->count);
            break;
        default:
            break;
    }
    hvk_ReleaseCondBuffers(&c->reg);
    memset(c, 0, sizeof *c);
}
