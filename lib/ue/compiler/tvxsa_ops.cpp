// Operators, negation, parentheses and proximity into the target streams;
// the joining of a SECTIONS clause's parts into the main text.
//
// While a SECTIONS clause is open every operator goes into every section
// part, so that each part is the clause's whole primary with that section's
// options; at the clause's end the parts become one alternative each.
#include <cstring>

#include "tvxsa_build.h"

namespace {

constexpr uint64_t kFnOperator = 0x1B000000 | 441;
constexpr uint64_t kFnAdjacent = 0x1B000000 | 447;
constexpr size_t kOperatorBytes = 4;
constexpr int32_t kFlagAccumOrMinus = 2;

// Appends the bytes to every target stream, stopping at the first failure.
uint32_t appendToTargets(const char* bytes, size_t length, int inSections, _TVXTLSData* state) {
    if (inSections != 1) return tvxsaAppend(tvxsaMainStream(state), bytes, length, state);
    for (sectionQuery* part = state->sectionQuery; part != nullptr; part = part->next)
        if (tvxsaAppend(tvxsaPartStream(part), bytes, length, state) != 0) return 1;
    return 0;
}

}  // namespace

uint32_t HVKDS_writeBooleanOperator(const char* op, int inSections, _TVXTLSData* state) {
    if (op == nullptr || std::strlen(op) != kOperatorBytes) {
        TvxErrorSetTvxError(103, kFnOperator, 1, state->error);
        return 1;
    }
    if (appendToTargets(op, kOperatorBytes, inSections, state) != 0) return 1;
    state->lastWasAnd = std::strcmp(op, " *  ") == 0 ? 1 : 0;
    if (std::strcmp(op, " *F ") == 0 || std::strcmp(op, " -F ") == 0)
        state->conditionFlags |= kFlagAccumOrMinus;
    return 0;
}

uint32_t HVKDS_writeBooleanNot(int inSections, _TVXTLSData* state) {
    if (state->lastWasAnd != 1) return HVKDS_writeBooleanOperator(" !  ", inSections, state);
    // The and just written becomes the and-not.
    if (inSections == 1) {
        for (sectionQuery* part = state->sectionQuery; part != nullptr; part = part->next)
            if (part->length >= kOperatorBytes) part->length -= kOperatorBytes;
    } else if (state->conditionLength >= kOperatorBytes) {
        state->conditionLength -= kOperatorBytes;
    }
    return HVKDS_writeBooleanOperator(" -  ", inSections, state);
}

uint32_t HVKDS_writeParen(const char* paren, int inSections, _TVXTLSData* state) {
    if (appendToTargets(paren, std::strlen(paren), inSections, state) != 0) return 1;
    state->lastWasAnd = 0;
    return 0;
}

uint32_t HVKDS_writeAdjacent(const char* op, int inSections, _TVXTLSData* state) {
    char* last = state->lastAdjacentOp;
    const bool again = std::strcmp(op, "LAST_ADJACENT_OP") == 0;
    if (last == nullptr || (again && std::strlen(last) != kOperatorBytes) ||
        (!again && std::strlen(op) != kOperatorBytes)) {
        TvxErrorSetTvxError(103, kFnAdjacent, 1, state->error);
        return 1;
    }
    if (!again) std::memcpy(last, op, kOperatorBytes + 1);
    if (appendToTargets(last, kOperatorBytes, inSections, state) != 0) return 1;
    state->lastWasAnd = 0;
    return 0;
}

uint32_t HVKDS_combineAndWriteSearchPrimary(sectionQuery* first, _TVXTLSData* state) {
    const TvxsaStream main = tvxsaMainStream(state);
    const bool several = state->sectionCount > 1;
    if (several && tvxsaAppend(main, " ( ", 3, state) != 0) return 1;
    for (sectionQuery* part = first; part != nullptr; part = part->next) {
        if (tvxsaAppend(main, part->text, part->length, state) != 0) return 1;
        if (part->next != nullptr && tvxsaAppend(main, " +  ", kOperatorBytes, state) != 0) return 1;
    }
    if (several && tvxsaAppend(main, " ) ", 3, state) != 0) return 1;
    return 0;
}

uint32_t HVKDS_releaseQueryStructure(sectionQuery* first, _TVXTLSData* state) {
    (void)first;
    state->sectionsUsed = 'N';
    state->sectionQuery = nullptr;
    return 0;
}
