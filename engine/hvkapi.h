/* The engine's boundary: every record that crosses between the engine and
 * its callers (index library, SQL search functions, thesaurus engine, error
 * library), and the exported HVK functions.
 *
 * Plain C. Every record has fixed-width fields in a fixed order; gaps that
 * natural alignment would leave are explicit pad fields, and the sizes and
 * offsets are checked below. Callers clear whole records before they fill
 * them; reserved fields must stay zero. Records are declared here once: a
 * record that crosses the boundary is added to this header, never declared
 * again elsewhere. */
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

#define HVK_FNAME_FIELD 512 /* size of errfname1 / errfname2 */
#define HVK_FNAME_MAX 510   /* longest name stored in them */

typedef struct HvkStatus {
    int32_t retcode;         /* return code; 0 success */
    int32_t errcode;         /* sub-code naming the failing site */
    uint8_t retrieve_status; /* 1: search cut at a result limit */
    uint8_t processed_index; /* 0x80 full-text part, 0x40 item part */
    uint8_t rsv1;
    uint8_t retrieve_detail; /* which limit cut the search */
    char errfname1[HVK_FNAME_FIELD];
    char errfname2[HVK_FNAME_FIELD];
    int32_t system_errno;
    int32_t errvalue; /* stop-file line, UBM code or document number */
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

/* ---- Parameter records ------------------------------------------------- */

/* One stop-word list descriptor of HvkCreateParm. */
typedef struct HvkStopWordList {
    const char* pszStopWordList; /* path of the stop-word file */
    uint8_t rsv[32];
} HvkStopWordList;

/* Create parameters ("hcparmp"); a null pointer means the defaults. */
typedef struct HvkCreateParm {
    uint8_t index_type;    /* n-gram length 1..3 */
    uint8_t codepage;      /* engine code page 1..37 */
    uint8_t index_purpose; /* 1 full-text, 2 item, 3 both */
    uint8_t disable;       /* 1 fold case of words, 2 no sentence ends */
    int32_t vvglength;
    uint8_t word_rule;  /* 0 letters, 1 letters and digits */
    uint8_t aux_length; /* 1..3 */
    int16_t block_threshold;
    int16_t block_size;
    uint8_t special_alpha_num;  /* 0..16 */
    uint8_t stop_word_list_num; /* 0 or 1 (255 taken as 0) */
    HvkStopWordList* paStopWordList;
    uint8_t special_alpha_list[16];
    uint8_t rsv[4];
    uint8_t pad1[4];
} HvkCreateParm;

/* System parameters ("sysp"); a null pointer means defaults and tuning file. */
typedef struct HvkSysParm {
    int32_t poolsize;
    int32_t poolsizedelta;
    int32_t filemax;    /* not used */
    uint8_t displaylog; /* 'D' progress to standard output, 'N' none */
    uint8_t sysswitch;  /* 'Y' or 'N', handed to the creation code */
    uint8_t unexamined;
    uint8_t unit; /* 'M': pool values in megabytes */
    uint8_t rsv[32];
} HvkSysParm;

/* Cell routines referenced by HvkIndexInfo (defined with the text routines). */
typedef int32_t (*HvkCellMarkFn)(uint8_t* cells, int32_t len, int32_t cellsize);
typedef void (*HvkCellSetMarkFn)(uint8_t type, uint8_t* cell, uint8_t mark, int32_t cellsize);
typedef int32_t (*HvkCellTestMarkFn)(uint8_t type, const uint8_t* cell, uint8_t mark, int32_t cellsize);

/* Per-part record of an engine index ("cparm"). */
typedef struct HvkIndexInfo {
    int16_t ngram_len;
    int16_t aux_len;
    int16_t cell_size; /* 3 for code pages 34 and 37, else 2 */
    int16_t unit_size; /* 2 */
    uint8_t format[4]; /* 17, 18, 8, then 0 full-text / 31 item */
    uint8_t codepage;
    uint8_t purpose; /* 1 full-text part, 2 item part */
    uint8_t disable;
    uint8_t word_rule;
    int32_t zero1;
    int32_t vvglength;
    HvkCellMarkFn cell_mark; /* null when disable has bit value 1 */
    HvkCellSetMarkFn set_mark;
    HvkCellTestMarkFn test_mark;
    int16_t block_threshold;
    int16_t block_rsv1; /* -1 */
    int16_t block_rsv2; /* -1 */
    int16_t block_size;
    uint8_t stopword; /* 1 when one stop-word list is given */
    uint8_t parts;
    uint8_t special_alpha_num;
    uint8_t special_alpha_list[16];
    uint8_t rsv[21];
} HvkIndexInfo;

#define HVK_CREATE_TAG "CREATWRK"
#define HVK_CREATE_NAME 2075

/* Handle of a creation run ("cwpp" / "pvoidcwh"). */
typedef struct HvkCreateHandle {
    void* full_work; /* full-text part's work area, or null */
    void* item_work; /* item part's work area, or null */
    char tag[9];     /* "CREATWRK" */
    char temp_name[HVK_CREATE_NAME];
    char index_name[HVK_CREATE_NAME];
    char out_dir[HVK_CREATE_NAME];
    uint8_t operation;
} HvkCreateHandle;

/* ---- Document intake records -------------------------------------------- */

typedef struct HvkFieldBoundary {
    int16_t fld_number; /* not 0 */
    uint8_t rsv1[2];
    uint8_t pad1[4];
    const char* fld_start_ptr;
    const char* fld_end_ptr;
    uint8_t rsv2[20];
    uint8_t pad2[4];
} HvkFieldBoundary;

/* Delimiters and fields of a text document ("beip"). */
typedef struct HvkBoundaryInfo {
    int32_t delimiter_num;
    uint8_t pad1[4];
    int16_t* delimiter_NO;     /* 1..32, or 39 with unit_marks_given */
    const char** boundary_ptr; /* ascending pointers into the text */
    uint8_t unit_marks_given;
    uint8_t rsv1[3];
    int32_t fld_boundary_num;
    HvkFieldBoundary* fld_boundary;
    uint8_t rsv2[20];
    uint8_t pad2[4];
} HvkBoundaryInfo;

/* Document information ("pHVKDocInfo"). */
typedef struct HvkDocInfo {
    int16_t usDocType; /* 1 new, 2 replaces the same number */
    uint8_t rsv[30];
} HvkDocInfo;

/* One item of an item document ("item"). */
typedef struct HvkItemValue {
    int16_t item_number;
    uint8_t item_type; /* 'C' character, 'N' numeric */
    uint8_t rsv1[17];
    uint8_t pad1[4];
    const char* char_ptr;
    int16_t char_len;
    uint8_t rsv2[22];
    double num_value;
    uint8_t rsv3[16];
} HvkItemValue;

/* ---- Search condition ---------------------------------------------------- */

struct HvkResult;

typedef struct HvkRange {
    int32_t start;
    int32_t end;
} HvkRange;

typedef struct HvkFieldRange {
    uint16_t fld_start_num;
    uint16_t fld_end_num;
    uint8_t rsv[8];
} HvkFieldRange;

typedef struct HvkFieldWeight {
    uint16_t fld_start_num;
    uint16_t fld_end_num;
    int16_t weight;
    uint8_t rsv[6];
} HvkFieldWeight;

/* The request record the search hands to a skip callback. */
typedef struct HvkSkipRequest {
    int32_t docno;
    int32_t one;        /* always 1 */
    int32_t next_docno; /* preset to docno + 1 */
    uint8_t accept;     /* preset to 1; 0 drops the document */
    uint8_t rsv[19];
} HvkSkipRequest;

typedef int32_t (*HvkSkipFn)(HvkSkipRequest* request, void* cb_data);

/* cb_flags of a skip callback record. With HVK_SKIP_INTERRUPT the function
 * is also the search's interrupt test: the search's long loops (per word,
 * every few documents of a result list, and within a document by the work
 * its evaluation does) call it with a null request, and an answer other
 * than 0 ends the search as a skip answer does (150, the answer as error
 * code). Without HVK_SKIP_CALLED it is asked nothing per document, and the
 * search takes the roads a search without a skip callback takes. */
#define HVK_SKIP_CALLED 1u
#define HVK_SKIP_INTERRUPT 2u

typedef struct HvkSkipCallback {
    HvkSkipFn cb_func;
    uint32_t cb_flags; /* HVK_SKIP_CALLED, HVK_SKIP_INTERRUPT */
    uint8_t pad1[4];
    void* cb_data;
    uint8_t rsv[20];
    uint8_t pad2[4];
} HvkSkipCallback;

typedef struct HvkOperator {
    uint8_t op; /* 'A' AND, 'D' proximity, 'N' NOT, else OR */
    uint8_t rsv1;
    uint16_t op_dlmno;
    int32_t op_discon; /* HVKsimpleSearch's discon_count */
    uint8_t rsv2[28];
} HvkOperator;

/* Options of a simple condition. */
typedef struct HvkSimpleOption {
    HvkOperator Operator;
    uint8_t casesens; /* 'C' or 'N' */
    uint8_t rsv1;
    uint16_t precision;
    uint32_t rangenum;
    uint8_t pad1[4];
    HvkRange* range;
    uint16_t range_dlmno;
    uint8_t start_option;
    uint8_t stemming;
    uint8_t mask[2];
    uint16_t fld_number;
    uint32_t search_flag;
    uint8_t rsv2[24];
    uint8_t pad2[4];
} HvkSimpleOption;

/* One structured word (also the word element of HvkMixCond). */
typedef struct HvkWordCond {
    uint8_t type; /* 'W' word, 'B' back-reference, 'D' document, ... */
    uint8_t start_option;
    uint8_t casesens;
    uint8_t stemming; /* 1 on */
    uint8_t pad1[4];
    const char* wordp;
    uint16_t wordlen; /* bytes */
    uint16_t precision;
    uint32_t rangenum;
    HvkRange* range;
    uint16_t range_dlmno;
    uint16_t fld_number;
    uint8_t pad2[4];
    HvkFieldRange* pFieldRange;
    HvkFieldWeight* pFieldWeight;
    uint8_t mask[2];
    uint8_t rsv1[2];
    int16_t weight;
    uint8_t rsv2[2];
    int32_t docfreq;
    uint32_t search_flag;
    uint8_t rsv3[12];
    uint8_t pad3[4];
} HvkWordCond;

/* One item condition (also the item element of HvkMixCond). */
typedef struct HvkItemCond {
    int16_t item_number;
    uint8_t item_type; /* 'C', 'N', 'B' back-reference, 'S' numeric set */
    uint8_t rsv1[9];
    uint8_t pad1[4];
    const char* char_ptr;
    uint16_t char_len;
    uint8_t char_mask[2];
    uint16_t char_precision; /* 1..100 */
    uint8_t char_casesens;   /* 'C' or 'N' */
    uint8_t rsv2[17];
    double num_min_value;
    double num_max_value;
    uint8_t num_min_equal; /* 'I' inclusive, 'X' exclusive */
    uint8_t num_max_equal;
    uint8_t rsv3[18];
    uint8_t pad2[4];
    const char* bref_fname;
    uint16_t bref_fname_len; /* 1..2048 */
    uint8_t rsv4[10];
    int32_t numset_num;
    double* numset_value;
} HvkItemCond;

typedef struct HvkMixCond {
    uint8_t mix_type; /* 1 word element, else item element */
    uint8_t rsv1[3];
    uint8_t pad1[4];
    union {
        HvkWordCond word;
        HvkItemCond item;
    } elem;
    uint8_t rsv2[24];
} HvkMixCond;

/* condition kinds */
enum {
    HVK_COND_SIMPLE = 1,
    HVK_COND_QUERY = 2,
    HVK_COND_STRUCT = 3,
    HVK_COND_ITEMS = 4,
    HVK_COND_MIXED = 5,
    HVK_COND_QUERY_ITEMS = 6
};

typedef struct HvkSearchCond {
    struct HvkResult* scope; /* result set restricting this search, or null */
    int32_t discon_count;
    int32_t retrieve_limit; /* -1 or more */
    HvkSkipCallback* skip_callback;
    uint8_t codepage; /* 1..37 */
    uint8_t kind;     /* HVK_COND_... */
    uint8_t rsv1[10];
    uint8_t pad1[4];
    const char* simple_query;
    HvkSimpleOption simple_option;
    uint8_t rsv2[8];
    const char* query;
    uint8_t rsv3[8];
    int32_t struct_num;
    uint8_t pad2[4];
    HvkWordCond* struct_word;
    const char* struct_order;
    const char* freq_fname;
    uint8_t rsv4[8];
    int32_t item_num;
    uint8_t pad3[4];
    HvkItemCond* item;
    const char* item_order;
    int32_t passon_value; /* handed on, never interpreted */
    int32_t mix_num;
    HvkMixCond* mix;
    const char* mix_order;
    uint8_t rsv5[48];
} HvkSearchCond;

/* ---- Ranking and results ----------------------------------------------- */

typedef int32_t (*HvkRankFn)(int32_t docno, void* cb_data, int32_t* value);

typedef struct HvkRankCallback {
    HvkRankFn cb_func;
    void* cb_data;
    uint8_t cb_flags; /* bit 7 inverts the answer */
    uint8_t rsv[23];
} HvkRankCallback;

/* One entry of the caller's rankdoc array: 20 bytes, entries packed. */
#pragma pack(push, 4)
typedef struct HvkRankDoc {
    int32_t rd_docno;
    int32_t rd_cbvalue; /* the ranking callback's value */
    double rd_score;
    int32_t rd_count;
} HvkRankDoc;
#pragma pack(pop)

typedef struct HvkRankInfo {
    int32_t rankcount; /* 0 all (rankdoc null) */
    uint8_t pad1[4];
    HvkRankDoc* rankdoc;
    uint8_t weight_option;
    uint8_t howto_operate; /* 'S', 'F', 'P'; 0 means 'S' */
    uint8_t rsv1[2];
    uint8_t pad2[4];
    HvkRankCallback* rank_callback;
    float* rank_param; /* two values; null gives 0.2 and 0.5 */
    uint8_t rsv2[12];
    uint8_t pad3[4];
} HvkRankInfo;

#define HVK_RES_FNAME 2048

/* result forms */
enum { HVK_RES_FILE = 1, HVK_RES_MEMORY = 2, HVK_RES_FILE_HEADER = 4, HVK_RES_NONE = 255 };

typedef struct HvkResult {
    uint8_t res_type;
    uint8_t res_dataform; /* 1 every hit, 2 one entry per document */
    uint8_t rsv1[13];
    uint8_t res_flags; /* 0x80: entries in ascending document order */
    int32_t result_docnum;
    int32_t result_occnum;
    uint8_t rsv2[20];
    char res_fname[HVK_RES_FNAME];
    uint8_t rsv3[8];
    uint8_t pad1[4];
    void* res_handle; /* HvkResultSet for res_type 2 */
    int32_t res_handle_memory;
    int32_t res_docfreq_max;
    int32_t res_docfreq_num;
    uint8_t pad2[4];
    int32_t* res_docfreq;
    uint8_t rsv4[52];
    uint8_t pad3[4];
} HvkResult;

/* One hit of a search (16 bytes, also the spill-file layout). */
typedef struct HvkOccurrence {
    int32_t docno;
    int32_t pos;
    uint16_t len;
    uint8_t rtv_flag;    /* retrieval's, carried unchanged */
    uint8_t word_type;   /* word_rule the word was cut under */
    uint8_t rtv_data[4]; /* retrieval's, carried unchanged */
} HvkOccurrence;

/* ---- Maintenance records ------------------------------------------------ */

/* Document information of a verification ("docip"): main files, then the
 * supplementary files (-1, -1, 0 when there are none). */
typedef struct HvkVerifyInfo {
    int32_t main_first;
    int32_t main_last;
    int32_t main_count;
    int32_t supp_first;
    int32_t supp_last;
    int32_t supp_count;
    uint8_t rsv[32];
} HvkVerifyInfo;

/* Byte range of one occurrence in a document text; -1 while not found. */
typedef struct HvkHitinfo {
    int32_t start; /* first byte of the occurrence's first character */
    int32_t end;   /* byte just behind its last character */
} HvkHitinfo;

/* ---- Layout checks ------------------------------------------------------- */

#define HVK_CHECK_SIZE(t, n) HVK_STATIC_ASSERT(sizeof(t) == (n), #t " size")
#define HVK_CHECK_OFF(t, f, n) HVK_STATIC_ASSERT(offsetof(t, f) == (n), #t "." #f " offset")

HVK_CHECK_SIZE(HvkStopWordList, 40);
HVK_CHECK_SIZE(HvkCreateParm, 48);
HVK_CHECK_OFF(HvkCreateParm, vvglength, 4);
HVK_CHECK_OFF(HvkCreateParm, word_rule, 8);
HVK_CHECK_OFF(HvkCreateParm, block_threshold, 10);
HVK_CHECK_OFF(HvkCreateParm, block_size, 12);
HVK_CHECK_OFF(HvkCreateParm, special_alpha_num, 14);
HVK_CHECK_OFF(HvkCreateParm, stop_word_list_num, 15);
HVK_CHECK_OFF(HvkCreateParm, paStopWordList, 16);
HVK_CHECK_OFF(HvkCreateParm, special_alpha_list, 24);
HVK_CHECK_OFF(HvkCreateParm, rsv, 40);
HVK_CHECK_SIZE(HvkSysParm, 48);
HVK_CHECK_OFF(HvkSysParm, displaylog, 12);
HVK_CHECK_OFF(HvkSysParm, unit, 15);
HVK_CHECK_SIZE(HvkIndexInfo, 96);
HVK_CHECK_OFF(HvkIndexInfo, cell_mark, 24);
HVK_CHECK_OFF(HvkIndexInfo, block_threshold, 48);
HVK_CHECK_OFF(HvkIndexInfo, special_alpha_list, 59);
HVK_CHECK_OFF(HvkCreateHandle, tag, 16);
HVK_CHECK_OFF(HvkCreateHandle, operation, 16 + 9 + 3 * HVK_CREATE_NAME);
HVK_CHECK_SIZE(HvkFieldBoundary, 48);
HVK_CHECK_OFF(HvkFieldBoundary, fld_start_ptr, 8);
HVK_CHECK_SIZE(HvkBoundaryInfo, 64);
HVK_CHECK_OFF(HvkBoundaryInfo, unit_marks_given, 24);
HVK_CHECK_OFF(HvkBoundaryInfo, fld_boundary_num, 28);
HVK_CHECK_OFF(HvkBoundaryInfo, fld_boundary, 32);
HVK_CHECK_SIZE(HvkDocInfo, 32);
HVK_CHECK_SIZE(HvkItemValue, 80);
HVK_CHECK_OFF(HvkItemValue, item_type, 2);
HVK_CHECK_OFF(HvkItemValue, char_ptr, 24);
HVK_CHECK_OFF(HvkItemValue, char_len, 32);
HVK_CHECK_OFF(HvkItemValue, num_value, 56);
HVK_CHECK_SIZE(HvkRange, 8);
HVK_CHECK_SIZE(HvkFieldRange, 12);
HVK_CHECK_SIZE(HvkFieldWeight, 12);
HVK_CHECK_SIZE(HvkSkipRequest, 32);
HVK_CHECK_SIZE(HvkSkipCallback, 48);
HVK_CHECK_OFF(HvkSkipCallback, cb_data, 16);
HVK_CHECK_SIZE(HvkOperator, 36);
HVK_CHECK_SIZE(HvkSimpleOption, 96);
HVK_CHECK_OFF(HvkSimpleOption, casesens, 36);
HVK_CHECK_OFF(HvkSimpleOption, range, 48);
HVK_CHECK_OFF(HvkSimpleOption, range_dlmno, 56);
HVK_CHECK_OFF(HvkSimpleOption, search_flag, 64);
HVK_CHECK_OFF(HvkSimpleOption, rsv2, 68);
HVK_CHECK_SIZE(HvkWordCond, 88);
HVK_CHECK_OFF(HvkWordCond, wordp, 8);
HVK_CHECK_OFF(HvkWordCond, wordlen, 16);
HVK_CHECK_OFF(HvkWordCond, range, 24);
HVK_CHECK_OFF(HvkWordCond, pFieldRange, 40);
HVK_CHECK_OFF(HvkWordCond, mask, 56);
HVK_CHECK_OFF(HvkWordCond, weight, 60);
HVK_CHECK_OFF(HvkWordCond, docfreq, 64);
HVK_CHECK_OFF(HvkWordCond, rsv3, 72);
HVK_CHECK_SIZE(HvkItemCond, 120);
HVK_CHECK_OFF(HvkItemCond, char_ptr, 16);
HVK_CHECK_OFF(HvkItemCond, char_casesens, 30);
HVK_CHECK_OFF(HvkItemCond, num_min_value, 48);
HVK_CHECK_OFF(HvkItemCond, num_min_equal, 64);
HVK_CHECK_OFF(HvkItemCond, bref_fname, 88);
HVK_CHECK_OFF(HvkItemCond, numset_num, 108);
HVK_CHECK_SIZE(HvkMixCond, 152);
HVK_CHECK_OFF(HvkMixCond, elem, 8);
HVK_CHECK_SIZE(HvkSearchCond, 304);
HVK_CHECK_OFF(HvkSearchCond, skip_callback, 16);
HVK_CHECK_OFF(HvkSearchCond, codepage, 24);
HVK_CHECK_OFF(HvkSearchCond, simple_query, 40);
HVK_CHECK_OFF(HvkSearchCond, simple_option, 48);
HVK_CHECK_OFF(HvkSearchCond, query, 152);
HVK_CHECK_OFF(HvkSearchCond, struct_num, 168);
HVK_CHECK_OFF(HvkSearchCond, freq_fname, 192);
HVK_CHECK_OFF(HvkSearchCond, item_num, 208);
HVK_CHECK_OFF(HvkSearchCond, passon_value, 232);
HVK_CHECK_OFF(HvkSearchCond, mix, 240);
HVK_CHECK_OFF(HvkSearchCond, rsv5, 256);
HVK_CHECK_SIZE(HvkRankCallback, 40);
HVK_CHECK_SIZE(HvkRankDoc, 20);
HVK_CHECK_OFF(HvkRankDoc, rd_score, 8);
HVK_CHECK_SIZE(HvkRankInfo, 56);
HVK_CHECK_OFF(HvkRankInfo, rank_callback, 24);
HVK_CHECK_OFF(HvkRankInfo, rsv2, 40);
HVK_CHECK_SIZE(HvkResult, 2192);
HVK_CHECK_OFF(HvkResult, res_flags, 15);
HVK_CHECK_OFF(HvkResult, result_docnum, 16);
HVK_CHECK_OFF(HvkResult, res_fname, 44);
HVK_CHECK_OFF(HvkResult, res_handle, 2104);
HVK_CHECK_OFF(HvkResult, res_handle_memory, 2112);
HVK_CHECK_OFF(HvkResult, res_docfreq, 2128);
HVK_CHECK_OFF(HvkResult, rsv4, 2136);
HVK_CHECK_SIZE(HvkOccurrence, 16);
HVK_CHECK_SIZE(HvkVerifyInfo, 56);
HVK_CHECK_OFF(HvkOccurrence, word_type, 11);
HVK_CHECK_SIZE(HvkHitinfo, 8);

/* ---- Key information and iterators ---------------------------------------- */

/* Key information of a word ("kinfp"). */
typedef struct HvkKeyInfo {
    const char* pszWord; /* NUL-terminated, in the code page below */
    int32_t lNumKeyRec;  /* out: key windows looked up */
    uint8_t ucCodepage;  /* engine code page of the word */
    uint8_t rsv[23];     /* must be 0 */
    uint8_t pad[4];
} HvkKeyInfo;
HVK_CHECK_SIZE(HvkKeyInfo, 40);
HVK_CHECK_OFF(HvkKeyInfo, ucCodepage, 12);

/* Opaque iterator handles. */
typedef struct HvkKeyIterator HvkKeyIterator;
typedef struct HvkPosIterator HvkPosIterator;

/* ---- Exported functions ------------------------------------------------ */

/* Life calls: frame only; the engine keeps no process or thread state. */
HVK_CAPI void HVKinit(HvkStatus* gsp);
HVK_CAPI void HVKterm(HvkStatus* gsp);
HVK_CAPI void HVKinitThread(HvkStatus* gsp);
/* The bytes a search run on the calling thread may take of its working
 * memory (its compiled condition, the words' states and readers, the
 * builders' hit lists); 0, where a thread starts, bounds nothing. A search
 * that would take more fails with HVK_RC_WORK_HITS and HVK_EC_SEARCH_MEMORY,
 * errvalue holding the limit in KB. Returns the limit it replaces. */
#define HVK_EC_SEARCH_MEMORY 1490
HVK_CAPI uint64_t HVKsetSearchMemoryLimit(uint64_t bytes);
HVK_CAPI void HVKtermThread(HvkStatus* gsp);

/* Writes the message for *gsp into msgbuf (at least HVK_MESSAGE_MAX bytes).
 * cp 1 selects Japanese (Shift-JIS), 2..37 English. Result carries no
 * information. */
#define HVK_MESSAGE_MAX 1105
HVK_CAPI int32_t HVKgetMessage(uint8_t cp, const HvkStatus* gsp, char* msgbuf, void* rsv);

/* Index creation: one run per call sequence Init, documents, Last, Term. */
HVK_CAPI void HVKcreateIndexInit(void** cwpp, const char* idxname, const char* outdir, const char* wrkdir,
                                 uint8_t operation, uint8_t batchonline, HvkCreateParm* hcparmp,
                                 const HvkSysParm* sysp, int32_t* currmaxdoc, HvkStatus* gsp);
HVK_CAPI void HVKcreateIndexOneDoc(void* cwh, const char* docmp, int32_t len, int32_t docno,
                                   int32_t* startpos, const HvkBoundaryInfo* beip, HvkStatus* gsp);
HVK_CAPI void HVKcreateIndexOneDocExt(void* cwh, const char* docmp, int32_t len, int32_t docno,
                                      int32_t* startpos, const HvkBoundaryInfo* beip,
                                      const HvkDocInfo* pHVKDocInfo, HvkStatus* gsp);
HVK_CAPI void HVKcreateItemIndexOneDoc(void* voidcwp, int32_t docno, int32_t item_num,
                                       const HvkItemValue* item, HvkStatus* gsp);
HVK_CAPI void HVKcreateItemIndexOneDocExt(void* voidcwp, int32_t docno, int32_t item_num,
                                          const HvkItemValue* item, const HvkDocInfo* pHVKDocInfo,
                                          HvkStatus* gsp);
HVK_CAPI void HVKcreateIndexLast(void* pvoidcwh, HvkStatus* gsp);
/* go_or_cancel: 'G' commits, 'C' cancels; anything else is refused (2/30)
 * and cancels. The handle is freed in every case. */
HVK_CAPI void HVKcreateIndexTerm(void* pvoidcwh, uint8_t go_or_cancel, HvkStatus* gsp);
HVK_CAPI int32_t HVKcreateIndexPluralDoc(void* a, void* b, void* c, void* d, HvkStatus* gsp);
HVK_CAPI int32_t HVKcreateItemIndexPluralDoc(void* a, void* b, void* c, void* d, HvkStatus* gsp);
HVK_CAPI void HVKcreateIndexLastMerge(void* a, void* b, void* c, HvkStatus* gsp);
HVK_CAPI void HVKcreateIndexTermMerge(void* a, void* b, void* c, HvkStatus* gsp);
/* function: bit 0 the full-text part, bit 1 the item part. */
HVK_CAPI void HVK_deleteIndex(uint8_t function, const char* idxname, const char* idxdir, HvkStatus* gsp);

/* What killed runs of index idxname in idxdir left there, settled as the
 * index's next writer settles it: an interrupted commit finished or undone
 * by its journal, the journal of a move that had put its copy in place
 * with the source it left, and the temporary index that a run marker names
 * with the work files named after it and the marker. What stays is the
 * index whole, or none. A failure names the path that could not go. */
HVK_CAPI void HVK_removeLeftovers(const char* idxname, const char* idxdir, HvkStatus* gsp);

/* Index maintenance. function 'C' copies the index into the directory
 * targetname, 'R' renames it to targetname in its directory, 'M' moves it
 * into the directory targetname. */
HVK_CAPI void HVK_moveIndex(char function, const char* idxname, const char* idxdir, const char* targetname,
                            HvkStatus* gsp);
/* The highest document number of the chosen part (*gip 1 or null full text,
 * 2 item), -1 on failure; hparmp and docnum (two int32) may be null. */
HVK_CAPI int32_t HVKgetIndexInfo(const char* idxname, const char* idxdir, HvkCreateParm* hparmp,
                                 int32_t* docnum, const uint8_t* gip, HvkStatus* gsp);

/* Verifies one part of an index (options 0x40 full text, else item; 0x08
 * no progress display) and writes the document numbers to outfn. */
HVK_CAPI void HVKverifyIndex(const char* idxname, const char* idxdir, const char* outfn, uint32_t options,
                             HvkVerifyInfo* docip, HvkStatus* gsp);
/* How many documents of the main and the supplementary part of the
 * full-text index can hold the word. */
HVK_CAPI void HVKgetKeyInfo(const char* idxname, const char* idxdir, HvkKeyInfo* kinfp,
                            uint32_t* number_of_documents, HvkStatus* gsp);
/* Key iterators over the main part (and the supplementary part, when
 * suppIt is given and the index has one; else *suppIt is null) of the
 * full-text kind (kind other than 2) or the item kind (2). Terminated once,
 * with the main iterator, which releases the supplementary one too. */
HVK_CAPI void HVKkeyIteratorInitEx(const char* idxname, const char* idxdir, int32_t kind, HvkKeyIterator** it,
                                   HvkKeyIterator** suppIt, int32_t firstKey, int32_t lastKey,
                                   HvkStatus* gsp);
HVK_CAPI void HVKkeyIteratorInit(const char* idxname, const char* idxdir, int32_t kind, HvkKeyIterator** it,
                                 HvkStatus* gsp);
HVK_CAPI void HVKkeyIteratorTerm(HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI int32_t HVKkeyIterator_HasMoreKeys(HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI int32_t HVKkeyIterator_GetNextKey(HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI int32_t HVKkeyIterator_SearchKeyString(HvkKeyIterator* it, const uint8_t* text, int32_t len,
                                                HvkStatus* gsp);
HVK_CAPI void HVKkeyIterator_GetKeyString(HvkKeyIterator* it, uint8_t* buf, int32_t bufLen, int32_t* outLen,
                                          HvkStatus* gsp);
HVK_CAPI int32_t HVKkeyIterator_GetDocumentCount(HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI int32_t HVKkeyIterator_GetHitCount(HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI uint8_t HVKkeyIterator_GetKeyType(HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI int32_t HVKkeyIterator_GetDocumentCountEx(HvkKeyIterator* it, HvkStatus* gsp);
/* buf holds HVK_ITEM_STRING_BYTES; no more is ever written. */
#define HVK_ITEM_STRING_BYTES 768
HVK_CAPI void HVKkeyIterator_GetItemString(HvkKeyIterator* it, uint8_t* buf, int32_t* outLen, HvkStatus* gsp);
HVK_CAPI void HVKkeyIterator_GetItem(HvkKeyIterator* it, uint8_t* itemType, int32_t* itemNo, uint8_t* buf,
                                     int32_t bufLen, int32_t* outLen, double* value, HvkStatus* gsp);
HVK_CAPI void HVKposIteratorInitEx(HvkPosIterator** pit, HvkKeyIterator* it, uint32_t firstDoc,
                                   uint32_t lastDoc, HvkStatus* gsp);
HVK_CAPI void HVKposIteratorInit(HvkPosIterator** pit, HvkKeyIterator* it, HvkStatus* gsp);
HVK_CAPI void HVKposIteratorTerm(HvkPosIterator* pit, HvkStatus* gsp);
HVK_CAPI int32_t HVKposIterator_HasMorePoss(HvkPosIterator* pit, HvkStatus* gsp);
HVK_CAPI void HVKposIterator_GetNextPos(HvkPosIterator* pit, HvkStatus* gsp);
HVK_CAPI uint32_t HVKposIterator_GetDocumentNumber(HvkPosIterator* pit, HvkStatus* gsp);
HVK_CAPI uint32_t HVKposIterator_GetDocumentPosition(HvkPosIterator* pit, HvkStatus* gsp);

/* Document deletion: HVKdeleteDoc writes new deletion lists beside the
 * current ones and hands back a handle; HVKdeleteDocFinish 'G' switches them
 * in, 'C' drops them (anything else is refused with 2/30 and drops them);
 * the finish frees the handle. HVKdeleteDocs marks documents in a creation
 * or deletion handle; after a failure that handle's run is ended. */
HVK_CAPI void HVKdeleteDoc(void** cwp, const char* idxname, const char* idxdir, const char* wrkdir,
                           const int32_t* docNO, int32_t numdoc, const HvkSysParm* sysp, HvkStatus* gsp);
HVK_CAPI void HVKdeleteDocs(void* pvoidcwh, int32_t numdoc, const int32_t* docNO, void* rsv, HvkStatus* gsp);
HVK_CAPI void HVKdeleteDocFinish(void* pvoidcwh, char go_or_cancel, HvkStatus* gsp);

/* Index merge in two steps: HVK_mergeIndex merges each kind's supplementary
 * part and deletions into a new main part beside the live one and hands back
 * a handle; HVK_mergeIndexFinish 'G' puts it in place, 'C' drops it, and
 * frees the handle. */
HVK_CAPI void HVK_mergeIndex(void** voidmwpp, const char* idxname, const char* idxdir, const char* wrkdir,
                             const HvkSysParm* sysp, HvkStatus* gsp);
HVK_CAPI void HVK_mergeIndexFinish(void* voidmwp, char go_or_cancel, HvkStatus* gsp);

/* Hit information: the byte ranges that occs (ascending, one document)
 * cover in the document text docmp of doclen bytes; startpos is the position
 * that precedes the text (0 for a whole document). */
HVK_CAPI void HVKgetHitinfo(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                            int32_t startpos, HvkHitinfo* hitinfo, uint8_t codepage, HvkStatus* gsp);
/* The same with the index's create parameters (code page and special
 * alphabet); a null hcparmp means code page 1 and none. */
HVK_CAPI void HVKgetHitinfoExt(const char* docmp, int32_t doclen, int32_t occnum, const HvkOccurrence* occs,
                               int32_t startpos, HvkHitinfo* hitinfo, const HvkCreateParm* hcparmp,
                               HvkStatus* gsp);

/* Result cursor over the result set of a memory result (res_handle). */
HVK_CAPI void HVKsearchIndex_OpenResult(void* result_handle, void* rsv_ptr, HvkStatus* gsp);
/* Copies up to occnum entries from occ_offset (-1: the current offset);
 * returns the current offset after the call, -1 on an argument failure. */
HVK_CAPI int32_t HVKsearchIndex_GetResult(void* result_handle, int32_t occ_offset, int32_t occnum,
                                          HvkOccurrence* occ, void* rsv_ptr1, void* rsv_ptr2, HvkStatus* gsp);
/* All entries of document doc_offset (-1: the next); returns the document
 * offset after the call, -1 on an argument failure. *occ stays valid until
 * the next cursor call. */
HVK_CAPI int32_t HVKsearchIndex_LookResult_Doc(void* result_handle, int32_t doc_offset, HvkOccurrence** occ,
                                               int32_t* occnum, float* score, void* rsv_ptr1, HvkStatus* gsp);
HVK_CAPI void HVKsearchIndex_CloseResult(void* result_handle, void* rsv_ptr, HvkStatus* gsp);
HVK_CAPI void HVKsearchIndex_ReleaseResult(void* result_handle, HvkStatus* gsp);

/* Condition conversion: a simple (1), query (2) or struct-word (3)
 * condition into a struct-word condition; the _Mix form a query with item
 * terms (6) or a mixed condition (5) into a mixed condition. The result's
 * arrays live in the handle at *hdlpp until the next conversion through it
 * or its release. */
HVK_CAPI void HVKconvertSearchCond(void** hdlpp, HvkSearchCond cond, HvkSearchCond* new_cond_ptr,
                                   HvkStatus* gsp);
HVK_CAPI void HVKconvertSearchCond_Mix(void** hdlpp, HvkSearchCond cond, HvkSearchCond* new_cond_ptr,
                                       HvkStatus* gsp);
HVK_CAPI void HVKconvertSearchCond_Release(void** hdlpp);

/* Frees the open-index record a search handle keeps and sets the handle to
 * null; a null pointer only clears the status record. */
HVK_CAPI void HVKsearchIndex_Release(void** search_handle_ptr, HvkStatus* gsp);

/* One search of one index. search_handle_ptr (or null) keeps the opened
 * index from call to call; outdir is the work directory, where result and
 * frequency files (bare names) are created and memory results spill. */
HVK_CAPI void HVKsearchIndex(void** search_handle_ptr, const char* idxname, const char* idxdir,
                             const char* outdir, HvkSearchCond cond, HvkRankInfo* rinfp, void* rsv_ptr1,
                             void* rsv_ptr2, HvkResult* resp, HvkStatus* gsp);

/* Searches that write their result to the file outfn in the directory
 * outpath (also their work directory). */
HVK_CAPI void HVKitemSearch(int32_t item_num, HvkItemCond* item, const char* order, void* rsvptr,
                            const char* idxname, const char* idxpath, const char* outfn, const char* outpath,
                            uint8_t codepage, int32_t discon_count, int32_t* ansdocnum, HvkStatus* gsp);
HVK_CAPI void HVKsearchQuery(const char* query, const char* idxname, const char* idxpath, const char* outfn,
                             const char* outpath, uint8_t codepage, HvkRankInfo* rinfp, int32_t discon_count,
                             int32_t* ansdocnum, int32_t* ansoccnum, HvkStatus* gsp);
HVK_CAPI void HVKsimpleSearch(const char* query, const HvkSimpleOption* options, const char* idxname,
                              const char* idxpath, const char* outfn, const char* outpath, uint8_t codepage,
                              HvkRankInfo* rinfp, int32_t* ansdocnum, int32_t* ansoccnum, HvkStatus* gsp);
/* frqfn (or null): the frequency file, also in outpath. */
HVK_CAPI void HVKsearch(int32_t wordnum, HvkWordCond* orgword, const char* order, const char* idxname,
                        const char* idxpath, const char* outfn, const char* frqfn, const char* outpath,
                        uint8_t codepage, HvkRankInfo* rinfp, int32_t discon_count, void* rsvptr,
                        int32_t* ansdocnum, int32_t* ansoccnum, HvkStatus* gsp);

/* The answer of a selectivity estimate. */
typedef struct HvkSelectivity {
    uint8_t caller[32]; /* the caller's; not read or written */
    int32_t sel_hitnum; /* estimated matching documents */
    int32_t sel_docnum; /* documents of the index part */
} HvkSelectivity;
HVK_CHECK_SIZE(HvkSelectivity, 40);

/* How many documents cond would find, from the words' document counts;
 * sel_handle_ptr (or null) keeps the opened index. */
HVK_CAPI void HVKgetSelectivity(void** sel_handle_ptr, const char* idxname, const char* idxdir,
                                void* rsv_ptr1, HvkSearchCond* cond, HvkSelectivity* selp, HvkStatus* gsp);
HVK_CAPI void HVKreleaseSelectivity(void** sel_handle_ptr, HvkStatus* gsp);

#endif
