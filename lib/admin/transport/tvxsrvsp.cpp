// The server end of the administration stored procedure (tvxsrvsp.h): the
// request from the procedure's inputs into a procedure memory block, the
// administration server program run over the block, its reply back out.
//
// The block's request is written anew, not copied: reply sizes, the
// client's handle values and the command text as read, 17900 the database
// the procedure is connected to, 18100 the caller the host vouches for (or
// nothing), so that no user named by the client reaches the server command.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/host_file.h"
#include "host/host_paths.h"
#include "host/host_process.h"
#include "transport_fail.h"
#include "tvxcli.h"
#include "tvxsrvsp.h"
#include "tvxsync.h"
#include "tvxutil.h"

using tvxtrans::fail;
using tvxtrans::holdsError;
using tvxtrans::probeId;
using tvxtrans::Record;

namespace {

const char* const kNonZeroExit = "server program ended with a non-zero exit code";
const char* const kReplyTooLarge = "reply exceeds the procedure's outputs";

uint32_t withNul(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

// The program path: an absolute name as it is, a plain name in the
// installation's bin folder; empty when neither exists.
std::string resolveProgram(const std::string& name) {
    if (TvxUtilities::isAbsolutePath(name)) return hostPathExists(name.c_str()) == 1 ? name : std::string();
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return {};
    char install[4096];
    if (hostInstallPath(0, install, sizeof install) != 0 || install[0] == '\0') return {};
    const std::string path = std::string(install) + "/bin/" + name;
    return hostPathExists(path.c_str()) == 1 ? path : std::string();
}

// "a\0b\0\0": every argument closed by a NUL, then an empty one.
std::string argumentBlock(const std::vector<std::string>& arguments) {
    std::string block;
    for (const std::string& argument : arguments) {
        block += argument;
        block += '\0';
    }
    block += '\0';
    return block;
}

}  // namespace

const std::string& TvxServerProcedure::getServerProgram() {
    static const std::string program = cvServerProgram;
    return program;
}

TvxServerProcedure::TvxServerProcedure(uint32_t binaryLength, const unsigned char* binaryInput,
                                       uint32_t characterLength, const unsigned char* characterInput,
                                       TvxError& error) {
    construct(binaryLength, binaryInput, characterLength, characterInput, 11, error);
}

TvxServerProcedure::TvxServerProcedure(uint32_t binaryLength, const unsigned char* binaryInput,
                                       uint32_t characterLength, const unsigned char* characterInput,
                                       uint32_t databaseCcsid, TvxError& error)
    : ivDatabaseCcsid(databaseCcsid) {
    construct(binaryLength, binaryInput, characterLength, characterInput, 33, error);
}

TvxServerProcedure::TvxServerProcedure(uint32_t binaryLength, const unsigned char* binaryInput,
                                       uint32_t characterLength, const unsigned char* characterInput,
                                       uint32_t databaseCcsid, const std::string& callerAlias,
                                       const std::string& callerAuthorizationId, TvxError& error)
    : ivDatabaseCcsid(databaseCcsid),
      ivVerifiedCaller(true),
      ivCallerAlias(callerAlias),
      ivCallerAuthorizationId(callerAuthorizationId) {
    construct(binaryLength, binaryInput, characterLength, characterInput, 35, error);
}

void TvxServerProcedure::construct(uint32_t binaryLength, const unsigned char* binaryInput,
                                   uint32_t characterLength, const unsigned char* characterInput,
                                   uint64_t nullProbe, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE), result);
    if (binaryInput == nullptr || characterInput == nullptr) {
        result =
            fail(error, 103, TVX_FN_SERVER_PROCEDURE, nullProbe, Record::Trace, cvMandatoryParameterIsZero);
        return;
    }
    ivReader = new (std::nothrow) TvxReadItems(binaryLength, binaryInput, characterLength,
                                               reinterpret_cast<const char*>(characterInput), error);
    if (ivReader == nullptr) {
        keepResult(1);
        fail(error, 105, TVX_FN_SERVER_PROCEDURE, 3, Record::Trace);
        result = writeErrorReply(error);
        return;
    }
    if (holdsError(error)) {
        keepResult(1);
        result = writeErrorReply(error);
        return;
    }
    if ((result = readItems(error)) != 0) writeErrorReply(error);
}

uint32_t TvxServerProcedure::writeErrorReply(TvxError& error) {
    ivConstructionReplied = true;
    writeServerItems(error);
    return ivResultCode;
}

