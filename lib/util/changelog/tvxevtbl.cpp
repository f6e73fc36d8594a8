// The event table of a text index: creating and dropping it with its view,
// recording an event, and clearing events.
//
// Recording keeps two error objects apart: the caller's, which is the
// event and is only read, and a private one for the insert's own failures.
// A failed insert writes both to the trace and the diagnostic log, so that
// the event survives in the log when it cannot reach the table.
#include "tvxevtbl.h"

#include <cstring>

#include "host/host_codepage.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxixex.h"
#include "tvxkeys.h"
#include "tvxutil.h"

using tvxcli::delimitedIdentifier;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeCreateTable = 0x1B000171;          // 369
constexpr uint64_t kProbeDropTable = 0x1B000172;            // 370
constexpr uint64_t kProbeCreateEvent = 0x1B000173;          // 371
constexpr uint64_t kProbeCreateDocumentEvent = 0x1B000174;  // 372
constexpr uint64_t kProbeInsertEvent = 0x1B000175;          // 373
constexpr uint64_t kProbeClearAll = 0x1B000176;             // 374
constexpr uint64_t kProbeClearBefore = 0x1B000177;          // 375
constexpr uint64_t kProbePositionedDelete = 0x1B000178;     // 376
constexpr uint64_t kProbeSimpleDelete = 0x1B000179;         // 377
constexpr uint64_t kProbeNativePositioned = 0x1B00017A;     // 378

const char* const kMessageFile = "tvxadm.mo";
constexpr uint32_t kMessageBuffer = 1000;
constexpr int32_t kMessageColumn = 1024;
constexpr int32_t kUtf8 = 1208;

const std::string kOperation = delimitedIdentifier("OPERATION");
const std::string kTime = delimitedIdentifier("TIME");
const std::string kSeverity = delimitedIdentifier("SEVERITY");
const std::string kReason = delimitedIdentifier("REASON");
const std::string kMessage = delimitedIdentifier("MESSAGE");
const std::string kPartition = delimitedIdentifier("PARTITION");

// The columns every insert fills, after the document's, and their values
// after the document's markers.
const std::string kInsertColumns =
    kSeverity + " , " + kReason + " , " + kMessage + " , " + kPartition + " , " + kTime + "  ) VALUES(";
const char* const kInsertValues = "?, ?, ?, CURRENT NODE, CURRENT TIMESTAMP)";

std::string qualifiedName(const std::string& schema, const std::string& name) {
    return delimitedIdentifier(schema) + "." + delimitedIdentifier(name);
}

// Prepared, then executed when the preparation left the error object clear.
unsigned runStatement(TvxCLIConnection& connection, const std::string& text, TvxError& error) {
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) return 1;
    return statement.execute(error);
}

// Severity by the kind of the event's current entry.
int32_t severityOf(const TvxError& event) {
    switch (event.currentEntry().kind) {
        case TVX_ERROR_INFORMATIONAL:
            return 1;
        case TVX_ERROR_WARNING:
            return 4;
        default:
            return 8;
    }
}

// XDQCODEPAGE as a number; 0 (the process's code page) when it is unset
// or not a number.
int32_t databaseCodePage() {
    TvxError ignored;
    std::string text;
    if (TvxUtilities::getXDQCODEPAGE(text, ignored) != 0 || text.empty() || !TvxUtilities::TvxIsInteger(text))
        return 0;
    const int32_t codePage = TvxUtilities::toLong(text.c_str());
    return codePage < 0 ? 0 : codePage;
}

// The length of the UTF-8 text without an incomplete sequence at its end,
// which a cut to the buffer may leave.
size_t wholeUtf8Characters(const char* text, size_t length) {
    size_t start = length;
    size_t continuation = 0;
    while (start > 0 && continuation < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    if (start == 0) return length;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    size_t needed = 0;
    if ((lead & 0xE0) == 0xC0)
        needed = 2;
    else if ((lead & 0xF0) == 0xE0)
        needed = 3;
    else if ((lead & 0xF8) == 0xF0)
        needed = 4;
    return continuation + 1 < needed ? start - 1 : length;
}

// The event's message text in the database's code page, at most 999 bytes;
// its length without the terminating zero.
size_t messageOf(const TvxError& event, char (&buffer)[kMessageBuffer]) {
    int32_t codePage = databaseCodePage();
    buffer[0] = '\0';
    TvxErrorGenerateMessageWithCodepage(kMessageFile, &event.ivErrorInfo, codePage, kMessageBuffer, buffer);
    const size_t length = strnlen(buffer, kMessageBuffer);
    if (codePage == 0 && hostGetCodePage(&codePage, nullptr) != 0) return length;
    return codePage == kUtf8 ? wholeUtf8Characters(buffer, length) : length;
}

// Both error objects to the trace and the diagnostic log; 1.
unsigned lost(const TvxError& event, const TvxError& failure) {
    event.trace(true);
    failure.trace(true);
    return 1;
}

// The key description of a document's key values, which they keep to
// themselves.
struct KeyOf : TvxKeyColumns {
    static const TvxKeyDescription* description(const TvxKeyColumns& keys) {
        return keys.*(&KeyOf::ivDescription);
    }
};

// The key description of the index, which the extended information guards
// with an assertion.
struct IndexKeyOf : TvxTextIndexExtendedInformation {
    static const TvxKeyDescription* description(const TvxTextIndexExtendedInformation& information) {
        return information.*(&IndexKeyOf::ivKeyDescription);
    }
};

}  // namespace

