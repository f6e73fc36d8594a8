/* Trace facility: records (entries), the ring buffer they are written to,
 * the settings read from environment variables, the process's one trace
 * instance with its plain interface, and the trace file writer and reader.
 *
 * A record is a 20-byte little-endian header, the message text, the origin
 * text and the data; a trace file is such records one after another.
 *
 * The process-wide instance, its buffer and its nesting counter are safe to
 * use from several threads: the instance is created once, every buffer
 * write and flush holds a lock, and function nesting is counted per thread.
 * Callers test gs_pclZolTraceInstance before building a record. */
#ifndef ZOL_TRACE_H
#define ZOL_TRACE_H

#include <stddef.h>
#include <stdint.h>

#include "zol_export.h"

typedef enum ZolEnTraceDetail {
    ZOL_TRACE_DETAIL_OFF = 0,
    ZOL_TRACE_DETAIL_LOW = 1,
    ZOL_TRACE_DETAIL_MED = 2,
    ZOL_TRACE_DETAIL_HIGH = 3,
    ZOL_TRACE_DETAIL_FORCE32 = 0x7fffffff
} ZolEnTraceDetail;

typedef enum ZolEnTraceDataType {
    ZOL_TRACE_NONE = 0,
    ZOL_TRACE_FUNCTION_ENTRY = 1,
    ZOL_TRACE_FUNCTION_EXIT = 2,
    ZOL_TRACE_NO_DATA = 3,
    ZOL_TRACE_DATA = 4,
    ZOL_TRACE_DATA_CLIPPED = 5,
    ZOL_TRACE_DATA_NULL = 6,
    ZOL_TRACE_ADDRESS = 7,
    ZOL_TRACE_CSTRING = 8,
    ZOL_TRACE_UNICODE = 9,
    ZOL_TRACE_BOOL = 10,
    ZOL_TRACE_I8 = 11,
    ZOL_TRACE_W8 = 12,
    ZOL_TRACE_I16 = 13,
    ZOL_TRACE_W16 = 14,
    ZOL_TRACE_I32 = 15,
    ZOL_TRACE_W32 = 16,
    ZOL_TRACE_I64 = 17,
    ZOL_TRACE_W64 = 18,
    ZOL_TRACE_FLOAT = 19,
    ZOL_TRACE_DOUBLE = 20,
    ZOL_TRACE_LONG_DOUBLE = 21,
    ZOL_TRACE_TYPE_FORCE32 = 0x7fffffff
} ZolEnTraceDataType;

/* What the ring buffer hands to its overflow handler: up to two pieces
 * (the second is null and 0 when the data does not wrap). */
typedef struct ZolStTraceOverflow {
    void* pvUserData;
    const void* pvFirst;
    size_t ulFirstLength;
    const void* pvSecond;
    size_t ulSecondLength;
} ZolStTraceOverflow;

typedef void (*ZolPfuTraceOverflow)(ZolStTraceOverflow* pstOverflow);

/* The trace file writer: appends the pieces to the trace file of the
 * environment given as user data. */
ZOL_CAPI void zolTraceSaveBuffer(ZolStTraceOverflow* pstOverflow);

/* Writes "[source:line] ", the formatted text and (unless the format holds
 * a newline) a newline to standard output; returns the result of the flush. */
ZOL_CAPI int zol_tprintf(const char* pszSource, int iLine, const char* pszFormat, ...);

ZOL_CAPI void zolTraceDump(ZolEnTraceDetail enDetail, uint16_t usComponentId, ZolEnTraceDataType enType,
                           const char* pszOrigin, const char* pszMessage, const void* pvData,
                           size_t ulLength);
ZOL_CAPI void zolTraceFlush(void);
ZOL_CAPI bool zolTraceIsEnabled(void);
ZOL_CAPI void zolTraceDeleteInstance(void);

/* Debug hooks kept for callers; they do nothing. */
ZOL_CAPI void zolDebugDump(const char* pszLabel, const void* pvData, size_t ulCount);
ZOL_CAPI void zolDebugDumpBin(const char* pszLabel, const void* pvData, size_t ulCount);
ZOL_CAPI void zolDebugDumpHex(const char* pszLabel, const void* pvData, size_t ulCount);

#ifdef __cplusplus

#include <atomic>
#include <iosfwd>

#include "zol_filename.h"
#include "zol_utils.h"

