// Setters for failures of the components below the product: the host
// database's call-level interface, the text index library, the core engine,
// the thesaurus engine, the operating system, the lock manager and the
// instance's named objects. Each
// places its entry, keeps the source's data and adds the inserts its message
// shows.
#include <cstdlib>
#include <cstring>
#include <string>

#include "duvapi.h"
#include "host/host_kobj.h"
#include "host/hostcli_api.h"
#include "hvkapi.h"
#include "hvkcnetapi.h"
#include "tvxerror_entry.h"

using namespace tvxerr;

// An entry's copies of the two status records are the records' images.
static_assert(sizeof(TvxErrorHvkStatus) == sizeof(HvkStatus), "engine status copy");
static_assert(offsetof(TvxErrorHvkStatus, retcode) == offsetof(HvkStatus, retcode), "engine status copy");
static_assert(offsetof(TvxErrorHvkStatus, errcode) == offsetof(HvkStatus, errcode), "engine status copy");
static_assert(sizeof(TvxErrorCnetStatus) == sizeof(HvkCNETStatus), "thesaurus status copy");
static_assert(offsetof(TvxErrorCnetStatus, retcode) == offsetof(HvkCNETStatus, retcode),
              "thesaurus status copy");
static_assert(offsetof(TvxErrorCnetStatus, errcode) == offsetof(HvkCNETStatus, errcode),
              "thesaurus status copy");

namespace {

bool diagRead(host::cli::SQLRETURN rc) {
    return rc == host::cli::SQL_SUCCESS || rc == host::cli::SQL_SUCCESS_WITH_INFO;
}

// Reads diagnostic record `number` of the handle into d; true when there was one.
bool readDiag(int16_t handleType, void* handle, int16_t number, TvxErrorDiagRecord& d) {
    host::cli::SQLINTEGER native = 0;
    host::cli::SQLSMALLINT length = 0;
    std::memset(d.sqlState, 0, sizeof d.sqlState);
    d.messageText[0] = '\0';
    const host::cli::SQLRETURN rc = host::cli::SQLGetDiagRec(
        handleType, handle, number, reinterpret_cast<host::cli::SQLCHAR*>(d.sqlState), &native,
        reinterpret_cast<host::cli::SQLCHAR*>(d.messageText), TVX_ERROR_DIAG_TEXT - 1, &length);
    if (!diagRead(rc)) return false;
    d.sqlState[5] = '\0';
    d.messageText[TVX_ERROR_DIAG_TEXT - 1] = '\0';
    d.nativeError = native;
    if (length < 0) length = 0;
    if (length > TVX_ERROR_DIAG_TEXT - 2) length = TVX_ERROR_DIAG_TEXT - 2;
    d.textLength = length;
    d.present = 1;
    return true;
}

void addBlankPair(TvxErrorEntry& e) {
    addInsert(e, " ", 1);
    addInsert(e, " ", 1);
}

// The text that the engine's and the thesaurus engine's message functions
// produce for a status, ready as an insert.
struct MessageBuffer {
    char text[TVX_ERROR_CNET_TEXT];
};

// Places an engine or thesaurus entry (error code 103, so the function's
// number and the point come first) with the status's codes and message.
TvxErrorEntry* placeEngineEntry(TVXTYPEOFERROR kind, int32_t returnCode, int32_t errorCode,
                                MessageBuffer& message, uint64_t functionId, uint64_t reason,
                                TvxErrorInfo& rec) {
    message.text[sizeof message.text - 1] = '\0';
    if (TvxErrorSetErrorInternal(kind, 103, functionId, reason, &rec) == nullptr) return nullptr;
    TvxErrorEntry& e = currentEntry(rec);
    addInsertNumber(e, returnCode);
    addInsertNumber(e, errorCode);
    addInsert(e, message.text, std::strlen(message.text));
    addInsert(e, " ", 1);
    return &e;
}

}  // namespace

