// ICU converters and the ICU error map.
//
// The map keeps the codes of the ICU interface the library was written for
// (the last row is that interface's error limit, 66568, kept as a number).
// Warnings count as success; a failure code without a row maps to the
// generic ICU_UNEXPECTED_ICU_ERROR instead of leaving a conversion by an
// exception.
#include "zol_icu_interface.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>

#include "zol_cpconv.h"
#include "zol_icu_internal.h"
#include "zol_memmgr.h"

namespace {

using Row = ZolClIcuInterface::_ZolStIcuRc2ZolIdMap;

// The rows are keyed by plain numbers, so the enumerator names in the installed ICU headers cannot
// shift them; the cast only gives each number the type that findRow compares.
constexpr UErrorCode code(int value) { return static_cast<UErrorCode>(value); }

// Row 0 must stay the success row, because getZolEntryForIcuError returns kMap[0] for warnings
// without searching. The order of the other rows is free. Codes 10 and 12 share one library id, so
// an id cannot be turned back into a unique ICU code.
const Row kMap[] = {
    {code(0), ZOL_NO_ERROR, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, ZOL_ES_NONE},
    {code(1), ZOL_ICU_ILLEGAL_ARGUMENT_ERROR, ZOL_EC_USER_ERROR, ZOL_EA_INFORM, ZOL_ES_INTERNAL},
    {code(2), ZOL_ICU_MISSING_RESOURCE_ERROR, ZOL_EC_UNKNOWN, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(3), ZOL_ICU_INVALID_FORMAT_ERROR, ZOL_EC_UNKNOWN, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(4), ZOL_ICU_FILE_ACCESS_ERROR, ZOL_EC_IO_PROBLEM, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(5), ZOL_ICU_INTERNAL_PROGRAM_ERROR, ZOL_EC_UNKNOWN, ZOL_EA_ABORT, ZOL_ES_INTERNAL},
    {code(6), ZOL_ICU_MESSAGE_PARSE_ERROR, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(7), ZOL_ICU_MEMORY_ALLOCATION_ERROR, ZOL_EC_OUT_OF_MEMORY, ZOL_EA_INFORM, ZOL_ES_FATAL},
    {code(8), ZOL_ICU_INDEX_OUTOFBOUNDS_ERROR, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(9), ZOL_ICU_PARSE_ERROR, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(10), ZOL_CPCONVERTER_INVALID_SEQ, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(11), ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(12), ZOL_CPCONVERTER_INVALID_SEQ, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(13), ZOL_ICU_INVALID_TABLE_FORMAT, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(14), ZOL_ICU_INVALID_TABLE_FILE, ZOL_EC_IO_PROBLEM, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(15), ZOL_CPCONVERTER_TOO_BIG, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(16), ZOL_ICU_UNSUPPORTED_ERROR, ZOL_EC_FUNCTION_NOT_SUPPORTED, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(17), ZOL_ICU_RESOURCE_TYPE_MISMATCH, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(18), ZOL_ICU_ILLEGAL_ESCAPE_SEQUENCE, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(19), ZOL_ICU_UNSUPPORTED_ESCAPE_SEQ, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(20), ZOL_ICU_NO_SPACE_AVAILABLE, ZOL_EC_RESOURCE_EXHAUSTED, ZOL_EA_INFORM, ZOL_ES_NORMAL},
    {code(66568), ZOL_ICU_ERROR_LIMIT, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, ZOL_ES_NONE},
};
// Codes 0 to 20 give 21 rows and the limit row makes 22. Adding or dropping a row stops the build
// until this count is changed too.
static_assert(sizeof kMap / sizeof kMap[0] == 22);

// Kept outside kMap so that findRow can still answer null and handleIcuErrorCode can tell a
// missing row from a found one.
const Row kUnexpected = {code(-1), ZOL_ICU_UNEXPECTED_ICU_ERROR, ZOL_EC_UNKNOWN, ZOL_EA_ABORT,
                         ZOL_ES_INTERNAL};

// Linear search in which the first match wins. The result points into static storage, so it stays
// valid and must not be freed. Negative codes have no row and give null.
const Row* findRow(UErrorCode enCode) {
    for (const Row& row : kMap)
        if (row.enIcuCode == enCode) return &row;
    return nullptr;
}

}  // namespace

// Returns a reference to static data and does not throw. For example, -127 is negative and gives
// kMap[0], 10 finds its row with ZOL_CPCONVERTER_INVALID_SEQ, and 21 has no row and gives
// kUnexpected.
const ZolClIcuInterface::_ZolStIcuRc2ZolIdMap& ZolClIcuInterface::getZolEntryForIcuError(UErrorCode enCode) {
    if (enCode < U_ZERO_ERROR) return kMap[0];
    const Row* row = findRow(enCode);
    return row != nullptr ? *row : kUnexpected;
}

