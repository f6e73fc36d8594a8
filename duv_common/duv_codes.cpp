/*
 * Translates numeric return, reason and action codes into their enumerator names, using constant
 * tables expanded from the code lists. The lookup is a binary search, so the order of the tables
 * is a precondition, and it is checked while compiling. A number that is in no list yields a null
 * pointer.
 */
#include "duv_codes.h"

#include <algorithm>
#include <iterator>

namespace {

struct CodeName {
    int32_t lValue;
    const char* pszName;
};

// The trailing comma lets the list macro set its entries side by side as array elements.
#define DUV_NAME_RC(value, name) {value, "DuvEnReturnCode_" #name},
#define DUV_NAME_EA(value, name) {value, "DuvEnErrorAction_" #name},
#define DUV_NAME_RS(value, name) {value, "DuvEnReasonCode_" #name},

// The lists run in ascending order of value.
constexpr CodeName s_astReturnCodes[] = {DUV_RETURN_CODES(DUV_NAME_RC)};
constexpr CodeName s_astErrorActions[] = {DUV_ERROR_ACTIONS(DUV_NAME_EA)};
constexpr CodeName s_astReasonCodes[] = {DUV_REASON_CODES(DUV_NAME_RS)};

template <size_t N>
constexpr bool isAscending(const CodeName (&table)[N]) {
    // Equal neighbours fail as well, so a value listed twice stops the build.
    for (size_t i = 1; i < N; ++i)
        if (table[i - 1].lValue >= table[i].lValue) return false;
    return true;
}
static_assert(isAscending(s_astReturnCodes) && isAscending(s_astErrorActions) &&
                  isAscending(s_astReasonCodes),
              "code lists in ascending order");
static_assert(std::size(s_astReasonCodes) == 153, "153 reason codes");

template <size_t N>
const char* find(const CodeName (&table)[N], int32_t lValue) {
    auto it = std::lower_bound(std::begin(table), std::end(table), lValue,
                               [](const CodeName& e, int32_t v) { return e.lValue < v; });
    // For a number in a gap the search stops at the next larger code, hence the test for equality.
    return it != std::end(table) && it->lValue == lValue ? it->pszName : nullptr;
}

}  // namespace

const char* duvReturnCodeName(int32_t lReturnCode) { return find(s_astReturnCodes, lReturnCode); }
const char* duvReasonCodeName(int32_t lReasonCode) { return find(s_astReasonCodes, lReasonCode); }
const char* duvErrorActionName(int32_t lAction) { return find(s_astErrorActions, lAction); }
