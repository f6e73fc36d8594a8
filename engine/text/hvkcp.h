// Engine code pages, character cells and the text routines over them.
//
// Engine code pages are numbered 1..37 (a numbering of their own, not CCSIDs);
// every text routine is chosen per number from constant routine tables, so
// callers never test the code page themselves. Numbers outside 1..37 are
// rejected by the entry points before any routine here runs.
//
// Cells: converted text is an array of fixed-size cells, 3 bytes for code
// pages 34 and 37 (UTF-8), 2 bytes for all others. The last byte of a cell is
// its class byte when it is below 0x40; a cell whose last byte is 0x40 or more
// carries a multi-byte character unchanged and has no class. A lower-case
// letter's cell holds the upper-case letter with class 2, so that only the
// class byte tells the case. The blank cell is (0x20, 5), in three-byte cells
// (0x20, 0x20, 5).
//
// All routines are reentrant: their only state is in the caller's arguments
// (shift state, continuation, position maps).
#pragma once

#include <cstddef>
#include <cstdint>

// Code page descriptor, carried by value or pointer into every text routine.
struct HvkCpDesc {
    uint8_t cp_number;   // read by the Korean-capability test
    uint8_t codepage;    // read by every dispatcher and the cell size
    uint8_t quest_char;  // sentence ends in document intake
    uint8_t excl_char;
    uint8_t stop_char;
    uint8_t blank_char;  // joins converted text pieces
    uint8_t delim_char;  // splits a document text into pieces
};
static_assert(sizeof(HvkCpDesc) == 7);

enum : uint8_t {
    HVK_CLS_UPPER = 1,
    HVK_CLS_LOWER = 2,
    HVK_CLS_NOCASE = 3,
    HVK_CLS_SYMBOL = 4,
    HVK_CLS_BLANK = 5,
    HVK_CLS_DIGIT = 6,
    HVK_CLS_TURKISH_I = 7,
    HVK_CLS_STOP = 9,
    HVK_CLS_ITEM_LOW = 10,
    HVK_CLS_ITEM_HIGH = 11,
    HVK_CLS_LENGTH = 0x1F,
    HVK_CLS_NONE = 0xFF,
};

// The part of an index's information that the text routines read: the
// digits-in-words flag (word rule), then the special alphabet (up to 16
// printable ASCII punctuation characters that count as letters).
struct HvkSpecialAlpha {
    uint8_t digits_in_words;
    uint8_t count;
    uint8_t chars[16];
};

// A position map of a to-cells call: for each source position (ascending),
// the conversion fills the output position where the character that starts
// at or after it begins.
struct HvkPosMap {
    int32_t count;
    const uint8_t* const* src;
    uint8_t** out;
    int32_t next;  // next entry to fill
};
struct HvkPosMaps {
    HvkPosMap map[2];
};

// The text that follows the current piece, for a voiced mark that completes
// a half-width katakana at the very end of the piece. Routines that use the
// mark advance pos past it; they never read at or beyond end.
struct HvkCont {
    const uint8_t* pos;
    const uint8_t* end;
};

// Return values of the conversions.
enum : int { HVK_CONV_OK = 0, HVK_CONV_FULL = 8 };

// A return code and sub-code of the engine's vocabulary.
struct HvkRc {
    int32_t rc;
    int32_t sub;
};

// ---------------------------------------------------------------- code pages

void hvk_CpDescDefaults(HvkCpDesc* d);
int hvk_CharCellSize(const HvkCpDesc* d);

// Class letter ('A', 'N', 'B', 'S', 'O') of the character at p; *next gets
// the byte after it (the end when it is cut off, or a position in the
// continuation when a voiced mark was taken from there).
int hvk_CpNextCharClass(int cp, const uint8_t* p, const uint8_t** next, const uint8_t* end, HvkCont* cont,
                        int ctlBlank, const HvkSpecialAlpha* sa, uint8_t* shift);

using HvkMarkRoutine = int32_t (*)(uint8_t* cells, int32_t len, int32_t cellSize);
int32_t hvk_MarkWordChars(uint8_t* cells, int32_t len, int32_t cellSize);
int32_t hvk_MarkMultiByteCells(uint8_t* cells, int32_t len, int32_t cellSize);
HvkMarkRoutine hvk_MarkRoutineFor(int cp);

bool hvk_CpIsFullStop(const HvkCpDesc* d, const uint8_t* cell);
/* Sets firsts[a] and seconds[b] for the first two bytes a, b of the code
 * page's full stop cell. */
void hvk_CpFullStopBytes(const HvkCpDesc* d, uint8_t* firsts, uint8_t* seconds);
bool hvk_CpIsKoreanCapable(const HvkCpDesc* d);

