// TvxAdministration: the command made at construction, its run, and the
// outcome kept for the getters.
//
// Every operation but clearResult, getReason, getError and the destructor
// catches what reaches it: 103 with "exception has been caught", severe,
// on the object's error object or, where it has none or the table of
// probes says so, on a scratch one whose text becomes the message.
#include <new>

#include "entry_fail.h"
#include "tvxadmin.h"
#include "tvxcmd.h"
#include "tvxcmdfac.h"
#include "userlocale.h"

using namespace tvxentry;

namespace {

constexpr const char* kMessageFile = "tvxadm.mo";
constexpr uint32_t kMessageBuffer = 2049;  // 2048 characters and a NUL
const char* const kNoCommandText = "command object not available";

// A caught exception on the object's error object, or on a scratch one
// where it has none: result 1 and the message text of that error object.
void exceptionCaught(TvxError* own, uint16_t function, uint32_t& result, std::string& message) {
    result = 1;
    TvxError scratch;
    TvxError& error = own != nullptr ? *own : scratch;
    caught(error, function, 9);
    TvxAdministration::getMessage(error, message);
    scratch.reset();
}

}  // namespace

TvxAdministration::TvxAdministration(uint32_t ccsid, const std::string& command)
    : ivResult(0), ivCommand(nullptr), ivError(nullptr) {
    TvxFunctionTrace trace(probeId(kConstructor), ivResult);
    UserLocale locale;
    try {
        ivError = new (std::nothrow) TvxError();
        if (ivError == nullptr) {
            ivResult = 1;
            TvxError scratch;
            fail(scratch, 105, kConstructor, 3, Record::TraceAndLog);
            getMessage(scratch, ivMessage);
            scratch.reset();
            return;
        }
        // The factory deletes, as it goes, an object that a failed parse left.
        TvxClientCommandFactory factory;
        ivCommand = factory.createCommand(ccsid, command, ivResult, *ivError);
        if (ivCommand == nullptr && ivResult == 0) {
            ivResult = 1;
            fail(*ivError, 103, kConstructor, 7, Record::TraceAndLog, kNoCommandText);
        }
    } catch (...) {
        exceptionCaught(ivError, kConstructor, ivResult, ivMessage);
    }
}

TvxAdministration::~TvxAdministration() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kDestructor), result);
    delete ivCommand;
    delete ivError;
}

uint32_t TvxAdministration::executeCommand() {
    TvxFunctionTrace trace(probeId(kExecuteCommand), ivResult);
    try {
        if (ivError == nullptr) {
            ivResult = 1;
            dropped(105, kExecuteCommand, 7, Record::TraceAndLog);
            return ivResult;
        }
        if (ivResult == 0 && ivCommand != nullptr) {
            clearResult();
            ivResult = ivCommand->executeCommand(*ivError);
        }
    } catch (...) {
        exceptionCaught(ivError, kExecuteCommand, ivResult, ivMessage);
    }
    return ivResult;
}

const std::string& TvxAdministration::getMessage() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kGetMessage), result);
    try {
        TvxError scratch;
        if (ivError == nullptr) fail(scratch, 105, kGetMessage, 3, Record::TraceAndLog);
        if (ivMessage.empty()) getMessage(ivError != nullptr ? *ivError : scratch, ivMessage);
        scratch.reset();
        if (ivResult == 0 && ivCommand != nullptr && ivCommand->visualExecution()) ivMessage.clear();
    } catch (...) {
        ivResult = 1;
        if (ivError != nullptr) {
            caught(*ivError, kGetMessage, 5);
            getMessage(*ivError, ivMessage);
        }
    }
    return ivMessage;
}

const std::list<std::string>& TvxAdministration::getMessageList() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kGetMessageList), result);
    try {
        getMessage();
        if (ivMessageList.empty()) ivMessageList.push_back(ivMessage);
        if (ivResult == 0 && ivCommand != nullptr && !ivCommand->getMessageList().empty())
            return ivCommand->getMessageList();
    } catch (...) {
        ivResult = 1;
        TvxError scratch;
        caught(scratch, kGetMessageList, 5);
        getMessage(scratch, ivMessage);
        scratch.reset();
        if (ivMessageList.empty()) ivMessageList.push_back(ivMessage);
    }
    return ivMessageList;
}

void TvxAdministration::getMessage(std::string& text) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kGetMessageText), result);
    try {
        text.clear();
        for (const std::string& line : getMessageList()) text += line;
        if (text.empty()) text = ivMessage;
    } catch (...) {
        TvxError scratch;
        caught(scratch, kGetMessageText, 7);
        getMessage(scratch, text);
        scratch.reset();
    }
}

void TvxAdministration::getMessage(const TvxError& error, std::string& text) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kStaticGetMessage), result);
    try {
        text.clear();
        char buffer[kMessageBuffer] = {};
        if (TvxErrorGenerateMessage(kMessageFile, &error.ivErrorInfo, kMessageBuffer, buffer,
                                    error.ivOldestFirst) != 0)
            text = buffer;
    } catch (...) {
        TvxError scratch;
        caught(scratch, kStaticGetMessage, 33);
        scratch.reset();
    }
}

uint32_t TvxAdministration::getReason() const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kGetReason), result);
    if (ivError == nullptr) {
        dropped(103, kGetReason, 11, Record::TraceAndLog);
        result = 103;
    } else {
        result = static_cast<uint32_t>(ivError->currentEntry().errorCode);
    }
    return result;
}

void TvxAdministration::getError(TvxError& error) const {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kGetError), result);
    if (ivError == nullptr) {
        result = fail(error, 103, kGetError, 3, Record::TraceAndLog);
        return;
    }
    if (&error == ivError) return;
    // The whole object, reasons and trace texts included, which an
    // assignment (the flat form) would drop.
    error.reset();
    TvxErrorInitialiseFromOther(&ivError->ivErrorInfo, &error.ivErrorInfo);
    error.ivOldestFirst = ivError->ivOldestFirst;
}

void TvxAdministration::clearResult() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kClearResult), result);
    ivMessageList.clear();
    ivMessage.clear();
}
