/* The thesaurus engine's boundary: the records its hvkCNET functions take
 * and fill, and the exported functions of libtvxcnt20.so.
 *
 * Plain C (compiled as C11 as well). Every record has fixed-width fields in
 * a fixed order; gaps that natural alignment would leave are explicit pad
 * fields, and sizes and offsets are checked below. Callers clear whole
 * records before filling them; reserved fields must stay zero (else 504).
 *
 * Every export takes its status record last and clears it on entry; the
 * first failure it meets is the one it reports. */
#ifndef HVKCNETAPI_H
#define HVKCNETAPI_H

#include <stddef.h>
#include <stdint.h>

#define HVK_CNET_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define HVK_CNET_CAPI extern "C" HVK_CNET_EXPORT
#else
#define HVK_CNET_CAPI HVK_CNET_EXPORT
#endif

#if defined(__cplusplus)
#define HVK_CNET_ASSERT(c, m) static_assert(c, m)
#else
#define HVK_CNET_ASSERT(c, m) _Static_assert(c, m)
#endif
#define HVK_CNET_SIZE(t, n) HVK_CNET_ASSERT(sizeof(t) == (n), #t " size")
#define HVK_CNET_OFF(t, f, n) HVK_CNET_ASSERT(offsetof(t, f) == (n), #t "." #f " offset")

/* ---- Status record ---------------------------------------------------------
 * Copied whole into the error library's entries; its layout is fixed. */

#define HVK_CNET_FNAME_FIELD 512

typedef struct HvkCNETStatus {
    int32_t retcode;  /* 0 success, else a return code below */
    int32_t errcode;  /* failing place; 567: reason 1..10; engine: its code + 10000 */
    uint32_t errline; /* definition-file line of a 567 */
    char errfname1[HVK_CNET_FNAME_FIELD];
    char errfname2[HVK_CNET_FNAME_FIELD];
    uint8_t rsv1[4];
    int32_t omitted; /* lookups: terms left out at the term limit */
    uint8_t rsv2[12];
} HvkCNETStatus;
HVK_CNET_SIZE(HvkCNETStatus, 1056);
HVK_CNET_OFF(HvkCNETStatus, errline, 8);
HVK_CNET_OFF(HvkCNETStatus, errfname1, 12);
HVK_CNET_OFF(HvkCNETStatus, errfname2, 524);
HVK_CNET_OFF(HvkCNETStatus, omitted, 1040);

/* Return codes. */
enum {
    HVK_CNET_RC_INTERNAL = 501,
    HVK_CNET_RC_NAME = 502,
    HVK_CNET_RC_PARAM = 503,
    HVK_CNET_RC_RESERVED = 504,
    HVK_CNET_RC_OPEN = 510,
    HVK_CNET_RC_READ = 511,
    HVK_CNET_RC_WRITE = 512,
    HVK_CNET_RC_SEEK = 513,
    HVK_CNET_RC_TELL = 514,
    HVK_CNET_RC_DELETE = 515,
    HVK_CNET_RC_RENAME = 516,
    HVK_CNET_RC_CLOSE = 517,
    HVK_CNET_RC_EOF = 519,
    HVK_CNET_RC_MEMORY = 520,
    HVK_CNET_RC_LOCK = 530,
    HVK_CNET_RC_LOCKED = 531,
    HVK_CNET_RC_OUTPUT_EXISTS = 540,
    HVK_CNET_RC_INTEGRITY = 541,
    HVK_CNET_RC_VERSION = 542,
    HVK_CNET_RC_NO_DICTIONARY = 543,
    HVK_CNET_RC_DICTIONARY_EXISTS = 544,
    HVK_CNET_RC_NORMALIZE = 550,
    HVK_CNET_RC_BASE_WORD = 551,
    HVK_CNET_RC_NOT_FOUND = 552,
    HVK_CNET_RC_DEFINITION = 567,
    HVK_CNET_RC_ENGINE = 10000
};

/* ---- Parameter records ------------------------------------------------------ */

/* Options of compilation, verification and dump; absent means flags 6. */
typedef struct HvkCNETOptions {
    uint16_t flags; /* 1 replace, 2 standard-output messages, 4 warnings */
    uint8_t rsv[14];
} HvkCNETOptions;
HVK_CNET_SIZE(HvkCNETOptions, 16);

#define HVK_CNET_OPT_REPLACE 0x1
#define HVK_CNET_OPT_PROGRESS 0x2
#define HVK_CNET_OPT_WARNINGS 0x4

