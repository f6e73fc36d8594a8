// The trace bridge (tvxenginetrace.h): the index library's trace records
// as data records of the host's trace, filtered by the database's
// diagnostic level.
#include "tvxenginetrace.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "duvapi.h"
#include "host/host.h"
#include "tvxerror.h"
#include "tvxutil.h"

namespace {

// The component goes above the low 16 bits, which hold the function number 1; a component of 0x12
// would give 0x120001. The cast widens it before the shift.
constexpr uint64_t kProbe = (static_cast<uint64_t>(TVX_ERROR_COMPONENT) << 16) | 1;
// High enough to let record levels 1 to 3 through.
constexpr int32_t kLevelWithoutUserData = 4;
constexpr size_t kLeadingBytes = 8;

// The error information handle of the registration, kept for the process's
// life as the library keeps the callback.
std::atomic<DuvTyErrorInfoHandle> registrationErrorInfo{nullptr};

// One data record, the mask tested first.
void record(uint32_t number, size_t length, const void* data) {
    if (hostTraceMask() != 0) hostTraceData(kProbe, number, 1, length, data, 0, nullptr);
}

// Writes the text without its terminator. The text must not be null; the callback puts "NULL" in
// place of a missing one.
void record(uint32_t number, const char* text) { record(number, std::strlen(text), text); }

// Caps a length at 8 bytes: 5 stays 5, 200 becomes 8.
size_t leading(size_t length) { return length < kLeadingBytes ? length : kLeadingBytes; }

// A record needs a diagnostic level at least one above its own: at level 3, records 1 and 2 pass
// and 3 does not; at levels 0 and 1 none does. Record levels outside 1 to 3 are dropped.
bool passes(int32_t recordLevel, int32_t diagnosticLevel) {
    return recordLevel >= 1 && recordLevel <= 3 && diagnosticLevel >= recordLevel + 1;
}

}  // namespace

// Called by the library for its trace records. Writes one leading record with component and data
// type, then the name and the data in a form chosen by the data type.
extern "C" void engineTraceCallback(void* pvUserData, int32_t lDetail, uint16_t usComponentId,
                                    int32_t lDataType, const char* pszLocation, const char* pszLabel,
                                    const void* pvData, size_t ulLength) {
    // The user data is the number that engineRegisterTraceCallback handed over at registration.
    const int32_t level =
        pvUserData != nullptr ? *static_cast<const int32_t*>(pvUserData) : kLevelWithoutUserData;
    if (!passes(lDetail, level) || hostTraceMask() == 0) return;
    const char* location = pszLocation != nullptr ? pszLocation : "NULL";
    const char* text = pszLabel != nullptr ? pszLabel : "NULL";
    hostTraceData(kProbe, 1, 2, sizeof usComponentId, &usComponentId, sizeof lDataType, &lDataType);
    const char* data = static_cast<const char*>(pvData);
    switch (lDataType) {
        // These two types are named by their location, the others by their label.
        case 1:
        case 2:
            record(2, location);
            if (data != nullptr) record(2, leading(ulLength), data);
            return;
        case 3:
            record(2, text);
            return;
        case 4:
            record(2, text);
            if (data != nullptr) record(3, ulLength, data);
            return;
        case 8:
        case 9:
            // The data is text that may lack a terminator, so the search for its end stops at
            // ulLength.
            record(2, text);
            if (data != nullptr) record(3, strnlen(data, ulLength), data);
            return;
        default:
            if (lDataType == 7 || (lDataType >= 10 && lDataType <= 21)) {
                record(2, text);
                if (data != nullptr) record(3, leading(ulLength), data);
                return;
            }
            // For a type without a form, such as 5 or 22, the type number alone is recorded and
            // the data left out.
            record(5, sizeof lDataType, &lDataType);
    }
}

extern "C" void engineRegisterTraceCallback(void) {
    TvxError error;
    std::string outcome = "code=";
    // The library keeps the address for the process's life.
    auto* level = new (std::nothrow) int32_t(0);
    if (level == nullptr) {
        error.setTvxError(105, kProbe, 1);
        error.trace(false);
        return;
    }
    // Read once at registration, so a later change of the database's level does not reach the
    // callback. It is stored before registering, as the callback may run from then on.
    int diagnosticLevel = 0;
    if (TvxUtilities::getDatabaseDiagLevel(diagnosticLevel, error) != 0) {
        error.trace(false);
        delete level;
        return;
    }
    *level = diagnosticLevel;
    DuvTyErrorInfoHandle handle = nullptr;
    const int32_t created = duvHandleNewErrorInfo(&handle);
    if (created != DuvEnReturnCode_Success) {
        record(2, sizeof created, &created);
        // Nothing has been registered yet, so the number can still be freed.
        delete level;
        return;
    }
    registrationErrorInfo = handle;
    // The record number tells how far it got: 3 registering failed, 4 enabling failed, 5 both
    // succeeded.
    uint32_t number = 3;
    int32_t rc = duvTraceRegisterCallback(&engineTraceCallback, level, handle);
    if (rc == DuvEnReturnCode_Success) {
        rc = duvTraceEnable(handle);
        number = rc != DuvEnReturnCode_Success ? 4 : 5;
    }
    // A return code of 7 with reason 12 gives "code=7, reason=12".
    outcome += std::to_string(rc) +
               ", reason=" + std::to_string(static_cast<int32_t>(duvErrorInfoGetReasonCode(handle)));
    record(number, outcome.c_str());
    error.reset();
}