// What a three-byte cell is to the character a reader sees.
enum : uint8_t {
    // It continues the character before it: a mark, a joiner, a variation
    // selector, or a later cell of a four-byte character outside plane 2.
    HVK_CLUSTER_EXTEND = 1,
    // The zero-width joiner: the character after it joins the one before.
    HVK_CLUSTER_ZWJ = 2,
    // The second and the third cell of a regional indicator.
    HVK_CLUSTER_RI_SECOND = 4,
    HVK_CLUSTER_RI_THIRD = 8,
};
uint8_t hvk_U8CellCluster(const uint8_t* cell);
// The cells of three bytes under which indexes built before letters of one
// case folding shared a cell hold the letter of this cell (its class
// kept), up to max; their number.
int32_t hvk_U8LegacyForms(const uint8_t* cell, uint8_t (*forms)[3], int32_t max);

// One syllable-unit record of a Korean word.
struct HvkKoreanUnit {
    int32_t used;
    uint8_t cell[3];  // the syllable in its other spacing form
    uint8_t pad;
    uint16_t weight;  // 100 for the first cell, 80 for the others
    uint8_t rest[122];
};
static_assert(sizeof(HvkKoreanUnit) == 132);

// Syllable units of a word (type 'W') of the Korean-capable code pages;
// *units is cleared first and stays null when no cell is a syllable (or for
// other code pages and types). Allocation failure: 11 with sub-code 1997
// (code page 3), 1998 (13) or 1999 (34, 37).
HvkRc hvk_CpKoreanUnits(const HvkCpDesc* d, char type, const uint8_t* cells, int32_t len, int precision,
                        HvkKoreanUnit** units);
void hvk_KoreanUnitsFree(HvkKoreanUnit** units);

using HvkKoreanMarkRoutine = int (*)(const HvkCpDesc* d, const uint8_t* wordStart, const uint8_t* cell);
int hvk_CpKoreanMark(const HvkCpDesc* d, const uint8_t* wordStart, const uint8_t* cell);
HvkKoreanMarkRoutine hvk_CpKoreanMarkRoutine(const HvkCpDesc* d);
/* lead[b] is 1 where the mark routine can answer 'M' for a cell whose first
 * byte is b, else 0: a cell of any other first byte is no mark. */
void hvk_CpKoreanMarkLeads(const HvkCpDesc* d, uint8_t lead[256]);

// ---------------------------------------------------------------- conversion

// Text to cells. *len is the output capacity on entry and the bytes written
// on return; 0 when all text was converted, 8 when the output filled first.
int hvk_CpToCells(const HvkCpDesc* d, const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctlBlank,
                  uint8_t* out, int32_t* len, HvkPosMaps* maps, const HvkSpecialAlpha* sa, uint8_t* shift);
// The same without Korean joining, position maps (3, 13, 34, 37) and special
// alphabet (34, 37): for values that keep their blanks.
int hvk_CpToCellsUnjoined(const HvkCpDesc* d, const uint8_t* s, const uint8_t* e, HvkCont* cont, int ctlBlank,
                          uint8_t* out, int32_t* len, HvkPosMaps* maps, uint8_t* shift);
// Cells back to text; raw leaves joined Korean syllables joined.
int hvk_CpCellsToText(const HvkCpDesc* d, const uint8_t* cs, const uint8_t* ce, int raw, uint8_t* out,
                      int32_t cap, int32_t* outLen, uint8_t* shift);
// Single-byte character whose cell this is, 0 when none. For code pages 15
// and 25..33 a class byte 2 of the cell is changed to 1 in place.
uint8_t hvk_CpCellToByte(const HvkCpDesc* d, uint8_t* cell);

// ---------------------------------------------------------------- scanning

int hvk_TrimText(const uint8_t* s, const uint8_t* e, int cp, int flags, const uint8_t** first,
                 const uint8_t** last, uint8_t* shift);
int hvk_TrimTextCells(const uint8_t* s, const uint8_t* e, int flags, const uint8_t** first,
                      const uint8_t** last, int limit, const uint8_t* blank, int blankLen);

using HvkWordCellScanner = int (*)(uint8_t* cells, const uint8_t* end, int cellSize, uint8_t** start,
                                   uint8_t** wend, uint8_t** next);
int hvk_NextWordCells(uint8_t* cells, const uint8_t* end, int cellSize, uint8_t** start, uint8_t** wend,
                      uint8_t** next);
int hvk_NextWordCellsDigits(uint8_t* cells, const uint8_t* end, int cellSize, uint8_t** start, uint8_t** wend,
                            uint8_t** next);
