/* The compile state of one search-argument compile and the records the
 * scanner builds for the builders; the parsers' semantic value and token
 * codes; the compile state's utility functions.
 *
 * One _TVXTLSData lives for one compile and is passed by pointer to the
 * scanner, the parsers, every builder and every utility function, which keep
 * no state of their own between calls. Every block a compile allocates comes
 * from the host allocator and is recorded in `allocations`, a list that
 * grows as needed; releaseAllocatedMemory frees them all in one sweep at the
 * compile's end, whatever its outcome.
 *
 * The functions return 0 for success and 1 for failure, after writing the
 * failure into `error`. None of these names leaves the library (hidden
 * visibility): the host's process holds other scanners. */
#ifndef LIB_UE_TVXSA_STATE_H
#define LIB_UE_TVXSA_STATE_H

#include <stddef.h>
#include <stdint.h>

#include "duvapi.h"
#include "tvxerror.h"

/* Token codes, the same in both grammars; 0 is the end of input. The
 * grammars declare them again with their codes, and each checks at its end
 * (TVXSA_GRAMMAR_CODE) that every token of this list has the code given
 * here and that it declares no other: a code that differs fails the
 * build. The alternate grammar has every token but MASK EXPANSION. */
#define TVXSA_TOKENS_BOTH(X)         \
    X(T_WORD_OR_PHRASE_MASKING, 258) \
    X(T_WORD_OR_PHRASE, 259)         \
    X(T_NUMBER, 260)                 \
    X(T_VARIABLE_LIST, 261)          \
    X(T_BOOLEAN_AND, 262)            \
    X(T_BOOLEAN_OR, 263)             \
    X(T_BOOLEAN_MINUS, 264)          \
    X(T_BOOLEAN_ACCUM, 265)          \
    X(T_NOT, 266)                    \
    X(T_FORM, 267)                   \
    X(T_OF, 268)                     \
    X(T_PRECISE, 269)                \
    X(T_STEMMED, 270)                \
    X(T_COMMA, 271)                  \
    X(T_IN, 272)                     \
    X(T_SAME, 273)                   \
    X(T_PARAGRAPH, 274)              \
    X(T_AS, 275)                     \
    X(T_SENTENCE, 276)               \
    X(T_LEFT_PAREN, 277)             \
    X(T_RIGHT_PAREN, 278)            \
    X(T_FUZZY, 279)                  \
    X(T_IS, 280)                     \
    X(T_ABOUT, 281)                  \
    X(T_SECTIONS, 282)               \
    X(T_THESAURUS, 283)              \
    X(T_EXPAND, 284)                 \
    X(T_SYNONYM, 285)                \
    X(T_RELATED, 286)                \
    X(T_RELATION, 287)               \
    X(T_BROADER, 288)                \
    X(T_NARROWER, 289)               \
    X(T_FOR, 290)                    \
    X(T_LEVELS, 291)                 \
    X(T_RESULT, 292)                 \
    X(T_WEIGHT, 293)                 \
    X(T_LIMIT, 294)                  \
    X(T_TERM, 295)                   \
    X(T_AND, 296)                    \
    X(T_ESCAPE, 297)                 \
    X(T_ESCAPE_CHAR, 298)            \
    X(T_LANGUAGE, 299)               \
    X(T_ATTRIBUTE, 300)              \
    X(T_BETWEEN, 301)                \
    X(T_HIGHER, 302)                 \
    X(T_SMALLER, 303)                \
    X(T_STOP, 304)                   \
    X(T_SEARCH, 305)                 \
    X(T_AFTER, 306)                  \
    X(T_DOCUMENTS, 307)              \
    X(T_WORDS, 308)                  \
    X(T_COUNT, 309)
#define TVXSA_TOKENS_MAIN_ONLY(X) X(T_MASK_EXPANSION, 310)