unsigned TvxEventTable::createTable(const TvxTextIndexExtendedInformation& information,
                                    const std::string& tableSpace, TvxCLIConnection& connection,
                                    TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreateTable, rc);
    const TvxKeyDescription* key = IndexKeyOf::description(information);
    if (key == nullptr) return rc = tvxcli::failInternal(error, 103, kProbeCreateTable, 1);

    std::string definitions;
    if ((rc = key->getInternalColumnDefinitionList(definitions, error)) != 0) return rc;
    const std::string table =
        qualifiedName(information.getEventTableSchema(), information.getEventTableName());
    const std::string view = qualifiedName(information.getEventViewSchema(), information.getEventViewName());
    const std::string space =
        tableSpace.empty() ? std::string() : "IN " + delimitedIdentifier(tableSpace) + " ";
    if ((rc = runStatement(connection,
                           "CREATE TABLE " + table + " (" + kOperation + " integer, " + kTime +
                               " timestamp, " + kSeverity + " integer, " + kReason + " integer, " + kMessage +
                               " varchar(1024), " + kPartition + " integer, " + definitions + ") " + space +
                               "PARTITIONING KEY (" + information.getPartitioningKeyNames() + ")",
                           error)) != 0)
        return rc;

    std::string keyColumns;
    std::string markers;
    if ((rc = key->getColumnNameList(true, "", "", keyColumns, markers, error)) != 0) return rc;
    const std::string columns = kOperation + ", " + kTime + ", " + kSeverity + ", " + kReason + ", " +
                                kMessage + ", " + kPartition + ", ";
    if ((rc = runStatement(connection,
                           "CREATE VIEW " + view + " (" + columns + keyColumns + ") AS SELECT " + columns +
                               keyColumns + " FROM " + table,
                           error)) != 0)
        return rc;
    return rc = runStatement(connection, "GRANT SELECT ON TABLE " + view + " TO PUBLIC", error);
}

unsigned TvxEventTable::dropTable(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                                  TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDropTable, rc);
    TvxError afterView;
    TvxError* target = &error;
    const unsigned viewDropped = TvxUtilities::dropView(definition.getEventViewSchema(),
                                                        definition.getEventViewName(), connection, error);
    if (viewDropped != 0) {
        error.trace(false);
        target = &afterView;
    }
    const unsigned tableDropped = TvxUtilities::dropTable(
        definition.getEventTableSchema(), definition.getEventTableName(), connection, *target);
    if (tableDropped != 0) target->trace(false);
    return rc = viewDropped != 0 ? viewDropped : tableDropped;
}

unsigned TvxEventTable::createEvent(const std::string& schema, const std::string& name,
                                    TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreateEvent, rc);
    TvxError failure;
    TvxCLIOtherStmt statement(
        connection, "INSERT INTO " + qualifiedName(schema, name) + " ( " + kInsertColumns + kInsertValues,
        failure);
    if (!holdsError(failure)) rc = insertEvent(schema, name, statement, error, failure);
    if (holdsError(failure)) return rc = lost(error, failure);
    return rc;
}

unsigned TvxEventTable::createEvent(const std::string& schema, const std::string& name,
                                    const TvxKeyColumns& keys, TvxLogOperationId::TvxLogOperation operation,
                                    TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCreateDocumentEvent, rc);
    TvxError failure;
    const TvxKeyDescription* key = KeyOf::description(keys);
    if (key == nullptr) {
        failure.setTvxError(103, kProbeCreateDocumentEvent, 1);
        failure.trace(true);
        return rc = 1;
    }
    std::string keyColumns;
    std::string markers;
    if (key->getColumnNameList(true, "", "", keyColumns, markers, failure) != 0) return rc = 1;
    TvxCLIOtherStmt statement(connection,
                              "INSERT INTO " + qualifiedName(schema, name) + " ( " + keyColumns + ", " +
                                  kOperation + " , " + kInsertColumns + markers + ", ?, " + kInsertValues,
                              failure);
    if (holdsError(failure)) return rc = lost(error, failure);
    TvxCLIInteger operationValue(failure);
    if (!holdsError(failure) && keys.bindAsInputParameter(statement, failure) == 0 &&
        operationValue.setValue(static_cast<int32_t>(operation), failure) == 0 &&
        operationValue.bindInputParm(&statement, failure) == 0)
        rc = insertEvent(schema, name, statement, error, failure);
    if (holdsError(failure)) return rc = lost(error, failure);
    return rc;
}

