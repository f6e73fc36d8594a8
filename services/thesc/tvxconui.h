// The thesaurus compiler's command-line parser and its output: the switches
// of the argument vector with their values, the three queries the program
// asks of them, the help check, the message printer and the level display.
//
// A switch is a text of at least two characters that begins with "-" and
// whose second character is not a digit ("-5" and "-" are plain words).
// The word right after a switch is its first value unless it is a switch
// itself (then the first value is empty); later plain words are appended
// to the switch before them; words before the first switch are dropped.
// The first occurrence of a switch wins: a repeated switch's own value is
// dropped, the plain words after it still go to the first entry. Switches
// are matched exactly and with case.
#ifndef SERVICES_THESC_TVXCONUI_H
#define SERVICES_THESC_TVXCONUI_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tvxerror.h"

// Results of the value queries; callers compare with TVX_CONUI_FOUND.
enum : uint32_t {
    TVX_CONUI_FOUND = 1,
    TVX_CONUI_MISSING = 4,
    TVX_CONUI_NOT_NUMBER = 128,
    TVX_CONUI_NO_VALUE = 256,
};
// handleHelp: no help switch, or the help messages recorded.
enum : uint32_t { TVX_CONUI_NO_HELP = 1, TVX_CONUI_HELP = 128 };

// The probe identifier (component and function number) of a compiler step.
constexpr uint64_t tvxThescProbe(uint32_t function) {
    return (static_cast<uint64_t>(TVX_ERROR_COMPONENT) << 16) | function;
}

class TvxConsoleParam {
public:
    std::vector<std::string> ivValues;  // at least one; the first may be empty
};

class TvxConsoleUI : public std::map<std::string, TvxConsoleParam> {
public:
    TvxConsoleUI(int32_t argc, const char* const* argv);
    virtual ~TvxConsoleUI();

    // Reads argv[1..argc-1]; the number of distinct switches.
    uint32_t init(int32_t argc, const char* const* argv);
    static bool isSwitch(const char* pParameter);
    bool hasArgSwitch(const char* pSwitch) const;

    // The value at index of a present switch, pointing into the parser.
    // A required switch that is missing records 841, one without a usable
    // value 842; an optional one records nothing. Without a value, value is
    // the default.
    uint32_t hasArgString(const char* pSwitch, int32_t index, bool optional, const char* pDefault,
                          const char*& pValue, TvxError& error) const;
    // As hasArgString for a value of decimal digits only (no sign): 843 for
    // any other text.
    uint32_t hasArgNumval(const char* pSwitch, int32_t index, bool optional, int32_t lDefault,
                          int32_t& lValue, TvxError& error) const;

    // "-h", "-H", "-?" or "-help": records the messages 832, 801 and 811.
    uint32_t handleHelp(TvxError& error) const;
    // The texts of every entry, oldest first, into the buffer, then the
    // buffer and one newline on standard output. The bytes placed.
    uint32_t printCatalogMessage(TvxError& error, uint32_t ulSize, char* pMessage) const;
    // The level lines of "HELP LEVEL" on standard output; nothing when the
    // command fails.
    void displayCopyright() const;

private:
    // The value at index of the switch: FOUND, MISSING or NO_VALUE.
    const std::string* valueAt(const char* pSwitch, int32_t index, uint32_t& result) const;
};

#endif
