/* Exported key and position entry points. Only HVKgetKeyInfo runs in the
 * entry-point frame; the iterator exports reset the return code alone. */
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "hvkframe.h"
#include "hvkiter.h"
#include "hvkstatus.h"
#include "hvkwnorm.h"

#define LOC HVK_LOC("hvkkcall.cpp")

namespace {

// The longest name that passes has 2047 characters. The pointer is read at once, so callers must
// have ruled out null first.
bool badName(const char* name) { return hvk_IndexNameCheck(name) != 0 || strlen(name) >= 2048; }

// The close and the free report into a status of their own, so both run even when gsp already
// carries a failure, and hvk_StatusKeepFirst merges each outcome into gsp. oi may still hold null
// here, since callers also come this way after a failed open.
void closeIndex(HvkOpenIndex** oi, HvkStatus* gsp) {
    HvkStatus own{};
    hvk_IndexCloseForSearch(oi, &own, 0);
    hvk_StatusKeepFirst(gsp, &own);
    hvk_IndexFreeForSearch(oi, &own);
    hvk_StatusKeepFirst(gsp, &own);
}

// Argument failures of the iterator exports touch the two codes alone.
void param(HvkStatus* gsp, int32_t errcode) {
    gsp->retcode = HVK_RC_PARAM;
    gsp->errcode = errcode;
}

}  // namespace

// Opens the index, normalizes the word of kinfp the way the index did it, has hvk_GetKeyInfo look
// it up and closes the index again, all within one call. lNumKeyRec is written on success alone,
// so after a failure it still holds what the caller had put there.
HVK_CAPI void HVKgetKeyInfo(const char* idxname, const char* idxdir, HvkKeyInfo* kinfp,
                            uint32_t* number_of_documents, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkFrame f("HVKgetKeyInfo start", "HVKgetKeyInfo end", gsp);
        f.start(LOC);
        HvkFrame::argText(LOC, "(const char *)idxname", idxname);
        HvkFrame::argText(LOC, "(const char *)idxdir", idxdir);
        HvkFrame::argPtr(LOC, "kinfp", kinfp);
        // The trace runs before the arguments are checked, so kinfp needs its own null test before
        // its fields are read.
        if (kinfp != nullptr) {
            HvkFrame::argText(LOC, "kinfp->pszWord", kinfp->pszWord);
            HvkFrame::argU8(LOC, "kinfp->ucCodepage", kinfp->ucCodepage);
        }
        HvkFrame::argPtr(LOC, "number_of_documents", number_of_documents);
        HvkFrame::argPtr(LOC, "gsp", gsp);
        f.started();
        f.clearStatus();
        // The work sits in an inner lambda so that an early return still reaches the end trace and
        // the output values below it.
        [&] {
            if (idxname == nullptr || idxdir == nullptr || kinfp == nullptr || kinfp->pszWord == nullptr ||
                number_of_documents == nullptr)
                return param(gsp, 2689);
            // Every reserved byte has to be zero; one that is not refuses the call before an index
            // is opened.
            for (uint8_t b : kinfp->rsv)
                if (b != 0) return (void)hvk_StatusSet(gsp, HVK_RC_RSV_FIELD, 1715, nullptr, nullptr, 0);
            if (badName(idxname))
                return (void)hvk_StatusSet(gsp, HVK_RC_INDEXNAME, 2690, nullptr, nullptr, 0);
            HvkOpenIndex* oi = nullptr;
            HvkIndexInfo info;
            hvk_IndexOpenForSearch(&oi, idxname, idxdir, "KPLQ", "MRNS", "Full", "Item", nullptr, &info,
                                   nullptr, 1, gsp, 0);
            // info counts only after a successful open, hence the test of retcode first. The word
            // is normalized under the codepage of the index, so a caller who states another one is
            // refused.
            if (gsp->retcode == 0 && info.codepage != kinfp->ucCodepage)
                hvk_StatusSet(gsp, HVK_RC_CODEPAGE, 2691, nullptr, nullptr, 0);
            if (gsp->retcode == 0) {
                HvkCpDesc d{};
                d.cp_number = d.codepage = info.codepage;
                int16_t textCell = (int16_t)hvk_CharCellSize(&d);
                int32_t len = (int32_t)strlen(kinfp->pszWord);
                // One cell for each input byte and a spare byte, so that an empty word still has a
                // buffer: 5 bytes with a cell size of 2 give 11 bytes, 0 bytes give 1.
                std::vector<uint8_t> cells((size_t)len * (size_t)textCell + 1);
                int32_t n = 0;
                hvk_NormalizeTerm(info.codepage, reinterpret_cast<const uint8_t*>(kinfp->pszWord), len,
                                  cells.data(), (int32_t)cells.size(), &n, info.purpose, &info, gsp);
                if (gsp->retcode == 0)
                    kinfp->lNumKeyRec =
                        hvk_GetKeyInfo(oi, cells.data(), n, hvk_WordCellScanners[info.word_rule ? 1 : 0],
                                       textCell, number_of_documents, gsp);
            }
            // Reached after a failed open, a codepage mismatch and a failed normalization alike,
            // so no path beyond the open skips the close.
            closeIndex(&oi, gsp);
        }();
        f.end(LOC);
        if (kinfp != nullptr) HvkFrame::argI32(LOC, "kinfp->lNumKeyRec", kinfp->lNumKeyRec);
        // The caller's array must have two elements: both are read here, even when the call
        // failed.
        if (number_of_documents != nullptr) {
            HvkFrame::argI32(LOC, "number_of_documents[0]", (int32_t)number_of_documents[0]);
            HvkFrame::argI32(LOC, "number_of_documents[1]", (int32_t)number_of_documents[1]);
        }
        f.endStatus(LOC);
    });
}

