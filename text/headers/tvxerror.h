/* The error object of every product component (libTVXERROR.so).
 *
 * A record TvxErrorInfo keeps a history of five entries; entry 0 is the
 * oldest, `current` the one that setters fill and queries read. An entry
 * holds a kind, a product error code (= message number), the probe id of the
 * function that set it, a point within it, up to ten message inserts, free
 * trace texts and the data the failing component below the product returned.
 * Inserts, trace texts, later diagnostic records and the index library's two
 * texts are heap copies owned by the entry.
 *
 * Placement: a warning or informational entry never displaces an error; the
 * first error drops the non-errors collected before it (a single one at
 * index 0 stays); an empty current entry (error code 1, kind not 4) is
 * reused; past entry 4 the newest error replaces entry 4.
 *
 * The plain functions take the record as their last argument and compile as
 * C; the classes TvxError, TvxDataConverter and TvxFunctionTrace follow
 * under __cplusplus. */
#ifndef TVXERROR_H
#define TVXERROR_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "tvxlmerr.h"

#define TVXERROR_EXPORT __attribute__((visibility("default")))
#ifdef __cplusplus
#define TVXERROR_CAPI extern "C" TVXERROR_EXPORT
#define TVXERROR_ASSERT(c, m) static_assert(c, m)
#else
#define TVXERROR_CAPI TVXERROR_EXPORT
#define TVXERROR_ASSERT(c, m) _Static_assert(c, m)
#endif

/* The index library's error-information handle (duvapi.h spells it
 * DuvTyErrorInfoHandle). */
#ifdef __cplusplus
class DuvClErrorInfo;
typedef DuvClErrorInfo* TvxPx5ErrorHandle;
#else
typedef struct DuvClErrorInfo* TvxPx5ErrorHandle;
#endif

/* Kinds: odd values are no error, even ones are errors. */
typedef enum TVXTYPEOFERROR {
    TVX_ERROR_NONE = 0x1,
    TVX_ERROR_XDQ = 0x2,  /* host database (call-level interface) */
    TVX_ERROR_TVX = 0x4,  /* product */
    TVX_ERROR_PX5 = 0x8,  /* text index library */
    TVX_ERROR_HVK = 0x10, /* core engine */
    TVX_ERROR_SYSTEM = 0x20,
    TVX_ERROR_LOCKMGR = 0x40,
    TVX_ERROR_INFORMATIONAL = 0x81,
    TVX_ERROR_WARNING = 0x101,
    TVX_ERROR_CNET = 0x200 /* thesaurus engine */
} TVXTYPEOFERROR;
TVXERROR_ASSERT(sizeof(TVXTYPEOFERROR) == 4, "TVXTYPEOFERROR is 32-bit");

#define TVX_ERROR_HISTORY 5
#define TVX_ERROR_INSERTS 10
#define TVX_ERROR_DIAG_TEXT 1026   /* 1024 characters and a zero byte */
#define TVX_ERROR_CNET_TEXT 1105   /* engine and thesaurus message buffers */
#define TVX_ERROR_COMPONENT 0x1B00 /* upper 16 bits of every probe id */

/* One diagnostic record of the host's call-level interface. The first lives
 * in the entry; later ones are heap blocks of the same layout. */
typedef struct TvxErrorDiagRecord {
    int16_t returnCode; /* the caller's return code, first record only */
    char sqlState[6];
    int32_t nativeError;
    char messageText[TVX_ERROR_DIAG_TEXT];
    int16_t textLength;
    int32_t present; /* 1 when the record holds a diagnostic */
    uint8_t reserved[4];
    struct TvxErrorDiagRecord* next;
} TvxErrorDiagRecord;
TVXERROR_ASSERT(sizeof(TvxErrorDiagRecord) == 1056, "diagnostic record layout");
TVXERROR_ASSERT(offsetof(TvxErrorDiagRecord, nativeError) == 8, "diagnostic record layout");
TVXERROR_ASSERT(offsetof(TvxErrorDiagRecord, textLength) == 1038, "diagnostic record layout");
TVXERROR_ASSERT(offsetof(TvxErrorDiagRecord, next) == 1048, "diagnostic record layout");

