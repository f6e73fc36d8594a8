/* The engine's boundary: every record that crosses between the engine and
 * its callers (index library, SQL search functions, thesaurus engine, error
 * library), and the exported HVK functions.
 *
 * Plain C. Every record has fixed-width fields in a fixed order; gaps that
 * natural alignment would leave are explicit pad fields, and the sizes and
 * offsets are checked below. Callers clear whole records before they fill
 * them; reserved fields must stay zero. Records are declared here once:
 * later code adds to this header and never redeclares a record elsewhere. */
#ifndef HVKAPI_H
#define HVKAPI_H

#include <stddef.h>
#include <stdint.h>

#define HVK_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define HVK_CAPI extern "C" HVK_EXPORT
#else
#define HVK_CAPI HVK_EXPORT
#endif

#if defined(__cplusplus)
#define HVK_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define HVK_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* ---- Status record ------------------------------------------------------
 * The engine's only failure channel; the last argument of every engine
 * call. All zero means success. */

#define HVK_FNAME_FIELD 512  /* size of errfname1 / errfname2 */
#define HVK_FNAME_MAX 510    /* longest name stored in them */

typedef struct HvkStatus {
    int32_t retcode;          /* return code; 0 success */
    int32_t errcode;          /* sub-code naming the failing site */
    uint8_t retrieve_status;  /* 1: search cut at a result limit */
    uint8_t processed_index;  /* 0x80 full-text part, 0x40 item part */
    uint8_t rsv1;
    uint8_t retrieve_detail;  /* which limit cut the search */
    char errfname1[HVK_FNAME_FIELD];
    char errfname2[HVK_FNAME_FIELD];
    int32_t system_errno;
    int32_t errvalue;         /* stop-file line, UBM code or document number */
    uint8_t rsv2[20];
} HvkStatus;

HVK_STATIC_ASSERT(sizeof(HvkStatus) == 1064, "HvkStatus size");
HVK_STATIC_ASSERT(offsetof(HvkStatus, retrieve_status) == 8, "HvkStatus layout");
HVK_STATIC_ASSERT(offsetof(HvkStatus, retrieve_detail) == 11, "HvkStatus layout");
HVK_STATIC_ASSERT(offsetof(HvkStatus, errfname1) == 12, "HvkStatus layout");
HVK_STATIC_ASSERT(offsetof(HvkStatus, errfname2) == 524, "HvkStatus layout");
HVK_STATIC_ASSERT(offsetof(HvkStatus, system_errno) == 1036, "HvkStatus layout");
HVK_STATIC_ASSERT(offsetof(HvkStatus, errvalue) == 1040, "HvkStatus layout");
HVK_STATIC_ASSERT(offsetof(HvkStatus, rsv2) == 1044, "HvkStatus layout");

/* processed_index bits */
#define HVK_PART_FULL 0x80
#define HVK_PART_ITEM 0x40

/* retrieve_status / retrieve_detail */
#define HVK_RETRIEVE_CUT 0x01
#define HVK_RETRIEVE_STOPKEYS_DROPPED 0x02
#define HVK_DETAIL_WORD_LIMIT 0x01
#define HVK_DETAIL_RESULT_LIMIT 0x02

/* Return codes. */
enum {
    HVK_RC_OK = 0,
    HVK_RC_HANDLE = 1,
    HVK_RC_PARAM = 2,
    HVK_RC_OPEN = 3,
    HVK_RC_READ = 4,
    HVK_RC_WRITE = 5,
    HVK_RC_SEEK = 6,
    HVK_RC_TELL = 7,
    HVK_RC_DELETE = 8,
    HVK_RC_RENAME = 9,
    HVK_RC_CLOSE = 10,
    HVK_RC_MEMORY = 11,
    HVK_RC_DOCNO_ORDER = 15,
    HVK_RC_INTEGRITY = 16,
    HVK_RC_UNEXPECTED = 17,
    HVK_RC_BASICINFO = 18,
    HVK_RC_EOF = 19,
    HVK_RC_NOINDEX = 20,
    HVK_RC_CALLSEQ = 21,
    HVK_RC_BACKREF_CONTENT = 22,
    HVK_RC_VERSION = 23,
    HVK_RC_DLMNO = 24,
    HVK_RC_NOQUERY = 25,
    HVK_RC_PRECISION = 26,
    HVK_RC_RANGE = 27,
    HVK_RC_OPERATOR = 28,
    HVK_RC_INDEXNAME = 29,
    HVK_RC_DOCNO_RANGE = 30,
    HVK_RC_DOC_TOO_LARGE = 31,
    HVK_RC_START_OPTION = 32,
    HVK_RC_START_POS = 34,
    HVK_RC_NAME_LENGTH = 35,
    HVK_RC_UNSUPPORTED = 50,
    HVK_RC_NORMALIZE = 101,
    HVK_RC_SYNTAX = 102,
    HVK_RC_PAREN = 103,
    HVK_RC_SEQUENCE = 104,
    HVK_RC_QUOTE = 105,
    HVK_RC_CASESENS = 106,
    HVK_RC_BACKREF_NAME = 107,
    HVK_RC_CODEPAGE = 108,
    HVK_RC_BOUNDARY = 109,
    HVK_RC_OCC_ORDER = 110,
    HVK_RC_MASK = 111,
    HVK_RC_WEIGHT = 112,
    HVK_RC_BACKREF_RANK = 113,
    HVK_RC_ITEMNO = 114,
    HVK_RC_RSV_PARM = 115,
    HVK_RC_ITEM = 116,
    HVK_RC_ITEM_TYPE = 117,
    HVK_RC_ITEM_TOO_LONG = 118,
    HVK_RC_ITEM_TOO_MANY = 119,
    HVK_RC_FIELD = 120,
    HVK_RC_END_OF_RESULT = 123,
    HVK_RC_START_OF_RESULT = 124,
    HVK_RC_HANDLE_OPEN = 125,
    HVK_RC_HANDLE_NOT_OPEN = 126,
    HVK_RC_SCOPE = 127,
    HVK_RC_RSV_FIELD = 128,
    HVK_RC_WORK_DATA = 129,
    HVK_RC_WORK_HITS = 130,
    HVK_RC_MKDIR = 140,
    HVK_RC_RMDIR = 141,
    HVK_RC_SKIP_CALLBACK = 150,
    HVK_RC_STOPWORD_FILE = 151,
    HVK_RC_UBM = 152,
    HVK_RC_DOCNO_USED = 153,
    HVK_RC_KEY_PATTERNS = 154,
    HVK_RC_INIT_THREAD = 155,
    HVK_RC_TERM_THREAD = 156,
    HVK_RC_VOCABULARY = 157
};

#define HVK_DOCNO_MAX 0x7ffffffe
#define HVK_DOCLEN_MAX 0x3fffffff
#define HVK_VERSION_TAG "V4_0"

/* ---- Exported functions ------------------------------------------------ */

/* Life calls: frame only; the engine keeps no process or thread state. */
HVK_CAPI void HVKinit(HvkStatus* gsp);
HVK_CAPI void HVKterm(HvkStatus* gsp);
HVK_CAPI void HVKinitThread(HvkStatus* gsp);
HVK_CAPI void HVKtermThread(HvkStatus* gsp);

/* Writes the message for *gsp into msgbuf (at least HVK_MESSAGE_MAX bytes).
 * cp 1 selects Japanese (Shift-JIS), 2..37 English. Result carries no
 * information. */
#define HVK_MESSAGE_MAX 1105
HVK_CAPI int32_t HVKgetMessage(uint8_t cp, const HvkStatus* gsp, char* msgbuf, void* rsv);

#endif