/* A definition file to compile, or the output file of a dump. */
typedef struct HvkCNETFileSpec {
    uint8_t kind;   /* 2 a file given by path */
    uint8_t format; /* 0 */
    uint8_t rsv1[14];
    uint8_t unread[12]; /* never examined */
    uint8_t rsv2[4];
    const char* path; /* NUL-terminated, at most 2047 characters */
    uint8_t rsv3[16];
} HvkCNETFileSpec;
HVK_CNET_SIZE(HvkCNETFileSpec, 56);
HVK_CNET_OFF(HvkCNETFileSpec, unread, 16);
HVK_CNET_OFF(HvkCNETFileSpec, rsv2, 28);
HVK_CNET_OFF(HvkCNETFileSpec, path, 32);
HVK_CNET_OFF(HvkCNETFileSpec, rsv3, 40);
/* The compiler's name for the same record. */
typedef HvkCNETFileSpec HvkCNETRegistParams;

/* The code page of a dictionary (engine code page number 1..36). */
typedef struct HvkCNETCodePageBlock {
    uint8_t codePage;
    uint8_t rsv[15];
} HvkCNETCodePageBlock;
HVK_CNET_SIZE(HvkCNETCodePageBlock, 16);
typedef HvkCNETCodePageBlock HvkCNETCodePage;

/* A term to look up, in the dictionary's code page. */
typedef struct HvkCNETWord {
    char word[64]; /* not NUL-terminated */
    uint16_t wordLength;
    int16_t precision; /* 100 */
    uint8_t charMask[2];
    uint8_t rsv[10];
} HvkCNETWord;
HVK_CNET_SIZE(HvkCNETWord, 80);
HVK_CNET_OFF(HvkCNETWord, wordLength, 64);
HVK_CNET_OFF(HvkCNETWord, charMask, 68);

/* One user-defined relation to follow. */
typedef struct HvkCNETUserRelation {
    uint8_t relClass;  /* 5 symmetric, 6 higher, 7 lower */
    uint8_t relNumber; /* 1..128 */
    uint8_t unread[14];
} HvkCNETUserRelation;
HVK_CNET_SIZE(HvkCNETUserRelation, 16);

/* What a lookup follows. */
typedef struct HvkCNETReferParm {
    uint8_t relations;     /* 0x80 synonym, 0x40 related, 0x20 higher, 0x10 lower */
    uint8_t userRelations; /* every user relation of a kind: 0x40, 0x20, 0x10 as above */
    uint8_t rsv1[14];
    int32_t relationCount;
    uint8_t pad1[4];
    const HvkCNETUserRelation* relationList;
    int32_t maxTerms;
    int32_t maxDepth;
    uint8_t minStrength;
    uint8_t rsv2[15];
} HvkCNETReferParm;
HVK_CNET_SIZE(HvkCNETReferParm, 56);
HVK_CNET_OFF(HvkCNETReferParm, relationCount, 16);
HVK_CNET_OFF(HvkCNETReferParm, relationList, 24);
HVK_CNET_OFF(HvkCNETReferParm, maxTerms, 32);
HVK_CNET_OFF(HvkCNETReferParm, minStrength, 40);

/* One entry of a lookup's result. */
typedef struct HvkCNETReferItem {
    char term[192]; /* display form; no terminator guaranteed */
    uint16_t termLength;
    uint8_t pad1[2];
    int32_t depth;
    uint8_t strength;
    uint8_t relationType; /* 0 found directly, 1..7 the relation's type */
    uint8_t userRelation; /* 1..128 for types 5..7 */
    uint8_t relationRsv[14];
    uint8_t pad2[3];
    int32_t parent;
    uint8_t rsv[32];
} HvkCNETReferItem;
HVK_CNET_SIZE(HvkCNETReferItem, 256);
HVK_CNET_OFF(HvkCNETReferItem, termLength, 192);
HVK_CNET_OFF(HvkCNETReferItem, depth, 196);
HVK_CNET_OFF(HvkCNETReferItem, strength, 200);
HVK_CNET_OFF(HvkCNETReferItem, relationType, 201);
HVK_CNET_OFF(HvkCNETReferItem, userRelation, 202);
HVK_CNET_OFF(HvkCNETReferItem, parent, 220);

/* The caller's result array of a lookup. */
typedef struct HvkCNETReferResult {
    HvkCNETReferItem* items; /* room for maxTerms entries */
    uint32_t count;
    uint8_t pad1[4];
} HvkCNETReferResult;
HVK_CNET_SIZE(HvkCNETReferResult, 16);