typedef struct TvxErrorTraceNode {
    char* text;
    struct TvxErrorTraceNode* next;
} TvxErrorTraceNode;

/* What the index library's error information held. */
typedef struct TvxErrorPx5Data {
    int32_t returnCode;
    int32_t reasonCode;
    char* context; /* heap copies */
    char* origin;
    int32_t action;
    int32_t engineCode; /* always 0 */
} TvxErrorPx5Data;
TVXERROR_ASSERT(sizeof(TvxErrorPx5Data) == 32, "index library data layout");

/* The engine's status record (HvkStatus, hvkapi.h) and the thesaurus
 * engine's (HvkCNETStatus, hvkcnetapi.h) as an entry holds them: whole
 * copies, of which callers read the two leading codes. The error library
 * checks size and codes against the records themselves, so this header
 * needs neither boundary. */
typedef struct TvxErrorHvkStatus {
    int32_t retcode;
    int32_t errcode;
    uint8_t detail[1056]; /* the record's further fields */
} TvxErrorHvkStatus;
TVXERROR_ASSERT(sizeof(TvxErrorHvkStatus) == 1064, "engine status copy layout");

typedef struct TvxErrorCnetStatus {
    int32_t retcode;
    int32_t errcode;
    uint8_t detail[1048]; /* the record's further fields */
} TvxErrorCnetStatus;
TVXERROR_ASSERT(sizeof(TvxErrorCnetStatus) == 1056, "thesaurus status copy layout");

struct HvkStatus;
struct HvkCNETStatus;

typedef struct TvxErrorSystemData {
    uint32_t code;     /* the caller's code */
    int32_t errNumber; /* the operating system's error number */
} TvxErrorSystemData;

typedef struct TvxErrorEntry {
    int32_t kind; /* a TVXTYPEOFERROR */
    uint8_t reserved1[4];
    uint64_t functionId;
    uint64_t reason;
    int32_t errorCode; /* 1 in an empty entry */
    int32_t insertCount;
    uint64_t insertLengths[TVX_ERROR_INSERTS];
    char* insertTexts[TVX_ERROR_INSERTS];
    int32_t traceCount;
    uint8_t reserved2[4];
    TvxErrorTraceNode* traceFirst;
    TvxErrorTraceNode* traceLast;
    TvxErrorDiagRecord diag;
    TvxErrorPx5Data px5;
    TvxErrorHvkStatus hvkStatus;
    TvxErrorCnetStatus cnetStatus;
    TvxErrorSystemData system;
    TVXLM_LOCK_ERROR lockError;
} TvxErrorEntry;
TVXERROR_ASSERT(offsetof(TvxErrorEntry, functionId) == 8, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, insertLengths) == 32, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, insertTexts) == 112, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, traceFirst) == 200, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, diag) == 216, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, px5) == 1272, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, hvkStatus) == 1304, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, cnetStatus) == 2368, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, system) == 3424, "entry layout");
TVXERROR_ASSERT(offsetof(TvxErrorEntry, lockError) == 3432, "entry layout");
TVXERROR_ASSERT(sizeof(TvxErrorEntry) == 3440, "entry layout");

typedef struct TvxErrorInfo {
    int32_t head; /* 1 once initialised */
    uint8_t reserved1[4];
    TvxErrorEntry entries[TVX_ERROR_HISTORY];
    int32_t current; /* 0 to 4 */
    uint8_t reserved2[4];
} TvxErrorInfo;
TVXERROR_ASSERT(offsetof(TvxErrorInfo, entries) == 8, "record layout");
TVXERROR_ASSERT(offsetof(TvxErrorInfo, current) == 17208, "record layout");
TVXERROR_ASSERT(sizeof(TvxErrorInfo) == 17216, "record layout");

/* ---- Initialisation, placement and inserts ------------------------------ */

