// The thesaurus compiler's argument parser, help check, message printer
// and level display (tvxconui.h).
#include "tvxconui.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tvxadmin.h"
#include "tvxutil.h"
#include "zol_assert.h"

// Tests in every build, unlike the standard assert, which NDEBUG removes. #c hands over the
// condition's source text.
#define TVX_CONUI_ASSERT(c) ((c) ? (void)0 : zol__assert(#c, __FILE__, __LINE__))

namespace {

constexpr uint32_t kHelpCheck = 997;
constexpr uint32_t kStringQuery = 998;
constexpr uint32_t kNumberQuery = 999;
constexpr uint32_t kInit = 1000;
constexpr uint32_t kPrinter = 1001;

const char* const kCatalogue = "tvxadm.mo";

void recordSwitchError(int32_t message, uint32_t function, uint64_t reason, const char* pSwitch,
                       TvxError& error) {
    TvxErrorSetTvxError(message, tvxThescProbe(function), reason, &error.ivErrorInfo);
    TvxErrorAddMsgString(pSwitch, &error.ivErrorInfo);
}

}  // namespace

TvxConsoleUI::TvxConsoleUI(int32_t argc, const char* const* argv) { init(argc, argv); }

TvxConsoleUI::~TvxConsoleUI() { clear(); }

// The map is not cleared first, so a second call adds to the switches of the first, and the result
// counts them all.
uint32_t TvxConsoleUI::init(int32_t argc, const char* const* pArgv) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kInit), result);
    TVX_CONUI_ASSERT(pArgv != NULL);
    std::string current;
    // Starts at 1 because argv[0] is the program's name. The words "-f a b -v -f c d" give "-f"
    // the values a, b and d and "-v" one empty value; c, the repeated switch's own value, is
    // dropped.
    for (int32_t i = 1; i < argc; ++i) {
        const char* pParameter = pArgv[i];
        TVX_CONUI_ASSERT(pParameter != NULL);
        if (isSwitch(pParameter)) {
            current = pParameter;
            std::string first;
            // The ++i consumes the word even when it is dropped, so the next round cannot append
            // it as a plain word.
            if (i + 1 < argc && pArgv[i + 1] != NULL && !isSwitch(pArgv[i + 1])) first = pArgv[++i];
            // The search comes before operator[], which would itself create the entry.
            if (find(current) == end()) (*this)[current].ivValues.push_back(first);
        } else if (auto it = find(current); it != end()) {
            // Before the first switch current is empty, and no key is empty, so such words find no
            // entry.
            it->second.ivValues.emplace_back(pParameter);
        }
    }
    result = static_cast<uint32_t>(size());
    return result;
}

bool TvxConsoleUI::isSwitch(const char* pParameter) {
    TVX_CONUI_ASSERT(pParameter != NULL);
    // The tests run left to right and stop at the terminating zero, so "" and "-" are not read
    // past their end.
    return pParameter[0] == '-' && pParameter[1] != '\0' && (pParameter[1] < '0' || pParameter[1] > '9');
}

bool TvxConsoleUI::hasArgSwitch(const char* pSwitch) const {
    TVX_CONUI_ASSERT(pSwitch != NULL);
    return find(pSwitch) != end();
}

const std::string* TvxConsoleUI::valueAt(const char* pSwitch, int32_t index, uint32_t& result) const {
    TVX_CONUI_ASSERT(pSwitch != NULL);
    const auto it = find(pSwitch);
    if (it == end()) {
        result = TVX_CONUI_MISSING;
        return nullptr;
    }
    const std::vector<std::string>& values = it->second.ivValues;
    // The negative test has to precede the cast, which would turn -1 into a huge index. An empty
    // text counts as no value, so a switch directly followed by another one gives NO_VALUE at
    // index 0.
    if (index < 0 || static_cast<size_t>(index) >= values.size() || values[index].empty()) {
        result = TVX_CONUI_NO_VALUE;
        return nullptr;
    }
    result = TVX_CONUI_FOUND;
    return &values[index];
}

