// The argument list: adding parameters on the calling side, looking them up
// as a ring from the last hit, emptying the list.
#include <string>

#include "tvxdist.h"
#include "tvxdist_internal.h"

namespace {

constexpr size_t kMaxValue = 1024;

// A line end in a name or value would add lines, and so sections or
// parameters, to the parameter file.
bool holdsLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The ring search shared by both lists: from the saved position (the first
// element when it is unset or past the end) once round the list. The
// position stays on a hit and is back at its start after a miss.
template <typename Record>
const Record* findInRing(const std::vector<Record>& list, size_t& position, const std::string& name) {
    if (list.empty()) return nullptr;
    const size_t start = position < list.size() ? position : 0;
    size_t at = start;
    do {
        if (list[at].name == name) {
            position = at;
            return &list[at];
        }
        at = (at + 1) % list.size();
    } while (at != start);
    position = start;
    return nullptr;
}

uint32_t notFound(uint64_t fid, const std::string& name, TvxError& error) {
    error.setTvxError(252, fid, 1);
    error.addMsgParameter(name);
    return 1;
}

}  // namespace

namespace tvxdist {

uint32_t decimalModulo(const char* text, const char** end) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint32_t value = 0;
    const char* digits = p;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<uint32_t>(*p - '0');
    if (end != nullptr) *end = p == digits ? text : p;
    return negative ? 0u - value : value;
}

}  // namespace tvxdist

TvxArguments::TvxArguments(TvxError&)
    : ivStringPosition(kUnset), ivWord32Position(kUnset), ivPartition(0), ivCallerSide(true) {}

TvxArguments::~TvxArguments() = default;

uint32_t TvxArguments::addChecked(const std::string& name, const std::string& value, TvxError& error) {
    if (!holdsLineEnd(name) && !holdsLineEnd(value)) return 0;
    error.setTvxError(262, tvxdist::kAddParameter, 2);
    error.addMsgParameter(name);
    error.trace(false);
    return 1;
}

uint32_t TvxArguments::addParameter(const std::string& name, TvxError& error) {
    return addParameter(name, std::string(), error);
}

uint32_t TvxArguments::addParameter(const std::string& name, const std::string& value, TvxError& error) {
    if (value.size() > kMaxValue) {
        error.setTvxError(262, tvxdist::kAddParameter, 1);
        error.addMsgParameter(name);
        error.trace(false);
        return 1;
    }
    if (addChecked(name, value, error) != 0) return 1;
    ivStringParameters.push_back(DCStrParm{name, value});
    return 0;
}

uint32_t TvxArguments::addParameter(const std::string& name, uint32_t value, TvxError& error) {
    if (addChecked(name, std::string(), error) != 0) return 1;
    ivWord32Parameters.push_back(DCW32Parm{name, value});
    return 0;
}

uint32_t TvxArguments::addNodeParameter(const std::string& name, TvxError& error) {
    if (addChecked(name, std::string(), error) != 0) return 1;
    ivNodeParameter = name;
    return 0;
}

uint32_t TvxArguments::getParameter(const std::string& name, std::string& value, TvxError& error) {
    const DCStrParm* hit = findInRing(ivStringParameters, ivStringPosition, name);
    if (hit == nullptr) return notFound(tvxdist::kGetString, name, error);
    value = hit->value;
    return 0;
}

uint32_t TvxArguments::getParameter(const std::string& name, uint32_t& value, TvxError& error) {
    const DCW32Parm* hit = findInRing(ivWord32Parameters, ivWord32Position, name);
    if (hit == nullptr) return notFound(tvxdist::kGetWord32, name, error);
    value = hit->value;
    return 0;
}

uint32_t TvxArguments::reset(TvxError& error) {
    if (!ivCallerSide) {
        error.setTvxError(103, tvxdist::kReset, 1);
        error.trace(true);
        return 1;
    }
    ivNodeParameter.clear();
    ivStringParameters.clear();
    ivWord32Parameters.clear();
    ivStringPosition = ivWord32Position = kUnset;
    return 0;
}
