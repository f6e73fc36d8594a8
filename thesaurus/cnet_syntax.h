/* The bytes a definition file's syntax uses in a code page: marks,
 * keywords, blanks, line ends and digits. Code page numbers 10 to 15 and
 * 25 to 33 are EBCDIC; all others use the ASCII-based bytes. */
#ifndef CNET_SYNTAX_H
#define CNET_SYNTAX_H

#include <stddef.h>
#include <stdint.h>

#include "cnet_format.h"

enum { CNET_KEYWORD_MAX = 16 };

struct CnetKeyword {
    uint8_t text[CNET_KEYWORD_MAX]; /* in the code page's bytes */
    int length;
    HvkCNETRelation rel;
    bool userNumber; /* may carry "(n)" */
};

struct CnetSyntax {
    bool ebcdic;
    uint8_t strengthMark;
    uint8_t headMark;
    uint8_t relationMark;
    uint8_t comment1;
    uint8_t comment2;
    uint8_t open;
    uint8_t close;
    uint8_t blank;       /* the blank the writer uses */
    uint8_t plus, minus; /* signs of numbers */
    uint8_t zero;        /* the digit 0; digits follow it */
    CnetKeyword words;   /* ":WORDS" */
    CnetKeyword blockKeywords[2];
    CnetKeyword relationKeywords[4];
};

/* The syntax of code page number cp (1..36). */
const CnetSyntax* cnet_SyntaxOf(uint8_t cp);

inline bool cnet_IsBlank(const CnetSyntax* s, uint8_t b) {
    return s->ebcdic ? (b <= 13 || (b >= 16 && b <= 64)) : (b <= 32 || b == 127);
}
inline bool cnet_IsLineEnd(const CnetSyntax* s, uint8_t b) {
    return s->ebcdic ? (b == 13 || b == 21 || b == 37) : (b == 10 || b == 13);
}
/* The second byte of a two-byte line end whose first byte is 13. */
inline bool cnet_IsLineEndTail(const CnetSyntax* s, uint8_t b) {
    return s->ebcdic ? (b == 21 || b == 37) : b == 10;
}
inline bool cnet_IsDigit(const CnetSyntax* s, uint8_t b) { return b >= s->zero && b <= s->zero + 9; }

/* A decimal number as the C library's atoi reads it (leading blanks, a
 * sign, digits up to the first other byte), in the code page's bytes.
 * *end receives the position after the digits; the value saturates. */
int64_t cnet_ParseNumber(const CnetSyntax* s, const uint8_t* p, const uint8_t* e, const uint8_t** end);

/* Writes v in decimal in the code page's digits; returns the length. */
int cnet_FormatNumber(const CnetSyntax* s, int64_t v, uint8_t* out);

#endif
