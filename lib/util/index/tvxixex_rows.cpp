// The statements that write the catalog rows of an index: the TTEXTINDEXES,
// TTEXTCOLUMNS and TTEXTREPLICATION rows of a new index and the changeable
// TTEXTINDEXES columns of an existing one. Each binds record values to its
// markers in order and runs once; none commits.
#include "tvxcli_fail.h"
#include "tvxixdef_steps.h"
#include "tvxixex.h"

using tvxcli::holdsError;
using tvxixdef::bindParameters;

namespace {

constexpr uint64_t kProbeIndexesRow = 0x1B000310;
constexpr uint64_t kProbeColumnsRow = 0x1B000311;
constexpr uint64_t kProbeReplicationRow = 0x1B000312;
constexpr uint64_t kProbeUpdateRow = 0x1B000313;

// The statement names 34 columns but has 32 markers, because CREATIONTIME and UPDATETIME are set
// by the database. From there on marker and column numbers differ by two: EXPRESSIONLISTS is
// column 23 but marker 21.
const char* const kInsertTextIndexesRow =
    "INSERT INTO "
    "XDQEXT.\"TTEXTINDEXES\"(\"INDEXIDENTIFIER\",\"INDEXSCHEMA\",\"INDEXNAME\",\"INDEXDIRECTORY\","
    "\"WORKDIRECTORY\",\"MAXIMUMKEYLENGTH\",\"LOGTABLESCHEMA\",\"LOGTABLENAME\",\"LOGVIEWSCHEMA\","
    "\"LOGVIEWNAME\",\"EVENTTABLESCHEMA\",\"EVENTTABLENAME\",\"EVENTVIEWSCHEMA\",\"EVENTVIEWNAME\","
    "\"UPDATEMINIMUM\",\"UPDATEFREQUENCY\",\"COMMITCOUNT\",\"UPDATEMODE\",\"REORGANIZATIONMODE\","
    "\"CONFIGURATION\",\"CREATIONTIME\",\"UPDATETIME\",\"EXPRESSIONLISTS\",\"EXPRESSIONNUMBERS\","
    "\"CACHEOPTION\",\"CACHEMAXIMUM\",\"CACHEFREE\",\"CACHEDIRECTORY\",\"LOCALCONTROLSCHEMA\","
    "\"AUXLOGTABLESCHEMA\",\"AUXLOGTABLENAME\",\"AUXLOGVIEWSCHEMA\",\"AUXLOGVIEWNAME\",\"MQTTABLENAME\") "
    "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,CURRENT TIMESTAMP, CURRENT "
    "TIMESTAMP,?,?,?,?,?,?,?,?,?,?,?,?)";

// ACTIVEFLAG is the literal 0, so 13 markers serve 14 columns and FUNCTIONSCHEMA, the ninth
// column, is marker 8.
const char* const kInsertTextColumnsRow =
    "INSERT INTO XDQEXT.\"TTEXTCOLUMNS\"(\"INDEXIDENTIFIER\",\"TABLESCHEMA\",\"TABLENAME\",\"ALIASSCHEMA\","
    "\"ALIASNAME\",\"TABLETYPE\",\"COLUMNNAME\",\"ACTIVEFLAG\",\"FUNCTIONSCHEMA\",\"FUNCTIONNAME\",\"CCSID\","
    "\"LANGUAGE\",\"FORMAT\",\"INDEXPROPERTIES\") VALUES(?,?,?,?,?,?,?,0,?,?,?,?,?,?)";

// Eight columns and eight markers, in the same order as the list in insertTextReplicationRow.
const char* const kInsertTextReplicationRow =
    "INSERT INTO XDQEXT.\"TTEXTREPLICATION\"(\"INDEXIDENTIFIER\",\"REMOTESOURCETABLESCHEMA\","
    "\"REMOTESOURCETABLENAME\",\"REMOTECAPTABLESCHEMA\",\"REMOTECAPTABLENAME\",\"SERVERNAME\",\"SERVERTYPE\","
    "\"SERVERVERSION\") VALUES(?,?,?,?,?,?,?,?)";

// Nine markers set columns and the tenth selects the row. The INDEXPROPERTIES column belongs to
// another table and is written by a separate statement in updateEntries.
const char* const kUpdateTextIndexesRow =
    "update XDQEXT.\"TTEXTINDEXES\" set (\"INDEXDIRECTORY\", \"WORKDIRECTORY\", \"UPDATEMINIMUM\", "
    "\"UPDATEFREQUENCY\", \"COMMITCOUNT\", \"UPDATEMODE\", \"CACHEMAXIMUM\", \"CACHEFREE\", "
    "\"CACHEDIRECTORY\") "
    "= (?,?,?,?,?,?,?,?,?) where \"INDEXIDENTIFIER\"=?";

// Prepares the text, binds the values by position and executes once. The statement lives only for
// this call. The list must have one entry for each marker, in marker order, since nothing here
// compares the two.
unsigned runWriter(TvxCLIConnection& connection, const char* text,
                   std::initializer_list<const TvxCLIDataType*> values, TvxError& error) {
    TvxCLIOtherStmt statement(connection, text, error);
    // The constructor has no return value, so a failed preparation is read from the error object
    // and turned into 1.
    if (holdsError(error)) return 1;
    const unsigned rc = bindParameters(statement, values, error);
    // Executes only when every marker was bound; otherwise the binding's own code is returned.
    return rc != 0 ? rc : statement.execute(error);
}

}  // namespace