// Overwrites id and class even on success, so a record that held an earlier error then reads
// ZOL_NO_ERROR with class ZOL_EC_UNKNOWN.
void ZolClIcuInterface::mapIcuError(_ZolStError& rstError, UErrorCode enCode) {
    const Row& row = getZolEntryForIcuError(enCode);
    rstError.ulErrorId = row.ulErrorId;
    rstError.enErrorClass = row.enClass;
}

// Same lookup as the shorter record, but severity and action are filled in as well, all four from
// one row so that they agree.
void ZolClIcuInterface::mapIcuError(_ZolStUserError& rstError, UErrorCode enCode) {
    const Row& row = getZolEntryForIcuError(enCode);
    rstError.ulErrorId = row.ulErrorId;
    rstError.enErrorClass = row.enClass;
    rstError.enSeverity = row.enSeverity;
    rstError.enAction = row.enAction;
}

// A warning yields the same id as code 0, so a caller that cares about warnings must look at the
// ICU code itself.
uint32_t ZolClIcuInterface::getZolErrorIdForIcuError(UErrorCode enCode) {
    return getZolEntryForIcuError(enCode).ulErrorId;
}

ZolEnErrorClass ZolClIcuInterface::getZolErrorClassForIcuError(UErrorCode enCode) {
    return getZolEntryForIcuError(enCode).enClass;
}

ZolEnErrorAction ZolClIcuInterface::getZolErrorActionForIcuError(UErrorCode enCode) {
    return getZolEntryForIcuError(enCode).enAction;
}

ZolEnErrorSeverity ZolClIcuInterface::getZolErrorSeverityForIcuError(UErrorCode enCode) {
    return getZolEntryForIcuError(enCode).enSeverity;
}

// Throws for every code above zero, including the limit row, although that row's action is
// ZOL_EA_IGNORE: the action is only carried in the exception and does not decide whether one is
// thrown.
void ZolClIcuInterface::handleIcuErrorCode(UErrorCode enCode) {
    if (enCode <= U_ZERO_ERROR) return;
    // Searches the table directly instead of through getZolEntryForIcuError, because only a null
    // result shows that the code has no row and needs the explanatory text.
    const Row* row = findRow(enCode);
    if (row == nullptr) {
        ZolClException exc(kUnexpected.ulErrorId, kUnexpected.enClass, kUnexpected.enSeverity,
                           kUnexpected.enAction, "Unexpected ICU error");
        // The location is a fixed literal and not taken from the compiler's line counter, so it
        // does not move when code above it is edited.
        exc.setLocation("zol_icu_interface.cpp:252", 252);
        throw exc;
    }
    ZolClException exc(row->ulErrorId, row->enClass, row->enSeverity, row->enAction, "");
    exc.setLocation("zol_icu_interface.cpp:325", 325);
    throw exc;
}

// The caller owns the returned handle and must give it to zolDeleteICUConverter. On failure the
// result is null and rstError holds the mapped error; on success rstError is left untouched, so
// the pointer is what to test.
extern "C" const void* zolGetICUConverter(uint32_t ulCCSID, _ZolStError& rstError) {
    UErrorCode rc = U_ZERO_ERROR;
    UConverter* cnv;
    // These CCSIDs are opened by converter name and so bypass ICU's lookup by number. 932 and 942
    // deliberately share one converter.
    switch (ulCCSID) {
        case 932:
        case 942:
            cnv = ucnv_open("ibm-942_VSUB_VPUA", &rc);
            break;
        case 943:
            cnv = ucnv_open("ibm-943_VSUB_VPUA", &rc);
            break;
        case 1392:
            cnv = ucnv_open("gb18030", &rc);
            break;
        case 65502:
            cnv = ucnv_open("LMBCS", &rc);
            break;
        default:
            cnv = ucnv_openCCSID(static_cast<int32_t>(ulCCSID), UCNV_IBM, &rc);
            break;
    }
    // Only codes above zero count as failure. ICU may open a converter and still set a negative
    // warning code, and such a converter is kept.
    if (U_FAILURE(rc)) {
        if (cnv != nullptr) ucnv_close(cnv);
        ZolClIcuInterface::mapIcuError(rstError, rc);
        return nullptr;
    }
    // Lets the converter use one-way fallback mappings as well as round-trip ones. The setting
    // stays with the handle, and the resets before each conversion do not clear it.
    ucnv_setFallback(cnv, true);
    return cnv;
}

extern "C" void zolDeleteICUConverter(const void* pHandle) {
    if (pHandle != nullptr) ucnv_close(static_cast<UConverter*>(const_cast<void*>(pHandle)));
}

namespace {
// Runs after successful calls too, where it stores ZOL_NO_ERROR in the converter's record.
void reportIcu(const ZolClConverterABase::_ZolStConverter& c, UErrorCode rc) {
    _ZolStError error{};
    ZolClIcuInterface::mapIcuError(error, rc);
    c.pclConverter->setError(error.ulErrorId, error.enErrorClass);
}
}  // namespace

