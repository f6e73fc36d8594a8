// Utility functions of the compile state: the allocation list, message
// inserts from UTF-16 text, section queries and the initial values.
#include <cstring>
#include <new>
#include <string>

#include "host/host.h"
#include "tvxsa_state.h"

namespace {

// Keeps one compile's memory and messages in the state passed to each function. Blocks obtained
// through tvxsaAllocate enter the state's pointer list, so a failing path can simply return and
// leave them for releaseAllocatedMemory to free in one sweep. Failures and their inserts are
// written to the state's shared error object, which tvxsaHasError reads back.
constexpr uint64_t kFnCreateQuery = 0x1B001102;

}  // namespace

uint32_t saveCharPointer(void* block, _TVXTLSData* state) {
    if (state->allocationCount == state->allocationCapacity) {
        // The first call gets 2000 slots, and a full list doubles: 2000, 4000, 8000.
        const size_t capacity =
            state->allocationCapacity == 0 ? kTvxsaInitialAllocations : 2 * state->allocationCapacity;
        void** grown = static_cast<void**>(hostMemAlloc(capacity * sizeof(void*), __FILE__, __LINE__));
        // Nothing in the state has changed yet, so the old list stays valid and can still be
        // swept.
        if (grown == nullptr) return 1;
        if (state->allocationCount > 0)
            std::memcpy(grown, state->allocations, state->allocationCount * sizeof(void*));
        std::memset(grown + state->allocationCount, 0, (capacity - state->allocationCount) * sizeof(void*));
        hostMemFree(state->allocations);
        state->allocations = grown;
        state->allocationCapacity = capacity;
    }
    state->allocations[state->allocationCount++] = block;
    return 0;
}

void* tvxsaAllocate(size_t size, _TVXTLSData* state) {
    void* block = hostMemAlloc(size, __FILE__, __LINE__);
    if (block == nullptr) return nullptr;
    if (saveCharPointer(block, state) != 0) {
        // An unrecorded block would be missed by the final sweep, so it is freed here.
        hostMemFree(block);
        return nullptr;
    }
    return block;
}

void releaseAllocatedMemory(void** list, size_t count, _TVXTLSData* state) {
    if (list != nullptr) {
        // A null entry ends the sweep even below count, so a null pointer must not be recorded
        // ahead of live blocks.
        for (size_t i = 0; i < count && list[i] != nullptr; ++i) {
            hostMemFree(list[i]);
            list[i] = nullptr;
        }
        hostMemFree(list);
    }
    // Releasing some other list leaves the state's own list and its counts untouched.
    if (list == state->allocations) {
        state->allocations = nullptr;
        state->allocationCount = 0;
        state->allocationCapacity = 0;
    }
}

void addUString2MsgString(const char16_t* text, _TVXTLSData* state) {
    if (text == nullptr) return;
    // Conversion failures land in this local object and leave the compile's error as it was.
    TvxError local;
    TvxDataConverter* converter = new (std::nothrow) TvxDataConverter(1202, state->databaseCcsid, local);
    if (converter == nullptr) return;
    // The converter takes bytes, not units: a text of 5 units gives 10.
    const size_t bytes = utf16_strlen(text) * sizeof(char16_t);
    if (converter->convertData(bytes, reinterpret_cast<const char*>(text), local) == 0) {
        const std::string insert(reinterpret_cast<const char*>(converter->getTargetData()),
                                 converter->getTargetSize());
        TvxErrorAddMsgString(insert.c_str(), state->error);
    }
    delete converter;
}

sectionQuery* createNewQueryStructure(_TVXTLSData* state) {
    char* text = static_cast<char*>(tvxsaAllocate(kTvxsaSectionTextBytes, state));
    if (text == nullptr) {
        TvxErrorSetTvxError(105, kFnCreateQuery, 1, state->error);
        return nullptr;
    }
    auto* node = static_cast<sectionQuery*>(tvxsaAllocate(sizeof(sectionQuery), state));
    // The text block is already recorded, so it needs no free here.
    if (node == nullptr) {
        TvxErrorSetTvxError(105, kFnCreateQuery, 2, state->error);
        return nullptr;
    }
    std::memset(text, 0, kTvxsaSectionTextBytes);
    node->text = text;
    node->length = 0;
    node->capacity = kTvxsaSectionCapacity;
    node->next = nullptr;
    return node;
}

void initOptions(_TVXTLSData* state) {
    std::memset(state->precisionOption, 0, sizeof state->precisionOption);
    std::memset(state->weightOption, 0, sizeof state->weightOption);
    state->precisionOption[0] = u'%';
    state->weightOption[0] = u'$';
    state->preciseForm = 0;
}

// Sets only some of the fields, so the caller must supply a state that is already zeroed.
void initializeGlobalVariables(_TVXTLSData* state) {
    state->firstScan = 1;
    state->scanState = '1';
    initOptions(state);
    state->sectionsUsed = 'N';
    state->unicodeCcsid = 1202;
    state->thesaurusDepth = 1;
    state->expandPending = 'N';
    state->attributeMode = 'N';
    state->endOfSearchArgument = 'N';
}

bool tvxsaHasError(const _TVXTLSData* state) {
    const TvxErrorInfo* e = state->error;
    // An even kind counts as an error: 2 gives true, 3 gives false.
    return (e->entries[e->current].kind & 1) == 0;
}

void tvxsaCopyError(const TvxError& from, _TVXTLSData* state) {
    const TvxErrorEntry& entry = from.currentEntry();
    if (TvxErrorSetErrorInternal(static_cast<TVXTYPEOFERROR>(entry.kind), entry.errorCode, entry.functionId,
                                 entry.reason, state->error) == nullptr)
        return;
    // An internal error's first two inserts are made again by the setter.
    const int32_t first = entry.errorCode == 103 ? 2 : 0;
    // With code 103 and 4 inserts, only those at index 2 and 3 are copied; with 2 or fewer, none.
    for (int32_t i = first; i < entry.insertCount; ++i) {
        const std::string text(entry.insertTexts[i], static_cast<size_t>(entry.insertLengths[i]));
        TvxErrorAddMsgString(text.c_str(), state->error);
    }
}