// On success the open index belongs to the iterator until HVKkeyIteratorTerm takes it back and
// closes it; on failure it is closed here. Nothing is stored in *it before hvk_KeyIteratorInit
// runs, so callers have to judge the outcome by gsp and not by the pointer.
HVK_CAPI void HVKkeyIteratorInitEx(const char* idxname, const char* idxdir, int32_t kind, HvkKeyIterator** it,
                                   HvkKeyIterator** suppIt, int32_t firstKey, int32_t lastKey,
                                   HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        if (idxname == nullptr || idxdir == nullptr || it == nullptr) return param(gsp, 2699);
        gsp->retcode = 0;
        if (badName(idxname)) return (void)hvk_StatusSet(gsp, HVK_RC_INDEXNAME, 2700, nullptr, nullptr, 0);
        // A start below zero is allowed down to -HVK_SPECIAL_KEYS. A range of one key is valid: 5
        // to 5 passes, while 6 to 5 is refused with 2701.
        if (firstKey < -HVK_SPECIAL_KEYS || firstKey > lastKey) return param(gsp, 2701);
        HvkOpenIndex* oi = nullptr;
        HvkIndexInfo info;
        // Kind 2 opens the index with mode 2 and receives info through the second of two output
        // arguments. Exactly one of the two is non-null, so the code below reads the same variable
        // in both cases.
        bool item = kind == 2;
        hvk_IndexOpenForSearch(&oi, idxname, idxdir, "KPLQ", "MRNS", "Full", "Item", nullptr,
                               item ? nullptr : &info, item ? &info : nullptr, item ? 2 : 1, gsp, 0);
        if (gsp->retcode != 0) {
            closeIndex(&oi, gsp);
            return;
        }
        hvk_KeyIteratorInit(it, suppIt, oi, &info, kind, firstKey, lastKey);
        // A null iterator is reported as lack of memory, and the index it would have owned has to
        // be closed here.
        if (*it == nullptr) {
            hvk_StatusSet(gsp, HVK_RC_MEMORY, 1694, nullptr, nullptr, 0);
            // The supplementary iterator may exist although the main one does not. It is freed and
            // set to null so that the caller keeps no dangling pointer.
            if (suppIt != nullptr) {
                free(*suppIt);
                *suppIt = nullptr;
            }
            closeIndex(&oi, gsp);
        }
    });
}

