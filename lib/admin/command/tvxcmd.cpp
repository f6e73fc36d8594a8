// The command base class: construction, derivation, assignment, the
// accessors and defaults, and the release of an owned connection.
#include "tvxcmd.h"

#include "command_fail.h"
#include "tvxcmdin.h"

// Holds what the commands have in common: identifiers, CCSIDs, the command level and the
// connection, with accessors and hooks that derived classes can replace. A command starts either
// from parsed input, at level 0 and unconnected, or from another command, whose values it reads
// through the accessors and whose connection it borrows. The count of owned connections separates
// the two cases, so a connection is closed by the command that opened it and merely forgotten by
// the others.
const std::string TvxCommand::cvIndexIdentifier;

// The name in the input becomes the database identifier, meaning what was asked for;
// ivDatabaseName stays empty until connecting settles it. A database CCSID of 0 means not yet
// known and makes setConnection look it up.
TvxCommand::TvxCommand(const TvxCommandInput& input)
    : ivCommandCcsid(input.ivCommandCcsid),
      ivCommandString(input.ivCommandString),
      ivUserIdentifier(input.ivUserIdentifier),
      ivPassword(input.ivPassword),
      ivDatabaseIdentifier(input.ivDatabaseName),
      ivDatabaseCcsid(0),
      ivCommandIdentifier(static_cast<uint32_t>(input.ivCommandIdentifier)),
      ivCommandLevel(0),
      ivOwnConnections(0),
      ivConnection(nullptr) {}

// The command string and its CCSID are not carried over here, unlike in an assignment.
TvxCommand::TvxCommand(const TvxCommand& other)
    : ivCommandCcsid(0),
      ivDatabaseCcsid(0),
      ivCommandIdentifier(0),
      ivCommandLevel(0),
      ivOwnConnections(0),
      ivConnection(nullptr) {
    takeOver(other);
}

TvxCommand& TvxCommand::operator=(const TvxCommand& other) {
    if (&other == this) return *this;
    // The connection this command opened would otherwise stay open with
    // nobody left to close it.
    releaseConnection();
    ivCommandCcsid = other.getCommandCcsid();
    ivCommandString = other.getCommandString();
    takeOver(other);
    return *this;
}

void TvxCommand::takeOver(const TvxCommand& other) {
    // Through the source's slots, so that a client command's connection
    // fallbacks apply.
    ivUserIdentifier = other.getUserIdentifier();
    ivPassword = other.getPassword();
    ivDatabaseIdentifier = other.getDatabaseIdentifier();
    ivDatabaseName = other.getDatabaseName();
    ivInstanceName = other.getInstanceName();
    ivInstallationDirectory = other.getInstallationDirectory();
    ivDatabaseCcsid = other.getDatabaseCcsid();
    ivCommandIdentifier = other.getCommandIdentifier();
    // A command built from one at level 0 gets level 1, and checkIndex then leaves out the
    // database and table checks.
    ivCommandLevel = other.getCommandLevel() + 1;
    // Borrowed: ivOwnConnections stays 0, so this command will not close it. The command that
    // opened the connection has to outlive this use of it.
    ivConnection = other.getConnection();
}

void TvxCommand::releaseConnection() {
    if (ivConnection != nullptr && ivOwnConnections != 0) {
        TvxError scratch;
        // Work not committed by now is dropped. There is no caller to report to, so a failure here
        // ends in the scratch object.
        ivConnection->rollback(scratch);
        delete ivConnection;
        ivOwnConnections = 0;
    }
    ivConnection = nullptr;
}

TvxCommand::~TvxCommand() {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxcmd::probeId(TVX_FN_COMMAND_DESTRUCTOR), result);
    releaseConnection();
}

bool TvxCommand::visualExecution() const { return false; }
uint32_t TvxCommand::getCommandIdentifier() const { return ivCommandIdentifier; }
uint32_t TvxCommand::getCommandLevel() const { return ivCommandLevel; }
const std::list<std::string>& TvxCommand::getMessageList() const { return ivMessageList; }

// Tells executeCommand whether to connect first. The control command needs a connection only when
// a database is named; an identifier not listed here counts as needing one.
bool TvxCommand::clientConnection() const {
    switch (getCommandIdentifier()) {
        case 0:
        case TVX_CMD_HELP:
        case TVX_CMD_STOP:
        case TVX_CMD_START:
            return false;
        case TVX_CMD_CONTROL:
            return !getDatabaseIdentifier().empty();
        default:
            return true;
    }
}

TvxCLIConnection* TvxCommand::getConnection() const { return ivConnection; }
uint32_t TvxCommand::getCommandCcsid() const { return ivCommandCcsid; }
const std::string& TvxCommand::getCommandString() const { return ivCommandString; }
const std::string& TvxCommand::getInstanceName() const { return ivInstanceName; }
const std::string& TvxCommand::getDatabaseName() const { return ivDatabaseName; }
const std::string& TvxCommand::getDatabaseIdentifier() const { return ivDatabaseIdentifier; }
const std::string& TvxCommand::getUserIdentifier() const { return ivUserIdentifier; }
const std::string& TvxCommand::getPassword() const { return ivPassword; }
const std::string& TvxCommand::getInstallationDirectory() const { return ivInstallationDirectory; }
uint32_t TvxCommand::getDatabaseCcsid() const { return ivDatabaseCcsid; }

// Hook that connect calls once the database name is settled and before the connection is opened; a
// non-zero code stops the connect.
uint32_t TvxCommand::prepareConnection(TvxError&) { return 0; }

uint32_t TvxCommand::setDatabaseIdentifier(const std::string& databaseIdentifier, TvxError&) {
    ivDatabaseIdentifier = databaseIdentifier;
    return 0;
}

// Has to come before connect, which passes this field to the new connection.
uint32_t TvxCommand::setUserIdentifier(const std::string& userIdentifier, TvxError&) {
    ivUserIdentifier = userIdentifier;
    return 0;
}

std::string TvxCommand::getTableSchema() const { return getUserIdentifier(); }
std::string TvxCommand::getTableName() const { return getEmptyIdentifier(); }
const std::string& TvxCommand::getEmptyIdentifier() const { return cvIndexIdentifier; }
uint32_t TvxCommand::createIndexObject(TvxError&) { return 0; }
uint32_t TvxCommand::checkInstance(TvxError&) const { return 0; }
