// The client end of the administration stored procedure (tvxtrans.h): one
// CALL on a connection object of its own over the caller's handles, which
// shares the caller's transaction.
#include <memory>
#include <new>
#include <string>

#include "transport_fail.h"
#include "tvxcli.h"
#include "tvxtrans.h"

using tvxtrans::fail;
using tvxtrans::holdsError;
using tvxtrans::probeId;
using tvxtrans::Record;

namespace {

// Goes through uintptr_t because a pointer cannot be cast straight to a narrower integer. On a
// 64-bit platform the upper half is lost: 0x100000002 becomes 2, so the value cannot be turned
// back into the handle.
uint32_t low32(void* handle) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)); }

const char* const kRequestTooLarge = "request exceeds the procedure's parameters";

// A command text as a message shows it: the words that begin within its
// first 64 bytes, and "..." (a cut at a blank ends no character).
std::string commandStart(const std::string& text) {
    // Finds the last blank at index 64 or before. With blanks at 12, 60 and 70 the text is cut to
    // its first 60 bytes; with none in that range only "..." remains.
    const size_t blank = text.rfind(' ', 64);
    return text.substr(0, blank == std::string::npos ? 0 : blank) + "...";
}

}  // namespace

// Builds the whole request, so that execute has only to send it. The writer is made only after the
// connection object came up without error; if either is missing, execute refuses to run.
TvxClientProcedure::TvxClientProcedure(const std::string& commandText, TvxCLIConnection& connection,
                                       TvxError& error)
    : TvxStoredProcedure(commandText),
      ivEnvironmentHandleValue(low32(connection.getEnvironmentHandle())),
      ivConnectionHandleValue(low32(connection.getConnectionHandle())) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_PROCEDURE), result);
    // The 32-bit values travel in the request; the connection object needs
    // the handles themselves.
    ivConnection = new (std::nothrow)
        TvxCLIConnection(connection.getEnvironmentHandle(), connection.getConnectionHandle(), error);
    if (ivConnection == nullptr) {
        result = fail(error, 105, TVX_FN_CLIENT_PROCEDURE, 3, Record::TraceAndLog);
        return;
    }
    if (holdsError(error)) return;
    // Summed in 64 bits, so that a huge command text cannot wrap to a small size. The 6 extra
    // bytes leave room for a closing zero behind each of the three strings, which
    // writeReferenceItem adds where it is lacking.
    const uint64_t characterSize = static_cast<uint64_t>(commandText.size()) +
                                   connection.getDatabaseAlias().size() +
                                   connection.getUserIdentifier().size() + 6;
    // A sum beyond 32 bits is treated like a failed allocation and ends in the same error 105.
    ivWriter = characterSize > UINT32_MAX
                   ? nullptr
                   : new (std::nothrow)
                         TvxWriteItems(cvMinimumBinarySize, static_cast<uint32_t>(characterSize), error);
    if (ivWriter == nullptr) {
        result = fail(error, 105, TVX_FN_CLIENT_PROCEDURE, 5, Record::TraceAndLog);
        return;
    }
    if (holdsError(error)) return;
    result = writeClientItems(error);
}

TvxClientProcedure::~TvxClientProcedure() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_PROCEDURE_END), result);
    releaseObjects();
}

uint32_t TvxClientProcedure::getEnvironmentHandle() { return ivEnvironmentHandleValue; }

uint32_t TvxClientProcedure::getConnectionHandle() { return ivConnectionHandleValue; }

// Sends the request in one CALL and reads the answer from its two output parameters. A CALL that
// ran is not yet a success: the final result is what readServerItems finds in the reply.
uint32_t TvxClientProcedure::execute(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CLIENT_EXECUTE), result);
    if (ivConnection == nullptr || ivWriter == nullptr)
        return result =
                   fail(error, 103, TVX_FN_CLIENT_EXECUTE, 3, Record::TraceAndLog, cvMandatoryPointerIsNull);
    // The bytes used count, not the buffer sizes, so the unused tail of the writer's buffers is
    // not sent.
    const uint32_t binaryUsed = binaryBytesUsed(*ivWriter);
    const uint32_t characterUsed = characterBytesUsed(*ivWriter);
    // The procedure's inputs would refuse or cut a larger request. Its
    // binary part has a fixed size; the command text is what grows, and too
    // long for them it gets its length error.
    static_assert(cvMinimumBinarySize <= cvBinaryInputSize);
    if (characterUsed > cvCharacterInputSize) {
        error.setTvxError(152, probeId(TVX_FN_CLIENT_EXECUTE), 7);
        error.addMsgParameter(commandStart(ivCommandText));
        error.addTrace(static_cast<int32_t>(characterUsed));
        error.addTrace(kRequestTooLarge);
        error.trace(true);
        return result = 1;
    }
    TvxCLICallStmt call(
        *ivConnection,
        "CALL " + ("\"" + cvProcedureSchema + "\".\"" + cvProcedureName + "\"") + cvParameterList, error);
    // The outputs get the reply sizes of this object, the inputs exactly the bytes of the request.
    // All constructors report into the same error object, which is checked once for the group
    // before any value is set.
    TvxCLIBlob binaryOutput(static_cast<int32_t>(ivReplyBinarySize), error);
    TvxCLIClob characterOutput(static_cast<int32_t>(ivReplyCharacterSize), error);
    TvxCLIBlob binaryInput(static_cast<int32_t>(binaryUsed), error);
    TvxCLIClob characterInput(static_cast<int32_t>(characterUsed), error);
    if (!holdsError(error)) {
        binaryInput.setRawValue(binaryBytes(*ivWriter), static_cast<int32_t>(binaryUsed), error);
        characterInput.setRawValue(characterBytes(*ivWriter), static_cast<int32_t>(characterUsed), error);
    }
    if (holdsError(error)) return result = 1;
    // The bind calls pass no parameter number, so keep their order: binary before character,
    // inputs before outputs. The chain stops at the first result that is not 0, and the CALL runs
    // only when all four are bound.
    if ((result = binaryInput.bindInputParm(&call, error)) != 0 ||
        (result = characterInput.bindInputParm(&call, error)) != 0 ||
        (result = binaryOutput.bindOutputParm(&call, error)) != 0 ||
        (result = characterOutput.bindOutputParm(&call, error)) != 0 || (result = call.execute(error)) != 0)
        return result;
    void* binaryReply = nullptr;
    void* characterReply = nullptr;
    int binaryLength = 0;
    int characterLength = 0;
    // An output that yields no value counts as empty. The reader then gets length 0 and is built
    // over an empty part.
    if (!binaryOutput.getRawValue(&binaryReply, &binaryLength)) binaryLength = 0;
    if (!characterOutput.getRawValue(&characterReply, &characterLength)) characterLength = 0;
    // A reader left from an earlier execute is replaced. The new one copies the reply, which it
    // must, as the output objects end with this method.
    delete ivReader;
    ivReader = new (std::nothrow)
        TvxReadItems(static_cast<uint32_t>(binaryLength), static_cast<const unsigned char*>(binaryReply),
                     static_cast<uint32_t>(characterLength), static_cast<const char*>(characterReply), error);
    if (ivReader == nullptr) return result = fail(error, 105, TVX_FN_CLIENT_EXECUTE, 3, Record::TraceAndLog);
    if (holdsError(error)) return result = 1;
    return result = readServerItems(error);
}
