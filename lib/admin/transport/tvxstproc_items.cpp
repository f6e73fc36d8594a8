// The request and the reply of the administration stored procedure
// (tvxtrans.h), as data items:
//
//   request  16170 reply binary size, 16180 reply character size, 17710
//            and 17720 the caller's handles, 17900 the database alias and
//            18100 the user name (when a connection is held), 17600 the
//            command text
//   reply    17420 the result code, then 17400 start, 17450 the error's
//            flat form, 17400 end
//
// Readers skip what they do not expect. A reply size above the output
// parameters is refused like a size of 0, so that no server end builds a
// reply that the procedure's outputs cannot carry.
#include <algorithm>
#include <memory>
#include <new>

#include "transport_fail.h"
#include "tvxcli.h"
#include "tvxtrans.h"

using tvxtrans::fail;
using tvxtrans::holdsError;
using tvxtrans::Record;

namespace {

uint32_t withNul(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

}  // namespace

uint32_t TvxStoredProcedure::writeClientItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxtrans::probeId(TVX_FN_WRITE_CLIENT_ITEMS), result);
    const uint32_t environmentHandle = getEnvironmentHandle();
    const uint32_t connectionHandle = getConnectionHandle();
    if (ivWriter == nullptr) {
        result =
            fail(error, 103, TVX_FN_WRITE_CLIENT_ITEMS, 3, Record::TraceAndLog, cvMandatoryPointerIsNull);
        return keepResult(result);
    }
    TvxWriteItems& w = *ivWriter;
    w.writeUlongItem(TVX_CP_REPLY_BINARY_SIZE, ivReplyBinarySize);
    w.writeUlongItem(TVX_CP_REPLY_CHARACTER_SIZE, ivReplyCharacterSize);
    w.writeUlongItem(TVX_CP_ENVIRONMENT_HANDLE, environmentHandle);
    w.writeUlongItem(TVX_CP_CONNECTION_HANDLE, connectionHandle);
    if (ivConnection != nullptr) {
        const std::string& alias = ivConnection->getDatabaseAlias();
        const std::string& user = ivConnection->getUserIdentifier();
        writeReferenceItem(w, TVX_CP_DATABASE_ALIAS, withNul(alias), alias.c_str());
        writeReferenceItem(w, TVX_CP_USER_NAME, withNul(user), user.c_str());
    }
    writeReferenceItem(w, TVX_CP_COMMAND_TEXT, withNul(ivCommandText), ivCommandText.c_str());
    if (w.getStatusCode() != 1)
        result = fail(error, 103, TVX_FN_WRITE_CLIENT_ITEMS, 5, Record::TraceAndLog, cvWriteDataItemError);
    return keepResult(result);
}

uint32_t TvxStoredProcedure::readClientItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxtrans::probeId(TVX_FN_READ_CLIENT_ITEMS), result);
    uint32_t environmentHandle = 0;
    uint32_t connectionHandle = 0;
    std::string alias;
    std::string user;
    if (ivReader == nullptr) {
        result = fail(error, 103, TVX_FN_READ_CLIENT_ITEMS, 1, Record::TraceAndLog, cvMandatoryPointerIsNull);
        return keepResult(result);
    }
    TvxReadItems& r = *ivReader;
    while (result == 0 && binaryBytesLeft(r) >= 5) {
        uint32_t ok = 0;
        switch (nextCodePoint(r)) {
            case TVX_CP_REPLY_BINARY_SIZE:
                ok = r.readUlongItem(ivReplyBinarySize);
                break;
            case TVX_CP_REPLY_CHARACTER_SIZE:
                ok = r.readUlongItem(ivReplyCharacterSize);
                break;
            case TVX_CP_COMMAND_TEXT:
                ok = r.readReferenceItem(ivCommandText);
                break;
            case TVX_CP_ENVIRONMENT_HANDLE:
                ok = r.readUlongItem(environmentHandle);
                break;
            case TVX_CP_CONNECTION_HANDLE:
                ok = r.readUlongItem(connectionHandle);
                break;
            case TVX_CP_DATABASE_ALIAS:
                ok = r.readReferenceItem(alias);
                break;
            case TVX_CP_USER_NAME:
                ok = r.readReferenceItem(user);
                break;
            default:
                ok = r.skipDataItem();
        }
        if (ok != 1)
            result = fail(error, 103, TVX_FN_READ_CLIENT_ITEMS, 3, Record::TraceAndLog, cvReadDataItemError);
    }
    if (result == 0 &&
        (ivReplyBinarySize == 0 || ivReplyCharacterSize == 0 || ivReplyBinarySize > cvBinaryOutputSize ||
         ivReplyCharacterSize > cvCharacterOutputSize))
        result =
            fail(error, 103, TVX_FN_READ_CLIENT_ITEMS, 5, Record::TraceAndLog, cvMandatoryParameterIsZero);
    if (result == 0) result = setConnection(environmentHandle, connectionHandle, error);
    if (result == 0) result = setDatabaseIdentifier(alias, error);
    if (result == 0) result = setUserIdentifier(user, error);
    return keepResult(result);
}