extern "C" {

TvxErrorInfo* TvxErrorSetXDQError(int16_t returnCode, int16_t handleType, void* handle, uint64_t functionId,
                                  uint64_t reason, TvxErrorInfo* rec) {
    if (rec == nullptr) return nullptr;
    if (TvxErrorSetErrorInternal(TVX_ERROR_XDQ, 100, functionId, reason, rec) == nullptr) return nullptr;
    TvxErrorEntry& e = currentEntry(*rec);
    const bool first = readDiag(handleType, handle, 1, e.diag);
    e.diag.returnCode = returnCode;
    e.diag.next = nullptr;
    if (!first) return rec;
    if (std::strcmp(e.diag.sqlState, "00000") == 0) e.errorCode = 1;
    TvxErrorDiagRecord* last = &e.diag;
    for (int16_t number = 2; number > 0; ++number) {
        TvxErrorDiagRecord probe{};
        if (!readDiag(handleType, handle, number, probe)) break;
        auto* d = static_cast<TvxErrorDiagRecord*>(std::malloc(sizeof(TvxErrorDiagRecord)));
        if (d == nullptr) break;
        std::memcpy(d, &probe, sizeof *d);
        d->returnCode = 0;
        d->next = nullptr;
        last->next = d;
        last = d;
    }
    addInsertNumber(e, returnCode);
    addInsert(e, e.diag.sqlState, std::strlen(e.diag.sqlState));
    addInsertNumber(e, e.diag.nativeError);
    addInsert(e, e.diag.messageText, std::strlen(e.diag.messageText));
    return rec;
}

TvxErrorInfo* TvxErrorSetPX5Error(TvxPx5ErrorHandle errorInfo, uint64_t functionId, uint64_t reason,
                                  TvxErrorInfo* rec) {
    if (rec == nullptr) return nullptr;
    const int32_t returnCode = duvErrorInfoGetReturnCode(errorInfo);
    const int32_t reasonCode = duvErrorInfoGetReasonCode(errorInfo);
    const int32_t action = duvErrorInfoGetAction(errorInfo);
    const char* context = duvErrorInfoGetContext(errorInfo);
    const char* origin = duvErrorInfoGetOrigin(errorInfo);
    if (context == nullptr) context = "";
    if (origin == nullptr) origin = "";
    // Reason 0 is no failure: the entry counts as empty for the next setter.
    const int32_t errorCode = reasonCode == 0 ? 1 : 101;
    if (TvxErrorSetErrorInternal(TVX_ERROR_PX5, errorCode, functionId, reason, rec) == nullptr)
        return nullptr;
    TvxErrorEntry& e = currentEntry(*rec);
    e.px5.returnCode = returnCode;
    e.px5.reasonCode = reasonCode;
    e.px5.action = action;
    e.px5.engineCode = 0;
    e.px5.context = copyText(context, std::strlen(context));
    e.px5.origin = copyText(origin, std::strlen(origin));
    addInsertNumber(e, returnCode);
    addInsertNumber(e, reasonCode);
    addInsertNumber(e, action);
    addInsertNumber(e, 0);
    addInsert(e, context, std::strlen(context));
    addInsert(e, origin, std::strlen(origin));
    return rec;
}

TvxErrorInfo* TvxErrorSetHVKError(const HvkStatus* status, uint64_t functionId, uint64_t reason,
                                  TvxErrorInfo* rec) {
    if (rec == nullptr) return nullptr;
    HvkStatus copy;
    std::memset(&copy, 0, sizeof copy);
    if (status != nullptr) copy = *status;
    MessageBuffer message{};
    HVKgetMessage(5, &copy, message.text, nullptr);
    TvxErrorEntry* e =
        placeEngineEntry(TVX_ERROR_HVK, copy.retcode, copy.errcode, message, functionId, reason, *rec);
    if (e == nullptr) return nullptr;
    std::memcpy(&e->hvkStatus, &copy, sizeof copy);
    return rec;
}

TvxErrorInfo* TvxErrorSetCNETError(const HvkCNETStatus* status, uint64_t functionId, uint64_t reason,
                                   TvxErrorInfo* rec) {
    if (rec == nullptr) return nullptr;
    HvkCNETStatus copy;
    std::memset(&copy, 0, sizeof copy);
    if (status != nullptr) copy = *status;
    MessageBuffer message{};
    hvkCNETgetMessage(5, &copy, message.text);
    TvxErrorEntry* e =
        placeEngineEntry(TVX_ERROR_CNET, copy.retcode, copy.errcode, message, functionId, reason, *rec);
    if (e == nullptr) return nullptr;
    std::memcpy(&e->cnetStatus, &copy, sizeof copy);
    return rec;
}

TvxErrorInfo* TvxErrorSetSystemError(uint32_t code, int32_t errNumber, uint64_t functionId, uint64_t reason,
                                     TvxErrorInfo* rec) {
    if (TvxErrorSetErrorInternal(TVX_ERROR_SYSTEM, 102, functionId, reason, rec) == nullptr) return nullptr;
    TvxErrorEntry& e = currentEntry(*rec);
    e.system.code = code;
    e.system.errNumber = errNumber;
    addInsertNumber(e, static_cast<int32_t>(code));
    addInsertNumber(e, errNumber);
    addBlankPair(e);
    return rec;
}

}  // extern "C"

