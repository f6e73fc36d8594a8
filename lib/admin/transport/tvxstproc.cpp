// The administration stored procedure (tvxtrans.h): its names and sizes,
// the base of its ends, and its creation, check and drop in a database.
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "transport_fail.h"
#include "tvxcat.h"
#include "tvxcli.h"
#include "tvxtrans.h"

using tvxtrans::fail;
using tvxtrans::holdsError;
using tvxtrans::probeId;
using tvxtrans::Record;

const std::string TvxStoredProcedure::cvProcedureSchema = "XDQEXT";
const std::string TvxStoredProcedure::cvProcedureName = "TVXSRVSP";
const std::string TvxStoredProcedure::cvSpecificName = "ADMINISTRATION";
const std::string TvxStoredProcedure::cvLibraryName = "tvxadm";
const std::string TvxStoredProcedure::cvExternalName = "TVXSRVSP";
const std::string TvxStoredProcedure::cvParameterList = "(?,?,?,?)";

const char* const TvxStoredProcedure::cvMandatoryPointerIsNull = "mandatory pointer is null";
const char* const TvxStoredProcedure::cvReadDataItemError = "read data item error";
const char* const TvxStoredProcedure::cvWriteDataItemError = "write data item error";
const char* const TvxStoredProcedure::cvMandatoryParameterIsZero = "mandatory parameter is zero";
const char* const TvxStoredProcedure::cvConnectionNotAvailable = "database connection not available";
const char* const TvxStoredProcedure::cvExceptionCaught = "exception has been caught";
const char* const TvxStoredProcedure::cvServerProgram = "tvxadmsv";

namespace {

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string specificProcedure() {
    return "SPECIFIC PROCEDURE " + quoted(TvxStoredProcedure::getSpecificSchema()) + "." +
           quoted(TvxStoredProcedure::getSpecificName());
}

// A plain statement, run when its set-up left no error: the run's result,
// or 0 with the set-up's error in place.
uint32_t runStatement(TvxCLIConnection& connection, const std::string& text, TvxError& error) {
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) return 0;
    return statement.execute(error);
}

}  // namespace

TvxStoredProcedure::TvxStoredProcedure()
    : ivConnection(nullptr),
      ivReader(nullptr),
      ivWriter(nullptr),
      ivReplyBinarySize(0),
      ivReplyCharacterSize(0),
      ivResultCode(0) {}

TvxStoredProcedure::TvxStoredProcedure(const std::string& commandText)
    : ivConnection(nullptr),
      ivReader(nullptr),
      ivWriter(nullptr),
      ivReplyBinarySize(cvMinimumBinarySize),
      ivReplyCharacterSize(cvCharacterOutputSize),
      ivResultCode(0),
      ivCommandText(commandText) {}

TvxStoredProcedure::~TvxStoredProcedure() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_PROCEDURE_END), result);
    releaseObjects();
    ivCommandText.clear();
}

void TvxStoredProcedure::releaseObjects() {
    delete ivWriter;
    ivWriter = nullptr;
    delete ivReader;
    ivReader = nullptr;
    if (ivConnection != nullptr) {
        TvxError scratch;
        ivConnection->rollback(scratch);
        delete ivConnection;
        ivConnection = nullptr;
    }
}

uint32_t TvxStoredProcedure::keepResult(uint32_t result) {
    if (result != 0 && ivResultCode == 0) ivResultCode = result;
    return result;
}

uint32_t TvxStoredProcedure::execute(TvxError&) { return 0; }

uint32_t TvxStoredProcedure::getEnvironmentHandle() { return 0; }
uint32_t TvxStoredProcedure::getConnectionHandle() { return 0; }
uint32_t TvxStoredProcedure::setConnection(uint32_t, uint32_t, TvxError&) { return 0; }
uint32_t TvxStoredProcedure::setDatabaseIdentifier(const std::string&, TvxError&) { return 0; }
uint32_t TvxStoredProcedure::setUserIdentifier(const std::string&, TvxError&) { return 0; }
TvxCLIConnection* TvxStoredProcedure::getConnection() { return ivConnection; }

const std::string& TvxStoredProcedure::getProcedureName() { return cvProcedureName; }
const std::string& TvxStoredProcedure::getProcedureSchema() { return cvProcedureSchema; }
const std::string& TvxStoredProcedure::getSpecificSchema() { return cvProcedureSchema; }
const std::string& TvxStoredProcedure::getSpecificName() { return cvSpecificName; }
const std::string& TvxStoredProcedure::getExternalName() { return cvExternalName; }
const std::string& TvxStoredProcedure::getLibraryName() { return cvLibraryName; }