/* Options of a search-condition expansion. */
typedef struct HvkCNETExpandOptions {
    uint8_t mode; /* 1 */
    uint8_t rsv[31];
} HvkCNETExpandOptions;
HVK_CNET_SIZE(HvkCNETExpandOptions, 32);

/* The term entries of an expansion. */
typedef struct HvkCNETExpandInfo {
    HvkCNETReferItem* items;
    int32_t count;
    int32_t zero;
} HvkCNETExpandInfo;
HVK_CNET_SIZE(HvkCNETExpandInfo, 16);

/* What hvkCNETgetInfo tells of a dictionary. */
typedef struct HvkCNETInfo {
    char magic[4]; /* "CNET", no terminator */
    int32_t version;
    int32_t groupCount; /* active groups */
    int32_t wordCount;  /* active words */
    uint8_t codePage;
    uint8_t rsv[71];
} HvkCNETInfo;
HVK_CNET_SIZE(HvkCNETInfo, 88);
HVK_CNET_OFF(HvkCNETInfo, codePage, 16);

/* The term-search state a lookup keeps in the caller's cursor slot. */
typedef struct HvkCNETCursor HvkCNETCursor;

/* ---- Exported functions ------------------------------------------------------ */

/* Room a message buffer must have (the engine's HVK_MESSAGE_MAX). */
#define HVK_CNET_MESSAGE_MAX 1105

/* One line of English text for *status into buffer (HVK_CNET_MESSAGE_MAX
 * bytes). Only the low byte of codePage counts (an engine code page number
 * 1..37). The result carries no information. */
HVK_CNET_CAPI int32_t hvkCNETgetMessage(uint32_t codePage, const HvkCNETStatus* status, char* buffer);

/* Compiles the definition file spec names into dictionary name in dir (one
 * directory, or two separated by a TAB) for code page cp. opt may be null
 * (flags 6); rsv must be null. */
HVK_CNET_CAPI void hvkCNETregist(const char* name, const char* dir, const HvkCNETFileSpec* spec,
                                 const HvkCNETCodePageBlock* cp, const HvkCNETOptions* opt, void* rsv,
                                 HvkCNETStatus* status);

/* Looks term up in dictionary name (dir as for hvkCNETregist) and fills res
 * with the words reachable through the relations parm selects, breadth
 * first; without a term, the highest terms of the dictionary (parm's
 * relations, relationCount and maxDepth must be 0). slot, when given, keeps
 * a term-search cursor across lookups (hvkCNETrefer_Release frees it).
 * rsv must be 0. status->omitted tells of terms beyond maxTerms. */
HVK_CNET_CAPI void hvkCNETrefer(HvkCNETCursor** slot, const char* name, const char* dir,
                                const HvkCNETWord* term, const HvkCNETReferParm* parm, int32_t rsv,
                                HvkCNETReferResult* res, HvkCNETStatus* status);

/* Releases the cursor in *slot. Does not clear status: an engine failure
 * is recorded only when it holds none. */
HVK_CNET_CAPI void hvkCNETrefer_Release(HvkCNETCursor** slot, HvkCNETStatus* status);

/* The state of an expansion: the new condition's arrays and the cursor. */
typedef struct HvkCNETExpandHandle HvkCNETExpandHandle;
struct HvkSearchCond;

/* Expands every plain word of cond by an OR of itself and its related terms
 * (parm->maxTerms 1..64 per word) into out, whose arrays live in the handle
 * in *slot (created when empty) until the next expansion through it or its
 * release. opt->mode must be 1, rsv 0. *info, when asked, receives the term
 * entries of the new operands. */
HVK_CNET_CAPI void hvkCNETexpandSearchCond(HvkCNETExpandHandle** slot, const char* name, const char* dir,
                                           const struct HvkSearchCond* cond, const HvkCNETReferParm* parm,
                                           const HvkCNETExpandOptions* opt, int32_t rsv,
                                           struct HvkSearchCond* out, HvkCNETExpandInfo** info,
                                           HvkCNETStatus* status);
HVK_CNET_CAPI void hvkCNETexpandSearchCond_Release(HvkCNETExpandHandle** slot, HvkCNETStatus* status);

/* The number of live words of the dictionary (0 after a failure); info,
 * when given, receives its identification and sizes. rsv 0, rsvp null. */