// Binds the 32 values in marker order, so a new column needs a change in the column list, the
// markers and this list. MAXIMUMKEYLENGTH is set by checkAndFinalize, which insertEntries runs
// first.
unsigned TvxTextIndexExtendedInformation::insertTextIndexesRow(TvxCLIConnection& connection,
                                                               TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeIndexesRow, rc);
    return rc = runWriter(connection, kInsertTextIndexesRow,
                          {&INDEXIDENTIFIER, &INDEXSCHEMA,       &INDEXNAME,          &INDEXDIRECTORY,
                           &WORKDIRECTORY,   &MAXIMUMKEYLENGTH,  &LOGTABLESCHEMA,     &LOGTABLENAME,
                           &LOGVIEWSCHEMA,   &LOGVIEWNAME,       &EVENTTABLESCHEMA,   &EVENTTABLENAME,
                           &EVENTVIEWSCHEMA, &EVENTVIEWNAME,     &UPDATEMINIMUM,      &UPDATEFREQUENCY,
                           &COMMITCOUNT,     &UPDATEMODE,        &REORGANIZATIONMODE, &CONFIGURATION,
                           &EXPRESSIONLISTS, &EXPRESSIONNUMBERS, &CACHEOPTION,        &CACHEMAXIMUM,
                           &CACHEFREE,       &CACHEDIRECTORY,    &LOCALCONTROLSCHEMA, &AUXLOGTABLESCHEMA,
                           &AUXLOGTABLENAME, &AUXLOGVIEWSCHEMA,  &AUXLOGVIEWNAME,     &MQTTABLENAME},
                          error);
}

// CCSID and FORMAT may have been changed for an XML column by checkAndFinalize, and
// INDEXPROPERTIES is built by setIndexProperties. Called before those two, this would store the
// values as they were given.
unsigned TvxTextIndexExtendedInformation::insertTextColumnsRow(TvxCLIConnection& connection,
                                                               TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeColumnsRow, rc);
    return rc = runWriter(
               connection, kInsertTextColumnsRow,
               {&INDEXIDENTIFIER, &TABLESCHEMA, &TABLENAME, &ALIASSCHEMA, &ALIASNAME, &TABLETYPE, &COLUMNNAME,
                &FUNCTIONSCHEMA, &FUNCTIONNAME, &CCSID, &LANGUAGE, &FORMAT, &INDEXPROPERTIES},
               error);
}

unsigned TvxTextIndexExtendedInformation::insertTextReplicationRow(TvxCLIConnection& connection,
                                                                   TvxError& error) {
    // Starts at 0, unlike the other writers, because an index without a remote source needs no row
    // here and the early return is a success.
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeReplicationRow, rc);
    if (!ivRemoteSource) return rc;
    return rc = runWriter(
               connection, kInsertTextReplicationRow,
               {&INDEXIDENTIFIER, &REMOTESOURCETABLESCHEMA, &REMOTESOURCETABLENAME, &REMOTECAPTABLESCHEMA,
                &REMOTECAPTABLENAME, &SERVERNAME, &SERVERTYPE, &SERVERVERSION},
               error);
}

// The identifier comes last here, for the where clause, while the insert lists begin with it.
// Values outside this list, such as the key length or the configuration, stay as they were when
// the index was created.
unsigned TvxTextIndexExtendedInformation::updateTextIndexesRow(TvxCLIConnection& connection,
                                                               TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeUpdateRow, rc);
    return rc = runWriter(connection, kUpdateTextIndexesRow,
                          {&INDEXDIRECTORY, &WORKDIRECTORY, &UPDATEMINIMUM, &UPDATEFREQUENCY, &COMMITCOUNT,
                           &UPDATEMODE, &CACHEMAXIMUM, &CACHEFREE, &CACHEDIRECTORY, &INDEXIDENTIFIER},
                          error);
}
