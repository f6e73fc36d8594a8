/* Trace dumps of the search records (see hvkstrc.h). */
#include "hvkstrc.h"

#include <stdio.h>
#include <string.h>

#include "hvktrace.h"

namespace {

// Four entry points turn an index handle with its names, a search condition, a ranking request or
// a result record into labelled trace lines. Each tests hvk_TraceOn first, then walks its data
// through the helpers here, which all end in hvk_TraceDump as raw bytes or as text. The condition
// goes deepest: its kind selects which members to follow, and words, items and ranges are reached
// through their pointers and counts. Null pointers met on the way are skipped, so a partly filled
// record can still be dumped.
void raw(const char* loc, const char* label, const void* p, uint32_t n, int32_t level = HVK_TRC_MEDIUM) {
    hvk_TraceDump(level, HVK_TRC_RAW, loc, label, p, n);
}

// The length is passed in because words, items and file names come with a count or a bounded
// length, so s need not be terminated.
void text(const char* loc, const char* label, const char* s, uint32_t n) {
    if (s != nullptr) hvk_TraceDump(HVK_TRC_MEDIUM, HVK_TRC_STRING, loc, label, s, n);
}

// The null test must come before strlen; the one in the four-argument overload would be too late.
void text(const char* loc, const char* label, const char* s) {
    if (s != nullptr) text(loc, label, s, static_cast<uint32_t>(strlen(s)));
}

// Address and size come from the same member, so the dumped length follows the member's type. The
// parentheses around rec let a caller pass *rinfp.
#define FIELD(loc, label, rec, f) raw(loc, label, &(rec).f, sizeof((rec).f))

// Writes n ranges as two 4-byte lines each, with the index in the label: prefix
// "cond.struct_word[2]" and i = 0 give "cond.struct_word[2].range[0].start". A null r writes
// nothing, whatever n says. The label buffer is reused for every line, so hvk_TraceDump must be
// done with it on return.
void rangeDump(const char* loc, const char* prefix, const HvkRange* r, uint32_t n) {
    char label[96];
    for (uint32_t i = 0; r != nullptr && i < n; ++i) {
        snprintf(label, sizeof label, "%s.range[%u].start", prefix, i);
        raw(loc, label, &r[i].start, 4);
        snprintf(label, sizeof label, "%s.range[%u].end", prefix, i);
        raw(loc, label, &r[i].end, 4);
    }
}

// Follows range, pFieldRange and pFieldWeight to their first element only. A caller that wants
// every range has to add rangeDump, as the HVK_COND_STRUCT case does.
void wordDump(const char* loc, const HvkWordCond& w) {
    FIELD(loc, "word->type", w, type);
    FIELD(loc, "word->start_option", w, start_option);
    FIELD(loc, "word->casesens", w, casesens);
    FIELD(loc, "word->stemming", w, stemming);
    text(loc, "word->wordp", w.wordp, w.wordlen);
    FIELD(loc, "word->precision", w, precision);
    FIELD(loc, "word->rangenum", w, rangenum);
    // Only the pointer is tested, not rangenum, so a non-null range must point to at least one
    // readable element.
    if (w.range != nullptr) {
        raw(loc, "word->range->start", &w.range->start, 4);
        raw(loc, "word->range->end", &w.range->end, 4);
    }
    FIELD(loc, "word->range_dlmno", w, range_dlmno);
    FIELD(loc, "word->fld_number", w, fld_number);
    if (w.pFieldRange != nullptr) {
        raw(loc, "word->pFieldRange->fld_start_num", &w.pFieldRange->fld_start_num, 2);
        raw(loc, "word->pFieldRange->fld_end_num", &w.pFieldRange->fld_end_num, 2);
    }
    if (w.pFieldWeight != nullptr) {
        raw(loc, "word->pFieldWeight->fld_start_num", &w.pFieldWeight->fld_start_num, 2);
        raw(loc, "word->pFieldWeight->fld_end_num", &w.pFieldWeight->fld_end_num, 2);
        raw(loc, "word->pFieldWeight->weight", &w.pFieldWeight->weight, 2);
    }
    FIELD(loc, "word->mask", w, mask);
    FIELD(loc, "word->weight", w, weight);
    FIELD(loc, "word->docfreq", w, docfreq);
    FIELD(loc, "word->search_flag", w, search_flag);
}

// item_type decides which members are written. A type without a case leaves just the item number
// and the type in the trace.
void itemDump(const char* loc, const HvkItemCond& it) {
    FIELD(loc, "item->item_number", it, item_number);
    FIELD(loc, "item->item_type", it, item_type);
    switch (it.item_type) {
        case 'S':
            FIELD(loc, "item->numset_num", it, numset_num);
            // Every value gets the same literal label "item->numset_value[i]", so its position
            // shows only in the order of the lines. A zero or negative numset_num writes none.
            for (int32_t i = 0; it.numset_value != nullptr && i < it.numset_num; ++i)
                raw(loc, "item->numset_value[i]", &it.numset_value[i], 8);
            break;
        case 'B':
            text(loc, "item->bref_fname", it.bref_fname, it.bref_fname_len);
            break;
        case 'N':
            FIELD(loc, "item->num_min_value", it, num_min_value);
            FIELD(loc, "item->num_max_value", it, num_max_value);
            FIELD(loc, "item->num_min_equal", it, num_min_equal);
            FIELD(loc, "item->num_max_equal", it, num_max_equal);
            break;
        case 'C':
            text(loc, "item->char_ptr", it.char_ptr, it.char_len);
            FIELD(loc, "item->char_mask", it, char_mask);
            FIELD(loc, "item->char_precision", it, char_precision);
            FIELD(loc, "item->char_casesens", it, char_casesens);
            break;
        default:
            break;
    }
}

}  // namespace