HVK_CNET_CAPI int32_t hvkCNETgetInfo(const char* name, const char* dir, int32_t rsv, HvkCNETInfo* info,
                                     void* rsvp, HvkCNETStatus* status);

/* Checks that the four files agree and verifies the item index; stops at
 * the first inconsistency (541 with the errcode naming it). */
HVK_CNET_CAPI void hvkCNETverify(const char* name, const char* dir, const HvkCNETOptions* opt, int32_t rsv,
                                 void* rsvp, HvkCNETStatus* status);

/* Writes the dictionary (or, with a word, the groups holding it) as a
 * definition file to out. An existing file is replaced only with the
 * options' replace bit. */
HVK_CNET_CAPI void hvkCNETdump(const char* name, const char* dir, const HvkCNETWord* word,
                               const HvkCNETFileSpec* out, const HvkCNETOptions* opt, int32_t rsv,
                               HvkCNETStatus* status);

/* Deletes the dictionary: its files, work sets, item index and lock files. */
HVK_CNET_CAPI void hvkCNETclear(const char* name, const char* dir, HvkCNETStatus* status);

/* ---- Thesaurus lookup ----------------------------------------------------
 * The index library's kind of interface to lookups: handles, return codes
 * 0, 8 and 16, reasons in the error information of the context, term lists
 * counted, iterated and deleted by the list functions of libtvxduv20. */

#include "duvapi.h"

DUV_HANDLE(DuvClThesaurusLookup, DuvTyThesaurusLookupHandle);

/* Relation types of duvThesaurusLookupSetRelationTypes and AddRelation. */
enum { DUV_THES_SYNONYM = 128, DUV_THES_RELATED = 64, DUV_THES_HIGHER = 32, DUV_THES_LOWER = 16 };

/* A lookup on dictionary name in directory (each at most 259 bytes) whose
 * terms are in ccsid; at most termLimit terms per list. */
HVK_CNET_CAPI DuvEnReturnCode duvHandleNewThesaurusLookup(const char* directory, const char* name,
                                                          DuvTyCCSID ccsid, int32_t termLimit,
                                                          DuvTyThesaurusLookupHandle* lookup,
                                                          DuvTyContextHandle context);
HVK_CNET_CAPI DuvEnReturnCode duvHandleDeleteThesaurusLookup(DuvTyThesaurusLookupHandle* lookup);
/* Standard relations; 64, 32 and 16 also select every user relation of their kind. */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupSetRelationTypes(DuvTyThesaurusLookupHandle lookup,
                                                                 uint8_t types);
/* Number 0: adds the type's bits; 1..128: one user relation of type 64, 32
 * or 16 (type 0 clears every relation setting). */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupAddRelation(DuvTyThesaurusLookupHandle lookup,
                                                            uint32_t number, int32_t type);
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupSetTermLimit(DuvTyThesaurusLookupHandle lookup,
                                                             int32_t limit);
/* Relation steps to follow; 0 means 10. */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupSetDepth(DuvTyThesaurusLookupHandle lookup, int32_t depth);
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupSetStrength(DuvTyThesaurusLookupHandle lookup,
                                                            uint8_t strength);
/* Each mask is one byte or empty. */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupSetMasks(DuvTyThesaurusLookupHandle lookup,
                                                         const char* single, uint64_t singleLength,
                                                         const char* multiple, uint64_t multipleLength);
/* Looks term up; the new list belongs to the caller. */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupPerform(DuvTyThesaurusLookupHandle lookup,
                                                        DuvTyListHandle* list, const char* term,
                                                        uint64_t length);
/* Lists the highest terms; relations and depth stay cleared afterwards. */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupObtainHighestTerms(DuvTyThesaurusLookupHandle lookup,
                                                                   DuvTyListHandle* list);
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupObtainProperties(DuvTyThesaurusLookupHandle lookup,
                                                                 int32_t* terms, int32_t* groups);
/* The last lookup's entry count and whether it returned every term found
 * (0 and complete before any lookup). */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusLookupObtainResultInformation(DuvTyThesaurusLookupHandle lookup,
                                                                        int32_t* count, DuvTyFlag* complete);
/* The entry at a term-list iterator: its term (no terminator) into buffer
 * (192 bytes), its length, strength, depth, relation type and user number. */
HVK_CNET_CAPI DuvEnReturnCode duvThesaurusEntryObtainData(DuvTyIteratorHandle iterator, char* buffer,
                                                          uint64_t* length, uint8_t* strength,
                                                          uint16_t* depth, int32_t* relationType,
                                                          uint16_t* userRelation);

#endif