// Asks for keys 0 to the largest int32_t, which leaves out the negative key numbers, and for no
// supplementary iterator.
HVK_CAPI void HVKkeyIteratorInit(const char* idxname, const char* idxdir, int32_t kind, HvkKeyIterator** it,
                                 HvkStatus* gsp) {
    hvk_ExportGuard(gsp,
                    [&] { HVKkeyIteratorInitEx(idxname, idxdir, kind, it, nullptr, 0, 0x7FFFFFFF, gsp); });
}

HVK_CAPI void HVKkeyIteratorTerm(HvkKeyIterator* it, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        if (it == nullptr) return param(gsp, 2692);
        gsp->retcode = 0;
        // hvk_KeyIteratorTerm hands back the index that the iterator held; it is closed last, and
        // a failure of the close still reaches gsp.
        HvkOpenIndex* oi = nullptr;
        hvk_KeyIteratorTerm(it, &oi);
        closeIndex(&oi, gsp);
    });
}

// Returns from the enclosing lambda when p is null, so it fits only where a variable gsp is in
// scope. result may be left empty, which gives the plain return a void lambda needs.
#define HVK_ITER_CHECK(p, code, result) \
    do {                                \
        if ((p) == nullptr) {           \
            param(gsp, code);           \
            return result;              \
        }                               \
        gsp->retcode = 0;               \
    } while (0)

// A null iterator also yields 0, so a caller that must tell an error from the end of the keys has
// to look at retcode.
HVK_CAPI int32_t HVKkeyIterator_HasMoreKeys(HvkKeyIterator* it, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HVK_ITER_CHECK(it, 2693, 0);
        return hvk_KeyIteratorHasMoreKeys(it);
    });
}

HVK_CAPI int32_t HVKkeyIterator_GetNextKey(HvkKeyIterator* it, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HVK_ITER_CHECK(it, 2694, 0);
        return hvk_KeyIteratorGetNextKey(it, gsp);
    });
}

HVK_CAPI int32_t HVKkeyIterator_SearchKeyString(HvkKeyIterator* it, const uint8_t* text, int32_t len,
                                                HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        // Several conditions are folded into the one pointer the macro tests: a null iterator or a
        // length of -1 turns it into null and gives 2695. A length of 0 with a valid text passes.
        HVK_ITER_CHECK(it != nullptr && len >= 0 ? text : nullptr, 2695, 0);
        return hvk_KeyIteratorSearchKeyString(it, text, len, gsp);
    });
}

HVK_CAPI void HVKkeyIterator_GetKeyString(HvkKeyIterator* it, uint8_t* buf, int32_t bufLen, int32_t* outLen,
                                          HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HVK_ITER_CHECK(it != nullptr && outLen != nullptr ? buf : nullptr, 2696, );
        hvk_KeyIteratorGetKeyString(it, buf, bufLen, outLen, gsp);
    });
}

HVK_CAPI int32_t HVKkeyIterator_GetDocumentCount(HvkKeyIterator* it, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HVK_ITER_CHECK(it, 2697, 0);
        // Takes no status, unlike the Ex variant below, so past the null check this call has no
        // way to put an error into gsp.
        return hvk_KeyIteratorGetDocumentCount(it);
    });
}

HVK_CAPI int32_t HVKkeyIterator_GetHitCount(HvkKeyIterator* it, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HVK_ITER_CHECK(it, 2698, 0);
        return hvk_KeyIteratorGetHitCount(it, gsp);
    });
}

HVK_CAPI uint8_t HVKkeyIterator_GetKeyType(HvkKeyIterator* it, HvkStatus* gsp) {
    return hvk_ExportGuard<uint8_t>(gsp, 0, [&]() -> uint8_t {
        HVK_ITER_CHECK(it, 2702, 0);
        return hvk_KeyIteratorGetKeyType(it);
    });
}

HVK_CAPI int32_t HVKkeyIterator_GetDocumentCountEx(HvkKeyIterator* it, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HVK_ITER_CHECK(it, 2703, 0);
        return hvk_KeyIteratorGetDocumentCountEx(it, gsp);
    });
}

