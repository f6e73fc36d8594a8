// Character tables of the engine code pages, generated at build time by
// engine/text/gen/hvkgentab from ICU (see the derivation rules there). Included
// only by the code-page and conversion sources.
#pragma once

// UTF-8 (code pages 34, 37); cells are three bytes.
extern const unsigned char hvk_u8_two[30 * 64 * 3];    // leads 0xC2..0xDF x second 0x80..0xBF
extern const unsigned char hvk_u8_e0tib[4 * 64 * 3];   // 0xE0 0xBC..0xBF x third
extern const unsigned char hvk_u8_e1mong[3 * 64 * 3];  // 0xE1 0xA0..0xA2 x third
extern const unsigned char hvk_u8_e183[64 * 3];        // 0xE1 0x83 x third
extern const unsigned char hvk_u8_e1ext[8 * 64 * 3];   // 0xE1 0xB8..0xBF x third
// Pairs (new first two bytes, old first two bytes) of the letters that case
// folding moved, sorted.
extern const unsigned hvk_u8_legacy_count;
extern const unsigned char hvk_u8_legacy[];
// Code points (big-endian, sorted) of the three-byte characters that
// continue the character before them.
extern const unsigned hvk_u8_extend_count;
extern const unsigned char hvk_u8_extend[];
extern const unsigned char hvk_u8_ef[5 * 64 * 3];  // 0xEF 0xB9, 0xBC..0xBF x third

// ASCII tables (0x20..0x7F, two-byte cells) of the ASCII-based double-byte
// code pages; 4 and 9 share the GBK table.
extern const unsigned char hvk_asc_sjis[96 * 2];
extern const unsigned char hvk_asc_big5[96 * 2];
extern const unsigned char hvk_asc_kor[96 * 2];
extern const unsigned char hvk_asc_gbk[96 * 2];
extern const unsigned char hvk_asc_eucjp[96 * 2];
extern const unsigned char hvk_asc_euctw[96 * 2];
// Full-width katakana pairs: Shift-JIS bytes 0xA0..0xDF, EUC 0x8E 0xA0..0xE4;
// (0, 0) where none.
extern const unsigned char hvk_kana_sjis[64 * 2];
extern const unsigned char hvk_kana_eucjp[69 * 2];

// Single-byte cell tables (bytes 0x40..0xFF) of the EBCDIC code pages:
// double-byte code pages 10..14, single-byte code pages 15, 25..33.
extern const unsigned char hvk_ebc_mixed[5 * 192 * 2];
extern const unsigned char hvk_ebc_single[10 * 192 * 2];
// Reverse tables of 15, 25..33: letters outside A..Z have class 5 there.
extern const unsigned char hvk_ebc_single_rev[10 * 192 * 2];

// Range tables of code pages 6, 7, 8, 16..24: per code page 256 class bytes
// (0 outside every range) and 256 fold bytes (0: the byte keeps itself).
extern const unsigned char hvk_sb_ranges[12 * 512];
// Code page 5: first byte of the swapped cells of bytes 0x80..0xFF.
extern const unsigned char hvk_pc_high[128];