void hvk_TraceIndexArgs(const char* loc, const char* label, const char* deref, void** handle_ptr,
                        const char* idxname, const char* idxdir) {
    if (!hvk_TraceOn()) return;
    // Taking the address of the parameter dumps the pointer's own value, which also works when it
    // is null; the next line then dumps the handle stored behind it.
    raw(loc, label, &handle_ptr, sizeof handle_ptr);
    if (handle_ptr != nullptr) raw(loc, deref, handle_ptr, sizeof *handle_ptr);
    text(loc, "idxname", idxname);
    text(loc, "idxdir", idxdir);
}

// Writes the raw bytes of the whole condition, then the scope, then the members that belong to its
// kind. A null cond leaves no line at all, unlike the rank and result dumps, which still show the
// null pointer. An unknown kind stops after the scope.
void hvk_TraceCondDump(const char* loc, const HvkSearchCond* cond) {
    if (!hvk_TraceOn() || cond == nullptr) return;
    raw(loc, "cond", cond, sizeof *cond);
    if (cond->scope != nullptr) raw(loc, "*cond.scope", cond->scope, sizeof *cond->scope);
    char label[96];
    switch (cond->kind) {
        case HVK_COND_SIMPLE: {
            const HvkSimpleOption& o = cond->simple_option;
            text(loc, "(char *)cond.simple_query", cond->simple_query);
            raw(loc, "cond.simple_option", &o, sizeof o);
            raw(loc, "cond.simple_option.Operator", &o.Operator, sizeof o.Operator);
            FIELD(loc, "cond.simple_option.casesens", o, casesens);
            FIELD(loc, "cond.simple_option.precision", o, precision);
            FIELD(loc, "cond.simple_option.rangenum", o, rangenum);
            FIELD(loc, "cond.simple_option.range_dlmno", o, range_dlmno);
            FIELD(loc, "cond.simple_option.start_option", o, start_option);
            FIELD(loc, "cond.simple_option.stemming", o, stemming);
            FIELD(loc, "cond.simple_option.mask", o, mask);
            FIELD(loc, "cond.simple_option.fld_number", o, fld_number);
            FIELD(loc, "cond.simple_option.search_flag", o, search_flag);
            rangeDump(loc, "cond.simple_option", o.range, o.rangenum);
            break;
        }
        case HVK_COND_QUERY:
        case HVK_COND_QUERY_ITEMS:
            // For HVK_COND_QUERY_ITEMS too, only the query text is spelled out; item_num and item
            // show just in the raw bytes of cond.
            text(loc, "(char *)cond.query", cond->query);
            break;
        case HVK_COND_STRUCT:
            raw(loc, "cond.struct_num", &cond->struct_num, 4);
            text(loc, "(char *)cond.struct_order", cond->struct_order);
            for (int32_t i = 0; cond->struct_word != nullptr && i < cond->struct_num; ++i) {
                const HvkWordCond& w = cond->struct_word[i];
                snprintf(label, sizeof label, "cond.struct_word[%d]", i);
                raw(loc, label, &w, sizeof w);
                wordDump(loc, w);
                // label still holds "cond.struct_word[i]" and serves as the prefix here. The
                // word's first range therefore appears twice, once from wordDump and once as
                // range[0].
                rangeDump(loc, label, w.range, w.rangenum);
            }
            break;
        case HVK_COND_ITEMS:
            raw(loc, "cond.item_num", &cond->item_num, 4);
            text(loc, "(char *)cond.item_order", cond->item_order);
            for (int32_t i = 0; cond->item != nullptr && i < cond->item_num; ++i) {
                snprintf(label, sizeof label, "cond.item[%d]", i);
                raw(loc, label, &cond->item[i], sizeof cond->item[i]);
                itemDump(loc, cond->item[i]);
            }
            break;
        case HVK_COND_MIXED:
            raw(loc, "cond.mix_num", &cond->mix_num, 4);
            text(loc, "cond.mix_order", cond->mix_order);
            for (int32_t i = 0; cond->mix != nullptr && i < cond->mix_num; ++i) {
                const HvkMixCond& m = cond->mix[i];
                snprintf(label, sizeof label, "cond.mix[%d]", i);
                raw(loc, label, &m, sizeof m);
                FIELD(loc, "mix->mix_type", m, mix_type);
                // Type 1 reads the element as a word and any other value as an item. Words in a
                // mixed condition get only their first range, since rangeDump is not called for
                // them.
                if (m.mix_type == 1)
                    wordDump(loc, m.elem.word);
                else
                    itemDump(loc, m.elem.item);
            }
            break;
        default:
            break;
    }
}