int hvk_NextTermCells(uint8_t* cells, const uint8_t* end, int cellSize, uint8_t** start, uint8_t** wend,
                      uint8_t** next);
// Indexed by the digits-in-words setting.
extern const HvkWordCellScanner hvk_WordCellScanners[2];

using HvkWordCharScanner = int32_t (*)(const uint8_t* text, const uint8_t* end, HvkCont* cont, int cp,
                                       int ctlBlank, const uint8_t** start, const uint8_t** wend,
                                       const uint8_t** next, const HvkSpecialAlpha* sa, uint8_t* shift,
                                       uint8_t* outShift);
int32_t hvk_NextWordChars(const uint8_t* text, const uint8_t* end, HvkCont* cont, int cp, int ctlBlank,
                          const uint8_t** start, const uint8_t** wend, const uint8_t** next,
                          const HvkSpecialAlpha* sa, uint8_t* shift, uint8_t* outShift);
int32_t hvk_NextWordCharsDigits(const uint8_t* text, const uint8_t* end, HvkCont* cont, int cp, int ctlBlank,
                                const uint8_t** start, const uint8_t** wend, const uint8_t** next,
                                const HvkSpecialAlpha* sa, uint8_t* shift, uint8_t* outShift);
extern const HvkWordCharScanner hvk_WordCharScanners[2];

int hvk_TextStartsWithWordChar(int cp, const uint8_t* p, const uint8_t** next, const uint8_t* end,
                               int ctlBlank, const HvkSpecialAlpha* info, uint8_t* shift);
// last: the raw bytes of the previous piece's last character (lastEnd their
// end); cell: the last cell already written.
int hvk_CellsEndWithWordChar(const HvkCpDesc* d, const uint8_t* last, const uint8_t* lastEnd,
                             const uint8_t** next, const uint8_t* cell, int cellSize, int ctlBlank,
                             const HvkSpecialAlpha* info, uint8_t* shift);

void hvk_CpCharToCell(const HvkCpDesc* d, uint8_t* dest, uint8_t ch, const HvkSpecialAlpha* sa);
int hvk_CpCellIsChar(const HvkCpDesc* d, const uint8_t* cell, uint8_t ch, const HvkSpecialAlpha* sa);
int hvk_MaskCellIsWordChar(const HvkCpDesc* d, const uint8_t* cell);

void hvk_CellSetMark(uint8_t type, uint8_t* cell, uint8_t mark, int32_t cellSize);
int32_t hvk_CellTestMark(uint8_t type, const uint8_t* cell, uint8_t mark, int32_t cellSize);

int hvk_ItemLowCell(int cellSize, uint8_t* dest, int itemNo);
int hvk_ItemHighCell(int cellSize, uint8_t* dest, int itemNo);
// value: the 8 bytes of num_value, most significant first.
int hvk_ItemKeyNum(const uint8_t* value, int itemNo, int unitSize, uint8_t* buf);
int hvk_LengthCell(uint8_t* dest, int32_t length, int cellSize);
void hvk_SkipToUnitEnd(const HvkCpDesc* d, const uint8_t* cells, int32_t* offset, int32_t len);

// A decimal number of a numeric item term: optional sign, digits with at
// most one decimal point '.', optional exponent 'E' or 'e' with optional sign
// and digits, at least one digit, at most 31 characters. Converted without
// regard to the process locale. False for any other text and for values
// outside the range of a double.
bool hvk_ParseItemNumber(const char* s, size_t len, double* out);

// ---------------------------------------------------------------- normalisation

// Trims and converts a word into key cells (mode: 0x80 trim leading, 0x20
// trailing blanks, 0x40 control bytes as blanks, 0x10 unjoined conversion).
// *outLen receives the bytes written. Failure: 101/1124.
HvkRc hvk_NormalizeCellsRc(const HvkCpDesc* d, const uint8_t* text, int32_t len, uint8_t* buf,
                           int32_t bufSize, int32_t* outLen, int mode, const HvkSpecialAlpha* sa);
// Type 1 (full text) mode 0xE0, any other 0xF0.
HvkRc hvk_NormalizeTermRc(int cp, const uint8_t* text, int32_t len, uint8_t* buf, int32_t bufSize,
                          int32_t* outLen, int type, const HvkSpecialAlpha* sa);
// The two word functions without the status record: 2/2685, 2/2686, 101/2687.
HvkRc hvk_NormalizeWordRc(int cp, const uint8_t* text, int32_t len, uint8_t* buf, int32_t bufSize,
                          int32_t* outLen, int type);
HvkRc hvk_UnnormalizeWordRc(int cp, const uint8_t* cells, int32_t len, uint8_t* buf, int32_t bufSize,
                            int32_t* outLen, int type);
