// The server process (tvxproc.h): the request from the procedure memory
// block, the server command through the factory's hook, the reply back
// into the block over the request.
#include <memory>
#include <new>

#include "transport_fail.h"
#include "tvxcli.h"
#include "tvxcmd.h"
#include "tvxdist.h"
#include "tvxproc.h"
#include "tvxsync.h"
#include "tvxutil.h"

using tvxtrans::fail;
using tvxtrans::holdsError;
using tvxtrans::probeId;
using tvxtrans::Record;

// Reports failure through the error object and keepResult, not by an exception of its own. The
// error object may already hold a set-up failure on entry; the request is then opened just far
// enough to answer it, and no connection is made.
TvxServerProcess::TvxServerProcess(const std::string& memoryKey, const std::string& databaseName,
                                   TvxError& error)
    : ivDatabaseName(databaseName), ivMemoryKey(memoryKey), ivProcedureMemory(nullptr) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCESS), result);
    std::unique_ptr<TvxError> kept;
    // The earlier error is set aside because openRequest tells its own failures by holdsError on
    // this same object. Left in place, it would make a memory block that opened well look like a
    // failed one, and the block would be dropped before the reply.
    if (holdsError(error)) {
        keepResult(1);
        kept = std::make_unique<TvxError>();
        *kept = error;
        error.reset();
    }
    if ((result = openRequest(error)) != 0) {
        // The set-up error came first and is the cause to report, so it replaces the one from
        // opening the request.
        if (kept) error = *kept;
        writeErrorReply(result, error);
        return;
    }
    if (!kept) {
        if ((result = readItems(error)) != 0) writeErrorReply(result, error);
        return;
    }
    // The set-up failed: only the request's sizes and identifiers are
    // read, and the reply tells the server procedure why.
    readClientItems(error);
    error = *kept;
    writeErrorReply(1, error);
}

// Leaves ivProcedureMemory and ivReader set when it returns 0. If a step after the opening of the
// block fails, the block stays open, so that an error reply can still be copied into it.
uint32_t TvxServerProcess::openRequest(TvxError& error) {
    ivProcedureMemory = new (std::nothrow) TvxProcedureMemory(ivMemoryKey, error);
    if (ivProcedureMemory == nullptr) return fail(error, 105, TVX_FN_SERVER_PROCESS, 3, Record::Trace);
    if (holdsError(error)) {
        // A key that opens nothing leaves no block for the reply.
        delete ivProcedureMemory;
        // With null here, returnItems stops at its first check and the destructor has nothing left
        // to delete.
        ivProcedureMemory = nullptr;
        return 1;
    }
    uint32_t binaryLength = 0;
    uint32_t characterLength = 0;
    const unsigned char* binary = nullptr;
    const unsigned char* characters = nullptr;
    uint32_t result = ivProcedureMemory->getBinaryData(binaryLength, binary, error);
    if (result == 0) result = ivProcedureMemory->getCharacterData(characterLength, characters, error);
    if (result != 0) return result;
    // The reader copies both parts into buffers of its own. This is what lets the reply be written
    // over the request in the same block later.
    ivReader = new (std::nothrow)
        TvxReadItems(binaryLength, binary, characterLength, reinterpret_cast<const char*>(characters), error);
    if (ivReader == nullptr) return fail(error, 105, TVX_FN_SERVER_PROCESS, 3, Record::Trace);
    return holdsError(error) ? 1 : 0;
}

// The value returned is that of the copy into the block, not the failure passed in; a caller that
// needs the failure must keep it, as execute does. The result of writeServerItems is not looked
// at, and the copy is tried in either case.
uint32_t TvxServerProcess::writeErrorReply(uint32_t failure, TvxError& error) {
    keepResult(failure);
    writeServerItems(error);
    return returnItems(error);
}

// Nothing is written to the block here, so the reply must have been copied by returnItems before
// the object goes.
TvxServerProcess::~TvxServerProcess() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCESS_END), result);
    releaseObjects();
    delete ivProcedureMemory;
    ivProcedureMemory = nullptr;
}

uint32_t TvxServerProcess::setDatabaseIdentifier(const std::string& databaseIdentifier, TvxError&) {
    ivDatabaseIdentifier = databaseIdentifier;
    return 0;
}

uint32_t TvxServerProcess::setUserIdentifier(const std::string& userIdentifier, TvxError&) {
    ivUserIdentifier = userIdentifier;
    return 0;
}

