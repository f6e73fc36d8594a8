// Lookups of the built-in tables (generated into zol_cptables_data.cpp) and
// the table routes. Every route takes one table access per byte or unit and
// stops before the first character the target has no room for.
#include "zol_cptables.h"

#include <algorithm>
#include <cstring>

#include "zol_cpconv.h"
#include "zol_cptables_data.h"

namespace {

// The buffers are plain character pointers that may sit at odd addresses, so units are moved with
// memcpy instead of through a uint16_t pointer. The bytes land in the machine's own order.
void putUnit(char* target, uint16_t unit) { std::memcpy(target, &unit, 2); }

uint16_t getUnit(const char* source) {
    uint16_t unit;
    std::memcpy(&unit, source, 2);
    return unit;
}

void tooBig(const ZolClConverterABase::_ZolStConverter& c) {
    c.pclConverter->setError(ZOL_CPCONVERTER_TOO_BIG, ZOL_EC_DATA_OUT_OF_BOUNDS);
}

void incomplete(const ZolClConverterABase::_ZolStConverter& c) {
    c.pclConverter->setError(ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
}

// Both single-byte routes share this loop. The number of characters is settled beforehand as the
// smaller of source bytes and whole target units, so the loop needs no room check. With 5 source
// bytes and 7 target bytes, 7 / 2 = 3 units fit: 6 is returned, rpSource moves on by 3 and the
// too-big error is set.
uint64_t convertSingleBytes(ZolClConverterABase::_ZolStConverter& c, bool ebcdic) {
    const auto* table = static_cast<const uint16_t*>(c.pclConverter->getRouteData());
    const auto* source = reinterpret_cast<const unsigned char*>(c.rpSource);
    uint64_t count = std::min(c.ulSourceSize, c.ulTargetSize / 2);
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t unit = table[source[i]];
        // The EBCDIC tables yield the Unicode next-line control for a line end; it is turned into
        // a line feed here and in the double-byte EBCDIC route.
        if (ebcdic && unit == 0x0085) unit = 0x000A;
        putUnit(c.pTarget + 2 * i, unit);
    }
    if (count < c.ulSourceSize) tooBig(c);
    c.rpSource += count;
    return 2 * count;
}

}  // namespace

// The binary search needs the table sorted by ascending lCCSID. For an absent number lower_bound
// stops at the next larger entry or at the end, hence both tests before the entry is used.
extern "C" const uint16_t* zolGetSBCStoUCS2Table(int32_t lCCSID) {
    const ZolSbcsTableEntry* end = g_zolSbcsTables + g_zolSbcsTableCount;
    const ZolSbcsTableEntry* it = std::lower_bound(
        g_zolSbcsTables, end, lCCSID, [](const ZolSbcsTableEntry& e, int32_t n) { return e.lCCSID < n; });
    return it != end && it->lCCSID == lCCSID ? it->pTable : nullptr;
}

// bIsEBCDIC is written only when a table is found; after a null result it still holds what the
// caller put there.
extern "C" const _ZolStDBCSTable* zolGetDBCStoUCS2Table(int32_t lCCSID, bool& bIsEBCDIC) {
    const _ZolStDBCSTable* end = g_zolDbcsTables + g_zolDbcsTableCount;
    const _ZolStDBCSTable* it = std::lower_bound(
        g_zolDbcsTables, end, lCCSID, [](const _ZolStDBCSTable& e, int32_t n) { return e.lCCSID < n; });
    if (it == end || it->lCCSID != lCCSID) return nullptr;
    bIsEBCDIC = it->bEBCDIC != 0;
    return it;
}

// Numbers other than these two are refused before the table is searched. The search is linear, so
// this table needs no particular order.
extern "C" const _ZolStUCS2toSBCSTable* zolGetUCS2toSBCSTable(int32_t lCCSID) {
    if (lCCSID != 500 && lCCSID != 850) return nullptr;
    for (size_t i = 0; i < g_zolUcs2ToSbcsTableCount; ++i)
        if (g_zolUcs2ToSbcsTables[i].lCCSID == lCCSID) return &g_zolUcs2ToSbcsTables[i];
    return nullptr;
}

extern "C" const void* zolGetEUCtoUCS2Table(int32_t) { return nullptr; }

extern "C" uint64_t zolConvertByTablesEUCtoUCS2(ZolClConverterABase::_ZolStConverter&) { return 0; }

extern "C" uint64_t zolConvertByTablesSBCS_ASCIItoUCS2(ZolClConverterABase::_ZolStConverter& c) {
    return convertSingleBytes(c, false);
}

