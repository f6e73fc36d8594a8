// TvxCommandInput: storing a token in a bounded string member, and the
// upper-casing of names written without quotes.
//
// Upper-casing keeps a name as typed whenever a step fails: with a CCSID the
// host upper-cases in that code page (and refuses a change of byte length);
// without one the calling thread's locale does it through wide characters,
// and only a name whose characters are one byte each and whose upper case
// has the same byte length is changed.
#include <stdlib.h>
#include <string.h>
#include <wctype.h>

#include "host/host_codepage.h"
#include "tvxcmdin.h"
#include "tvxcmdin_internal.h"

namespace {

constexpr size_t kMapBuffer = 2048;  // bytes, and wide characters

void mapByLocale(std::string& member) {
    const size_t n = member.size();
    wchar_t wide[kMapBuffer] = {};
    if (mbstowcs(wide, member.c_str(), n) != n) return;
    for (size_t i = 0; i < n; ++i) wide[i] = static_cast<wchar_t>(towupper(static_cast<wint_t>(wide[i])));
    // An upper case that needs more bytes than the name has would come back
    // cut: only one of the same byte length replaces the name.
    if (wcstombs(nullptr, wide, 0) != n) return;
    char narrow[kMapBuffer] = {};
    if (wcstombs(narrow, wide, n) != n) return;
    member.assign(narrow);
}

void mapByCcsid(std::string& member, uint32_t ccsid) {
    char buffer[kMapBuffer] = {};
    member.copy(buffer, member.size());
    HostWorkArea area;
    if (hostInitWorkArea(&area) != 0) return;
    if (hostToUpper(member.size(), ccsid, buffer, &area) == 0) member.assign(buffer);
}

}  // namespace

uint32_t TvxCommandInput::setString(uint64_t length, const char* text, uint64_t bound, std::string& target) {
    if (text == nullptr) return 0;
    const bool password = &target == &ivPassword;
    if (password) tvxcmdin::wipe(target);
    target.assign(text, length);
    if (length <= bound) return 0;
    ivError.setTvxError(152, tvxcmdin::probe(tvxcmdin::kSetString), 44);
    if (!password) ivError.addMsgParameter(target);
    ivError.trace(false);
    return 1;
}

void TvxCommandInput::mapString(std::string& member) {
    if (member.size() >= kMapBuffer) return;
    if (ivCommandCcsid == 0) {
        mapByLocale(member);
    } else {
        mapByCcsid(member, ivCommandCcsid);
    }
}

uint32_t TvxCommandInput::mapName(uint64_t length, const char* text, uint64_t bound, std::string& member) {
    const uint32_t rc = setString(length, text, bound, member);
    mapString(member);
    return rc;
}

uint32_t TvxCommandInput::mapUserIdentifier(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivUserIdentifier);
}
uint32_t TvxCommandInput::mapDatabaseName(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivDatabaseName);
}
uint32_t TvxCommandInput::mapTablespaceName(uint64_t length, const char* text) {
    return mapName(length, text, 18, ivTablespaceName);
}
uint32_t TvxCommandInput::mapIndexSchema(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivIndexSchema);
}
uint32_t TvxCommandInput::mapIndexName(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivIndexName);
}
uint32_t TvxCommandInput::mapTableSchema(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivTableSchema);
}
uint32_t TvxCommandInput::mapTableName(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivTableName);
}
uint32_t TvxCommandInput::mapColumnName(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivColumnName);
}
uint32_t TvxCommandInput::mapFunctionSchema(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivFunctionSchema);
}
uint32_t TvxCommandInput::mapFunctionName(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivFunctionName);
}
uint32_t TvxCommandInput::mapCaptureTableSchema(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivCaptureTableSchema);
}
uint32_t TvxCommandInput::mapCaptureTableName(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivCaptureTableName);
}
uint32_t TvxCommandInput::mapCaptureControlSchema(uint64_t length, const char* text) {
    return mapName(length, text, 128, ivCaptureControlSchema);
}
uint32_t TvxCommandInput::setFormat(uint64_t length, const char* text) {
    return mapName(length, text, 5, ivFormat);
}
uint32_t TvxCommandInput::setLanguage(uint64_t length, const char* text) {
    return mapName(length, text, 5, ivLanguage);
}
