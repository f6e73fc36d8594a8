// The library's build values: the date and time this file was compiled and
// the build information "-,-,<label>,<level>" that the build makes from the
// project's version (TVX_BUILD_INFO).
#include <array>

#include "tvxutil.h"

#ifndef TVX_BUILD_INFO
#error "the build passes TVX_BUILD_INFO"
#endif

namespace {

constexpr uint64_t kProbeBuildValues = 0x1B000136;

// "Mmm dd yyyy" of the compiler as "MM/DD/YY".
constexpr std::array<char, 9> buildDate(const char* date) {
    constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (date[0] == kMonths[3 * m] && date[1] == kMonths[3 * m + 1] && date[2] == kMonths[3 * m + 2])
            month = m + 1;
    return {static_cast<char>('0' + month / 10),
            static_cast<char>('0' + month % 10),
            '/',
            date[4] == ' ' ? '0' : date[4],
            date[5],
            '/',
            date[9],
            date[10],
            '\0'};
}

constexpr std::array<char, 9> kBuildDate = buildDate(__DATE__);
constexpr const char kBuildTime[] = __TIME__;
constexpr const char kBuildInformation[] = TVX_BUILD_INFO;

}  // namespace

// The label is the third field, the level the fourth, taken as they stand.
unsigned TvxUtilities::getQRNSValues(std::string& date, std::string& time, std::string& label,
                                     std::string& level) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBuildValues, rc);
    date = kBuildDate.data();
    time = kBuildTime;
    label.clear();
    level.clear();
    int field = 0;
    for (const char* c = kBuildInformation + 1; *c != '\0'; ++c) {
        if (*c == ',')
            ++field;
        else if (field == 2)
            label += *c;
        else if (field == 3)
            level += *c;
    }
    return rc;
}