// The client items must be read first, because the request carries the reply sizes from which the
// writer is made. Each failure goes through keepResult as well as the return value, since the
// constructor that calls this has no result to return.
uint32_t TvxServerProcess::readItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCESS_READ_ITEMS), result);
    if (ivReader == nullptr)
        return result = keepResult(fail(error, 103, TVX_FN_SERVER_PROCESS_READ_ITEMS, 1, Record::Trace,
                                        cvMandatoryPointerIsNull));
    if ((result = readClientItems(error)) != 0) return keepResult(result);
    ivWriter = new (std::nothrow) TvxWriteItems(ivReplyBinarySize, ivReplyCharacterSize, error);
    if (ivWriter == nullptr)
        return result = keepResult(fail(error, 105, TVX_FN_SERVER_PROCESS_READ_ITEMS, 3, Record::Trace));
    if (holdsError(error)) return result = keepResult(1);
    // The program's own identity, not the caller's: the server command
    // checks the request's user itself.
    ivConnection = new (std::nothrow) TvxCLIConnection(ivDatabaseName, "", "", error);
    if (ivConnection == nullptr)
        return result = keepResult(fail(error, 105, TVX_FN_SERVER_PROCESS_READ_ITEMS, 5, Record::Trace));
    if (holdsError(error)) {
        error.trace(false);
        return result = keepResult(1);
    }
    uint32_t ccsid = 0;
    // Only the return code counts here: the ccsid is dropped, and execute asks for it again. A
    // database whose ccsid cannot be had is thus reported before a command is made.
    if ((result = TvxUtilities::getDatabaseCcsid(ivConnection->getDatabaseAlias(), ccsid, error)) != 0) {
        error.trace(false);
        return keepResult(result);
    }
    return result;
}

uint32_t TvxServerProcess::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCESS_EXECUTE), result);
    try {
        // What killed runs left goes at every command, also at one that
        // ends before its command lock would (a DROP of an index that a
        // killed DROP removed whole).
        TvxWorkFolder::removeLeftovers();
        uint32_t outcome = 0;
        // Null when the constructor ended before readItems made the connection, for instance after
        // a failed set-up.
        if (ivConnection == nullptr) {
            outcome =
                fail(error, 103, TVX_FN_SERVER_PROCESS_EXECUTE, 3, Record::Trace, cvConnectionNotAvailable);
        } else {
            uint32_t ccsid = 0;
            outcome = TvxUtilities::getDatabaseCcsid(ivConnection->getDatabaseAlias(), ccsid, error);
            if (outcome != 0) {
                error.trace(false);
            } else {
                uint32_t created = 0;
                // When no command is made, the reason is in created and becomes the outcome. A
                // command that is made belongs to the unique_ptr and is destroyed at the end of
                // this block, before the reply is written.
                std::unique_ptr<TvxCommand> command(tvxCreateServerCommand(
                    ivDatabaseIdentifier, ivUserIdentifier, ccsid, ivCommandText, created, error));
                outcome = command ? command->executeCommand(ivConnection, error) : created;
            }
        }
        if (outcome != 0) {
            writeErrorReply(outcome, error);
            return result = outcome;
        }
        result = writeServerItems(error);
        // The copy is tried even if writing the items failed, and the first failure of the two is
        // the result.
        const uint32_t copied = returnItems(error);
        if (result == 0) result = copied;
        return keepResult(result);
    } catch (...) {
        fail(error, 103, TVX_FN_SERVER_PROCESS_EXECUTE, 9, Record::Trace, cvExceptionCaught);
        return result = keepResult(1);
    }
}

// Copies what the writer holds into the block, the binary part first and the character part only
// if that succeeded. The bytes used are passed, not the buffer sizes.
uint32_t TvxServerProcess::returnItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_SERVER_PROCESS_RETURN_ITEMS), result);
    // The two null checks report into this object, so that they do not overwrite the caller's
    // error, which may hold the failure that the reply was about.
    TvxError scratch;
    if (ivProcedureMemory == nullptr)
        return result = fail(scratch, 103, TVX_FN_SERVER_PROCESS_RETURN_ITEMS, 5, Record::Trace,
                             cvMandatoryPointerIsNull);
    if (ivWriter == nullptr)
        return result = fail(scratch, 103, TVX_FN_SERVER_PROCESS_RETURN_ITEMS, 3, Record::Trace,
                             cvMandatoryPointerIsNull);
    result = ivProcedureMemory->setBinaryData(binaryBytesUsed(*ivWriter), binaryBytes(*ivWriter), error);
    if (result == 0)
        result = ivProcedureMemory->setCharacterData(
            characterBytesUsed(*ivWriter), reinterpret_cast<const unsigned char*>(characterBytes(*ivWriter)),
            error);
    return result;
}
