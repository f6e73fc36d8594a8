/* Coded character set identifiers (CCSIDs) and 16-bit byte order.
 *
 * ZolClCCSID is a value: a number plus a lazily resolved reference into the
 * library's constant CCSID table, which gives the name and the flags (ASCII,
 * EBCDIC, single-byte, double-byte, UCS-2). Any number may be stored; numbers
 * the table lacks are not valid but converters still serve them by number.
 *
 * UCS-2 inside the library is in host order, which is little-endian:
 * 1200, 13488, 17584, 61955 and 65501 are host order, 65500 is big-endian. */
#ifndef ZOL_CCSID_H
#define ZOL_CCSID_H

#include <stdint.h>

#include "zol_export.h"

/* Swap the two bytes of every whole 16-bit unit of a buffer of ulLength
 * bytes; an odd last byte stays as it is. */
ZOL_CAPI void zolEndianConvertW16LittleToBig(void* pBuffer, uint64_t ulLength);
ZOL_CAPI void zolEndianConvertW16BigToLittle(void* pBuffer, uint64_t ulLength);
ZOL_CAPI void zolEndianConvertW16HostToBig(void* pBuffer, uint64_t ulLength);
ZOL_CAPI void zolEndianConvertW16BigToHost(void* pBuffer, uint64_t ulLength);
/* No-ops on this little-endian host. */
ZOL_CAPI void zolEndianConvertW16LittleToHost(void* pBuffer, uint64_t ulLength);
ZOL_CAPI void zolEndianConvertW16HostToLittle(void* pBuffer, uint64_t ulLength);

#ifdef __cplusplus

/* The same for one 16-bit value. */
inline uint16_t zolEndianSwapW16(uint16_t usValue) {
    return static_cast<uint16_t>((usValue >> 8) | (usValue << 8));
}
inline uint16_t zolEndianConvertW16HostToBig(uint16_t usValue) { return zolEndianSwapW16(usValue); }
inline uint16_t zolEndianConvertW16BigToHost(uint16_t usValue) { return zolEndianSwapW16(usValue); }
inline uint16_t zolEndianConvertW16LittleToBig(uint16_t usValue) { return zolEndianSwapW16(usValue); }
inline uint16_t zolEndianConvertW16BigToLittle(uint16_t usValue) { return zolEndianSwapW16(usValue); }
inline uint16_t zolEndianConvertW16HostToLittle(uint16_t usValue) { return usValue; }
inline uint16_t zolEndianConvertW16LittleToHost(uint16_t usValue) { return usValue; }

/* One row of the CCSID table. */
struct _ZolStCCSIDRow {
    int32_t lNumber;
    char szName[12];
    uint32_t ulFlags;
};

class ZOL_EXPORT ZolClCCSID {
public:
    enum ZolEnCCSID : int32_t {
        CCSID_UNKNOWN = 0,
        CCSID_ISO8859_1 = 819,
        CCSID_UTF8 = 1208,
        CCSID_GB18030 = 1392,
        CCSID_UCS2 = 13488,
        CCSID_UCS2_BIG_ENDIAN = 65500,
        CCSID_UCS2_LITTLE_ENDIAN = 65501
    };
    enum : uint32_t { FLAG_ASCII = 1, FLAG_EBCDIC = 2, FLAG_DBCS = 4, FLAG_SBCS = 8, FLAG_UCS2 = 64 };

    ZolClCCSID(ZolEnCCSID enNumber) : m_enNumber(enNumber), m_pstRow(nullptr) {}  // NOLINT: numbers convert
    explicit ZolClCCSID(const char* pszText);

    ZolEnCCSID getNumber() const { return m_enNumber; }

    bool isValid() const;
    bool isASCII() const { return hasFlag(FLAG_ASCII); }
    bool isEBCDIC() const { return hasFlag(FLAG_EBCDIC); }
    bool isSBCS() const { return hasFlag(FLAG_SBCS); }
    bool isDBCS() const { return hasFlag(FLAG_DBCS); }
    bool isUCS2() const { return hasFlag(FLAG_UCS2); }
    bool isUCS2BigEndian() const { return m_enNumber == CCSID_UCS2_BIG_ENDIAN; }
    bool isUCS2LittleEndian() const;
    bool isUCS2HostEndian() const { return isUCS2LittleEndian(); }
    const char* getName() const;

    /* Equal numbers, where 65501 and 13488 count as one. */
    bool operator==(ZolEnCCSID enOther) const;
    bool operator==(const ZolClCCSID& other) const { return *this == other.m_enNumber; }

    /* 65500 for a text starting FE FF, 65501 for FF FE, else 0. */
    static ZolEnCCSID getCCSIDForUCS2EndianId(const char* pszText);
    /* The process's ANSI code page, asked anew on every call. */
    static ZolEnCCSID getSystemCCSID();
    /* The OEM code page, asked once per process. */
    static ZolEnCCSID getConsoleCCSID();

private:
    void determineProperties() const;
    bool hasFlag(uint32_t ulFlag) const;

    ZolEnCCSID m_enNumber;
    mutable const _ZolStCCSIDRow* m_pstRow;
};

#endif /* __cplusplus */

#endif
