// Error model: exception key functions and the value-to-message-entry maps.
#include "zol_error.h"

#include <algorithm>
#include <iterator>

ZolClExceptionABase::~ZolClExceptionABase() = default;
ZolClException::~ZolClException() = default;
ZolClExceptionFatal::~ZolClExceptionFatal() = default;

namespace {

// Error ids in the order of their names in the console table (entries 47..105).
constexpr uint32_t kErrorIds[] = {
    0,       201,     202,     203,     204,     205,     1000001, 1000002, 1000003, 1000101,
    1000102, 1000103, 1000104, 1000105, 1000201, 1000202, 1000301, 1000302, 1000303, 1000304,
    1000401, 1000402, 1000403, 1000404, 1000601, 1000602, 1000701, 1000702, 1000703, 1000801,
    1000802, 1000901, 1000902, 1000903, 1000904, 1000905, 1000906, 1001001, 1001002, 1001003,
    1001004, 1001101, 1001102, 1001103, 1001104, 1001105, 1001106, 1001107, 1001108, 1001109,
    1001110, 1001111, 1001112, 1001113, 1001114, 1001115, 1001116, 1001117, 1001118};
static_assert(std::size(kErrorIds) == 59);

constexpr uint32_t kClasses[] = {0,   1,   2,   100, 101, 200, 201, 202, 203, 204, 205, 206, 300, 301,
                                 400, 500, 501, 502, 503, 504, 505, 506, 507, 900, 901, 902, 903};
static_assert(std::size(kClasses) == 27);

constexpr uint32_t kSeverities[] = {0, 1, 2, 5, 6, 7, 8, 10};

// The table stores "USER" before "RETRYDELAY".
constexpr uint32_t kActions[] = {0, 1, 2, 3, 5, 4, 6, 8, 10};

template <size_t N>
uint32_t entryOf(const uint32_t (&values)[N], uint32_t value, uint32_t first) {
    const auto* it = std::find(std::begin(values), std::end(values), value);
    return it == std::end(values) ? 0 : first + static_cast<uint32_t>(it - std::begin(values));
}

}  // namespace

uint32_t zolErrorGetIdAsMessageId(uint32_t ulErrorId) { return entryOf(kErrorIds, ulErrorId, 47); }

uint32_t zolErrorGetClassAsMessageId(ZolEnErrorClass enClass) {
    return entryOf(kClasses, static_cast<uint32_t>(enClass), 106);
}

uint32_t zolErrorGetSeverityAsMessageId(ZolEnErrorSeverity enSeverity) {
    return entryOf(kSeverities, static_cast<uint32_t>(enSeverity), 133);
}

uint32_t zolErrorGetActionAsMessageId(ZolEnErrorAction enAction) {
    return entryOf(kActions, static_cast<uint32_t>(enAction), 141);
}