namespace {

// The lock manager's reason for refused named objects, which its entry
// shows as error 360 with the refusal's text.
constexpr int32_t kNamedObjectsRefused = 50;
constexpr int32_t kRefusalError = 360;

// The refusal's text for an insert; a refusal gone since the failure that
// it caused still names its kind.
std::string refusalText() {
    char text[512];
    if (hostNamedObjectsRefused(text, sizeof text) != 0) return text;
    return "The instance's named objects belong to another account or may be written by every account.";
}

// Product error code of a lock manager reason code; unlisted codes give 115.
int32_t lockErrorCode(int32_t reasonCode) {
    struct Range {
        int32_t first, last, errorCode;
    };
    static constexpr Range kTable[] = {
        {0, 0, 1},     {1, 6, 116},   {7, 9, 115},   {10, 10, 117}, {11, 11, 118},
        {12, 12, 119}, {13, 16, 115}, {17, 17, 116}, {18, 18, 121}, {19, 19, 122},
        {20, 20, 105}, {21, 21, 183}, {22, 22, 184}, {23, 23, 183}, {24, 24, 184},
        {25, 33, 183}, {34, 34, 115}, {35, 35, 116}, {36, 41, 115},
    };
    for (const Range& r : kTable)
        if (reasonCode >= r.first && reasonCode <= r.last) return r.errorCode;
    return 115;
}

}  // namespace

extern "C" TvxErrorInfo* TvxErrorSetLockMgrError(const TVXLM_LOCK_ERROR* lockError, uint64_t functionId,
                                                 uint64_t reason, TvxErrorInfo* rec) {
    TVXLM_LOCK_ERROR codes = {0, 0};
    if (lockError != nullptr) codes = *lockError;
    if (TvxErrorSetErrorInternal(TVX_ERROR_LOCKMGR, 115, functionId, reason, rec) == nullptr) return nullptr;
    TvxErrorEntry& e = currentEntry(*rec);
    e.lockError = codes;
    if (codes.reasonCode == kNamedObjectsRefused) {
        e.errorCode = kRefusalError;
        const std::string text = refusalText();
        addInsert(e, text.c_str(), text.size());
        return rec;
    }
    e.errorCode = lockErrorCode(codes.reasonCode);
    addInsertNumber(e, codes.reasonCode);
    addInsertNumber(e, codes.systemCode);
    addBlankPair(e);
    return rec;
}

extern "C" TvxErrorInfo* TvxErrorSetNamedObjectsRefusal(uint64_t functionId, uint64_t reason,
                                                        TvxErrorInfo* rec) {
    if (rec == nullptr || hostNamedObjectsRefused(nullptr, 0) == 0) return nullptr;
    const std::string text = refusalText();
    if (TvxErrorSetTvxError(kRefusalError, functionId, reason, rec) == nullptr) return nullptr;
    TvxErrorAddMsgString(text.c_str(), rec);
    return rec;
}