unsigned TvxEventTable::insertEvent(const std::string&, const std::string&, TvxCLIOtherStmt& statement,
                                    const TvxError& event, TvxError& failure) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeInsertEvent, rc);
    char text[kMessageBuffer];
    const size_t length = messageOf(event, text);

    TvxCLIInteger severity(failure);
    if (holdsError(failure)) return rc = 1;
    TvxCLIInteger reason(failure);
    if (holdsError(failure)) return rc = 1;
    TvxCLIVarchar message(kMessageColumn, failure);
    if (holdsError(failure)) return rc = 1;
    if ((rc = severity.setValue(severityOf(event), failure)) != 0 ||
        (rc = reason.setValue(event.currentEntry().errorCode, failure)) != 0 ||
        (rc = message.setValue(text, static_cast<int>(length), failure)) != 0 ||
        (rc = severity.bindInputParm(&statement, failure)) != 0 ||
        (rc = reason.bindInputParm(&statement, failure)) != 0 ||
        (rc = message.bindInputParm(&statement, failure)) != 0)
        return rc;
    return rc = statement.execute(failure);
}

unsigned TvxEventTable::clearEvents(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection,
                                    TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClearAll, rc);
    if ((rc = runStatement(
             connection,
             "ALTER TABLE " +
                 qualifiedName(definition.getEventTableSchema(), definition.getEventTableName()) +
                 " ACTIVATE NOT LOGGED INITIALLY WITH EMPTY TABLE",
             error)) != 0)
        return rc;
    return rc = connection.commit(error);
}

unsigned TvxEventTable::clearEvents(const std::string& schema, const std::string& name, int32_t commitCount,
                                    TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeClearBefore, rc);
    TvxCLITimeStamp now(error);
    if (holdsError(error)) return rc = 1;
    {
        TvxCLISelectRowFetch select(connection, "VALUES(CURRENT TIMESTAMP)", error);
        if (holdsError(error)) return rc = 1;
        bool endOfData = false;
        if ((rc = now.bindOutputColumn(&select, error)) != 0 || (rc = select.execute(error)) != 0 ||
            (rc = select.fetch(&endOfData, error)) != 0)
            return rc;
        if (endOfData) return rc = tvxcli::failInternal(error, 103, kProbeClearBefore, 1);
    }
    if (commitCount == 0) return rc = SimpleDelete(schema, name, now, connection, error);
    return rc = PositionedDelete(schema, name, now, commitCount, connection, error);
}

unsigned TvxEventTable::SimpleDelete(const std::string& schema, const std::string& name,
                                     const TvxCLITimeStamp& before, TvxCLIConnection& connection,
                                     TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSimpleDelete, rc);
    TvxCLIOtherStmt statement(
        connection, "DELETE FROM " + qualifiedName(schema, name) + " WHERE " + kTime + " < ?", error);
    if (holdsError(error)) return rc = 1;
    if ((rc = before.bindInputParm(&statement, error)) != 0) return rc;
    return rc = statement.execute(error);
}

unsigned TvxEventTable::PositionedDelete(const std::string& schema, const std::string& name,
                                         const TvxCLITimeStamp& before, int32_t commitCount,
                                         TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePositionedDelete, rc);
    TvxCLISelectRowFetch select(
        connection, "SELECT 1 FROM " + qualifiedName(schema, name) + " WHERE " + kTime + " < ? FOR UPDATE",
        error);
    if (holdsError(error) || before.bindInputParm(&select, error) != 0) return rc = 1;
    if ((rc = select.setCursorHoldOn(error)) != 0) return rc;
    return rc = nativePositionedDelete(select, schema, name, commitCount, connection, error);
}

unsigned TvxEventTable::nativePositionedDelete(TvxCLISelectRowFetch& select, const std::string& schema,
                                               const std::string& name, int32_t commitCount,
                                               TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNativePositioned, rc);
    std::string cursor;
    if ((rc = select.execute(error)) != 0 || (rc = select.getCursorName(cursor, error)) != 0) return rc;
    TvxCLIOtherStmt deletion(
        connection, "DELETE FROM " + qualifiedName(schema, name) + " WHERE CURRENT OF " + cursor, error);
    if (holdsError(error)) return rc = 1;
    // Every row reaches a negative count: it commits after each.
    int32_t counted = 0;
    for (;;) {
        bool endOfData = false;
        if ((rc = select.fetch(&endOfData, error)) != 0 || endOfData) return rc;
        if ((rc = deletion.execute(error)) != 0) return rc;
        if (++counted >= commitCount) {
            if ((rc = connection.commit(error)) != 0) return rc;
            counted = 0;
        }
    }
}
