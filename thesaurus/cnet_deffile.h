/* Thesaurus definition files: the reader that turns a file into blocks and
 * the writer of blocks.
 *
 * A file is a sequence of blocks, one line each item, at most 255 bytes a
 * line (line end included; longer lines are cut with hvkC701W):
 *   :WORDS[:SYNONYM | :RELATED[(n)]]      the block head
 *   term [:strength]                      a plain member
 *   .KEYWORD[(n)] term [:strength]        a relation member
 * with comment lines beginning with '*' or '#' in the first column, blank
 * lines, and the EBCDIC bytes of all of these for EBCDIC code pages.
 * Terms are at most 64 bytes and are held normalized for the dictionary's
 * code page (1 to 192 bytes) whose display form keeps a character for
 * each of the normalized form's (else reason 7 at the term's line);
 * strengths are 1 to 100 (100 when absent).
 *
 * The reader drops blocks without plain members (hvkC702W) or without any
 * relation (hvkC703W) and repeated words of a block (hvkC705W, the one of
 * the highest line stays); errors are 567 with a reason 1 to 10 and the
 * line. The writer ends every line with CR LF; the reader takes CR LF, LF
 * and CR alike. */
#ifndef CNET_DEFFILE_H
#define CNET_DEFFILE_H

#include <stdint.h>
#include <stdio.h>

#include "cnet_format.h"
#include "cnet_status.h"
#include "cnet_syntax.h"

enum { CNET_LINE_MAX = 255, CNET_DEF_TERM_MAX = 64 };

/* One member of the block being read; its term lies in the reader's text
 * buffer. */
struct CnetMember {
    int32_t offset;
    int32_t length;
    uint32_t line;
    uint8_t strength;
    HvkCNETRelation rel; /* (255, 0) for a plain member */
    uint8_t zero;
};
static_assert(sizeof(CnetMember) == 16, "CnetMember size");

struct HvkCNETDefReader {
    FILE* fp;
    uint8_t kind;
    uint8_t format;
    uint8_t cp;
    const CnetSyntax* syntax;
    char path[CNET_PATH_FIELD];
    uint8_t line[CNET_LINE_MAX];
    int32_t lineStart; /* the current line, trimmed */
    int32_t lineLength;
    bool haveLine; /* a current line not yet consumed */
    bool atEnd;
    bool lastCR; /* the last line ended with the first byte of a CR LF pair */
    uint32_t lineNumber;
    uint32_t headLine;
    HvkCNETRelation rel; /* the block's relation */
    CnetMember* members; /* plain members first once a block is returned */
    int32_t memberCap;
    int32_t memberCount;
    int32_t plainCount;
    int32_t relationCount;
    uint8_t* text;
    int32_t textCap;
    int32_t textUsed;
};

/* Opens spec->path with mode ("rb" to read, "wb" to write) for code page
 * cp: 510/4450, memory 520/4400. */
void cnet_OpenDefinitionFile(HvkCNETDefReader* r, const HvkCNETFileSpec* spec, uint8_t cp, const char* mode,
                             HvkCNETStatus* st);
/* Closes the file (517/401 into st when given) and frees the buffers. */
void cnet_CloseDefinitionFile(HvkCNETDefReader* r, HvkCNETStatus* st);

/* Reads the next valid block into r; no plain members: end of file. flags
 * are the options' flags (bit 4 shows warnings). */
void cnet_ReadBlock(HvkCNETDefReader* r, uint16_t flags, HvkCNETStatus* st);

/* Writes the block held in r (512/4452). */
void cnet_WriteBlock(HvkCNETDefReader* r, uint16_t flags, HvkCNETStatus* st);

/* The term of member m. */
inline const uint8_t* cnet_MemberTerm(const HvkCNETDefReader* r, const CnetMember& m) {
    return r->text + m.offset;
}

/* Orders normalized terms: bytes over the shorter length, then the shorter first. */
int cnet_CompareTerms(const uint8_t* a, int32_t alen, const uint8_t* b, int32_t blen);

#endif
