// The compiler entry: one compile of a search argument from its bytes to
// the engine's condition text and settings, and what the parsers share
// (their error report, STOP SEARCH).
//
// A compile opens, in order: the allocation list, the converters to UTF-16
// and from UTF-16 to UTF-8, the argument's UTF-16 and upper-case blocks and
// the compile's buffers, the index-library handles; runs one parser over
// the whole argument; and releases everything whatever the outcome. Only
// the condition text, a fresh host-allocator block, outlives the call, and
// the handles of a record the caller lent: a search compiles on the handles
// it then searches with.
//
// The upper-case form is made from the UTF-16 argument (only a to z
// change), so double-byte characters whose trail byte is a lower-case
// letter keep their meaning.
#include <cstring>
#include <new>
#include <string>

#include "host/host.h"
#include "tvxsa_build.h"
#include "tvxsa_compile.h"
#include "tvxsa_fold.h"
#include "tvxudf_px5.h"

namespace {

constexpr uint64_t kFnParse = 0x1B001103;
constexpr uint64_t kFnYyerror = 0x1B001104;
constexpr uint64_t kFnStopSearch = 0x1B001105;
constexpr uint32_t kUnicodeCcsid = 1202;
constexpr uint32_t kUtf8Ccsid = 1208;
constexpr int32_t kStopMax = 2147483646;
constexpr int32_t kInsertUnits = 10;

// The converters, handles and blocks of one compile, released in one place.
// Handles of a lent record that are open stay open: they are the caller's.
class CompileResources {
public:
    CompileResources(_TVXTLSData* state, TvxIndexHandles* lent) : s(state), lent(lent) {}
    ~CompileResources() {
        releaseHandles();
        releaseAllocatedMemory(s->allocations, s->allocationCount, s);
    }
    CompileResources(const CompileResources&) = delete;
    CompileResources& operator=(const CompileResources&) = delete;

