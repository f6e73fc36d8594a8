// Section and attribute names to the numbers of the index's name maps.
//
// A name the maps do not hold is a warning (7 for a section, 10 for an
// attribute) that carries the name; the compile goes on with the number the
// lookup gave back, which no document carries, so that part matches
// nothing. The cost function's compile has no index maps to ask and refuses
// both clauses.
#include <string>

#include "tvxsa_build.h"
#include "tvxudf_px5.h"

namespace {

constexpr uint64_t kFnSections = 0x1B000000 | 427;
constexpr uint64_t kFnAttribute = 0x1B000000 | 428;

// One lookup's outcome: 0 with the number set (a warning recorded for a
// name the map lacks), or 1 after an error.
uint32_t judgeLookup(DuvEnReturnCode rc, const char* name, int32_t warning, uint64_t functionId,
                     uint16_t number, int32_t* out, _TVXTLSData* state) {
    if (rc == DuvEnReturnCode_Warning &&
        duvErrorInfoGetReasonCode(state->errorInfo) == DuvEnReasonCode_Map_name_not_found) {
        TvxErrorSetTvxWarning(warning, functionId, 3, state->error);
        TvxErrorAddMsgString(name, state->error);
        *out = number;
        return 0;
    }
    if (handlePx5Error(rc, state->errorInfo, functionId, 5, state->error) != 0) return 1;
    *out = number;
    return 0;
}

bool refusedForCostFunction(uint64_t functionId, _TVXTLSData* state) {
    if (!state->costFunctionCall) return false;
    TvxErrorSetTvxError(103, functionId, 1, state->error);
    return true;
}

}  // namespace

uint32_t HVKDS_mapSectionNameToNumber(_VARIABLE_LIST* list, const char* indexName, const char* indexDirectory,
                                      _TVXTLSData* state) {
    (void)indexName;
    (void)indexDirectory;
    if (refusedForCostFunction(kFnSections, state)) return 1;
    for (_VARIABLE_LIST* entry = list; entry != nullptr; entry = entry->next) {
        size_t bytes = 0;
        const char* utf8 =
            tvxsaUtf8(entry->name, static_cast<size_t>(entry->nameLength), &bytes, kFnSections, state);
        if (utf8 == nullptr) return 1;
        const std::string name(utf8, bytes);
        DuvTyFieldNumber number = 0;
        const DuvEnReturnCode rc = duvFieldMapNameToNumber(state->indexSearch, name.c_str(), &number);
        if (judgeLookup(rc, name.c_str(), 7, kFnSections, number, &entry->fieldNumber, state) != 0) return 1;
    }
    return 0;
}

uint32_t HVKDS_mapAttributeNameToNumber(const char16_t* name, size_t length, const char* indexName,
                                        const char* indexDirectory, _TVXTLSData* state) {
    (void)indexName;
    (void)indexDirectory;
    if (refusedForCostFunction(kFnAttribute, state)) return 1;
    if (state->attributeRange == nullptr) {
        TvxErrorSetTvxError(103, kFnAttribute, 2, state->error);
        return 1;
    }
    size_t bytes = 0;
    const char* utf8 = tvxsaUtf8(name, length, &bytes, kFnAttribute, state);
    if (utf8 == nullptr) return 1;
    const std::string text(utf8, bytes);
    uint16_t number = 0;
    const DuvEnReturnCode rc =
        duvAttributeMapNameToNumber(state->indexSearch, text.c_str(), DuvEnAttributeType_Number, &number);
    return judgeLookup(rc, text.c_str(), 10, kFnAttribute, number, &state->attributeRange->number, state);
}
