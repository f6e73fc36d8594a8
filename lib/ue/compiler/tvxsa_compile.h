/* The search-argument compiler's entry and what its grammar actions call
 * beside the condition builders: thesaurus expansion, free text, STOP
 * SEARCH, the parsers and their error report.
 *
 * Thesaurus dictionaries are named by a simple name; a name written as
 * "<directory>/<name>" takes its dictionary from that directory, which must
 * lie inside the instance directory (`thesaurusDirectory`) once made
 * absolute (relative to it) and canonical; without a directory the
 * dictionary lies in "<instance path>/xdqext/thes/", and without THESAURUS
 * it is "thessamp" there. An expansion is written as
 *   " ( " term " +  " related " +  " related ... " ) "
 * with every term carrying the pending options of the expanded term.
 *
 * Free text is written as quoted terms like every other term: one word as
 * "word", several as ("a" *P "b" ...), East Asian text as "text"%<level>.
 *
 * Every function takes the compile state last and returns 0, or 1 after
 * writing the failure into the compile's error object. None of these names
 * leaves a shared library. */
#ifndef LIB_UE_TVXSA_COMPILE_H
#define LIB_UE_TVXSA_COMPILE_H

#include <stddef.h>
#include <stdint.h>

#include "tvxsa_state.h"
#include "tvxudf_px5.h"

/* ---- Thesaurus ------------------------------------------------------------ */

/* Most related terms one expansion writes. */
constexpr uint32_t kTvxsaThesaurusTerms = 300;

uint32_t HVKDS_setThesaurusName(const char16_t* name, size_t length, _TVXTLSData* state);
uint32_t HVKDS_setThesaurusDepth(const char16_t* number, _TVXTLSData* state);
/* kind 1 related, 2 synonyms, 3 broader, 4 narrower, 5 the numbered
 * relation of the number text (null for the other kinds). */
uint32_t HVKDS_setThesaurusRelation(int kind, const char16_t* number, _TVXTLSData* state);
/* A relation name of the alternate syntax: SYNONYM_OF, RELATED_TO,
 * HIGHER_THAN, LOWER_THAN or ":RELATION" and a number. */
uint32_t HVKDS_setThesaurusRelation72(const char16_t* text, size_t length, _TVXTLSData* state);
uint32_t HVKDS_setThesaurusRelation_All(_TVXTLSData* state);
uint32_t HVKDS_expandAndWritePhrase(const char16_t* term, size_t length, int masked, int inSections,
                                    _TVXTLSData* state);
/* Splits the path at its last '/': the bytes up to and including it into
 * directory (room for the path's length and a NUL) and their count into
 * *length, the rest moved to the start of path. Without a '/' nothing
 * changes and *length is 0. Returns 0. */
uint32_t findPathExpression(char* path, char* directory, size_t* length);

/* ---- Free text -------------------------------------------------------------- */

uint32_t HVKDS_mapAndSetFreetext(const char16_t* text, size_t length, _TVXTLSData* state);
uint32_t HVKDS_signalEndOfSearchArgument(char value, _TVXTLSData* state);
/* Room compileFreeText needs for a text of length bytes, NUL included. */
size_t tvxsaFreeTextRoom(size_t length);
/* The UTF-8 text as condition text into output (room bytes, NUL-terminated);
 * 0 done, 25 the text cannot be compiled (empty, a word of more than 128
 * bytes, or no room). Writes no error. */
uint32_t compileFreeText(const char* text, size_t length, const char* language, char* output, size_t room,
                         size_t* outputLength);

/* ---- STOP SEARCH, parsers, error report, entry ------------------------------ */

/* kind 1 DOCUMENTS (stopSearch = -n), 2 WORDS (+n); n from 1 to 2147483646. */
uint32_t HVKDS_checkAndSetStopSearch(const char16_t* number, int kind, _TVXTLSData* state);
/* Error position and, unless an error is recorded, 157/2 with the (at most
 * 10) characters before it. */
void tvxyyerror(const char* message, _TVXTLSData* state);
/* 0 accepted, 1 aborted, 2 parser stack exhausted. */
int yyparse(_TVXTLSData* state);
int ccparse(_TVXTLSData* state);

/* The settings a compile gives beside the condition text. */
struct TvxConditionSettings {
    int32_t resultLimit;    /* 0: none */
    int32_t expansionLimit; /* the mask expansion limit */
    int32_t stopSearch;     /* -n: after n documents, +n: after n words, 0: none */
    int32_t conditionFlags;
};

/* One compile: the argument (bytes in ccsid, NUL-terminated; null is empty)
 * on an index, thesauri under the instance path; alternate chooses the
 * older syntax. Without handles the compile opens the index-library handles
 * and releases them; a caller that lends a record (all null, or all open)
 * gets them opened into it, or used as they are, and keeps them. */
struct TvxCompileRequest {
    const char* argument;
    const char* indexName;
    const char* indexDirectory;
    const char* instancePath;
    uint32_t ccsid;
    bool costFunctionCall;
    bool alternate;
    TvxIndexHandles* handles;
};

/* What a compile gives back, also when it fails (the text is then to be
 * discarded). */
struct TvxCompileResult {
    uint32_t position; /* the error position after a syntax error, else the scan position */
    char* condition;   /* host allocator; left untouched when the text is empty */
    TvxConditionSettings settings;
};

/* Compiles the request into the result. 0 success (or a warning), else 1
 * or the failing step's code; the error is in the caller's error object. */
uint32_t Parse(const TvxCompileRequest* request, TvxCompileResult* result, TvxErrorInfo* error);

#endif