/* Head 1, current 0, entry 0 empty; frees nothing. 0. */
TVXERROR_CAPI int32_t TvxErrorInitialise(TvxErrorInfo* rec);
TVXERROR_CAPI int32_t TvxErrorInitialiseSingle(TvxErrorEntry* entry);
/* target = a deep copy of source; null target: nothing, null source: empty. */
TVXERROR_CAPI void TvxErrorInitialiseFromOther(const TvxErrorInfo* source, TvxErrorInfo* target);
/* Frees entries 0 to current; one empty entry remains. Null is ignored. */
TVXERROR_CAPI void TvxErrorReset(TvxErrorInfo* rec);

/* Place a new entry by the placement rule; null when a non-error meets an
 * error. Error code 103 adds the function's number and the point as inserts. */
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetErrorInternal(TVXTYPEOFERROR kind, int32_t errorCode,
                                                     uint64_t functionId, uint64_t reason, TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetTvxError(int32_t errorCode, uint64_t functionId, uint64_t reason,
                                                TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetTvxWarning(int32_t errorCode, uint64_t functionId, uint64_t reason,
                                                  TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetTvxInformational(int32_t errorCode, uint64_t functionId,
                                                        uint64_t reason, TvxErrorInfo* rec);

/* Per-source setters: each records the source's data and its inserts. */
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetXDQError(int16_t returnCode, int16_t handleType, void* handle,
                                                uint64_t functionId, uint64_t reason, TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetPX5Error(TvxPx5ErrorHandle errorInfo, uint64_t functionId,
                                                uint64_t reason, TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetHVKError(const struct HvkStatus* status, uint64_t functionId,
                                                uint64_t reason, TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetCNETError(const struct HvkCNETStatus* status, uint64_t functionId,
                                                 uint64_t reason, TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetSystemError(uint32_t code, int32_t errNumber, uint64_t functionId,
                                                   uint64_t reason, TvxErrorInfo* rec);
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetLockMgrError(const TVXLM_LOCK_ERROR* lockError, uint64_t functionId,
                                                    uint64_t reason, TvxErrorInfo* rec);
/* When the instance's named objects are refused (their folder or a file in
 * it another account's, host_kobj.h): product error 360 with the refusal,
 * a sentence naming the file and its owner, as its insert; null and nothing
 * recorded otherwise. A lock manager error of reason 50 reads the same. */
TVXERROR_CAPI TvxErrorInfo* TvxErrorSetNamedObjectsRefusal(uint64_t functionId, uint64_t reason,
                                                           TvxErrorInfo* rec);

/* Inserts of the current entry: 0 added, 1 not (ten held, or no memory). */
TVXERROR_CAPI uint32_t TvxErrorAddMsgString(const char* text, TvxErrorInfo* rec);
TVXERROR_CAPI uint32_t TvxErrorAddMsgLong(int32_t value, TvxErrorInfo* rec);
TVXERROR_CAPI uint32_t TvxErrorAddMsgChar(int character, TvxErrorInfo* rec);
/* Reads neither argument; always 1. */
TVXERROR_CAPI uint32_t TvxErrorAddMsgBinary(const void* data, size_t length, TvxErrorInfo* rec);

/* Trace texts of the current entry: 0 added, 2 out of memory. */
TVXERROR_CAPI uint32_t TvxErrorAddTraceString(const char* text, TvxErrorInfo* rec);
TVXERROR_CAPI uint32_t TvxErrorAddTraceLong(int32_t value, TvxErrorInfo* rec);
TVXERROR_CAPI uint32_t TvxErrorAddTraceChar(int character, TvxErrorInfo* rec);
/* Reads neither argument; always 2. */
TVXERROR_CAPI uint32_t TvxErrorAddTraceBinary(const void* data, size_t length, TvxErrorInfo* rec);

/* 0: the entry's error code became newCode; 1: an empty code (1) stays. */
TVXERROR_CAPI uint32_t TvxErrorOverWriteTvxReasonSingle(int32_t newCode, TvxErrorEntry* entry);
/* Replaces a current error code 100, 101, 102 or 115 by the given codes. */
TVXERROR_CAPI void TvxErrorRemapDefaultError(int32_t for100, int32_t for101, int32_t for102, int32_t for115,
                                             TvxErrorInfo* rec);

/* ---- Message texts, trace and log, SQLSTATE ------------------------------ */

/* The entries' texts from the message file, appended into the buffer:
 * newest first unless oldestFirst, a line feed between two texts. Result:
 * the bytes placed (the buffer size when the texts filled it). */
TVXERROR_CAPI uint32_t TvxErrorGenerateMessage(const char* messageFile, const TvxErrorInfo* rec,
                                               uint32_t bufferSize, char* buffer, bool oldestFirst);
/* Newest first, the file's bytes unconverted, nothing between the texts. */
TVXERROR_CAPI uint32_t TvxErrorGenerateMessageNoConv(const char* messageFile, const TvxErrorInfo* rec,
                                                     uint32_t bufferSize, char* buffer);
/* Newest first, converted to the code page, nothing between the texts. */
TVXERROR_CAPI uint32_t TvxErrorGenerateMessageWithCodepage(const char* messageFile, const TvxErrorInfo* rec,
                                                           int32_t codePage, uint32_t bufferSize,
                                                           char* buffer);
/* The current entry to the host's trace (when the mask is on) and, with log,
 * to the diagnostic log. Always 0. */
TVXERROR_CAPI uint32_t TvxErrorTrace(const TvxErrorInfo* rec, bool log);
/* The SQLSTATE of the current entry, zero-terminated; returns the buffer. */
TVXERROR_CAPI char* TvxErrorMapToSQLSTATE(const TvxErrorInfo* rec, char* buffer, uint32_t bufferSize);

/* ---- Flat form ----------------------------------------------------------- */
/* Per entry, newest first: kind, error code, each insert, an empty string;
 * one more empty string ends the form (so it ends in three zero bytes). */

TVXERROR_CAPI size_t TvxErrorGetExportSize(const TvxErrorInfo* rec);
/* Bytes written including the final zero; a short buffer (at least 3 bytes)
 * keeps the newest entries and still ends in three zero bytes. */
TVXERROR_CAPI size_t TvxErrorExport(const TvxErrorInfo* rec, size_t bufferSize, char* buffer);
/* Reads a form into an empty record: 0, 1 for more than five entries, 2 for
 * a damaged form (an entry's kind or error code missing or not a 32-bit
 * decimal); on failure the record is left initialised. Trusts the form's
 * terminators. */
TVXERROR_CAPI uint32_t TvxErrorImport(const char* form, TvxErrorInfo* rec);
/* The same for length bytes that may be cut or corrupt: never reads past
 * them, and gives 2 when the form's end is not within them (also for no
 * bytes). Bytes after the end are not read. */
TVXERROR_CAPI uint32_t TvxErrorImportBuffer(const char* bytes, size_t length, TvxErrorInfo* rec);

#ifdef __cplusplus

#include <string>

#include "host/host_trace.h"

/* The error object: the record plus the order in which callers ask for the
 * entries' texts. A copy or assignment takes both whole, every entry's
 * function id, reason, trace texts and source data included. */
class TVXERROR_EXPORT TvxError {
public:
    TvxError() : ivOldestFirst(false) { TvxErrorInitialise(&ivErrorInfo); }
    TvxError(const TvxError& other) : TvxError() { *this = other; }
    virtual ~TvxError();
    TvxError& operator=(const TvxError& other);

    bool setTvxError(int errorCode, uint64_t functionId, uint64_t reason) {
        return TvxErrorSetTvxError(errorCode, functionId, reason, &ivErrorInfo) == &ivErrorInfo;
    }
    bool setXDQError(short returnCode, short handleType, void* handle, uint64_t functionId, uint64_t reason) {
        return TvxErrorSetXDQError(returnCode, handleType, handle, functionId, reason, &ivErrorInfo) ==
               &ivErrorInfo;
    }
    unsigned addMsgParameter(const char* text) { return TvxErrorAddMsgString(text, &ivErrorInfo); }
    unsigned addMsgParameter(std::string text) { return TvxErrorAddMsgString(text.c_str(), &ivErrorInfo); }
    unsigned addMsgParameter(int value) { return TvxErrorAddMsgLong(value, &ivErrorInfo); }
    unsigned addTrace(std::string text) { return TvxErrorAddTraceString(text.c_str(), &ivErrorInfo); }
    unsigned addTrace(int32_t value) { return TvxErrorAddTraceLong(value, &ivErrorInfo); }
    unsigned trace(bool log) const { return TvxErrorTrace(&ivErrorInfo, log); }
    void reset() { TvxErrorReset(&ivErrorInfo); }
    TVXTYPEOFERROR status() const {
        return (currentEntry().kind & 1) ? TVX_ERROR_NONE : static_cast<TVXTYPEOFERROR>(0);
    }
    const unsigned char* XDQCLISQLState() const {
        return reinterpret_cast<const unsigned char*>(currentEntry().diag.sqlState);
    }
    int32_t XDQCLINativeError() const { return currentEntry().diag.nativeError; }
    const TvxErrorEntry& currentEntry() const { return ivErrorInfo.entries[ivErrorInfo.current]; }

    TvxErrorInfo ivErrorInfo;
    bool ivOldestFirst;
    /* Set by the administration entry point before it asks for the texts
     * it returns: every later message text of that thread is UTF-8, those
     * of other threads are not touched. */
    static thread_local bool cvGenerateMessageInUTF8;
};

/* Converts character data between code pages into a data area that it owns,
 * reuses and only grows. The area always has four zero bytes after its
 * capacity, and a result shorter than the capacity is followed by four zero
 * bytes, so it reads as a zero-terminated text of any width up to four. */
class TVXERROR_EXPORT TvxDataConverter {
public:
    TvxDataConverter(uint32_t sourceCodePage, uint32_t targetCodePage, TvxError& error);
    explicit TvxDataConverter(TvxError& error);
    TvxDataConverter(const TvxDataConverter&) = delete;
    TvxDataConverter& operator=(const TvxDataConverter&) = delete;
    virtual ~TvxDataConverter();

    /* 0 on success, 1 on failure (the error object says why). */
    virtual uint32_t convertData(uint32_t sourceCodePage, uint32_t targetCodePage, size_t length,
                                 const char* data, TvxError& error);
    virtual uint32_t convertData(const std::string& source, std::string& target, TvxError& error);
    virtual uint32_t convertData(size_t length, const char* data, TvxError& error);
    virtual size_t getTargetSize() const;
    virtual const unsigned char* getTargetData() const;

    /* Target bytes per source byte that the area allows for the pair. */
    static double expansionFactor(uint32_t sourceCodePage, uint32_t targetCodePage);

private:
    uint32_t convertInto(size_t length, const char* data, TvxError& error);
    bool reserve(size_t capacity);

protected:
    uint32_t ivSourceCodePage;
    uint32_t ivTargetCodePage;
    size_t ivAreaSize; /* capacity, without the trailing zero bytes */
    size_t ivTargetSize;
    unsigned char* ivDataArea;
    double ivExpansionFactor;
    size_t ivTrailingZeros;
};

/* Brackets a function with the host's entry and exit probes; the exit
 * reports the result variable's value at destruction. The mask is read each
 * time, never cached. */
class TvxFunctionTrace {
public:
    TvxFunctionTrace(uint64_t probe, uint32_t& result) : ivResult(&result), ivProbe(probe) {
        if (hostTraceMask() & HOST_TRACE_ENTRY) hostTraceEntry(ivProbe);
    }
    ~TvxFunctionTrace() {
        const uint32_t mask = hostTraceMask();
        if ((mask & (HOST_TRACE_EXIT | HOST_TRACE_FLIGHT)) == 0) return;
        if (mask & HOST_TRACE_EXIT) hostTraceExit(ivProbe, *ivResult);
        if (mask & HOST_TRACE_FLIGHT) hostFlightRecord(static_cast<uint32_t>(ivProbe), *ivResult, 0, 0);
    }
    TvxFunctionTrace(const TvxFunctionTrace&) = delete;
    TvxFunctionTrace& operator=(const TvxFunctionTrace&) = delete;

private:
    uint32_t* ivResult;
    uint64_t ivProbe;
};

#endif /* __cplusplus */

#endif