extern "C" uint64_t zolConvertByTablesSBCS_EBCDICtoUCS2(ZolClConverterABase::_ZolStConverter& c) {
    return convertSingleBytes(c, true);
}

extern "C" uint64_t zolConvertByTablesDBCS_ASCIItoUCS2(ZolClConverterABase::_ZolStConverter& c) {
    const auto* table = static_cast<const _ZolStDBCSTable*>(c.pclConverter->getRouteData());
    // The second row of 256 units, indexes 256 to 511, serves the bytes that stand alone.
    const uint16_t* singleRow = table->pusRows + 256;
    const auto* s = reinterpret_cast<const unsigned char*>(c.rpSource);
    const uint64_t n = c.ulSourceSize;
    uint64_t i = 0, out = 0;
    while (i < n) {
        const unsigned char b = s[i];
        uint16_t unit;
        uint64_t step = 1;
        if (table->pucLeadByteSet[b]) {
            // A lead byte with nothing behind it is not consumed, so rpSource ends on that byte.
            if (i + 1 >= n) {
                incomplete(c);
                break;
            }
            // Row numbers count from 1 here. Row number 3 with second byte 0x41 reads index 2 *
            // 256 + 65 = 577.
            unit = table->pusRows[(table->pusRowOfLeadByte[b] - 1) * 256u + s[i + 1]];
            step = 2;
        } else {
            unit = singleRow[b];
        }
        // Room is tested before i moves, so a two-byte character is never half consumed. With 5
        // target bytes the third unit stops the loop, since 4 + 2 exceeds 5.
        if (out + 2 > c.ulTargetSize) {
            tooBig(c);
            break;
        }
        putUnit(c.pTarget + out, unit);
        out += 2;
        i += step;
    }
    c.rpSource += i;
    return out;
}

// Mixed text switches modes by control bytes: 0x0E enters double-byte mode and 0x0F leaves it.
// They produce no output and need no room in the target. The mode is local, so each call starts in
// single-byte mode.
extern "C" uint64_t zolConvertByTablesDBCS_EBCDICtoUCS2(ZolClConverterABase::_ZolStConverter& c) {
    const auto* table = static_cast<const _ZolStDBCSTable*>(c.pclConverter->getRouteData());
    const uint16_t* singleRow = table->pusRows + 256;
    const auto* s = reinterpret_cast<const unsigned char*>(c.rpSource);
    const uint64_t n = c.ulSourceSize;
    uint64_t i = 0, out = 0;
    // stopped records that the loop has already reported an error, so the check after the loop
    // does not report incomplete on top of it.
    bool doubleByte = false, stopped = false;
    while (i < n) {
        const unsigned char b = s[i];
        uint16_t unit;
        uint64_t step = 1;
        if (!doubleByte) {
            if (b == 0x0E) {
                doubleByte = true;
                ++i;
                continue;
            }
            unit = singleRow[b];
        } else {
            if (b == 0x0F) {
                doubleByte = false;
                ++i;
                continue;
            }
            if (i + 1 >= n) {
                incomplete(c);
                stopped = true;
                break;
            }
            unit = table->pusRows[(table->pusRowOfLeadByte[b] - 1) * 256u + s[i + 1]];
            step = 2;
        }
        if (unit == 0x0085) unit = 0x000A;
        if (out + 2 > c.ulTargetSize) {
            tooBig(c);
            stopped = true;
            break;
        }
        putUnit(c.pTarget + out, unit);
        out += 2;
        i += step;
    }
    // A source that ends in double-byte mode is consumed whole.
    if (!stopped && doubleByte) incomplete(c);
    c.rpSource += i;
    return out;
}

extern "C" uint64_t zolConvertByTablesUCS2toSBCS(ZolClConverterABase::_ZolStConverter& c) {
    const auto* table = static_cast<const _ZolStUCS2toSBCSTable*>(c.pclConverter->getRouteData());
    // An odd last byte is reported but does not prevent the conversion: the whole units before it
    // are converted and it stays unconsumed.
    if (c.ulSourceSize % 2 != 0) incomplete(c);
    const uint64_t units = c.ulSourceSize / 2;
    const uint64_t count = std::min(units, c.ulTargetSize);
    for (uint64_t i = 0; i < count; ++i) {
        const uint16_t u = getUnit(c.rpSource + 2 * i);
        // The high byte picks a row and the low byte the place in it. These rows count from 0,
        // unlike the double-byte ones: 0x20AC with row 3 reads index 3 * 256 + 172 = 940.
        c.pTarget[i] = static_cast<char>(table->pucRows[table->pucRowOfHighByte[u >> 8] * 256u + (u & 0xFF)]);
    }
    if (count < units) tooBig(c);
    c.rpSource += 2 * count;
    return count;
}