TvxServerProcedure::~TvxServerProcedure() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_END), result);
    delete ivConnection;
    ivConnection = nullptr;
    delete ivProcedureMemory;
    ivProcedureMemory = nullptr;
}

uint32_t TvxServerProcedure::setConnection(uint32_t environmentHandle, uint32_t connectionHandle, TvxError&) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_SET_CONNECTION), result);
    ivEnvironmentHandleValue = environmentHandle;
    ivConnectionHandleValue = connectionHandle;
    return result;
}

uint32_t TvxServerProcedure::readItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_READ_ITEMS), result);
    const auto failed = [&](uint32_t code) {
        result = keepResult(code);
        error.trace(false);
        return result;
    };
    if ((result = readClientItems(error)) != 0) return failed(result);
    // The caller's own session is out of reach here: a connection of the
    // server's identity to the caller's database.
    ivConnection = new (std::nothrow) TvxCLIConnection(ivCallerAlias, "", "", error);
    if (ivConnection == nullptr) {
        fail(error, 105, TVX_FN_SERVER_PROCEDURE_READ_ITEMS, 9, Record::Trace);
        return failed(1);
    }
    if (holdsError(error)) return failed(1);
    ivInstanceName = ivConnection->getInstanceName();
    ivDatabaseName = ivConnection->getDatabaseAlias();
    if (ivDatabaseCcsid == 0 &&
        (result = TvxUtilities::getDatabaseCcsid(ivDatabaseName, ivDatabaseCcsid, error)) != 0)
        return failed(result);
    ivPartitionNumber = static_cast<uint32_t>(std::max(0, ivConnection->getCoordinatorNode()));
    if ((result = TvxUtilities::checkInstanceOwnerDBADMDATAACCESS(ivInstanceName, *ivConnection, error)) != 0)
        return failed(result);
    // The program's own connection must not wait for what these checks
    // read.
    TvxError scratch;
    ivConnection->rollback(scratch);
    if ((result = placeRequest(error)) != 0) return failed(result);
    return result;
}

uint32_t TvxServerProcedure::placeRequest(TvxError& error) {
    const std::string& user = ivVerifiedCaller ? ivCallerAuthorizationId : std::string();
    const uint64_t characters = uint64_t{withNul(ivDatabaseName)} + withNul(user) + withNul(ivCommandText);
    if (characters > cvCharacterInputSize)
        return fail(error, 103, TVX_FN_SERVER_PROCEDURE_READ_ITEMS, 5, Record::Trace, cvWriteDataItemError);
    TvxError scratch;
    std::unique_ptr<TvxWriteItems> request(
        new (std::nothrow) TvxWriteItems(cvMinimumBinarySize, static_cast<uint32_t>(characters), scratch));
    if (request == nullptr || holdsError(scratch))
        return fail(error, 105, TVX_FN_SERVER_PROCEDURE_READ_ITEMS, 7, Record::Trace);
    TvxWriteItems& w = *request;
    w.writeUlongItem(TVX_CP_REPLY_BINARY_SIZE, ivReplyBinarySize);
    w.writeUlongItem(TVX_CP_REPLY_CHARACTER_SIZE, ivReplyCharacterSize);
    w.writeUlongItem(TVX_CP_ENVIRONMENT_HANDLE, ivEnvironmentHandleValue);
    w.writeUlongItem(TVX_CP_CONNECTION_HANDLE, ivConnectionHandleValue);
    writeReferenceItem(w, TVX_CP_DATABASE_ALIAS, withNul(ivDatabaseName), ivDatabaseName.c_str());
    writeReferenceItem(w, TVX_CP_USER_NAME, withNul(user), user.c_str());
    writeReferenceItem(w, TVX_CP_COMMAND_TEXT, withNul(ivCommandText), ivCommandText.c_str());
    if (w.getStatusCode() != 1)
        return fail(error, 103, TVX_FN_SERVER_PROCEDURE_READ_ITEMS, 5, Record::Trace, cvWriteDataItemError);
    const uint32_t binaryUsed = binaryBytesUsed(w);
    const uint32_t characterUsed = characterBytesUsed(w);
    ivProcedureMemory = new (std::nothrow) TvxProcedureMemory(
        std::max(binaryUsed, ivReplyBinarySize), std::max(characterUsed, ivReplyCharacterSize), 0, error);
    if (ivProcedureMemory == nullptr) {
        keepResult(1);
        return fail(error, 105, TVX_FN_SERVER_PROCEDURE_READ_ITEMS, 3, Record::Trace);
    }
    if (holdsError(error)) {
        // The block is a named object: another account's namespace is named.
        if (TvxErrorSetNamedObjectsRefusal(probeId(TVX_FN_SERVER_PROCEDURE_READ_ITEMS), 11,
                                           &error.ivErrorInfo))
            error.trace(true);
        return keepResult(1);
    }
    uint32_t result = ivProcedureMemory->getMemoryKey(ivMemoryKey, error);
    if (result == 0) result = ivProcedureMemory->setBinaryData(binaryUsed, binaryBytes(w), error);
    if (result == 0)
        result = ivProcedureMemory->setCharacterData(
            characterUsed, reinterpret_cast<const unsigned char*>(characterBytes(w)), error);
    return result;
}

