// The plain entry points for outside callers, each over one
// TvxAdministration: TVXEXECUTECOMMAND (result and reason) and tvxcccommand
// (result, no-error flag and, by mode, the output text or the flat error
// object into the caller's buffer, never more than its capacity).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "entry_fail.h"
#include "tvxadmin.h"
#include "userlocale.h"

using namespace tvxentry;

namespace {

// 151 for a missing command text, traced.
void noCommandText(TvxError& error) { fail(error, 151, kExecuteEntry, 11, Record::Trace); }

// The caller's capacity, as *length gives it on entry.
size_t capacityOf(const int32_t* length) { return *length > 0 ? static_cast<size_t>(*length) : 0; }

// What *length receives for a size.
int32_t lengthOf(size_t size) { return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX)); }

// The bytes when they all fit; their number into *length either way.
void deliver(const std::string& bytes, char* buffer, int32_t* length) {
    if (!bytes.empty() && bytes.size() <= capacityOf(length)) std::memcpy(buffer, bytes.data(), bytes.size());
    *length = lengthOf(bytes.size());
}

void deliverMessage(TvxAdministration* administration, const TvxError& error, char* buffer, int32_t* length) {
    TvxError::cvGenerateMessageInUTF8 = true;
    std::string text;
    if (administration != nullptr)
        administration->getMessage(text);
    else
        TvxAdministration::getMessage(error, text);
    deliver(text, buffer, length);
}

void deliverExport(const TvxError& error, char* buffer, int32_t* length) {
    const size_t size = TvxErrorGetExportSize(&error.ivErrorInfo);
    *length = lengthOf(size <= capacityOf(length) ? TvxErrorExport(&error.ivErrorInfo, size, buffer) : size);
}

}  // namespace

extern "C" {

uint32_t TVXEXECUTECOMMAND(const char* command, int32_t* reason) {
    uint32_t result = 1;
    TvxFunctionTrace trace(probeId(kExecuteEntry), result);
    UserLocale locale;
    uint32_t code = 103;
    try {
        if (command == nullptr) {
            TvxError scratch;
            noCommandText(scratch);
            scratch.reset();
            code = 151;
        } else {
            TvxAdministration administration(0, command);
            result = administration.executeCommand();
            code = administration.getReason();
        }
    } catch (...) {
        result = 1;
        code = 103;
        TvxError scratch;
        caught(scratch, kExecuteEntry, 9);
        scratch.reset();
    }
    if (reason != nullptr) *reason = static_cast<int32_t>(code);
    return result;
}

int32_t tvxcccommand(const char* command, int32_t mode, int32_t* result, int32_t* noError, char* buffer,
                     int32_t* length) {
    if (result == nullptr || noError == nullptr) return 0;
    const bool toBuffer = (mode == TVX_CCCOMMAND_MESSAGE || mode == TVX_CCCOMMAND_EXPORT) &&
                          buffer != nullptr && length != nullptr;
    try {
        TvxError error;
        std::unique_ptr<TvxAdministration> administration;
        if (command == nullptr) {
            noCommandText(error);
            *result = 1;
        } else {
            administration = std::make_unique<TvxAdministration>(0, command);
            *result = static_cast<int32_t>(administration->executeCommand());
            administration->getError(error);
        }
        *noError = error.status() == TVX_ERROR_NONE ? 1 : 0;
        if (toBuffer && mode == TVX_CCCOMMAND_MESSAGE)
            deliverMessage(administration.get(), error, buffer, length);
        if (toBuffer && mode == TVX_CCCOMMAND_EXPORT) deliverExport(error, buffer, length);
    } catch (...) {
        *result = 1;
        *noError = 0;
    }
    return 0;
}

}  // extern "C"
