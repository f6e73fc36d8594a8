/* Code page converters: a code page to UCS-2 (host order), UCS-2 to a code
 * page, one code page to another, and a code page to UTF-8.
 *
 * A converter picks its route once, at construction, from the CCSIDs alone:
 * copy, byte swap, UTF-8, the ISO 8859-1 rule, a built-in table, ICU, or the
 * platform's conversion for the process's own code page. Without a route it
 * is unsupported and every conversion reports CPCONVERTER_UNSUPPORTED.
 *
 * Conversions never throw for bad data: each clears the error record, then
 * leaves the error id and class of what went wrong in it (read it with
 * getError after every call). A null target or source with a size above 0
 * is CPCONVERTER_BAD_DESCR (class INVALID_POINTER): nothing is read,
 * written or consumed. A target of getMaximumSizeForSize (or
 * getMaximumSizeForLength) bytes holds the result of one call. A converter is
 * used by one thread at a time. */
#ifndef ZOL_CPCONV_H
#define ZOL_CPCONV_H

#include <stdint.h>

#include "zol_ccsid.h"
#include "zol_error.h"
#include "zol_export.h"

#ifdef __cplusplus

class ZOL_EXPORT ZolClConverterABase {
public:
    /* What a route works on. */
    struct _ZolStConverter {
        const ZolClConverterABase* pclConverter;
        char* pTarget;
        uint64_t ulTargetSize;
        const char*& rpSource;
        uint64_t ulSourceSize;
    };
    typedef uint64_t (*ZolPfuRoute)(_ZolStConverter&);

    virtual ~ZolClConverterABase();

    virtual const ZolClCCSID& getTargetCCSID() const;
    virtual bool isSupported() const;
    virtual bool requiresExternalICONVRoutine() const;
    virtual bool requiresExternalICUData() const;
    virtual uint64_t getMaximumSizeForLength(uint64_t ulLength) const = 0;
    virtual uint64_t getMaximumSizeForSize(uint64_t ulSize) const = 0;
    /* Converts; rpSource is advanced past what was consumed. Returns the
     * bytes written. */
    virtual uint64_t convertBytes(char* pTarget, uint64_t ulTargetSize, const char*& rpSource,
                                  uint64_t ulSourceSize) const;
    /* The same without moving the caller's pointer. Takes the source as
     * const void* so that a const char* lvalue selects the form above
     * (two forms differing only by reference would be ambiguous). */
    virtual uint64_t convertBytes(char* pTarget, uint64_t ulTargetSize, const void* pSource,
                                  uint64_t ulSourceSize) const;

    const _ZolStError& getError() const { return m_stError; }
    const ZolClCCSID& getSourceCCSID() const { return m_clSourceCCSID; }

    /* For the routes. */
    void setError(uint32_t ulErrorId, ZolEnErrorClass enClass) const {
        m_stError.ulErrorId = ulErrorId;
        m_stError.enErrorClass = enClass;
    }
    const void* getRouteData() const { return m_pRouteData; }
    ZolPfuRoute getRoute() const { return m_pfuRoute; }

    static const char* getUCS2BigEndianId();
    static const char* getUCS2LittleEndianId();
    static const char* getUCS2HostEndianId();
    static bool isUCS2BigEndianId(const char* pszText);
    static bool isUCS2LittleEndianId(const char* pszText);
    /* Code point of the UTF-8 sequence at pszText, unchecked. */
    static uint32_t convertUtf8CharToUtf32(const char* pszText);

    ZolClConverterABase(const ZolClConverterABase&) = delete;
    ZolClConverterABase& operator=(const ZolClConverterABase&) = delete;

protected:
    ZolClConverterABase(const ZolClCCSID& clSource, const ZolClCCSID& clTarget);
    void initCodePage2Unicode();
    void initUnicode2CodePage();
    void initNewCodePage2Unicode(const ZolClCCSID& clSource);
    void deinit();
    void setConverterError();
    void clearError() const { setError(0, ZOL_EC_UNKNOWN); }
    uint64_t runRoute(char* pTarget, uint64_t ulTargetSize, const char*& rpSource,
                      uint64_t ulSourceSize) const;
    /* A null buffer with a size above 0: CPCONVERTER_BAD_DESCR, and true. */
    bool refuseNullBuffers(const char* pTarget, uint64_t ulTargetSize, const char* pSource,
                           uint64_t ulSourceSize) const;
    /* For ICU targets: the bytes ICU may write for ulUnits units. */
    uint64_t icuBoundForUnits(uint64_t ulUnits) const;