uint32_t TvxServerProcedure::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_EXECUTE), result);
    // The client reads the construction's failure, not a second one.
    if (ivConstructionReplied) return result = ivResultCode;
    try {
        uint32_t outcome = 0;
        if (ivProcedureMemory == nullptr) {
            outcome =
                fail(error, 103, TVX_FN_SERVER_PROCEDURE_EXECUTE, 3, Record::Trace, cvConnectionNotAvailable);
        } else {
            const std::vector<std::string> arguments = {"-i", ivInstanceName,
                                                        "-d", ivDatabaseName,
                                                        "-c", stringOf(ivDatabaseCcsid),
                                                        "-n", stringOf(ivPartitionNumber),
                                                        "-m", ivMemoryKey};
            uint32_t exitCode = 0;
            outcome = startProcess(cvServerProgram, arguments, exitCode, error);
            if (outcome == 0) outcome = readServerItems(error);
            if (outcome == 0 && exitCode != 0) {
                // A clean reply does not make a failed program a success.
                error.setTvxError(103, probeId(TVX_FN_SERVER_PROCEDURE_EXECUTE), 13);
                error.addTrace(kNonZeroExit);
                error.addTrace(static_cast<int32_t>(exitCode));
                error.trace(false);
                outcome = exitCode;
            }
        }
        if (outcome != 0) {
            keepResult(outcome);
            writeServerItems(error);
        }
        return result = outcome;
    } catch (...) {
        fail(error, 103, TVX_FN_SERVER_PROCEDURE_EXECUTE, 9, Record::Trace, cvExceptionCaught);
        return result = 1;
    }
}

uint32_t TvxServerProcedure::startProcess(const std::string& program,
                                          const std::vector<std::string>& arguments, uint32_t& exitCode,
                                          TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_START_PROCESS), result);
    try {
        const std::string path = resolveProgram(program);
        if (path.empty()) {
            error.setTvxError(189, probeId(TVX_FN_SERVER_PROCEDURE_START_PROCESS), 5);
            error.addMsgParameter(program);
            error.trace(false);
            return result = 1;
        }
        // An empty argument would end the block early and hand the program
        // another command line.
        for (const std::string& argument : arguments)
            if (argument.empty())
                return result = fail(error, 103, TVX_FN_SERVER_PROCEDURE_START_PROCESS, 13, Record::Trace,
                                     cvMandatoryParameterIsZero);
        const std::string block = argumentBlock(arguments);
        const HostProcessParam param{HOST_INTERFACE_VERSION, reinterpret_cast<uint64_t>(path.c_str()),
                                     reinterpret_cast<uint64_t>(block.data()), HOST_PROCESS_ARGS_BLOCK,
                                     HOST_PROCESS_WAIT};
        uint32_t processId = 0;
        HostProcessStatus status{0, 0};
        HostProcess process;
        const int32_t rc = process.create(&param, &processId, &status);
        if (rc != 0) {
            error.setTvxError(190, probeId(TVX_FN_SERVER_PROCEDURE_START_PROCESS), 7);
            error.addMsgParameter(program);
            error.addTrace(rc);
            error.addTrace(static_cast<int32_t>(status.state));
            error.addTrace(static_cast<int32_t>(status.exitCode));
            error.trace(false);
            return result = 1;
        }
        exitCode = status.exitCode;
        return result;
    } catch (...) {
        return result = fail(error, 103, TVX_FN_SERVER_PROCEDURE_START_PROCESS, 11, Record::Trace,
                             cvExceptionCaught);
    }
}

