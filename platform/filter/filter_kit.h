/* The document-filter kit's interface: the records, callbacks and entry
 * points that the kit's two libraries (data access libSCCDA.so, content
 * access libSCCCA.so) share with the program that loads them.
 *
 * A document is opened (DAOpenDocument, open type 13) on an input record:
 * the kit reads the document only through the record's callbacks, each
 * called with the record's own address. Its content is then read element
 * by element (CAReadFirst, CAReadNext) into the caller's content record and
 * buffer until DAERR_EOF.
 *
 * Input record (104 bytes):
 *     0 close   8 read   16 write (unused, null)   24 seek   32 tell
 *    40 get-info   48..95 reserved (zero)   96 the owner's back pointer
 * Content record (48 bytes, little-endian):
 *     0 record size (48)   4 zero   8 buffer size in bytes
 *    12 element type   16 subtype   20 first data word   24..35 further
 *       data words   36 bytes placed in the buffer   40 buffer address
 *
 * Elements: type 1 text (subtype 1 a run of UTF-16 units, subtype 2 one
 * special character: CR for a paragraph end, tab, ...), type 2 the start
 * and type 3 the end of a property (subtype 0x10000 with the property's
 * identifier as first data word; higher subtypes other kinds). */
#ifndef FILTER_KIT_H
#define FILTER_KIT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define FILTER_STATIC_ASSERT(e, m) static_assert(e, m)
#else
#define FILTER_STATIC_ASSERT(e, m) _Static_assert(e, m)
#endif

/* Result codes of the entry points. */
enum {
    DAERR_OK = 0,
    DAERR_FILTERLOADFAILED = 2,
    DAERR_FILTERNOTAVAIL = 4,
    DAERR_FILEOPENFAILED = 7,
    DAERR_BADFILE = 9,
    DAERR_EMPTYFILE = 10,
    DAERR_PROTECTEDFILE = 11,
    DAERR_SUPFILEOPENFAILS = 12,
    DAERR_BADPARAM = 15,
    DAERR_UNKNOWN = 18,
    DAERR_MEMORY = 30,
    DAERR_EOF = 31,
    DAERR_ABORT = 32,
    DAERR_CHARMAPFAILED = 33,
    DAERR_FILECREATE = 34,
    DAERR_MORE = 35
};

/* Open type of a document read through an input record; options. */
enum { FILTER_OPEN_BY_CALLBACKS = 13 };
enum { FILTER_OPTION_FLAGS = 1, FILTER_OPTION_FALLBACK_FORMAT = 2 };
/* The fallback format that reads an unknown document without zero bytes
 * as ISO 8859-1 text, and the range of fallback formats. */
enum { FILTER_FALLBACK_TEXT = 4004, FILTER_FALLBACK_MIN = 1000, FILTER_FALLBACK_MAX = 5015 };

/* Element types and the subtypes the kit produces. */
enum { FILTER_ELEMENT_TEXT = 1, FILTER_ELEMENT_PROPERTY_START = 2, FILTER_ELEMENT_PROPERTY_END = 3 };
enum { FILTER_TEXT_RUN = 1, FILTER_TEXT_SPECIAL = 2, FILTER_PROPERTY_DOCUMENT = 0x10000 };

/* Seek origins. */
enum { FILTER_SEEK_SET = 0, FILTER_SEEK_CUR = 1, FILTER_SEEK_END = 2 };
/* Results of the input callbacks beside 0. */
enum { FILTER_IO_FAILED = -1, FILTER_IO_EOF = -9, FILTER_IO_NOINFO = -7, FILTER_IO_NOTSUPPORTED = -10 };

typedef struct DuvStInsoIo DuvStInsoIo;

typedef int32_t (*DuvPfuInsoIoClose)(DuvStInsoIo* pstIo);
typedef int32_t (*DuvPfuInsoIoRead)(DuvStInsoIo* pstIo, void* pvBuffer, uint32_t ulWanted, uint32_t* pulRead);
typedef int32_t (*DuvPfuInsoIoWrite)(DuvStInsoIo* pstIo, const void* pvBuffer, uint32_t ulCount,
                                     uint32_t* pulWritten);
typedef int32_t (*DuvPfuInsoIoSeek)(DuvStInsoIo* pstIo, uint16_t usOrigin, int32_t lOffset);
typedef int32_t (*DuvPfuInsoIoTell)(DuvStInsoIo* pstIo, uint32_t* pulOffset);
typedef int32_t (*DuvPfuInsoIoGetInfo)(DuvStInsoIo* pstIo, uint32_t ulInfoId, void* pvInfo);

struct DuvStInsoIo {
    DuvPfuInsoIoClose pfuClose;
    DuvPfuInsoIoRead pfuRead;
    DuvPfuInsoIoWrite pfuWrite;
    DuvPfuInsoIoSeek pfuSeek;
    DuvPfuInsoIoTell pfuTell;
    DuvPfuInsoIoGetInfo pfuGetInfo;
    uint8_t abReserved[48];
    void* pvOwner;
};

typedef struct DuvStInsoContent {
    uint32_t ulSize;
    uint32_t ulReserved;
    uint32_t ulBufferSize;
    uint32_t ulType;
    uint32_t ulSubtype;
    uint32_t ulData;
    uint32_t aulMoreData[3];
    uint32_t ulByteCount;
    void* pvBuffer;
} DuvStInsoContent;

FILTER_STATIC_ASSERT(sizeof(DuvStInsoIo) == 104, "input record size");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, pfuRead) == 8, "read callback offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, pfuWrite) == 16, "write callback offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, pfuSeek) == 24, "seek callback offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, pfuTell) == 32, "tell callback offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, pfuGetInfo) == 40, "get-info callback offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, abReserved) == 48, "reserved offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoIo, pvOwner) == 96, "back pointer offset");
FILTER_STATIC_ASSERT(sizeof(DuvStInsoContent) == 48, "content record size");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, ulBufferSize) == 8, "buffer size offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, ulType) == 12, "type offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, ulSubtype) == 16, "subtype offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, ulData) == 20, "data word offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, aulMoreData) == 24, "further data offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, ulByteCount) == 36, "byte count offset");
FILTER_STATIC_ASSERT(offsetof(DuvStInsoContent, pvBuffer) == 40, "buffer offset");

/* The entry points as the loader resolves them. */
typedef int32_t (*DuvPfuDAInit)(void);
typedef int32_t (*DuvPfuDADeInit)(void);
typedef int32_t (*DuvPfuDAOpenDocument)(uint32_t* pulDocument, uint32_t ulOpenType, void* pvSpec,
                                        uint32_t ulFlags);
typedef int32_t (*DuvPfuDACloseDocument)(uint32_t ulDocument);
typedef int32_t (*DuvPfuDASetOption)(uint32_t ulDocument, uint32_t ulOption, const void* pvValue,
                                     uint32_t ulSize);
typedef int32_t (*DuvPfuCAOpenContent)(uint32_t ulDocument, uint32_t* pulContent);
typedef int32_t (*DuvPfuCACloseContent)(uint32_t ulContent);
typedef int32_t (*DuvPfuCAReadFirst)(uint32_t ulContent, DuvStInsoContent* pstContent);
typedef int32_t (*DuvPfuCAReadNext)(uint32_t ulContent, DuvStInsoContent* pstContent);

#ifdef __cplusplus
}
#endif

#endif
