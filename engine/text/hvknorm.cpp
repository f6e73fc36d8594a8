// Word normalisation: a word to the engine's key cells and back.
//
// The core routines here return the engine's return code and sub-code; the
// exported word functions copy them into the caller's status record.
#include "hvkstatus.h"
#include "hvkwnorm.h"

// Turns a word into key cells and key cells back into text, in routines that return a code pair,
// with thin wrappers that copy the pair into the status record. On the way in, a word passes a
// type check, gets a code-page descriptor built from the bare number, and is then trimmed and
// converted. The shift state links the steps: trimming hands it to the conversion, and the way
// back uses it to see whether a double-byte run is still open.
HvkRc hvk_NormalizeCellsRc(const HvkCpDesc* d, const uint8_t* text, int32_t len, uint8_t* buf,
                           int32_t bufSize, int32_t* outLen, int mode, const HvkSpecialAlpha* sa) {
    const uint8_t* first = nullptr;
    const uint8_t* last = nullptr;
    uint8_t shift = 0;
    if (len < 0) len = 0;
    // Trimming can drop a 0x0E in front of the word, so it reports the mode in shift and the
    // conversion below starts from that mode instead of reading double-byte text as single bytes.
    hvk_TrimText(text, text + len, d->codepage, mode & 0xA0, &first, &last, &shift);
    // A word of nothing but blanks is a success with length 0, not an error.
    if (!first) {
        if (bufSize > 0) buf[0] = 0;
        *outLen = 0;
        return {0, 0};
    }
    int ctl = (mode & 0x40) ? 1 : 0;
    *outLen = bufSize;
    // outLen carries the buffer's capacity in and the length out. Only the joined conversion is
    // given sa.
    int rc = (mode & 0x10) ? hvk_CpToCellsUnjoined(d, first, last, nullptr, ctl, buf, outLen, nullptr, &shift)
                           : hvk_CpToCells(d, first, last, nullptr, ctl, buf, outLen, nullptr, sa, &shift);
    if (rc != HVK_CONV_OK) return {101, 1124};
    return {0, 0};
}

HvkRc hvk_NormalizeTermRc(int cp, const uint8_t* text, int32_t len, uint8_t* buf, int32_t bufSize,
                          int32_t* outLen, int type, const HvkSpecialAlpha* sa) {
    // Stricter than hvk_NormalizeCellsRc, which takes a negative length as 0.
    if (len < 0 || (text == nullptr && len > 0)) return {HVK_RC_PARAM, 3204};
    HvkCpDesc d{};
    hvk_CpDescDefaults(&d);
    d.cp_number = static_cast<uint8_t>(cp);
    d.codepage = static_cast<uint8_t>(cp);
    d.quest_char = 0;
    d.excl_char = 0;
    // 0xE0 is trimming at both ends (0x80 and 0x20) plus ctl (0x40). 0xF0 adds 0x10, the unjoined
    // conversion, so sa has no effect for type 2.
    return hvk_NormalizeCellsRc(&d, text, len, buf, bufSize, outLen, type == 1 ? 0xE0 : 0xF0, sa);
}

HvkRc hvk_NormalizeWordRc(int cp, const uint8_t* text, int32_t len, uint8_t* buf, int32_t bufSize,
                          int32_t* outLen, int type) {
    // Tested before the text, so a wrong type gives 2685 even when the text is null as well.
    if (type != 1 && type != 2) return {2, 2685};
    return hvk_NormalizeTermRc(cp, text, len, buf, bufSize, outLen, type, nullptr);
}

HvkRc hvk_UnnormalizeWordRc(int cp, const uint8_t* cells, int32_t len, uint8_t* buf, int32_t bufSize,
                            int32_t* outLen, int type) {
    if (type != 1 && type != 2) return {2, 2686};
    HvkCpDesc d{};
    d.cp_number = static_cast<uint8_t>(cp);
    d.codepage = static_cast<uint8_t>(cp);
    uint8_t shift = 0;
    if (len < 0 || (cells == nullptr && len > 0)) return {HVK_RC_PARAM, 3205};
    int rc = hvk_CpCellsToText(&d, cells, cells + len, type == 2 ? 1 : 0, buf, bufSize, outLen, &shift);
    if (rc != HVK_CONV_OK) return {101, 2687};
    if (shift == 1) {
        // Close the open double-byte run; without room that is the same failure
        // as a text that does not fit.
        if (*outLen >= bufSize) return {101, 2687};
        buf[(*outLen)++] = 0x0F;
    }
    return {0, 0};
}

// ---------------------------------------------------------------- status forms

const HvkSpecialAlpha* hvk_SpecialAlphaOf(const HvkIndexInfo* part, HvkSpecialAlpha* out) {
    if (!part) return nullptr;
    out->digits_in_words = part->word_rule;
    // The count is capped at the 16 slots of chars, and the loop copies all 16 whatever the count.
    out->count = part->special_alpha_num > 16 ? 16 : part->special_alpha_num;
    for (int i = 0; i < 16; ++i) out->chars[i] = part->special_alpha_list[i];
    return out;
}

void hvk_NormalizeCells(const HvkCpDesc* d, const uint8_t* text, int32_t len, uint8_t* buf, int32_t buf_size,
                        int32_t* out_len, int mode, const HvkIndexInfo* part, HvkStatus* gsp) {
    HvkSpecialAlpha sa;
    HvkRc rc =
        hvk_NormalizeCellsRc(d, text, len, buf, buf_size, out_len, mode, hvk_SpecialAlphaOf(part, &sa));
    // Success is written too, as 0/0, so the record does not keep an earlier error.
    hvk_StatusSet(gsp, rc.rc, rc.sub, nullptr, nullptr, 0);
}

void hvk_NormalizeTerm(int cp, const uint8_t* text, int32_t len, uint8_t* buf, int32_t buf_size,
                       int32_t* out_len, int type, const HvkIndexInfo* part, HvkStatus* gsp) {
    HvkSpecialAlpha sa;
    HvkRc rc =
        hvk_NormalizeTermRc(cp, text, len, buf, buf_size, out_len, type, hvk_SpecialAlphaOf(part, &sa));
    hvk_StatusSet(gsp, rc.rc, rc.sub, nullptr, nullptr, 0);
}

void HVKnormalizeWord(uint8_t cp, const uint8_t* text, int32_t text_len, uint8_t* buf, int32_t buf_size,
                      int32_t* key_len, int32_t type, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkRc rc = hvk_NormalizeWordRc(cp, text, text_len, buf, buf_size, key_len, type);
        hvk_StatusSet(gsp, rc.rc, rc.sub, nullptr, nullptr, 0);
    });
}

void HVKunnormalizeWord(uint8_t cp, const uint8_t* cells, int32_t cells_len, uint8_t* buf, int32_t buf_size,
                        int32_t* text_len, int32_t type, HvkStatus* gsp) {
    hvk_ExportGuard(gsp, [&] {
        HvkRc rc = hvk_UnnormalizeWordRc(cp, cells, cells_len, buf, buf_size, text_len, type);
        hvk_StatusSet(gsp, rc.rc, rc.sub, nullptr, nullptr, 0);
    });
}