#define TVXSA_TOKEN_ENUM(name, code) name = code,
enum TvxToken { TVXSA_TOKENS_BOTH(TVXSA_TOKEN_ENUM) TVXSA_TOKENS_MAIN_ONLY(TVXSA_TOKEN_ENUM) };
#undef TVXSA_TOKEN_ENUM

#define TVXSA_TOKEN_ONE(name, code) +1
/* One past the last code of each grammar: the codes run from 258 without
 * a gap, so a grammar's highest code tells whether it declares any other. */
constexpr int kTvxsaEndBoth = 258 TVXSA_TOKENS_BOTH(TVXSA_TOKEN_ONE);
constexpr int kTvxsaEndMain = kTvxsaEndBoth TVXSA_TOKENS_MAIN_ONLY(TVXSA_TOKEN_ONE);
#undef TVXSA_TOKEN_ONE
static_assert(T_COUNT == kTvxsaEndBoth - 1 && T_MASK_EXPANSION == kTvxsaEndMain - 1,
              "token codes with a gap");

/* A grammar's check of one token (its generated TOK_ code), after its
 * tables; beside it YYMAXUTOK, one past the grammar's highest code, must be
 * its end above. */
#define TVXSA_GRAMMAR_CODE(name, code) \
    static_assert(TOK_##name == (code), #name " has another code in the grammar than in tvxsa_state.h");

/* The mask record of a phrase; the phrase text (at most 4081 units and a
 * NUL) follows it in the same block. */
struct _MSK {
    char escapeGiven; /* 'Y' once an ESCAPE clause follows the phrase */
    uint16_t escapeChar;
    int16_t escapeCount;
    char singleMaskPresent;
    uint16_t singleMaskChar; /* '_' */
    char multiMaskPresent;
    uint16_t multiMaskChar; /* '%' */
};

inline char16_t* tvxsaPhraseText(_MSK* mask) { return reinterpret_cast<char16_t*>(mask + 1); }

constexpr size_t kTvxsaPhraseUnits = 4081;

/* One section name of a SECTIONS clause, chained in the order written. */
struct _VARIABLE_LIST {
    char16_t* name;
    int32_t nameLength; /* in units */
    int32_t fieldNumber;
    int32_t weight; /* 0, or the section's WEIGHT */
    _VARIABLE_LIST* next;
};

/* The condition text of one section of a SECTIONS clause. */
struct sectionQuery {
    char* text; /* 8194 bytes */
    size_t length;
    size_t capacity; /* 4096 */
    sectionQuery* next;
};

constexpr size_t kTvxsaSectionTextBytes = 8194;
constexpr size_t kTvxsaSectionCapacity = 4096;

/* The range of an ATTRIBUTE clause. */
struct TvxAttributeRange {
    int32_t number;
    double minimum;
    double maximum;
};

/* The value of a token: the phrase's mask record, the UTF-16 text of a
 * number, language code or free-text word, or the section list. Keywords
 * carry none. */
union YYSTYPE {
    void* pointer;
    _MSK* mask;
    char16_t* text;
    _VARIABLE_LIST* list;
};

constexpr size_t kTvxsaInitialAllocations = 2000;

struct _TVXTLSData {
    int32_t searchArgumentLength; /* in UTF-16 units */
    char16_t* searchArgument;     /* NUL-terminated */
    char16_t* searchArgumentUpper;
    uint16_t scanPosition;
    uint16_t errorPosition; /* 0: none */
    void** allocations;
    size_t allocationCount;
    size_t allocationCapacity;
    int16_t firstScan;
    char scanState; /* '0' to '9' */
    _MSK* mask;     /* of the most recent phrase */
    char16_t* token;
    uint16_t tokenLength;
    void* argumentBlock;
    void* upperBlock;
    char16_t precisionOption[10]; /* "%..." */
    char16_t weightOption[6];     /* "$", up to 4 digits, NUL */
    char preciseForm;
    char* condition;
    size_t conditionLength;
    size_t conditionCapacity;
    char language[6]; /* upper-cased, e.g. "EN_US" */
    _VARIABLE_LIST* sectionList;
    TvxAttributeRange* attributeRange;
    int16_t lastWasAnd;
    char sectionsUsed; /* 'N', 'Y' */
    uint16_t singleMaskWide;
    uint16_t multiMaskWide;
    uint32_t databaseCcsid;
    uint32_t unicodeCcsid; /* 1202 */
    char* indexName;
    char* indexDirectory;
    int32_t resultLimit;
    int32_t expansionLimit;
    int32_t stopSearch; /* -n DOCUMENTS, +n WORDS */
    int32_t conditionFlags;
    int32_t thesaurusDepth;
    char* thesaurusName;
    uint8_t thesaurusRelations;
    int16_t userRelationGiven;
    int32_t userRelation;
    int32_t expandMasked;
    char expandPending; /* 'N', 'Y' */
    char attributeMode; /* 'N', 'Y' */
    char* lastAdjacentOp;
    int32_t endOfSearchArgument; /* 'N', 'Y' */
    char* freeText;
    size_t freeTextLength;
    TvxErrorInfo* error;
    struct sectionQuery* sectionQuery; /* first of the chain */
    int32_t sectionCount;
    int32_t inSections;
    bool costFunctionCall;
    char* thesaurusDirectory;
    DuvTyContextHandle context;
    DuvTyIndexHandle index;
    DuvTyIndexSearchHandle indexSearch;
    DuvTyErrorInfoHandle errorInfo;
    DuvTyNormalizerHandle normalizer; /* for databaseCcsid and language */
    TvxDataConverter* toUnicode;      /* database code page to 1202 */
    TvxDataConverter* toUtf8;         /* 1202 to 1208 */
};

/* ---- Utility functions of the compile state ------------------------------ */

/* Records a block; the list grows past its first 2000 entries. 0, or 1 when
 * the list cannot grow (the block is then not recorded). */
uint32_t saveCharPointer(void* block, _TVXTLSData* state);
/* A host-allocator block of size bytes, recorded; null when either fails. */
void* tvxsaAllocate(size_t size, _TVXTLSData* state);
/* Frees the first count entries of the list (up to a null entry), then the
 * list itself; the state has no list afterwards. */
void releaseAllocatedMemory(void** list, size_t count, _TVXTLSData* state);
/* Adds the UTF-16 text, converted to the database code page, as a message
 * insert; adds nothing when it cannot be converted. */
void addUString2MsgString(const char16_t* text, _TVXTLSData* state);
/* The inserts of error 154 after the value: what it is and the range it
 * takes, from 1 to high. */
void addRangeInserts(const char* what, int32_t high, _TVXTLSData* state);
/* A new section query (text block and node, both recorded); null after
 * error 105/1 (text) or 105/2 (node). */
struct sectionQuery* createNewQueryStructure(_TVXTLSData* state);
/* The fields' initial values that are not zero. */
void initializeGlobalVariables(_TVXTLSData* state);
/* The pending term options back to "%", "$" and 0. */
void initOptions(_TVXTLSData* state);
/* True when the current entry of the error object is an error. */
bool tvxsaHasError(const _TVXTLSData* state);
/* The current entry of a converter's error object into the compile's. */
void tvxsaCopyError(const TvxError& from, _TVXTLSData* state);

/* ---- Scanner ------------------------------------------------------------- */

/* The next token's code; 0 at the end of the argument and after an error. */
int yylex(YYSTYPE* value, _TVXTLSData* state);
int utf16_strncmp(const char16_t* a, const char16_t* b, size_t n);
size_t utf16_strlen(const char16_t* text);
/* 1 when the unit is not a digit 0 to 9. */
int isNumber(char16_t unit);
/* 0 when every unit is a digit (while attributeMode is 'Y' also "+,-.eE");
 * an empty text is valid. */
int checkNumberValue(const char16_t* text, _TVXTLSData* state);

#endif