    void releaseHandles() {
        delete s->toUnicode;
        delete s->toUtf8;
        s->toUnicode = nullptr;
        s->toUtf8 = nullptr;
        if (s->normalizer != nullptr) duvHandleDeleteNormalizer(&s->normalizer);
        if (lent != nullptr && s->indexSearch != nullptr) {
            *lent = TvxIndexHandles{s->errorInfo, s->context, s->index, s->indexSearch};
            s->errorInfo = nullptr;
            s->context = nullptr;
            s->index = nullptr;
            s->indexSearch = nullptr;
        }
        TvxUdfDeletePX5Handles(&s->errorInfo, &s->context, &s->index, &s->indexSearch);
    }

private:
    _TVXTLSData* s;
    TvxIndexHandles* lent;
};

uint32_t fail(int32_t code, uint32_t reason, _TVXTLSData* state) {
    TvxErrorSetTvxError(code, kFnParse, reason, state->error);
    return 1;
}

// A converter for the pair; 105 with the reason when it cannot be made, the
// converter's own error when it reports one.
TvxDataConverter* converter(uint32_t from, uint32_t to, uint32_t reason, _TVXTLSData* state) {
    TvxError local;
    auto* made = new (std::nothrow) TvxDataConverter(from, to, local);
    if (made == nullptr) {
        fail(105, reason, state);
        return nullptr;
    }
    if (local.status() != TVX_ERROR_NONE) {
        tvxsaCopyError(local, state);
        delete made;
        return nullptr;
    }
    return made;
}

char* copyText(const char* text, uint32_t reason, _TVXTLSData* state) {
    const size_t n = text == nullptr ? 0 : std::strlen(text);
    char* copy = static_cast<char*>(tvxsaAllocate(n + 1, state));
    if (copy == nullptr) {
        fail(105, reason, state);
        return nullptr;
    }
    if (n > 0) std::memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

uint32_t prepareBlocks(size_t length, const char* indexName, const char* indexDirectory,
                       const char* instancePath, _TVXTLSData* s) {
    const size_t unitBytes = 2 * length + 16;
    s->argumentBlock = tvxsaAllocate(unitBytes, s);
    if (s->argumentBlock == nullptr) return fail(105, 3, s);
    s->upperBlock = tvxsaAllocate(unitBytes, s);
    if (s->upperBlock == nullptr) return fail(105, 4, s);
    s->lastAdjacentOp = static_cast<char*>(tvxsaAllocate(5, s));
    if (s->lastAdjacentOp == nullptr) return fail(105, 5, s);
    std::memset(s->lastAdjacentOp, 0, 5);
    s->conditionCapacity = 4 * length + 33;
    s->condition = static_cast<char*>(tvxsaAllocate(s->conditionCapacity, s));
    if (s->condition == nullptr) return fail(105, 6, s);
    s->condition[0] = '\0';
    if ((s->indexName = copyText(indexName, 7, s)) == nullptr) return 1;
    if ((s->indexDirectory = copyText(indexDirectory, 8, s)) == nullptr) return 1;
    if ((s->thesaurusDirectory = copyText(instancePath, 9, s)) == nullptr) return 1;
    return 0;
}

// The argument in UTF-16 and its upper-case form (a to z only).
uint32_t convertArgument(const char* argument, size_t length, _TVXTLSData* s) {
    auto* units = static_cast<char16_t*>(s->argumentBlock);
    auto* upper = static_cast<char16_t*>(s->upperBlock);
    size_t count = 0;
    if (length > 0) {
        TvxError local;
        if (s->toUnicode->convertData(length, argument, local) != 0) {
            tvxsaCopyError(local, s);
            return 1;
        }
        const size_t bytes = s->toUnicode->getTargetSize();
        count = bytes / sizeof(char16_t);
        if (bytes + sizeof(char16_t) > 2 * length + 16) return fail(103, 88, s);
        std::memcpy(units, s->toUnicode->getTargetData(), bytes);
    }
    units[count] = u'\0';
    for (size_t i = 0; i <= count; ++i) {
        const char16_t c = units[i];
        upper[i] = (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    if (utf16_strlen(units) != utf16_strlen(upper)) return fail(103, 88, s);
    s->searchArgumentLength = static_cast<int32_t>(count);
    s->searchArgument = units;
    s->searchArgumentUpper = upper;
    return 0;
}

// The index-library objects in order, the handles of an open lent record
// as they are; the code of the first failure.
uint32_t openIndex(const TvxIndexHandles* lent, _TVXTLSData* s) {
    if (lent != nullptr && lent->indexSearch != nullptr) {
        s->errorInfo = lent->errorInfo;
        s->context = lent->context;
        s->index = lent->index;
        s->indexSearch = lent->indexSearch;
    } else {
        if (duvHandleNewErrorInfo(&s->errorInfo) != DuvEnReturnCode_Success) return fail(104, 11, s);
        uint32_t rc = handlePx5Error(duvHandleNewContext(&s->context, s->errorInfo), s->errorInfo, kFnParse,
                                     12, s->error);
        if (rc != 0) return rc;
        rc = handlePx5Error(duvHandleNewIndex(s->context, s->indexName, s->indexDirectory, &s->index),
                            s->errorInfo, kFnParse, 13, s->error);
        if (rc != 0) return rc;
        rc = handlePx5Error(duvHandleNewIndexSearch(s->index, &s->indexSearch), s->errorInfo, kFnParse, 14,
                            s->error);
        if (rc != 0) return rc;
    }
    return handlePx5Error(
        duvHandleNewNormalizer(s->indexSearch, s->databaseCcsid, s->language, &s->normalizer), s->errorInfo,
        kFnParse, 17, s->error);
}

}  // namespace

void tvxyyerror(const char* message, _TVXTLSData* state) {
    (void)message;
    state->errorPosition = state->scanPosition == 0 ? 1 : state->scanPosition;
    if (tvxsaHasError(state)) return;
    TvxErrorSetTvxError(157, kFnYyerror, 2, state->error);
    std::string insert;
    const int32_t end = state->errorPosition < state->searchArgumentLength ? state->errorPosition
                                                                           : state->searchArgumentLength;
    const int32_t start = end > kInsertUnits ? end - kInsertUnits : 0;
    for (int32_t i = start; i < end && state->searchArgument != nullptr; ++i)
        insert += static_cast<char>(state->searchArgument[i] & 0xFF);
    TvxErrorAddMsgString(insert.c_str(), state->error);
}

uint32_t HVKDS_checkAndSetStopSearch(const char16_t* number, int kind, _TVXTLSData* state) {
    int failed = 0;
    const int32_t value = utoi(number, &failed, kFnStopSearch, state);
    if (failed) return 1;
    if (value < 1 || value > kStopMax) {
        TvxErrorSetTvxError(154, kFnStopSearch, 1, state->error);
        addUString2MsgString(number, state);
        addRangeInserts("STOP SEARCH", kStopMax, state);
        return 1;
    }
    state->stopSearch = kind == 1 ? -value : value;
    return 0;
}

uint32_t Parse(const TvxCompileRequest* request, TvxCompileResult* result, TvxErrorInfo* error) {
    const char* argument = request->argument;
    const size_t length = argument == nullptr ? 0 : std::strlen(argument);
    _TVXTLSData state;
    std::memset(&state, 0, sizeof state);
    initializeGlobalVariables(&state);
    state.error = error;
    state.databaseCcsid = request->ccsid;
    state.unicodeCcsid = kUnicodeCcsid;
    state.costFunctionCall = request->costFunctionCall;
    state.singleMaskWide = 1;
    state.multiMaskWide = 1;

    uint32_t stepRc = 0;
    {
        CompileResources resources(&state, request->handles);
        state.allocations =
            static_cast<void**>(hostMemAlloc(kTvxsaInitialAllocations * sizeof(void*), __FILE__, __LINE__));
        if (state.allocations == nullptr) return fail(105, 2, &state);
        std::memset(state.allocations, 0, kTvxsaInitialAllocations * sizeof(void*));
        state.allocationCapacity = kTvxsaInitialAllocations;

        if ((state.toUnicode = converter(request->ccsid, kUnicodeCcsid, 15, &state)) == nullptr) return 1;
        if ((state.toUtf8 = converter(kUnicodeCcsid, kUtf8Ccsid, 16, &state)) == nullptr) return 1;
        if (prepareBlocks(length, request->indexName, request->indexDirectory, request->instancePath,
                          &state) != 0)
            return 1;
        if (convertArgument(argument, length, &state) != 0) return 1;

        stepRc = openIndex(request->handles, &state);
        if (stepRc == 0) {
            if (request->alternate)
                ccparse(&state);
            else
                yyparse(&state);
        }
        // The handles go before the outputs; the blocks stay until the text is copied.
        resources.releaseHandles();

        result->position = state.errorPosition != 0 ? state.errorPosition : state.scanPosition;
        result->settings = TvxConditionSettings{state.resultLimit, state.expansionLimit, state.stopSearch,
                                                state.conditionFlags};

        if (state.conditionLength != 0 && !tvxsaHasError(&state))
            state.conditionLength = tvxsaFoldRepeatedOperands(state.condition, state.conditionLength);
        if (state.conditionLength != 0 || state.freeTextLength != 0) {
            const size_t total = state.conditionLength + state.freeTextLength + 1;
            char* text = static_cast<char*>(hostMemAlloc(total, __FILE__, __LINE__));
            if (text == nullptr) return fail(105, 20, &state);
            if (state.conditionLength != 0) std::memcpy(text, state.condition, state.conditionLength);
            if (state.freeTextLength != 0)
                std::memcpy(text + state.conditionLength, state.freeText, state.freeTextLength);
            text[total - 1] = '\0';
            result->condition = text;
        }
    }
    if (stepRc != 0) return stepRc;
    return tvxsaHasError(&state) ? 1 : 0;
}