enum ZolEnDump { ZOL_DUMP_HEX = 0, ZOL_DUMP_BIN = 1 };

ZOL_EXPORT void zolDebugDump(const char* pszLabel, const uint16_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDump(const char* pszLabel, const uint32_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDump(const char* pszLabel, const uint64_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDumpBin(const char* pszLabel, const uint16_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDumpBin(const char* pszLabel, const uint32_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDumpBin(const char* pszLabel, const uint64_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDumpHex(const char* pszLabel, const uint16_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDumpHex(const char* pszLabel, const uint32_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugDumpHex(const char* pszLabel, const uint64_t* pData, size_t ulCount);
ZOL_EXPORT void zolDebugImpDump(ZolEnDump enDump, const char* pszLabel, const unsigned char* pData,
                                size_t ulCount);

class ZolClTraceEnvironment;

/* One record being built (or, in ZolClTraceFileEntry, read back). The data
 * stays in the caller's memory. */
class ZOL_EXPORT ZolClTraceEntry {
public:
    enum {
        HEADER_SIZE = 20,
        MAX_TEXT = 255,
        /* Header and two texts, and one spare byte: the bit packer may touch
         * the byte after the last text byte. */
        AREA_SIZE = HEADER_SIZE + 2 * MAX_TEXT + 1
    };

    ZolClTraceEntry(const ZolClTraceEnvironment& env, ZolEnTraceDetail enDetail, uint16_t usComponentId,
                    ZolEnTraceDataType enType, const char* pszOrigin, const char* pszMessage,
                    const void* pvData, size_t ulLength);
    virtual ~ZolClTraceEntry();

    ZolEnTraceDetail getDetail() const { return static_cast<ZolEnTraceDetail>((m_achRecord[0] >> 6) & 3); }
    ZolEnTraceDataType getType() const { return static_cast<ZolEnTraceDataType>(m_achRecord[0] & 0x1F); }
    uint64_t getSizeOfDumpData() const { return readW32(16); }

    /* Record area (header and stored texts), its length and the data. */
    const unsigned char* getRecord() const { return m_achRecord; }
    uint64_t getRecordLength() const { return m_ullRecordLength; }
    const void* getData() const { return m_pvData; }

    /* Packs the lowest ulBits bits of the value at bit position ulPos, most
     * significant bit first; an unaligned write also overwrites the next byte. */
    static void compressWriteBits(unsigned char* pTarget, size_t ulPos, char cValue, size_t ulBits);
    /* Reads ulBits bits at bit position ulPos; always reads the next byte. */
    static char deCompressReadBits(const unsigned char* pSource, size_t ulPos, size_t ulBits);
    /* 6-bit codes, escape 63 plus the byte for characters outside the
     * alphabet; at most ulMaxBytes bytes are written (nothing beyond). */
    static size_t compressCString(unsigned char* pTarget, const char* pszText, size_t ulMaxBytes);
    /* Expands ulLength bytes (never reads beyond them) and terminates the
     * text; the target needs room for 8 * ulLength / 6 + 1 characters. */
    static size_t deCompressCString(char* pszTarget, const unsigned char* pSource, size_t ulLength);

protected:
    explicit ZolClTraceEntry(const ZolClTraceEnvironment& env);
    bool isCompressed() const { return (m_achRecord[0] & 0x20) != 0; }
    uint32_t readW32(size_t ulOffset) const {
        return static_cast<uint32_t>(m_achRecord[ulOffset]) |
               static_cast<uint32_t>(m_achRecord[ulOffset + 1]) << 8 |
               static_cast<uint32_t>(m_achRecord[ulOffset + 2]) << 16 |
               static_cast<uint32_t>(m_achRecord[ulOffset + 3]) << 24;
    }

    const ZolClTraceEnvironment& m_rEnv;
    unsigned char m_achRecord[AREA_SIZE];
    uint64_t m_ullRecordLength;
    const void* m_pvData;

private:
    void setDetail(ZolEnTraceDetail enDetail) {
        m_achRecord[0] = static_cast<unsigned char>((m_achRecord[0] & 0x3F) | ((enDetail & 3) << 6));
    }
    void setType(ZolEnTraceDataType enType) {
        m_achRecord[0] = static_cast<unsigned char>((m_achRecord[0] & 0xC0) | (enType & 0x3F));
    }
    void writeW32(size_t ulOffset, uint32_t ulValue);
};

/* Head of the buffer block; the ring follows it. */
struct ZolStTraceBufferHeader {
    char achMarker[4]; /* "ZOLT" */
    uint64_t ullCapacity;
    unsigned char* pFirst;
    unsigned char* pLast;
    unsigned char* pRead;
    unsigned char* pWrite;
};

/* Held around every buffer write and flush: one lock for all buffers of the
 * process (there is one instance per process). */
class ZOL_EXPORT ZolClTraceBufferAccessSemaphore {
public:
    explicit ZolClTraceBufferAccessSemaphore(const ZolClResourceKeySemaphore& key);
    ~ZolClTraceBufferAccessSemaphore();
    ZolClTraceBufferAccessSemaphore(const ZolClTraceBufferAccessSemaphore&) = delete;
    ZolClTraceBufferAccessSemaphore& operator=(const ZolClTraceBufferAccessSemaphore&) = delete;
};

/* Ring buffer in a block its creator owns. A record is handed to the
 * overflow handler whole: when a record wraps, both pieces go in one call
 * after the record is complete, and a record larger than the ring goes to
 * the handler directly. */
class ZOL_EXPORT ZolClTraceBufferManager {
public:
    ZolClTraceBufferManager(const ZolClResourceKeySemaphore& key, void* pvBlock, size_t ulSize);
    ~ZolClTraceBufferManager();
    ZolClTraceBufferManager(const ZolClTraceBufferManager&) = delete;
    ZolClTraceBufferManager& operator=(const ZolClTraceBufferManager&) = delete;

    void write(const ZolClTraceEntry& entry);
    void flush();

    void setOverflowHandler(ZolPfuTraceOverflow pfuHandler, void* pvUserData) {
        m_pfuOverflow = pfuHandler;
        m_pvUserData = pvUserData;
    }
    const ZolStTraceBufferHeader* getHeader() const { return m_pstHeader; }

private:
    /* Copies into the ring, wrapping at its end; answers whether it wrapped
     * or reached the end. */
    bool write(const void* pvBytes, size_t ulCount);
    void overflow();
    /* Bytes written and not yet handed over. */
    size_t pending() const;

    const ZolClResourceKeySemaphore& m_rKey;
    ZolStTraceBufferHeader* m_pstHeader;
    ZolPfuTraceOverflow m_pfuOverflow;
    void* m_pvUserData;
    bool m_bDirty;
};

/* Which records are kept. */
class ZOL_EXPORT ZolClTraceFilter {
public:
    ZolClTraceFilter();

    void setDetail(const char* pszDetail);
    void setDetail(ZolEnTraceDetail enDetail) { m_lDetail = enDetail; }
    void setProcessId(const char* pszId);
    void setThreadId(const char* pszId);
    void enableComponentId(uint16_t usId);
    void disableComponentId(uint16_t usId);
    void enableAllComponentIds();
    void disableAllComponentIds();
    /* Items separated by ",": numbers, "a.b" ranges, "*" for 1 to 255,
     * "-" to disable, "+" to enable. */
    void enableComponentIds(const char* pszSet);

    bool matchesDetail(ZolEnTraceDetail enDetail) const { return enDetail <= m_lDetail; }
    bool matchesCompId(uint16_t usId) const {
        return usId == 0 || (usId < 256 && (m_achComponents[usId / 8] >> (usId % 8)) & 1);
    }
    bool matchesProcessId(uint32_t ulId) const { return m_ulProcessId == 0 || m_ulProcessId == ulId; }
    bool matchesThreadId(uint32_t ulId) const { return m_ulThreadId == 0 || m_ulThreadId == ulId; }
    bool usesCompIdFilter() const;

    int32_t getDetail() const { return m_lDetail; }
    uint32_t getProcessId() const { return m_ulProcessId; }
    uint32_t getThreadId() const { return m_ulThreadId; }

    static const char* getDetailAsCString(ZolEnTraceDetail enDetail);

private:
    void setComponentIdSet(uint16_t usFrom, uint16_t usTo, bool bEnable);

    int32_t m_lDetail;
    uint32_t m_ulProcessId;
    uint32_t m_ulThreadId;
    unsigned char m_achComponents[32];
};

struct ZolStTraceSettingsRecord {
    uint32_t ulMarker;
    uint32_t ulSwitches;
    ZolClTraceFilter clFilter;
};

class ZOL_EXPORT ZolClTraceSettings {
public:
    enum {
        COMPRESSION = 1u << 0,
        AUTOSAVE = 1u << 1,
        AUTOCLEAR = 1u << 2,
        AUTOFLUSH = 1u << 3,
        VERBOSE = 1u << 4
    };

    ZolClTraceSettings();
    explicit ZolClTraceSettings(void* pvRecord);
    ZolClTraceSettings(const ZolClTraceSettings&) = delete;
    ZolClTraceSettings& operator=(const ZolClTraceSettings&) = delete;

    void enableCompression(bool b) { set(COMPRESSION, b); }
    void enableAutosave(bool b) { set(AUTOSAVE, b); }
    void enableAutoclear(bool b) { set(AUTOCLEAR, b); }
    void enableAutoflush(bool b) { set(AUTOFLUSH, b); }
    void enableVerbose(bool b) { set(VERBOSE, b); }
    void setDetailLevel(const char* pszDetail) { m_pstRecord->clFilter.setDetail(pszDetail); }
    void initComponentIds(const char* pszSet);

    bool isCompression() const { return (m_pstRecord->ulSwitches & COMPRESSION) != 0; }
    bool isAutosave() const { return (m_pstRecord->ulSwitches & AUTOSAVE) != 0; }
    bool isAutoclear() const { return (m_pstRecord->ulSwitches & AUTOCLEAR) != 0; }
    bool isAutoflush() const { return (m_pstRecord->ulSwitches & AUTOFLUSH) != 0; }
    bool isVerbose() const { return (m_pstRecord->ulSwitches & VERBOSE) != 0; }
    uint32_t getSwitches() const { return m_pstRecord->ulSwitches; }
    ZolClTraceFilter& getFilter() { return m_pstRecord->clFilter; }
    const ZolClTraceFilter& getFilter() const { return m_pstRecord->clFilter; }

private:
    void init();
    void set(uint32_t ulBit, bool b) {
        if (b)
            m_pstRecord->ulSwitches |= ulBit;
        else
            m_pstRecord->ulSwitches &= ~ulBit;
    }

    ZolStTraceSettingsRecord* m_pstRecord;
    ZolStTraceSettingsRecord m_stOwn;
};

/* The settings, buffer and trace file of one trace instance. An environment
 * whose construction failed halfway stays inactive and records nothing. */
class ZOL_EXPORT ZolClTraceEnvironment : public ZolClResourceKeySemaphore {
public:
    enum { FORMAT_SIZE = 512, DEFAULT_BUFFER_SIZE = 65535 };

    ZolClTraceEnvironment(const char* pszKey, const char* pszInstance, bool bController);
    ~ZolClTraceEnvironment() override;
    ZolClTraceEnvironment(const ZolClTraceEnvironment&) = delete;
    ZolClTraceEnvironment& operator=(const ZolClTraceEnvironment&) = delete;

    void add(const ZolClTraceEntry& entry);
    void flush();
    /* Active only when settings, block and buffer all exist. */
    void activate();
    bool isActive() const { return m_bActive; }
    bool isComplete() const {
        return m_pclBuffer != nullptr && m_pclSettings != nullptr && m_pvBlock != nullptr;
    }
    bool isController() const { return m_bController; }
    bool isSharedMemory() const { return m_bSharedMemory; }

    size_t getBufferSize() const;
    uint32_t getTotalBufferSize() const { return m_ulBufferSize; }
    uint32_t getProcessId() const { return m_ulProcessId; }
    const ZolClTraceSettings* getSettings() const { return m_pclSettings; }
    ZolClTraceSettings* getSettings() { return m_pclSettings; }
    bool isCompression() const { return m_pclSettings != nullptr && m_pclSettings->isCompression(); }
    bool isVerbose() const { return m_pclSettings != nullptr && m_pclSettings->isVerbose(); }
    const ZolClFilenameABase& getFilename() const { return m_clFilename; }
    void setFilename(const char* pszName) { m_clFilename.init(pszName); }
    const char* getFormatString() const { return m_szFormat; }
    void setFormatString(const char* pszFormat);

    void recordCompressionRate(size_t ulExpanded, size_t ulCompressed) const;
    float getCompressionRate() const;

private:
    void determineSettingsFromEnvVars(const char* pszKey);
    void removeOwnTraceFile();

    ZolClTraceBufferManager* m_pclBuffer;
    ZolClTraceSettings* m_pclSettings;
    uint32_t m_ulBufferSize;
    uint32_t m_ulProcessId;
    ZolClFilenameABase m_clFilename;
    char m_szFormat[FORMAT_SIZE + 1];
    void* m_pvBlock;
    bool m_bActive;
    bool m_bSharedMemory;
    bool m_bController;
    mutable std::atomic<uint32_t> m_ulExpanded;
    mutable std::atomic<uint32_t> m_ulCompressed;
};

typedef void (*ZolPfuTraceDump)(void* pvUserData, ZolEnTraceDetail enDetail, uint16_t usComponentId,
                                ZolEnTraceDataType enType, const char* pszOrigin, const char* pszMessage,
                                const void* pvData, size_t ulLength);

class ZolClTraceInstance;
/* The enabled instance, or null: every trace point tests it first. */
extern ZOL_EXPORT std::atomic<ZolClTraceInstance*> gs_pclZolTraceInstance;

class ZOL_EXPORT ZolClTraceInstance {
public:
    static ZolClTraceInstance* createInstance(const char* pszKey, const char* pszInstance);
    static ZolClTraceInstance* createControllerInstance(const char* pszKey, const char* pszInstance);
    static void deleteInstance();

    void registerUserCallback(ZolPfuTraceDump pfuCallback, void* pvUserData);
    void enable();
    void disable();
    void activate();
    void flush();
    bool isActive() const;
    bool isEnabled() const { return gs_pclZolTraceInstance.load(std::memory_order_acquire) != nullptr; }
    bool usesZolBackEnd() const { return m_pfuDump == &dumpImp; }
    /* Function entry (type 1) or exit (any other type); the record carries
     * the calling thread's nesting counter. */
    void dumpFunction(ZolEnTraceDetail enDetail, uint16_t usComponentId, ZolEnTraceDataType enType,
                      const char* pszFunction);

    ZolClTraceEnvironment* getEnvironment() const { return m_pclEnv; }

    ZolClTraceInstance(const ZolClTraceInstance&) = delete;
    ZolClTraceInstance& operator=(const ZolClTraceInstance&) = delete;

    ZolPfuTraceDump m_pfuDump;
    void* m_pvUserData;

    static ZolClTraceInstance* cv_pclSingletonInstance;

private:
    ZolClTraceInstance(const char* pszKey, const char* pszInstance, bool bController);
    ~ZolClTraceInstance();
    static ZolClTraceInstance* create(const char* pszKey, const char* pszInstance, bool bController);
    static void dumpImp(void* pvUserData, ZolEnTraceDetail enDetail, uint16_t usComponentId,
                        ZolEnTraceDataType enType, const char* pszOrigin, const char* pszMessage,
                        const void* pvData, size_t ulLength);

    [[maybe_unused]] uint32_t m_ulReserved1;  // reserved: keeps the record's layout
    [[maybe_unused]] uint32_t m_ulReserved2;
    ZolClTraceEnvironment* m_pclEnv;
};

ZOL_CAPI ZolClTraceInstance* zolTraceCreateInstance(const char* pszKey, const char* pszInstance);
ZOL_EXPORT void* ZolClTraceInstance_getInstance();

/* One record read back from a trace file; its data stays in the stream. */
class ZOL_EXPORT ZolClTraceFileEntry : public ZolClTraceEntry {
public:
    enum { TEXT_SIZE = 512 };

    explicit ZolClTraceFileEntry(const ZolClTraceEnvironment& env);
    ~ZolClTraceFileEntry() override;

    bool read(std::istream& is);
    const char* getMessage() const { return m_szMessage; }
    const char* getOrigin() const { return m_szOrigin; }
    uint64_t getMessageLength() const { return m_ullMessageLength; }
    uint64_t getOriginLength() const { return m_ullOriginLength; }
    uint16_t getComponentId() const { return m_achRecord[1]; }
    uint32_t getTimeStamp() const { return readW32(4); }
    uint32_t getProcessId() const { return readW32(8); }
    uint32_t getThreadId() const { return readW32(12); }

private:
    char m_szOrigin[TEXT_SIZE];
    uint64_t m_ullOriginLength;
    char m_szMessage[TEXT_SIZE];
    uint64_t m_ullMessageLength;
};

#endif /* __cplusplus */

#endif
