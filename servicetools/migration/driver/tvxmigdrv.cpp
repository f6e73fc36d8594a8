// TvxMigration: construction, the run and the hand-throughs to the record.
#include "tvxmigdrv.h"

#include "tvxerror.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"

namespace {

// Runs one migration from the start message to the log entry and turns the outcome into a result
// code. The record is the shared state: the accessors below forward to it, and the handler holds a
// pointer to it, so whatever an element of the chain records is what run reads back. run goes on
// from phase to phase only while the code is 0, and both its normal and its exception path meet at
// the log write.
constexpr uint32_t kConstructor = 0x436;
constexpr uint32_t kDestructor = 0x437;
constexpr uint32_t kRun = 0x438;
constexpr uint32_t kLogAnnounced = 922;

}  // namespace

// The record connects and opens the log; its status is traced only.
TvxMigration::TvxMigration(const std::string& databaseName) : ivRecord(databaseName), ivHandler(&ivRecord) {
    uint32_t status = ivRecord.getStatus();
    TvxFunctionTrace trace(tvxmig::probe(kConstructor), status);
}

// The trace ends with this body, before the members go. ivHandler, declared last, is destroyed
// before ivRecord, to which it points; swapping the two declarations would leave it a dangling
// pointer.
TvxMigration::~TvxMigration() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kDestructor), rc);
}

uint32_t TvxMigration::run() {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxmig::probe(kRun), result);
    TvxError error;
    try {
        if (getStatus() == 0)
            printMessage(composeMessage(kLogAnnounced, &getLogFileName(), nullptr, nullptr));
        // Takes over a failure recorded at set-up: with status 1, say, result becomes 1, and the
        // level check and the chain are both skipped.
        result = getStatus();
        if (result == 0) result = reportLevel();
        if (result == 0) {
            TvxMigrationElement* const element = getHandler().findResponsible();
            if (getStatus() == 0 && element != nullptr) {
                result = element->migrate();
            } else if (getStatus() == 0) {
                result = 1;
                error.setTvxError(103, tvxmig::probe(kRun), 9);
                error.addTrace(cvMissingElementText());
                error.trace(true);
                setStatus(1);
                setError(error);
                setMessage(&error);
            }
        }
        // Must come before the log write, which takes its text from the message. A text that an
        // element left itself stays.
        if (getMessage().empty()) setMessage(&getError());
    } catch (...) {
        // Set here because an exception thrown inside migrate leaves result at 0, which would read
        // as success.
        result = 1;
        setStatus(1);
        error.reset();
        tvxmig::recordCaught(error, kRun, 11);
        setError(error);
        setMessage(&error);
    }
    // The return code is dropped, so a failed log write does not alter the result.
    writeLog(getMessage(), error);
    error.reset();
    return result;
}

bool TvxMigration::setQuiet() { return ivRecord.setQuiet(); }

const std::string& TvxMigration::getDatabaseName() { return ivRecord.getDatabaseName(); }

uint32_t TvxMigration::getStatus() { return ivRecord.getStatus(); }

TvxError& TvxMigration::getError() { return ivRecord.getError(); }

std::string& TvxMigration::getMessage(const TvxError& error, std::string& text) {
    return ivRecord.getMessage(error, text);
}

const std::string& TvxMigration::getMessage() { return ivRecord.getMessage(); }

void TvxMigration::printMessage(const std::string& text) { ivRecord.printMessage(text); }

// Goes through the virtual overload above, so an override of that one governs both.
void TvxMigration::printMessage() { printMessage(getMessage()); }

const TvxMigrationRecord& TvxMigration::getRecord() const { return ivRecord; }

TvxMigrationRecord& TvxMigration::getRecord() { return ivRecord; }

// Typed as the base element, so run sees just the chain's common operations.
TvxMigrationElement& TvxMigration::getHandler() { return ivHandler; }

TvxCLIConnection& TvxMigration::getConnection() { return ivRecord.getConnection(); }

const std::string& TvxMigration::getLogFileName() { return ivRecord.getLogFileName(); }

const std::string& TvxMigration::getNewline() { return ivRecord.getNewline(); }

std::string TvxMigration::getStartBanner() { return ivRecord.getStartBanner(); }

std::string TvxMigration::getEndBanner() { return ivRecord.getEndBanner(); }

std::string TvxMigration::composeMessage(uint32_t number, const std::string* insert1,
                                         const std::string* insert2, const std::string* insert3) {
    return ivRecord.composeMessage(number, insert1, insert2, insert3);
}

void TvxMigration::setStatus(uint32_t status) { ivRecord.setStatus(status); }

void TvxMigration::setMessage(const std::string* text) { ivRecord.setMessage(text); }

const std::string& TvxMigration::setMessage(const TvxError* error) { return ivRecord.setMessage(error); }

void TvxMigration::appendMessage(const std::string& text) { ivRecord.appendMessage(text); }

void TvxMigration::setError(const TvxError& error) { ivRecord.setError(error); }

uint32_t TvxMigration::writeLog(const std::string& text, TvxError& error) {
    return ivRecord.writeLog(text, error);
}

uint32_t TvxMigration::reportLevel() { return ivRecord.reportLevel(); }
