// TvxMigrationRecord: construction and destruction, the accessors and the
// outcome message. The log and the level report are in tvxmiglog.cpp.
#include "tvxmigrec.h"

#include "tvxadmin.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"

namespace {

constexpr uint32_t kConstructor = 0x412;
constexpr uint32_t kDestructor = 0x413;
constexpr uint32_t kFirstEntryMessage = 937;  // the database name
constexpr uint32_t kServerMessage = 938;      // the connection's server name

}  // namespace

TvxMigrationRecord::TvxMigrationRecord(const std::string& databaseName)
    : ivDatabaseName(databaseName),
      ivStatus(0),
      ivConnection(databaseName, cvEmptyText(), cvEmptyText(), ivError),
      ivLogFile(nullptr),
      ivQuiet(false) {
    TvxFunctionTrace trace(tvxmig::probe(kConstructor), ivStatus);
    try {
        if (ivError.status() != TVX_ERROR_NONE) {
            ivStatus = 1;
            getMessage(ivError, ivMessage);
            return;
        }
        ivStatus = openLogFile(ivError);
        if (ivStatus != 0) {
            getMessage(ivError, ivMessage);
            return;
        }
        const std::string server = ivConnection.getInstanceName();
        ivMessage = getStartBanner() + getNewline() +
                    composeMessage(kFirstEntryMessage, &ivDatabaseName, nullptr, nullptr) + getNewline() +
                    composeMessage(kServerMessage, &server, nullptr, nullptr);
        ivStatus = writeLog(ivMessage, ivError);
    } catch (...) {
        ivStatus = 1;
        tvxmig::recordCaught(ivError, kConstructor, 11);
        getMessage(ivError, ivMessage);
    }
}

TvxMigrationRecord::~TvxMigrationRecord() {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxmig::probe(kDestructor), result);
    try {
        TvxError logError;
        if (ivLogFile != nullptr) writeLog(getEndBanner(), logError);
        TvxMigrationRecord::closeLogFile(logError);
        TvxError rollbackError;
        result = ivConnection.rollback(rollbackError);
    } catch (...) {
        TvxError scratch;
        tvxmig::recordCaught(scratch, kDestructor, 9);
    }
}

const std::string& TvxMigrationRecord::getDatabaseName() { return ivDatabaseName; }

uint32_t TvxMigrationRecord::getStatus() { return ivStatus; }

TvxError& TvxMigrationRecord::getError() { return ivError; }

std::string& TvxMigrationRecord::getMessage(const TvxError& error, std::string& text) {
    TvxAdministration::getMessage(error, text);
    return text;
}

const std::string& TvxMigrationRecord::getMessage() { return ivMessage; }

void TvxMigrationRecord::printMessage(const std::string& text) {
    if (!ivQuiet) TvxAdministration::printMessage(text);
}

const std::string& TvxMigrationRecord::getLogFileName() { return ivLogFileName; }

const std::string& TvxMigrationRecord::getNewline() { return cvNewline(); }

std::string TvxMigrationRecord::getStartBanner() { return cvStartBanner(); }

std::string TvxMigrationRecord::getEndBanner() { return cvEndBanner(); }

std::string TvxMigrationRecord::composeMessage(uint32_t number, const std::string* insert1,
                                               const std::string* insert2, const std::string* insert3) {
    return TvxMigrationMessage(number, insert1, insert2, insert3).getText();
}

TvxCLIConnection& TvxMigrationRecord::getConnection() { return ivConnection; }

uint32_t TvxMigrationRecord::setStatus(uint32_t status) { return ivStatus = status; }

const std::string& TvxMigrationRecord::setMessage(const std::string* text) {
    if (text != nullptr) ivMessage = *text;
    return ivMessage;
}

const std::string& TvxMigrationRecord::setMessage(const TvxError* error) {
    if (error != nullptr) getMessage(*error, ivMessage);
    return ivMessage;
}

const std::string& TvxMigrationRecord::appendMessage(const std::string& text) {
    if (!ivMessage.empty()) ivMessage += getNewline();
    ivMessage += text;
    return ivMessage;
}

TvxError& TvxMigrationRecord::setError(const TvxError& error) {
    if (&error != &ivError) ivError = error;
    return ivError;
}

bool TvxMigrationRecord::setQuiet() { return ivQuiet = true; }

bool TvxMigrationRecord::isQuiet() { return ivQuiet; }

FILE* TvxMigrationRecord::getLogFile() { return ivLogFile; }

const std::string& TvxMigrationRecord::getEmptyText() { return cvEmptyText(); }