std::string TvxStoredProcedure::stringOf(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

std::string TvxStoredProcedure::stringOf(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
    return text;
}

uint32_t TvxStoredProcedure::binaryBytesUsed(const TvxWriteItems& writer) {
    return static_cast<uint32_t>(writer.ivBinaryCursor - writer.ivBinaryStart);
}

uint32_t TvxStoredProcedure::characterBytesUsed(const TvxWriteItems& writer) {
    return static_cast<uint32_t>(writer.ivCharacterCursor - writer.ivCharacterStart);
}

const unsigned char* TvxStoredProcedure::binaryBytes(const TvxWriteItems& writer) {
    return writer.ivBinaryStart;
}

const char* TvxStoredProcedure::characterBytes(const TvxWriteItems& writer) {
    return writer.ivCharacterStart;
}

uint16_t TvxStoredProcedure::nextCodePoint(const TvxReadItems& reader) { return reader.nextCodePoint(); }

uint32_t TvxStoredProcedure::binaryBytesLeft(const TvxReadItems& reader) { return reader.binaryLeft(); }

uint32_t TvxStoredProcedure::binaryBytesRead(const TvxReadItems& reader) {
    return static_cast<uint32_t>(reader.ivBinaryCursor - reader.ivBinaryStart);
}

uint32_t TvxStoredProcedure::characterBytesRead(const TvxReadItems& reader) {
    return static_cast<uint32_t>(reader.ivCharacterCursor - reader.ivCharacterStart);
}

const unsigned char* TvxStoredProcedure::binaryBytes(const TvxReadItems& reader) {
    return reader.ivBinaryStart;
}

const char* TvxStoredProcedure::characterBytes(const TvxReadItems& reader) { return reader.ivCharacterStart; }

uint32_t TvxStoredProcedure::writeReferenceItem(TvxWriteItems& writer, uint16_t codePoint, uint32_t length,
                                                const char* data) {
    return writer.writeReferenceItem(codePoint, length, data);
}

uint32_t TvxStoredProcedure::checkProcedure(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CHECK_PROCEDURE), result);
    TvxXDQCatalog* catalog = nullptr;
    if ((result = connection.getXDQCatalog(catalog, error)) != 0) return result;
    if (catalog == nullptr)
        return result = fail(error, 103, TVX_FN_CHECK_PROCEDURE, 11, Record::TraceAndLog,
                             cvMandatoryPointerIsNull);
    return result = catalog->checkProcedure(cvProcedureSchema, cvSpecificName, error);
}

uint32_t TvxStoredProcedure::createProcedure(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_CREATE_PROCEDURE), result);
    const std::string create =
        "CREATE PROCEDURE " + quoted(cvProcedureSchema) + "." + quoted(cvProcedureName) +
        " (IN  PBINARYINPUT     BLOB(" + stringOf(cvBinaryInputSize) + "), IN  PCHARACTERINPUT  CLOB(" +
        stringOf(cvCharacterInputSize) + "), OUT PBINARYOUTPUT    BLOB(" + stringOf(cvBinaryOutputSize) +
        "), OUT PCHARACTEROUTPUT CLOB(" + stringOf(cvCharacterOutputSize) + ")) SPECIFIC " +
        quoted(cvProcedureSchema) + "." + quoted(cvSpecificName) + " EXTERNAL NAME '" + cvLibraryName + "!" +
        cvExternalName + "' FENCED LANGUAGE C PARAMETER STYLE GENERAL DBINFO";
    if ((result = runStatement(connection, create, error)) != 0) {
        if (std::string(reinterpret_cast<const char*>(error.XDQCLISQLState()), 5) != "42723") {
            error.setTvxError(247, probeId(TVX_FN_CREATE_PROCEDURE), 7);
            error.trace(false);
            return result;
        }
        error.reset();
    }
    result = runStatement(connection, "GRANT EXECUTE ON " + specificProcedure() + " TO PUBLIC", error);
    if (result != 0) error.trace(false);
    return result;
}

uint32_t TvxStoredProcedure::dropProcedure(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_DROP_PROCEDURE), result);
    return result = runStatement(connection, "DROP " + specificProcedure(), error);
}
