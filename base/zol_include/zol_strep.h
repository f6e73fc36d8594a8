/* String representations: one dump line of memory (hexadecimal or binary)
 * or the text of an address, formatted once at construction into a fixed
 * array inside the object. Longer text is cut at the capacity. */
#ifndef ZOL_STREP_H
#define ZOL_STREP_H

#include <stdint.h>

#include <iosfwd>

#include "zol_export.h"

class ZOL_EXPORT ZolClStringRepresentationABase {
public:
    virtual ~ZolClStringRepresentationABase();
    virtual const char* getAsCString() const = 0;
};

/* At most 16 bytes: "AAAAAAAA: hh hh ... hh  hh ... hh | cccccccccccccccc". */
class ZOL_EXPORT ZolClStrepHexDump : public ZolClStringRepresentationABase {
public:
    ZolClStrepHexDump(uint64_t ullAddress, const void* pData, uint64_t ullLength);
    ZolClStrepHexDump(const void* pData, uint64_t ullLength);
    ~ZolClStrepHexDump() override;
    const char* getAsCString() const override { return m_szText; }

private:
    void addAddress(uint64_t ullAddress);
    void addData(const char* pData, uint64_t ullLength);
    char m_szText[81];
};

/* At most 8 bytes, eight '0'/'1' digits each. */
class ZOL_EXPORT ZolClStrepBinDump : public ZolClStringRepresentationABase {
public:
    ZolClStrepBinDump(uint64_t ullAddress, const void* pData, uint64_t ullLength);
    ZolClStrepBinDump(const void* pData, uint64_t ullLength);
    ~ZolClStrepBinDump() override;
    const char* getAsCString() const override { return m_szText; }

private:
    void addAddress(uint64_t ullAddress);
    void addData(const char* pData, uint64_t ullLength);
    char m_szText[97];
};

/* Sixteen upper-case hexadecimal digits. */
class ZOL_EXPORT ZolClStrepAddress {
public:
    explicit ZolClStrepAddress(const void* pAddress);
    virtual const char* getAsCString() const { return m_szText; }

private:
    char m_szText[24];
};

/* Whole ranges as dump lines; the address column shows the offset in the
 * range. zolDump is zolDumpHex. Element forms dump in memory order. */
ZOL_EXPORT void zolDumpHex(std::ostream& os, const unsigned char* pData, uint64_t ullLength);
ZOL_EXPORT void zolDumpHex(std::ostream& os, const unsigned short* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpHex(std::ostream& os, const unsigned int* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpHex(std::ostream& os, const uint64_t* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpHex(const unsigned short* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpHex(const unsigned int* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpHex(const uint64_t* pData, uint64_t ullCount);
extern "C" ZOL_EXPORT void zolDumpHex(const unsigned char* pData, uint64_t ullLength);

ZOL_EXPORT void zolDumpBin(std::ostream& os, const unsigned char* pData, uint64_t ullLength);
ZOL_EXPORT void zolDumpBin(std::ostream& os, const unsigned short* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpBin(std::ostream& os, const unsigned int* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpBin(std::ostream& os, const uint64_t* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpBin(const unsigned short* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpBin(const unsigned int* pData, uint64_t ullCount);
ZOL_EXPORT void zolDumpBin(const uint64_t* pData, uint64_t ullCount);
extern "C" ZOL_EXPORT void zolDumpBin(const unsigned char* pData, uint64_t ullLength);

ZOL_EXPORT void zolDump(std::ostream& os, const unsigned char* pData, uint64_t ullLength);
ZOL_EXPORT void zolDump(std::ostream& os, const unsigned short* pData, uint64_t ullCount);
ZOL_EXPORT void zolDump(std::ostream& os, const unsigned int* pData, uint64_t ullCount);
ZOL_EXPORT void zolDump(std::ostream& os, const uint64_t* pData, uint64_t ullCount);
ZOL_EXPORT void zolDump(const unsigned short* pData, uint64_t ullCount);
ZOL_EXPORT void zolDump(const unsigned int* pData, uint64_t ullCount);
ZOL_EXPORT void zolDump(const uint64_t* pData, uint64_t ullCount);
extern "C" ZOL_EXPORT void zolDump(const unsigned char* pData, uint64_t ullLength);

#endif