uint32_t TvxStoredProcedure::writeServerItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxtrans::probeId(TVX_FN_WRITE_SERVER_ITEMS), result);
    if (ivWriter == nullptr) {
        // Room for the whole error, within what the client can receive.
        const uint64_t wanted = TvxErrorGetExportSize(&error.ivErrorInfo) + 1;
        const uint32_t limit = ivReplyCharacterSize != 0 ? ivReplyCharacterSize : cvCharacterOutputSize;
        const uint32_t characterSize = static_cast<uint32_t>(
            std::min<uint64_t>(std::max<uint64_t>(cvMinimumCharacterSize, wanted), limit));
        TvxError scratch;
        ivWriter = new (std::nothrow) TvxWriteItems(cvMinimumBinarySize, characterSize, scratch);
        if (ivWriter == nullptr || holdsError(scratch)) {
            delete ivWriter;
            ivWriter = nullptr;
            result = fail(error, 105, TVX_FN_WRITE_SERVER_ITEMS, 3, Record::TraceAndLog);
            return keepResult(result);
        }
    }
    const uint32_t written = ivWriter->writeUlongItem(TVX_CP_RESULT_CODE, ivResultCode);
    if (written != 1 || ivWriter->writeErrorInformation(error) != 1) {
        result = keepResult(1);
        if (!holdsError(error))
            fail(error, 103, TVX_FN_WRITE_SERVER_ITEMS, 5, Record::TraceAndLog, cvWriteDataItemError);
    }
    return result;
}

uint32_t TvxStoredProcedure::readServerItems(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxtrans::probeId(TVX_FN_READ_SERVER_ITEMS), result);
    uint32_t replyCode = cvNoReplyCode;
    if (ivReader == nullptr) {
        result = fail(error, 103, TVX_FN_READ_SERVER_ITEMS, 3, Record::TraceAndLog, cvMandatoryPointerIsNull);
        return keepResult(result);
    }
    TvxReadItems& r = *ivReader;
    while (result == 0 && binaryBytesLeft(r) >= 5) {
        uint32_t ok = 0;
        switch (nextCodePoint(r)) {
            case TVX_CP_RESULT_CODE:
                ok = r.readUlongItem(replyCode);
                break;
            case TVX_CP_ERROR_GROUP:
                ok = r.readErrorInformation(error);
                break;
            default:
                ok = r.skipDataItem();
        }
        if (ok != 1) {
            result = 1;
            if (!holdsError(error))
                fail(error, 103, TVX_FN_READ_SERVER_ITEMS, 5, Record::TraceAndLog, cvReadDataItemError);
        }
    }
    if (result == 0) {
        if (replyCode == cvNoReplyCode) {
            error.setTvxError(249, tvxtrans::probeId(TVX_FN_READ_SERVER_ITEMS), 7);
            error.addMsgParameter(cvServerProgram);
            error.addTrace(cvReadDataItemError);
            error.trace(false);
            result = 1;
        } else {
            result = replyCode;
        }
    }
    return keepResult(result);
}