    mutable _ZolStError m_stError;
    ZolClCCSID m_clSourceCCSID;
    ZolClCCSID m_clTargetCCSID;
    const void* m_pRouteData;
    ZolPfuRoute m_pfuRoute;
};

class ZOL_EXPORT ZolClCodePage2UnicodeConverter : public ZolClConverterABase {
public:
    explicit ZolClCodePage2UnicodeConverter(const ZolClCCSID& clSource);
    ~ZolClCodePage2UnicodeConverter() override;
    uint64_t getMaximumSizeForLength(uint64_t ulLength) const override;
    uint64_t getMaximumSizeForSize(uint64_t ulSize) const override;
    /* Keeps the object and the target; swaps source CCSID and route. */
    void initNewCodePage2Unicode(const ZolClCCSID& clSource) {
        ZolClConverterABase::initNewCodePage2Unicode(clSource);
    }
};

class ZOL_EXPORT ZolClUnicode2CodePageConverter : public ZolClConverterABase {
public:
    explicit ZolClUnicode2CodePageConverter(const ZolClCCSID& clTarget);
    ~ZolClUnicode2CodePageConverter() override;
    uint64_t getMaximumSizeForLength(uint64_t ulLength) const override;
    uint64_t getMaximumSizeForSize(uint64_t ulSize) const override;
};

class ZOL_EXPORT ZolClCodePage2CodePageConverter : public ZolClCodePage2UnicodeConverter {
public:
    ZolClCodePage2CodePageConverter(const ZolClCCSID& clSource, const ZolClCCSID& clTarget);
    ~ZolClCodePage2CodePageConverter() override;

    const ZolClCCSID& getTargetCCSID() const override;
    bool isSupported() const override;
    bool requiresExternalICONVRoutine() const override;
    bool requiresExternalICUData() const override;
    uint64_t getMaximumSizeForLength(uint64_t ulLength) const override;
    uint64_t getMaximumSizeForSize(uint64_t ulSize) const override;
    uint64_t convertBytes(char* pTarget, uint64_t ulTargetSize, const char*& rpSource,
                          uint64_t ulSourceSize) const override;
    uint64_t convertBytes(char* pTarget, uint64_t ulTargetSize, const void* pSource,
                          uint64_t ulSourceSize) const override;

private:
    /* Source bytes that produce the first ulBytes bytes of UCS-2. */
    uint64_t sourceBytesForOutput(const char* pSource, uint64_t ulSourceSize, uint64_t ulBytes) const;

    ZolClUnicode2CodePageConverter m_clUnicode2CodePage;
    mutable char* m_pTmpBuffer;
    mutable uint64_t m_ulTmpBufferSize;
};

class ZOL_EXPORT ZolClCodePage2UTF8Converter : public ZolClCodePage2CodePageConverter {
public:
    explicit ZolClCodePage2UTF8Converter(const ZolClCCSID& clSource);
    ~ZolClCodePage2UTF8Converter() override;
};

/* The routes: each converts per the conversion record, advances the source
 * pointer past what it consumed, reports failures into the converter's error
 * record and returns the bytes written. */
ZOL_CAPI uint64_t zolConvertByCopying(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByEndianSwap(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByAlgorithmUTF8toUCS2(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByAlgorithmUCS2toUTF8(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByAlgorithmUCS2to819(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByTablesSBCS_ASCIItoUCS2(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByTablesSBCS_EBCDICtoUCS2(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByTablesDBCS_ASCIItoUCS2(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByTablesDBCS_EBCDICtoUCS2(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByTablesUCS2toSBCS(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByTablesEUCtoUCS2(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByAlgorithmIcuToUnicode(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByAlgorithmIcuFromUnicode(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertByWindowsCallUCS2ToWinCP(ZolClConverterABase::_ZolStConverter& rstConv);
ZOL_CAPI uint64_t zolConvertError(ZolClConverterABase::_ZolStConverter& rstConv);

#endif /* __cplusplus */

#endif