// Converts into scratch space with room for two extra units and asks ICU for the source offset of
// each unit. The offset of unit ulUnits is where the next character starts. With characters of 1,
// 2 and 1 bytes and ulUnits 2, the offsets are 0, 1, 3 and the result is 3.
uint64_t zolIcuSourceBytesForUnits(const void* pHandle, const char* pSource, uint64_t ulSourceSize,
                                   uint64_t ulUnits, char16_t* pScratch) {
    auto* cnv = static_cast<UConverter*>(const_cast<void*>(pHandle));
    auto* offsets = static_cast<int32_t*>(ZolClMemoryManager::allocate((ulUnits + 2) * sizeof(int32_t)));
    ucnv_resetToUnicode(cnv);
    auto* target = reinterpret_cast<UChar*>(pScratch);
    UChar* t = target;
    const char* s = pSource;
    UErrorCode rc = U_ZERO_ERROR;
    // rc is not examined, because running out of target space is the expected end when the source
    // yields more units than asked for.
    ucnv_toUnicode(cnv, &t, target + ulUnits + 2, &s, pSource + ulSourceSize, offsets, true, &rc);
    uint64_t written = static_cast<uint64_t>(t - target);
    // The test on written must come first, since offsets[ulUnits] is set only if that unit was
    // produced. A negative offset means ICU could not name a source position; then, as with short
    // output, the distance ICU advanced is used.
    uint64_t consumed = written > ulUnits && offsets[ulUnits] >= 0 ? static_cast<uint64_t>(offsets[ulUnits])
                                                                   : static_cast<uint64_t>(s - pSource);
    ZolClMemoryManager::free(offsets);
    // A call stopped by a full target can leave pending units inside the converter; the reset
    // drops them before the handle is used again.
    ucnv_resetToUnicode(cnv);
    return consumed;
}

// Both routes give ICU its limits in units of the side they describe, start
// each call in the initial state and end it with flush, so that no call
// leaves state behind for the next.
extern "C" uint64_t zolConvertByAlgorithmIcuToUnicode(ZolClConverterABase::_ZolStConverter& c) {
    auto* cnv = static_cast<UConverter*>(const_cast<void*>(c.pclConverter->getRouteData()));
    ucnv_resetToUnicode(cnv);
    auto* target = reinterpret_cast<UChar*>(c.pTarget);
    UChar* t = target;
    // Fixed from the starting position, because ICU advances rpSource itself during the call.
    const char* sourceLimit = c.rpSource + c.ulSourceSize;
    UErrorCode rc = U_ZERO_ERROR;
    // The target limit counts whole units: 7 bytes give 3 units and the last byte stays unused.
    ucnv_toUnicode(cnv, &t, target + c.ulTargetSize / 2, &c.rpSource, sourceLimit, nullptr, true, &rc);
    reportIcu(c, rc);
    return static_cast<uint64_t>(t - target) * 2;
}

extern "C" uint64_t zolConvertByAlgorithmIcuFromUnicode(ZolClConverterABase::_ZolStConverter& c) {
    auto* cnv = static_cast<UConverter*>(const_cast<void*>(c.pclConverter->getRouteData()));
    ucnv_resetFromUnicode(cnv);
    char* t = c.pTarget;
    const auto* source = reinterpret_cast<const UChar*>(c.rpSource);
    const UChar* s = source;
    UErrorCode rc = U_ZERO_ERROR;
    // An odd source size is rounded down, so 5 bytes offer ICU 2 units and the fifth byte remains
    // unconsumed.
    ucnv_fromUnicode(cnv, &t, c.pTarget + c.ulTargetSize, &s, source + c.ulSourceSize / 2, nullptr, true,
                     &rc);
    // Written back on failure as well, so the caller sees how far the conversion got.
    c.rpSource = reinterpret_cast<const char*>(s);
    // The odd byte is reported only when the whole units converted without failure; otherwise
    // ICU's own error takes precedence.
    if (U_SUCCESS(rc) && c.ulSourceSize % 2 != 0)
        c.pclConverter->setError(ZOL_CPCONVERTER_INCOMPLETE, ZOL_EC_USER_DATA_ERROR);
    else
        reportIcu(c, rc);
    return static_cast<uint64_t>(t - c.pTarget);
}

uint64_t zolIcuMaxBytesForUnits(const void* pHandle, uint64_t ulUnits) {
    // ICU's own bound for a from-Unicode target (UCNV_GET_MAX_BYTES_FOR_STRING);
    // single-byte converters write at most one byte per unit.
    const uint64_t perUnit =
        static_cast<uint64_t>(ucnv_getMaxCharSize(static_cast<const UConverter*>(pHandle)));
    // Three units at up to 4 bytes each give (3 + 10) * 4 = 52 bytes, while five units of a
    // single-byte converter give exactly 5.
    return perUnit <= 1 ? ulUnits : (ulUnits + 10) * perUnit;
}
