/*
 * Checks the layer between ICU and the ZOL error types: how an ICU code becomes an id, class,
 * action and severity, and when a code turns into an exception. Two further tests open ICU
 * converters by CCSID and look through the returned handle with ICU's own functions. The last one
 * drives the two converter classes, which count their limits in bytes and must start afresh at
 * each call.
 */
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstring>

#include "zol_cpconv.h"
#include "zol_icu_interface.h"

namespace {

// Lets the tables hold ICU codes as plain integers, as ICU declares its codes as an enum.
UErrorCode code(int v) { return static_cast<UErrorCode>(v); }

TEST(IcuErrorMap, Rows) {
    // One ICU code with the four answers expected for it; each answer has its own getter, and
    // mapIcuError fills them into a struct.
    struct Case {
        int icu;
        uint32_t id;
        ZolEnErrorClass cls;
        ZolEnErrorAction action;
        ZolEnErrorSeverity severity;
    };
    // ICU counts a code above zero as a failure, so 0, -128 and -122 all map to id 0. The pair
    // 66568 and 66569 shows where the rows end: the first has an id of its own, the second falls
    // to 1001101.
    const Case cases[] = {
        {0, 0, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, ZOL_ES_NONE},
        {1, 1001102, ZOL_EC_USER_ERROR, ZOL_EA_INFORM, ZOL_ES_INTERNAL},
        {4, 1001105, ZOL_EC_IO_PROBLEM, ZOL_EA_INFORM, ZOL_ES_NORMAL},
        {5, 1001106, ZOL_EC_UNKNOWN, ZOL_EA_ABORT, ZOL_ES_INTERNAL},
        {7, 1001108, ZOL_EC_OUT_OF_MEMORY, ZOL_EA_INFORM, ZOL_ES_FATAL},
        {10, 1000902, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
        {11, 1000904, ZOL_EC_INVALID_DATA, ZOL_EA_INFORM, ZOL_ES_NORMAL},
        {15, 1000903, ZOL_EC_USER_DATA_ERROR, ZOL_EA_INFORM, ZOL_ES_NORMAL},
        {16, 1001113, ZOL_EC_FUNCTION_NOT_SUPPORTED, ZOL_EA_INFORM, ZOL_ES_NORMAL},
        {20, 1001117, ZOL_EC_RESOURCE_EXHAUSTED, ZOL_EA_INFORM, ZOL_ES_NORMAL},
        {66568, 1001118, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, ZOL_ES_NONE},
        // Warnings are success; failures without a row are the generic ICU error.
        {-128, 0, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, ZOL_ES_NONE},
        {-122, 0, ZOL_EC_UNKNOWN, ZOL_EA_IGNORE, ZOL_ES_NONE},
        {21, 1001101, ZOL_EC_UNKNOWN, ZOL_EA_ABORT, ZOL_ES_INTERNAL},
        {66569, 1001101, ZOL_EC_UNKNOWN, ZOL_EA_ABORT, ZOL_ES_INTERNAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZolClIcuInterface::getZolErrorIdForIcuError(code(c.icu)), c.id) << c.icu;
        EXPECT_EQ(ZolClIcuInterface::getZolErrorClassForIcuError(code(c.icu)), c.cls) << c.icu;
        EXPECT_EQ(ZolClIcuInterface::getZolErrorActionForIcuError(code(c.icu)), c.action) << c.icu;
        EXPECT_EQ(ZolClIcuInterface::getZolErrorSeverityForIcuError(code(c.icu)), c.severity) << c.icu;
        // Starts with a wrong id and class, so the mapping has to overwrite both. If it skipped
        // success codes, row 0 would still show 99.
        _ZolStError e{99, ZOL_EC_LOGIC};
        ZolClIcuInterface::mapIcuError(e, code(c.icu));
        EXPECT_EQ(e.ulErrorId, c.id);
        EXPECT_EQ(e.enErrorClass, c.cls);
        _ZolStUserError u{};
        ZolClIcuInterface::mapIcuError(u, code(c.icu));
        EXPECT_EQ(u.ulErrorId, c.id);
        EXPECT_EQ(u.enSeverity, c.severity);
        EXPECT_EQ(u.enAction, c.action);
    }
}

TEST(IcuErrorMap, HandleIcuErrorCode) {
    // Neither zero nor a warning may throw, since both are success to ICU.
    EXPECT_NO_THROW(ZolClIcuInterface::handleIcuErrorCode(U_ZERO_ERROR));
    EXPECT_NO_THROW(ZolClIcuInterface::handleIcuErrorCode(U_USING_DEFAULT_WARNING));
    try {
        ZolClIcuInterface::handleIcuErrorCode(U_MEMORY_ALLOCATION_ERROR);
        // Reached only if nothing was thrown; FAIL also leaves the test at once.
        FAIL() << "no exception";
    } catch (const ZolClException& e) {
        EXPECT_EQ(e.getErrorId(), 1001108u);
        EXPECT_EQ(e.getErrorClass(), ZOL_EC_OUT_OF_MEMORY);
        EXPECT_EQ(e.getSeverity(), ZOL_ES_FATAL);
        EXPECT_EQ(e.getAction(), ZOL_EA_INFORM);
        EXPECT_STREQ(e.getCause(), "");
        EXPECT_EQ(e.getLine(), 325);
    }
    try {
        ZolClIcuInterface::handleIcuErrorCode(code(21));
        FAIL() << "no exception";
    } catch (const ZolClException& e) {
        EXPECT_EQ(e.getErrorId(), 1001101u);
        // A code without a row carries a cause text, whereas the mapped one above has an empty
        // cause.
        EXPECT_STREQ(e.getCause(), "Unexpected ICU error");
        EXPECT_EQ(e.getLine(), 252);
    }
}

TEST(IcuConverters, OpenByNameOrNumber) {
    struct Case {
        uint32_t ccsid;
        const char* name;
    };
    // ICU reports the table behind a variant name, so the names are compared
    // up to the variant.
    const Case cases[] = {{943, "ibm-943_"}, {932, "ibm-942_"},   {942, "ibm-942_"},
                          {1392, "gb18030"}, {1251, "ibm-1251_"}, {65502, "LMBCS-1"}};
    for (const Case& c : cases) {
        _ZolStError e{};
        // The error struct is new in each round, so an id seen below comes from this call alone.
        const void* h = zolGetICUConverter(c.ccsid, e);
        ASSERT_NE(h, nullptr) << c.ccsid;
        EXPECT_EQ(e.ulErrorId, 0u);  // an ambiguous-alias warning is no failure
        UErrorCode rc = U_ZERO_ERROR;
        const char* name = ucnv_getName(static_cast<const UConverter*>(h), &rc);
        // Only as many characters as the expected name has are compared. The trailing underscore
        // keeps "ibm-943_" from matching a longer number.
        EXPECT_EQ(std::strncmp(name, c.name, std::strlen(c.name)), 0) << name;
        EXPECT_TRUE(ucnv_usesFallback(static_cast<const UConverter*>(h)));
        // Each opened handle is given back before the next round.
        zolDeleteICUConverter(h);
    }
    // A number that cannot be opened yields a null handle and an I/O error. 18030 is among them,
    // although 1392 opens gb18030 above.
    for (uint32_t ccsid : {936u, 938u, 948u, 5488u, 18030u, 1381u}) {
        _ZolStError e{};
        EXPECT_EQ(zolGetICUConverter(ccsid, e), nullptr) << ccsid;
        EXPECT_EQ(e.ulErrorId, ZOL_ICU_FILE_ACCESS_ERROR) << ccsid;
        EXPECT_EQ(e.enErrorClass, ZOL_EC_IO_PROBLEM);
    }
}

TEST(IcuRoutes, LimitsInUnitsAndNoStateBetweenCalls) {
    ZolClCodePage2UnicodeConverter in(static_cast<ZolClCCSID::ZolEnCCSID>(1251));
    char target[4] = {};
    const char* src = "\xC0\xC1\xC2";
    const char* p = src;
    // Four bytes of target hold two units.
    EXPECT_EQ(in.convertBytes(target, 4, p, 3), 4u);
    EXPECT_EQ(in.getError().ulErrorId, ZOL_CPCONVERTER_TOO_BIG);
    EXPECT_EQ(in.getError().enErrorClass, ZOL_EC_USER_DATA_ERROR);
    char16_t units[4] = {};
    p = src + 2;
    // The size 8 is in bytes, room for four units; the single source byte 0xC2 gives one unit,
    // hence the result 2.
    EXPECT_EQ(in.convertBytes(reinterpret_cast<char*>(units), 8, p, 1), 2u);
    EXPECT_EQ(units[0], u'\u0412');  // nothing left over from the call before
    EXPECT_EQ(in.getError().ulErrorId, 0u);

    ZolClUnicode2CodePageConverter out(static_cast<ZolClCCSID::ZolEnCCSID>(1251));
    const char16_t text[] = u"\u0410\u0411";
    char bytes[8] = {};
    p = reinterpret_cast<const char*>(text);
    EXPECT_EQ(out.convertBytes(bytes, sizeof bytes, p, 4), 2u);
    // The source pointer is moved past what was consumed, here two units or 4 bytes.
    EXPECT_EQ(p, reinterpret_cast<const char*>(text) + 4);
    EXPECT_EQ(std::memcmp(bytes, "\xC0\xC1", 2), 0);
}

}  // namespace