uint32_t TvxServerProcedure::readServerItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_READ_SERVER_ITEMS), result);
    uint32_t binaryLength = 0;
    uint32_t characterLength = 0;
    const unsigned char* binary = nullptr;
    const unsigned char* characters = nullptr;
    if ((result = ivProcedureMemory->getBinaryData(binaryLength, binary, error)) != 0) return result;
    if ((result = ivProcedureMemory->getCharacterData(characterLength, characters, error)) != 0)
        return result;
    delete ivReader;
    ivReader = new (std::nothrow)
        TvxReadItems(binaryLength, binary, characterLength, reinterpret_cast<const char*>(characters), error);
    if (ivReader == nullptr)
        return result = fail(error, 105, TVX_FN_SERVER_PROCEDURE_READ_SERVER_ITEMS, 3, Record::Trace);
    if (holdsError(error)) return result = 1;
    return result = TvxStoredProcedure::readServerItems(error);
}

uint32_t TvxServerProcedure::returnItems(uint32_t& binaryLength, unsigned char* binaryOutput,
                                         uint32_t& characterLength, unsigned char* characterOutput,
                                         TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_RETURN_ITEMS), result);
    binaryLength = characterLength = 0;
    binaryOutput[0] = 0;
    characterOutput[0] = 0;
    const unsigned char* binary = nullptr;
    const char* characters = nullptr;
    uint32_t binaryUsed = 0;
    uint32_t characterUsed = 0;
    if (ivWriter != nullptr) {
        binary = binaryBytes(*ivWriter);
        characters = characterBytes(*ivWriter);
        binaryUsed = binaryBytesUsed(*ivWriter);
        characterUsed = characterBytesUsed(*ivWriter);
    } else if (ivReader != nullptr) {
        binary = binaryBytes(*ivReader);
        characters = characterBytes(*ivReader);
        binaryUsed = binaryBytesRead(*ivReader);
        characterUsed = characterBytesRead(*ivReader);
    } else {
        TvxError scratch;
        fail(scratch, 103, TVX_FN_SERVER_PROCEDURE_RETURN_ITEMS, 3, Record::Trace, cvMandatoryPointerIsNull);
        return result = 1;
    }
    if (binaryUsed > cvBinaryOutputSize || characterUsed > cvCharacterOutputSize) {
        error.setTvxError(103, probeId(TVX_FN_SERVER_PROCEDURE_RETURN_ITEMS), 3);
        error.addTrace(kReplyTooLarge);
        error.addTrace(static_cast<int32_t>(binaryUsed > cvBinaryOutputSize ? binaryUsed : characterUsed));
        error.trace(false);
        keepResult(1);
        returnItems(1, error, cvBinaryOutputSize, cvCharacterOutputSize, binaryLength, binaryOutput,
                    characterLength, characterOutput, error);
        return result = 1;
    }
    if (binaryUsed != 0 && binary != binaryOutput) std::memmove(binaryOutput, binary, binaryUsed);
    if (characterUsed != 0 && reinterpret_cast<const unsigned char*>(characters) != characterOutput)
        std::memmove(characterOutput, characters, characterUsed);
    binaryLength = binaryUsed;
    characterLength = characterUsed;
    return result;
}

uint32_t TvxServerProcedure::returnItems(uint32_t resultCode, const TvxError& reportedError,
                                         uint32_t binarySize, uint32_t characterSize, uint32_t& binaryLength,
                                         unsigned char* binaryOutput, uint32_t& characterLength,
                                         unsigned char* characterOutput, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCEDURE_RETURN_ITEMS), result);
    if (binarySize == 0 || characterSize == 0) return result;
    binaryLength = characterLength = 0;
    binaryOutput[0] = 0;
    characterOutput[0] = 0;
    // The error travels whole when the caller's room allows it.
    const uint64_t wanted = TvxErrorGetExportSize(&reportedError.ivErrorInfo) + 1;
    const uint32_t characters = static_cast<uint32_t>(
        std::min<uint64_t>(characterSize, std::max<uint64_t>(cvMinimumCharacterSize, wanted)));
    TvxError scratch;
    TvxWriteItems writer(std::min(binarySize, cvMinimumBinarySize), binaryOutput, characters,
                         reinterpret_cast<char*>(characterOutput), scratch);
    if (writer.writeUlongItem(TVX_CP_RESULT_CODE, resultCode) == 1 &&
        writer.writeErrorInformation(reportedError) == 1) {
        binaryLength = binaryBytesUsed(writer);
        characterLength = characterBytesUsed(writer);
        return result;
    }
    binaryLength = characterLength = 0;
    binaryOutput[0] = 0;
    characterOutput[0] = 0;
    fail(scratch, 103, TVX_FN_SERVER_PROCEDURE_RETURN_ITEMS, 5, Record::Trace, cvWriteDataItemError);
    error = scratch;
    return result = 1;
}
