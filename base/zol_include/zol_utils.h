/* Small utilities of the base library: release label, decimal conversion,
 * string helpers, descriptor modes, thread and process identities, clocks,
 * system error names and resource keys. */
#ifndef ZOL_UTILS_H
#define ZOL_UTILS_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "zol_export.h"

ZOL_CAPI const char* zolLibraryGetLevel(void);
ZOL_CAPI const char* zolLibraryGetTod(void);
ZOL_CAPI bool zolLibraryIsShipCode(void);

/* Decimal text into a caller buffer; each returns the characters written
 * without the NUL. Buffer sizes: 12 (signed 32), 11 (unsigned 32), 21 (64). */
ZOL_CAPI int zolItoa(int iValue, char* pszBuffer);
ZOL_CAPI int zolLtoa(int32_t lValue, char* pszBuffer);
ZOL_CAPI int zolULtoa(uint32_t ulValue, char* pszBuffer);
ZOL_CAPI int zolI64toa(int64_t llValue, char* pszBuffer);
ZOL_CAPI int zolW64toa(uint64_t ullValue, char* pszBuffer);

/* First occurrence of the pattern in the text, or null; an empty pattern is
 * found at the start. */
ZOL_CAPI char* zolStrFind(const char* pszText, const char* pszPattern, bool bIgnoreCase);
ZOL_CAPI uint32_t zolStrCount(const char* pszText, char c);
/* Copies up to (not including) the first stop character; returns the count. */
ZOL_CAPI uint32_t zolStrCopyUntil(char* pszTarget, const char* pszSource, char cStop);

/* Descriptors carry no text mode here: every open descriptor is binary. */
ZOL_CAPI bool zolFileIsOpenedInBinaryMode(int iDescriptor);
ZOL_CAPI bool zolFileIsOpenedInTextMode(int iDescriptor);

/* Milliseconds since the system started; wraps after about 49.7 days. */
ZOL_CAPI uint32_t zolGetTimeStamp(void);

/* Symbolic name of a system error code (errno values here, "NO_ERROR" for
 * 0), or null for a code without a name. */
ZOL_CAPI const char* zolWinGetErrorAsString(int iCode);

#ifdef __cplusplus

#include <iosfwd>

ZOL_EXPORT bool zolFileIsOpenedInBinaryMode(std::istream& stream);
ZOL_EXPORT bool zolFileIsOpenedInBinaryMode(std::ostream& stream);
ZOL_EXPORT bool zolFileIsOpenedInTextMode(std::istream& stream);
ZOL_EXPORT bool zolFileIsOpenedInTextMode(std::ostream& stream);

class ZOL_EXPORT ZolClThreadProperty {
public:
    ZolClThreadProperty();
    explicit ZolClThreadProperty(uint32_t ulId) : m_ulThreadId(ulId) {}
    uint32_t getId() const { return m_ulThreadId; }

private:
    uint32_t m_ulThreadId;
};

class ZOL_EXPORT ZolClProcessProperty {
public:
    ZolClProcessProperty();
    explicit ZolClProcessProperty(uint32_t ulId) : m_ulProcessId(ulId) {}
    uint32_t getId() const { return m_ulProcessId; }

private:
    uint32_t m_ulProcessId;
};

class ZOL_EXPORT ZolClTiming {
public:
    /* With the flag, the performance counter's frequency is stored so that
     * wallClockTime can answer. */
    explicit ZolClTiming(bool bUsePerformanceCounter = false) { init(bUsePerformanceCounter); }
    /* Seconds on the performance counter; 0.0 when it cannot be read or the
     * object was made without it. */
    double wallClockTime() const;

private:
    void init(bool bUsePerformanceCounter);

    int64_t m_llStart;
    int64_t m_llStop;
    int64_t m_llElapsed;
    int64_t m_llTotal;
    int64_t m_llFrequency;
};

/* Name of a resource shared between processes: kind, key and instance
 * joined by ":" with every character mapped to a safe one. The text holds at
 * most 255 characters; longer input is cut there. */
class ZOL_EXPORT ZolClResourceKeyABase {
public:
    enum { KEY_SIZE = 256 };

    ZolClResourceKeyABase(const char* pszKind, const char* pszKey, const char* pszInstance);
    ZolClResourceKeyABase(const ZolClResourceKeyABase& other);
    ZolClResourceKeyABase& operator=(const ZolClResourceKeyABase& other);
    virtual ~ZolClResourceKeyABase();

    const char* getKey() const { return m_szKey; }
    uint64_t getLength() const { return m_ullLength; }
    /* The key and instance behind the kind. */
    const char* getKeyPart() const { return m_pszKeyPart; }

private:
    bool matches(const char* pszText) const;
    void add(const char* pszPart);

    uint64_t m_ullLength;
    char m_szKey[KEY_SIZE];
    char* m_pszKeyPart;
};

class ZOL_EXPORT ZolClResourceKeySemaphore : public ZolClResourceKeyABase {
public:
    ZolClResourceKeySemaphore(const char* pszKey, const char* pszInstance)
        : ZolClResourceKeyABase("SEM32", pszKey, pszInstance) {}
    ~ZolClResourceKeySemaphore() override;
};

#endif /* __cplusplus */

#endif
