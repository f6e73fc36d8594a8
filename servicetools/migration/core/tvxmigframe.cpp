// The step frame of the element: the authority check, the opening of a
// version step, the stop and start of the instance services and one
// administration command run in this process.
#include <memory>

#include "tvxadmin.h"
#include "tvxcli.h"
#include "tvxmigelem.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxutil.h"

namespace {

constexpr uint32_t kPrepareMigration = 0x420;
constexpr uint32_t kBeginMigration = 0x421;
constexpr uint32_t kStartInstance = 0x423;
constexpr uint32_t kStopInstance = 0x424;
constexpr uint32_t kRunCommand = 0x428;

constexpr uint32_t kStepOpened = 923;
constexpr uint32_t kCommandOutcome = 928;
constexpr uint32_t kNoCommandReason = 1;

bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

uint32_t executeCommand(TvxAdministration& administration) { return administration.executeCommand(); }

// 103 with the reason and the trace text, traced.
uint32_t recordFailure(TvxError& error, uint32_t functionNumber, uint64_t reason, const std::string& trace) {
    error.setTvxError(103, tvxmig::probe(functionNumber), reason);
    error.addTrace(trace);
    error.trace(false);
    return 1;
}

}  // namespace

uint32_t (*tvxMigrationCommandExecutor)(TvxAdministration& administration) = &executeCommand;

uint32_t TvxMigrationElement::prepareMigration(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kPrepareMigration), rc);
    try {
        // No connection cannot show the authority: the step does not run.
        if (getRecord() == nullptr || getConnection() == nullptr)
            return rc = recordFailure(error, kPrepareMigration, 11, cvMissingElementText());
        const std::string user = getConnection()->getUserIdentifier();
        if (TvxUtilities::checkDBADMAuthorization(user, *getConnection(), error) == 0) return rc = 0;
        rc = 1;
        if (!holdsError(error)) {
            error.setTvxError(143, tvxmig::probe(kPrepareMigration), 3);
            error.addMsgParameter(user);
        }
    } catch (...) {
        rc = 1;
        TvxError scratch;
        tvxmig::recordCaught(scratch, kPrepareMigration, 11);
        scratch.reset();
    }
    return rc;
}

uint32_t TvxMigrationElement::beginMigration(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kBeginMigration), rc);
    std::string working = getEmptyText();
    if (text == nullptr || error == nullptr || getRecord() == nullptr || getConnection() == nullptr ||
        getStatus() != 0) {
        if (error != nullptr) recordFailure(*error, kBeginMigration, 11, cvNotResponsibleText());
        return rc;
    }
    TvxCLIConnection& connection = *getConnection();
    TvxError scratch;
    bool committed = false;
    rc = prepareMigration(*error);
    if (rc == 0) {
        const bool responsible = isResponsible();
        rc = getStatus();
        *error = getError();
        if (responsible) {
            working = composeMessage(kStepOpened, &getLabel(), &getTargetLabel(), nullptr);
            if (rc == 0) {
                committed = true;
                rc = connection.commit(*error);
                if (rc != 0) {
                    std::string failure;
                    working += getNewline() + getMessage(*error, failure);
                }
            }
        } else if (rc == 0) {
            rc = recordFailure(*error, kBeginMigration, 9, cvNotResponsibleText());
        }
    }
    if (!committed) connection.commit(scratch);
    if (working.empty()) getMessage(*error, working);
    writeLog(working, scratch);
    *text = working;
    scratch.reset();
    return rc;
}

uint32_t TvxMigrationElement::runCommand(const std::string* command, std::string* message, TvxError* error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(tvxmig::probe(kRunCommand), rc);
    if (command == nullptr || message == nullptr || error == nullptr) return rc;
    try {
        TvxAdministration administration(0, *command);
        const uint32_t executed = tvxMigrationCommandExecutor(administration);
        hostTraceData(tvxmig::probe(kRunCommand), 1, 1, sizeof executed, &executed, 0, nullptr);
        rc = administration.getReason();
        *message = administration.getMessage();
        administration.getError(*error);
        // A command that fails without recording why would read as code 1,
        // a success.
        if (executed != 0 && !holdsError(*error)) {
            error->setTvxError(103, tvxmig::probe(kRunCommand), 112);
            error->addTrace(*command);
            error->trace(false);
            rc = 103;
        }
    } catch (...) {
        rc = 103;
        TvxError caught;
        tvxmig::recordCaught(caught, kRunCommand, 111);
        *error = caught;
    }
    return rc;
}

namespace {

// The outcome of "STOP FORCE" or "START": the command's code 1 (nothing
// recorded) or the tolerated code is success, the error object then back in
// its initial state.
uint32_t judge(uint32_t code, uint32_t tolerated, TvxError& error) {
    if (code == kNoCommandReason) return 0;
    if (code != tolerated) return 1;
    error.reset();
    return 0;
}

}  // namespace

uint32_t TvxMigrationElement::stopInstance(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kStopInstance), rc);
    return rc = runInstanceCommand("STOP FORCE", 184, text, error);
}

uint32_t TvxMigrationElement::startInstance(std::string* text, TvxError* error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(tvxmig::probe(kStartInstance), rc);
    return rc = runInstanceCommand("START", 185, text, error);
}

uint32_t TvxMigrationElement::runInstanceCommand(const char* commandText, uint32_t tolerated,
                                                 std::string* text, TvxError* error) {
    std::string message = getEmptyText();
    if (error == nullptr) return 1;
    const std::string command = commandText;
    const uint32_t code = runCommand(&command, &message, error);
    const uint32_t rc = judge(code, tolerated, *error);
    if (text != nullptr) {
        const std::string number = stringOfNumber(code);
        *text = composeMessage(kCommandOutcome, &command, &number, nullptr) + getNewline() + message;
        TvxError scratch;
        writeLog(*text, scratch);
        scratch.reset();
    }
    return rc;
}