void hvk_TraceRankDump(const char* loc, const HvkRankInfo* rinfp) {
    if (!hvk_TraceOn()) return;
    raw(loc, "rinfp", &rinfp, sizeof rinfp);
    if (rinfp == nullptr) return;
    // The whole record goes out at level high, while the single fields below stay at the default
    // medium.
    raw(loc, "*rinfp", rinfp, sizeof *rinfp, HVK_TRC_HIGH);
    FIELD(loc, "rinfp->rankcount", *rinfp, rankcount);
    FIELD(loc, "rinfp->rankdoc", *rinfp, rankdoc);
    FIELD(loc, "rinfp->weight_option", *rinfp, weight_option);
    FIELD(loc, "rinfp->howto_operate", *rinfp, howto_operate);
}

void hvk_TraceResultDump(const char* loc, const HvkResult* resp) {
    if (!hvk_TraceOn()) return;
    raw(loc, "resp", &resp, sizeof resp);
    if (resp == nullptr) return;
    FIELD(loc, "resp->res_type", *resp, res_type);
    FIELD(loc, "resp->res_dataform", *resp, res_dataform);
    // The name is written only for the two file result types. strnlen stops at HVK_RES_FNAME
    // bytes, so a name without a terminator is not read beyond that.
    if (resp->res_type == HVK_RES_FILE || resp->res_type == HVK_RES_FILE_HEADER)
        text(loc, "resp->res_fname", resp->res_fname,
             static_cast<uint32_t>(strnlen(resp->res_fname, HVK_RES_FNAME)));
    // This shows the value of the handle field itself, not the memory it may refer to.
    if (resp->res_type == HVK_RES_MEMORY) FIELD(loc, "resp->res_handle_memory", *resp, res_handle_memory);
}