// There is no length argument: buf must have at least HVK_ITEM_STRING_BYTES bytes, the size passed
// on below.
HVK_CAPI void HVKkeyIterator_GetItemString(HvkKeyIterator* it, uint8_t* buf, int32_t* outLen,
                                           HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HVK_ITER_CHECK(it != nullptr && outLen != nullptr ? buf : nullptr, 2704, );
        hvk_KeyIteratorGetItemString(it, buf, HVK_ITEM_STRING_BYTES, outLen);
    });
}

HVK_CAPI void HVKkeyIterator_GetItem(HvkKeyIterator* it, uint8_t* itemType, int32_t* itemNo, uint8_t* buf,
                                     int32_t bufLen, int32_t* outLen, double* value, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        bool ok = it != nullptr && itemType != nullptr && itemNo != nullptr && outLen != nullptr &&
                  value != nullptr;
        HVK_ITER_CHECK(ok ? buf : nullptr, 2705, );
        hvk_KeyIteratorGetItem(it, itemType, itemNo, buf, bufLen, outLen, value, gsp);
    });
}

HVK_CAPI void HVKposIteratorInitEx(HvkPosIterator** pit, HvkKeyIterator* it, uint32_t firstDoc,
                                   uint32_t lastDoc, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        if (it == nullptr || pit == nullptr) return param(gsp, 2711);
        // The largest lastDoc accepted is 0x7FFFFFFE; firstDoc may equal it. Both argument checks
        // come before retcode is reset and before *pit is touched.
        if (lastDoc < firstDoc || lastDoc >= 0x7FFFFFFFu) return param(gsp, 2712);
        gsp->retcode = 0;
        hvk_PosIteratorInit(pit, it, firstDoc, lastDoc, gsp);
    });
}

HVK_CAPI void HVKposIteratorInit(HvkPosIterator** pit, HvkKeyIterator* it, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        // Cleared first, so that the caller holds null if the extended call refuses its arguments.
        // The range passed on is the widest that call accepts.
        if (pit != nullptr) *pit = nullptr;
        HVKposIteratorInitEx(pit, it, 0, 0x7FFFFFFE, gsp);
    });
}

HVK_CAPI void HVKposIteratorTerm(HvkPosIterator* pit, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HVK_ITER_CHECK(pit, 2706, );
        hvk_PosIteratorTerm(pit, gsp);
    });
}

HVK_CAPI int32_t HVKposIterator_HasMorePoss(HvkPosIterator* pit, HvkStatus* gsp) {
    return hvk_ExportGuard<int32_t>(gsp, 0, [&]() -> int32_t {
        HVK_ITER_CHECK(pit, 2707, 0);
        return hvk_PosIteratorHasMorePoss(pit, gsp);
    });
}

HVK_CAPI void HVKposIterator_GetNextPos(HvkPosIterator* pit, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HVK_ITER_CHECK(pit, 2708, );
        hvk_PosIteratorGetNextPos(pit, gsp);
    });
}

HVK_CAPI uint32_t HVKposIterator_GetDocumentNumber(HvkPosIterator* pit, HvkStatus* gsp) {
    return hvk_ExportGuard<uint32_t>(gsp, 0, [&]() -> uint32_t {
        // The error value is not 0 because 0 is a valid document number; 0xFFFFFFFF lies above
        // every lastDoc that HVKposIteratorInitEx lets through.
        HVK_ITER_CHECK(pit, 2709, 0xFFFFFFFFu);
        return hvk_PosIteratorGetDocumentNumber(pit);
    });
}

HVK_CAPI uint32_t HVKposIterator_GetDocumentPosition(HvkPosIterator* pit, HvkStatus* gsp) {
    return hvk_ExportGuard<uint32_t>(gsp, 0, [&]() -> uint32_t {
        HVK_ITER_CHECK(pit, 2710, 0xFFFFFFFFu);
        return hvk_PosIteratorGetDocumentPosition(pit);
    });
}