uint32_t TvxConsoleUI::hasArgString(const char* pSwitch, int32_t index, bool optional, const char* pDefault,
                                    const char*& pValue, TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kStringQuery), result);
    const std::string* value = valueAt(pSwitch, index, result);
    pValue = value != nullptr ? value->c_str() : pDefault;
    // For an optional switch the result still tells MISSING or NO_VALUE, although nothing is
    // recorded.
    if (optional || value != nullptr) return result;
    if (result == TVX_CONUI_MISSING)
        recordSwitchError(841, kStringQuery, 2, pSwitch, error);
    else
        recordSwitchError(842, kStringQuery, 1, pSwitch, error);
    return result;
}

uint32_t TvxConsoleUI::hasArgNumval(const char* pSwitch, int32_t index, bool optional, int32_t lDefault,
                                    int32_t& lValue, TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kNumberQuery), result);
    const std::string* value = valueAt(pSwitch, index, result);
    // Set before the text is tested, so that each failing path leaves the default in place.
    lValue = lDefault;
    if (value != nullptr && TvxUtilities::TvxIsInteger(*value)) {
        // The decimal conversion of a 32-bit long: too many digits read as
        // its largest value.
        const long long number = std::strtoll(value->c_str(), nullptr, 10);
        // Digits alone cannot give a negative number, so just the upper end is clamped:
        // "4294967296" reads as 2147483647.
        lValue = number > INT32_MAX ? INT32_MAX : static_cast<int32_t>(number);
        return result;
    }
    // A text that is there but no number gets its own result; MISSING and NO_VALUE from valueAt
    // stay as they are.
    if (value != nullptr) result = TVX_CONUI_NOT_NUMBER;
    if (optional) return result;
    if (result == TVX_CONUI_MISSING)
        recordSwitchError(841, kNumberQuery, 3, pSwitch, error);
    else if (result == TVX_CONUI_NOT_NUMBER)
        recordSwitchError(843, kNumberQuery, 1, pSwitch, error);
    else
        recordSwitchError(842, kNumberQuery, 2, pSwitch, error);
    return result;
}

uint32_t TvxConsoleUI::handleHelp(TvxError& error) const {
    uint32_t result = TVX_CONUI_NO_HELP;
    TvxFunctionTrace trace(tvxThescProbe(kHelpCheck), result);
    // The first help switch found ends the loop, so the three messages are recorded once however
    // many of the switches are given.
    for (const char* help : {"-h", "-H", "-?", "-help"}) {
        if (!hasArgSwitch(help)) continue;
        TvxErrorSetTvxInformational(832, tvxThescProbe(kHelpCheck), 1, &error.ivErrorInfo);
        TvxErrorSetTvxInformational(801, tvxThescProbe(kHelpCheck), 2, &error.ivErrorInfo);
        TvxErrorSetTvxInformational(811, tvxThescProbe(kHelpCheck), 3, &error.ivErrorInfo);
        return result = TVX_CONUI_HELP;
    }
    return result;
}

uint32_t TvxConsoleUI::printCatalogMessage(TvxError& error, uint32_t ulSize, char* pMessage) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(kPrinter), result);
    TVX_CONUI_ASSERT(pMessage != NULL);
    result = TvxErrorGenerateMessage(kCatalogue, &error.ivErrorInfo, ulSize, pMessage, true);
    std::fputs(pMessage, stdout);
    std::fputc('\n', stdout);
    // Flushed so that the text is out before what follows, such as the engine's run after the
    // verbose message.
    std::fflush(stdout);
    return result;
}

void TvxConsoleUI::displayCopyright() const {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxThescProbe(1002), result);
    TvxAdministration administration(0, "HELP LEVEL");
    result = administration.executeCommand();
    if (result == 0) administration.printResult();
}
