// Code pages and numbers: the CCSIDs the text index library takes as they
// are, the decimal text of unsigned numbers, the digit test and the
// conversion of a decimal text.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tvxutil.h"

namespace {

constexpr uint64_t kProbeStringOf32 = 0x1B00013E;
constexpr uint64_t kProbeStringOf64 = 0x1B00013F;

// Membership is all that counts: 1392 and 4930 stand twice.
constexpr uint32_t kSupportedCcsids[] = {
    37,   273,   274,   277,   278,   280,   284,   285,   290,   297,   301,   367,   420,   423,  424,
    437,  500,   737,   806,   813,   819,   833,   836,   838,   848,   850,   852,   855,   857,  858,
    860,  862,   863,   864,   866,   867,   869,   870,   871,   872,   874,   875,   891,   895,  901,
    902,  912,   915,   916,   920,   921,   922,   923,   924,   927,   930,   932,   933,   935,  937,
    938,  939,   941,   942,   943,   948,   949,   950,   954,   964,   970,   1025,  1026,  1027, 1040,
    1041, 1043,  1046,  1047,  1051,  1088,  1089,  1112,  1114,  1115,  1122,  1123,  1124,  1125, 1131,
    1137, 1140,  1141,  1142,  1143,  1144,  1145,  1146,  1147,  1148,  1149,  1153,  1154,  1155, 1156,
    1157, 1158,  1159,  1160,  1161,  1163,  1164,  1200,  1208,  1250,  1251,  1252,  1253,  1254, 1255,
    1256, 1258,  1275,  1280,  1281,  1282,  1283,  1351,  1363,  1364,  1392,  1381,  1383,  1386, 1388,
    1390, 1392,  1394,  1399,  4909,  4930,  4930,  4933,  4971,  5026,  5035,  5039,  5123,  5210, 5346,
    5347, 5348,  5349,  5350,  5351,  5352,  5353,  5354,  5488,  8482,  9027,  9044,  9048,  9049, 9061,
    9238, 12712, 13121, 13488, 16684, 17248, 17584, 18030, 33722, 21427, 61955, 65500, 65501,
};
static_assert(sizeof kSupportedCcsids / sizeof kSupportedCcsids[0] == 178, "the supported-CCSID table");

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The number as the format writes it into a zero-filled buffer of Size
// characters.
template <size_t Size, class Number>
std::string decimalText(const char* format, Number number) {
    std::string result = TvxUtilities::cvEmptyIdentifier;
    char buffer[Size] = {0};
    std::snprintf(buffer, sizeof buffer, format, number);
    result = buffer;
    return result;
}

}  // namespace

bool TvxUtilities::ccsidIsSupported(uint32_t ccsid) {
    for (uint32_t supported : kSupportedCcsids)
        if (supported == ccsid) return true;
    return false;
}

const std::string TvxUtilities::stringOf(uint64_t number) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStringOf64, rc);
    return decimalText<128>("%llu", static_cast<unsigned long long>(number));
}

const std::string TvxUtilities::stringOf(uint32_t number) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeStringOf32, rc);
    return decimalText<64>("%u", number);
}

bool TvxUtilities::TvxIsInteger(const std::string& text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

int TvxUtilities::TvxIsInteger(const char* text) {
    const char* c = text;
    while (isDigit(*c)) ++c;
    return *c == '\0' ? 1 : 0;
}

// The run time's long is 64 bits here: the 32-bit range is checked apart.
int32_t TvxUtilities::toLong(const char* text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return -1;
    return static_cast<int32_t>(value);
}
