// The text index definition record: its initial state, the two reading
// constructors with the TTEXTCOLUMNS and TTEXTREPLICATION reads, the value
// constructor, the statements that delete or touch the TTEXTINDEXES row, and
// the drop mark of the TTEXTCOLUMNS row.
//
// A reading constructor fetches one row per table. Its derived flags
// (recreate-on-update, cache, temporary cache, auxiliary log) are set only
// after a complete read; the replication-capture flag follows
// LOCALCONTROLSCHEMA whatever the outcome. Every statement lives in a scope
// of its own, so it is destroyed on every path.
#include "tvxixdef.h"

#include "tvxcli_fail.h"
#include "tvxixdef_steps.h"

using tvxcli::holdsError;
using tvxixdef::bindColumns;
using tvxixdef::bindParameters;
using tvxixdef::executeAndFetch;
using tvxixdef::failNotFound;
using tvxixdef::setText;

namespace {

constexpr uint64_t kProbeById = 0x1B000200;
constexpr uint64_t kProbeByName = 0x1B000201;
constexpr uint64_t kProbeValues = 0x1B000202;
constexpr uint64_t kProbeColumnsRow = 0x1B000203;
constexpr uint64_t kProbeReplicationRow = 0x1B000204;
constexpr uint64_t kProbeDelete = 0x1B000205;
constexpr uint64_t kProbeModeAndTime = 0x1B000206;
constexpr uint64_t kProbeTime = 0x1B000207;
constexpr uint64_t kProbeMarkDrop = 0x1B00021B;
constexpr uint64_t kProbeReadDrop = 0x1B00021C;

// Two blanks before FROM.
const char* const kSelectById =
    "SELECT \"INDEXSCHEMA\",\"INDEXNAME\",\"INDEXDIRECTORY\",\"WORKDIRECTORY\",\"MAXIMUMKEYLENGTH\","
    "\"LOGTABLESCHEMA\",\"LOGTABLENAME\",\"LOGVIEWSCHEMA\",\"LOGVIEWNAME\",\"EVENTTABLESCHEMA\","
    "\"EVENTTABLENAME\",\"EVENTVIEWSCHEMA\",\"EVENTVIEWNAME\",\"UPDATEMINIMUM\",\"UPDATEFREQUENCY\","
    "\"COMMITCOUNT\",\"UPDATEMODE\",\"REORGANIZATIONMODE\",\"CONFIGURATION\",\"CREATIONTIME\",\"UPDATETIME\","
    "\"EXPRESSIONLISTS\",\"EXPRESSIONNUMBERS\",\"CACHEOPTION\",\"CACHEMAXIMUM\",\"CACHEFREE\","
    "\"CACHEDIRECTORY\",\"LOCALCONTROLSCHEMA\",\"AUXLOGTABLESCHEMA\",\"AUXLOGTABLENAME\","
    "\"AUXLOGVIEWSCHEMA\",\"AUXLOGVIEWNAME\",\"MQTTABLENAME\"  FROM XDQEXT.\"TTEXTINDEXES\" WHERE "
    "\"INDEXIDENTIFIER\"=? FOR READ ONLY";

// No blank before WHERE.
const char* const kSelectByName =
    "SELECT \"INDEXIDENTIFIER\",\"INDEXDIRECTORY\",\"WORKDIRECTORY\",\"MAXIMUMKEYLENGTH\","
    "\"LOGTABLESCHEMA\",\"LOGTABLENAME\",\"LOGVIEWSCHEMA\",\"LOGVIEWNAME\",\"EVENTTABLESCHEMA\","
    "\"EVENTTABLENAME\",\"EVENTVIEWSCHEMA\",\"EVENTVIEWNAME\",\"UPDATEMINIMUM\",\"UPDATEFREQUENCY\","
    "\"COMMITCOUNT\",\"UPDATEMODE\",\"REORGANIZATIONMODE\",\"CONFIGURATION\",\"CREATIONTIME\",\"UPDATETIME\","
    "\"EXPRESSIONLISTS\",\"EXPRESSIONNUMBERS\",\"CACHEOPTION\",\"CACHEMAXIMUM\",\"CACHEFREE\","
    "\"CACHEDIRECTORY\",\"LOCALCONTROLSCHEMA\",\"AUXLOGTABLESCHEMA\",\"AUXLOGTABLENAME\","
    "\"AUXLOGVIEWSCHEMA\",\"AUXLOGVIEWNAME\",\"MQTTABLENAME\" FROM XDQEXT.\"TTEXTINDEXES\"WHERE "
    "\"INDEXSCHEMA\"=? AND \"INDEXNAME\"=? FOR READ ONLY";

// The columns are bound by position, so this list and the one in selectTextColumnsRow must change
// together.
const char* const kSelectColumnsRow =
    "SELECT \"TABLESCHEMA\",\"TABLENAME\",\"ALIASSCHEMA\",\"ALIASNAME\",\"TABLETYPE\",\"COLUMNNAME\","
    "\"FUNCTIONSCHEMA\",\"FUNCTIONNAME\",\"CCSID\",\"LANGUAGE\",\"FORMAT\" FROM XDQEXT.\"TTEXTCOLUMNS\" "
    "WHERE "
    "\"INDEXIDENTIFIER\"=? FOR READ ONLY";

// The same order is used by the bind list in selectTextReplicationRow.
const char* const kSelectReplicationRow =
    "SELECT \"REMOTESOURCETABLESCHEMA\",\"REMOTESOURCETABLENAME\",\"REMOTECAPTABLESCHEMA\","
    "\"REMOTECAPTABLENAME\",\"SERVERNAME\",\"SERVERTYPE\",\"SERVERVERSION\" FROM XDQEXT.\"TTEXTREPLICATION\" "
    "WHERE \"INDEXIDENTIFIER\"=? FOR READ ONLY";

const char* const kDeleteRow = "DELETE FROM XDQEXT.\"TTEXTINDEXES\" WHERE \"INDEXIDENTIFIER\"=?";

// The mode is the first marker and the identifier the second; the caller's host variables have to
// come in that order. The time is taken by the database, not sent by the program.
const char* const kUpdateModeAndTime =
    "update XDQEXT.\"TTEXTINDEXES\" set \"UPDATEMODE\"=?,\"UPDATETIME\"=CURRENT TIMESTAMP where "
    "\"INDEXIDENTIFIER\"=?";

const char* const kUpdateTime =
    "update XDQEXT.\"TTEXTINDEXES\" set \"UPDATETIME\"=CURRENT TIMESTAMP where \"INDEXIDENTIFIER\"=?";

// ACTIVEFLAG, which nothing else reads, holds the drop mark.
constexpr int32_t kDropBegun = 1;

// Here too the new value is the first marker and the key the second.
const char* const kMarkDrop =
    "update XDQEXT.\"TTEXTCOLUMNS\" set \"ACTIVEFLAG\"=? where \"INDEXIDENTIFIER\"=?";

const char* const kSelectDropMark =
    "SELECT \"ACTIVEFLAG\" FROM XDQEXT.\"TTEXTCOLUMNS\" WHERE \"INDEXIDENTIFIER\"=? FOR READ ONLY";

// A statement without result set on the key values, executed once.
unsigned runOther(TvxCLIConnection& connection, const char* text,
                  std::initializer_list<const TvxCLIDataType*> parameters, TvxError& error) {
    // The statement lives as long as this call, and the host variables need to last just as long,
    // which allows markDropBegun to pass a local one. Parameters are given in the order of the
    // markers in the text. A failed preparation returns 1 with the detail in error.
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) return 1;
    unsigned rc = bindParameters(statement, parameters, error);
    if (rc == 0) rc = statement.execute(error);
    return rc;
}

}  // namespace

// The common start of the public constructors: it gives each host variable its length and creates
// it against the same error, so one holdsError in the calling constructor covers all of them. The
// flags begin in the state of an index without log table or cache, and a failed read leaves all
// but the replication flags that way. Only a definition made from values counts as new.
TvxTextIndexDefinition::TvxTextIndexDefinition(Origin origin, TvxCLIConnection& connection, TvxError& error)
    : ivRecreateOnUpdate(true),
      ivCacheable(false),
      ivCacheTemporary(true),
      ivNewDefinition(origin == Origin::Values),
      ivReplicationCapture(false),
      ivRemoteSource(false),
      ivLocalServerName(connection.getInstanceName()),
      ivInitialSortOrderCount(0),
      ivAttributeExpressionsCount(0),
      ivResultTableExpressionsCount(0),
      ivViewKeyColumnsCount(0),
      INDEXIDENTIFIER(18, error),
      INDEXSCHEMA(128, error),
      INDEXNAME(128, error),
      INDEXDIRECTORY(256, error),
      WORKDIRECTORY(256, error),
      MAXIMUMKEYLENGTH(error),
      LOGTABLESCHEMA(128, error),
      LOGTABLENAME(128, error),
      LOGVIEWSCHEMA(128, error),
      LOGVIEWNAME(128, error),
      EVENTTABLESCHEMA(128, error),
      EVENTTABLENAME(128, error),
      EVENTVIEWSCHEMA(128, error),
      EVENTVIEWNAME(128, error),
      UPDATEMINIMUM(error),
      UPDATEFREQUENCY(300, error),
      COMMITCOUNT(error),
      UPDATEMODE(error),
      REORGANIZATIONMODE(error),
      CONFIGURATION(1024, error),
      CREATIONTIME(error),
      UPDATETIME(error),
      EXPRESSIONLISTS(32768, error),
      EXPRESSIONNUMBERS(32, error),
      CACHEOPTION(error),
      CACHEMAXIMUM(error),
      CACHEFREE(error),
      CACHEDIRECTORY(256, error),
      LOCALCONTROLSCHEMA(128, error),
      AUXLOGTABLESCHEMA(16, error),
      AUXLOGTABLENAME(48, error),
      AUXLOGVIEWSCHEMA(16, error),
      AUXLOGVIEWNAME(48, error),
      MQTTABLENAME(32, error),
      ivHasAuxLog(false),
      TABLESCHEMA(128, error),
      TABLENAME(128, error),
      ALIASSCHEMA(128, error),
      ALIASNAME(128, error),
      ivDataPartitioning(error),
      TABLETYPE(1, error),
      COLUMNNAME(128, error),
      FUNCTIONSCHEMA(128, error),
      FUNCTIONNAME(128, error),
      CCSID(error),
      LANGUAGE(5, error),
      FORMAT(error),
      INDEXPROPERTIES(1024, error),
      REMOTESOURCETABLESCHEMA(128, error),
      REMOTESOURCETABLENAME(128, error),
      REMOTECAPTABLESCHEMA(128, error),
      REMOTECAPTABLENAME(128, error),
      SERVERNAME(128, error),
      SERVERTYPE(30, error),
      SERVERVERSION(18, error) {}

// Reads an existing index by its identifier. A failure doesn't throw but leaves a partly filled
// object, so the caller must check error before using it.
TvxTextIndexDefinition::TvxTextIndexDefinition(const std::string& indexIdentifier,
                                               TvxCLIConnection& connection, TvxError& error)
    : TvxTextIndexDefinition(Origin::Catalog, connection, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeById, rc);
    if (holdsError(error)) return;
    // A failed preparation is not looked at here: binding the marker then
    // fails behind the host's error.
    TvxCLISelectRowFetch select(connection, kSelectById, error);
    // The address of the single string serves as an array of one key; with true as the third
    // argument only keys[0] is read.
    rc = readTextIndexesRow(select, &indexIdentifier, true, connection, error);
}

// Reads an existing index by schema and name. The identifier comes back as a result column, and
// from there on the object is filled like one read by identifier.
TvxTextIndexDefinition::TvxTextIndexDefinition(const std::string& indexSchema, const std::string& indexName,
                                               TvxCLIConnection& connection, TvxError& error)
    : TvxTextIndexDefinition(Origin::Catalog, connection, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeByName, rc);
    if (holdsError(error)) return;
    TvxCLISelectRowFetch select(connection, kSelectByName, error);
    if (holdsError(error)) return;
    // Schema first, name second: readTextIndexesRow takes them by position.
    const std::string keys[] = {indexSchema, indexName};
    rc = readTextIndexesRow(select, keys, false, connection, error);
}

// Runs the whole read for both reading constructors: bind the key, bind the columns, fetch,
// decode, then read the other two tables. byIdentifier must agree with the text the select was
// prepared from, because the two texts differ in their leading columns and in their markers. The
// first failing step keeps its code and the later reads are skipped.
unsigned TvxTextIndexDefinition::readTextIndexesRow(TvxCLISelectRowFetch& select, const std::string* keys,
                                                    bool byIdentifier, TvxCLIConnection& connection,
                                                    TvxError& error) {
    unsigned rc = 0;
    if (byIdentifier) {
        rc = setText(INDEXIDENTIFIER, keys[0], error);
        // With the identifier as key, it is an input and the result begins with schema and name.
        if (rc == 0) rc = INDEXIDENTIFIER.bindInputParm(&select, error);
    } else {
        rc = setText(INDEXSCHEMA, keys[0], error);
        if (rc == 0) rc = setText(INDEXNAME, keys[1], error);
        if (rc == 0) rc = bindParameters(select, {&INDEXSCHEMA, &INDEXNAME}, error);
        // With the name as key, the identifier is the first result column. It can't be left out:
        // the reads of TTEXTCOLUMNS and TTEXTREPLICATION use it as their key.
        if (rc == 0) rc = INDEXIDENTIFIER.bindOutputColumn(&select, error);
    }
    // Has to come before the common list, since columns are bound in the order of the calls and
    // these two are the first in the text selected by identifier.
    if (rc == 0 && byIdentifier) rc = bindColumns(select, {&INDEXSCHEMA, &INDEXNAME}, error);
    // These 31 columns stand in the same order in both select texts. A column added to the table's
    // select goes into both texts and into this list at the same place.
    if (rc == 0)
        rc = bindColumns(
            select,
            {&INDEXDIRECTORY,     &WORKDIRECTORY,     &MAXIMUMKEYLENGTH, &LOGTABLESCHEMA,   &LOGTABLENAME,
             &LOGVIEWSCHEMA,      &LOGVIEWNAME,       &EVENTTABLESCHEMA, &EVENTTABLENAME,   &EVENTVIEWSCHEMA,
             &EVENTVIEWNAME,      &UPDATEMINIMUM,     &UPDATEFREQUENCY,  &COMMITCOUNT,      &UPDATEMODE,
             &REORGANIZATIONMODE, &CONFIGURATION,     &CREATIONTIME,     &UPDATETIME,       &EXPRESSIONLISTS,
             &EXPRESSIONNUMBERS,  &CACHEOPTION,       &CACHEMAXIMUM,     &CACHEFREE,        &CACHEDIRECTORY,
             &LOCALCONTROLSCHEMA, &AUXLOGTABLESCHEMA, &AUXLOGTABLENAME,  &AUXLOGVIEWSCHEMA, &AUXLOGVIEWNAME,
             &MQTTABLENAME},
            error);
    bool found = false;
    if (rc == 0) rc = executeAndFetch(select, found, error);
    // An empty result is not a failure of the statement, so it is turned into an error here. The
    // message names the key the caller gave: the identifier alone, or schema and name.
    if (rc == 0 && !found) {
        const uint64_t probe = byIdentifier ? kProbeById : kProbeByName;
        rc = byIdentifier ? failNotFound(error, probe, {text(INDEXIDENTIFIER)})
                          : failNotFound(error, probe, {text(INDEXSCHEMA), text(INDEXNAME)});
    }
    // Works on the expression columns of the row just fetched, so it can't run any earlier.
    if (rc == 0) rc = decodeExpressions(error);
    if (rc == 0) rc = selectTextColumnsRow(connection, error);
    // Must be set before the next call, because selectTextReplicationRow returns at once when the
    // flag is false.
    ivReplicationCapture = !LOCALCONTROLSCHEMA.isNull();
    if (rc == 0) rc = selectTextReplicationRow(connection, error);
    if (rc == 0) deriveFlags();
    return rc;
}

// Turns null columns into plain flags; it means something only once the row has been read. No log
// table means the index is recreated on update, and no cache directory means the cache is
// temporary. For a row with LOGTABLENAME null, CACHEOPTION 1, CACHEDIRECTORY null and an empty
// AUXLOGTABLENAME the first three flags are true and the auxiliary log flag is false.
void TvxTextIndexDefinition::deriveFlags() {
    ivRecreateOnUpdate = LOGTABLENAME.isNull();
    // A null CACHEOPTION counts as no cache, whatever value the host variable still holds.
    ivCacheable = CACHEOPTION.getValue() == 1 && !CACHEOPTION.isNull();
    ivCacheTemporary = CACHEDIRECTORY.isNull();
    // An empty name counts as no auxiliary log, just like null; for LOGTABLENAME above only null
    // counts.
    ivHasAuxLog = !AUXLOGTABLENAME.isNull() && AUXLOGTABLENAME.getLength() > 0;
}

// Builds the record in memory from the caller's values and runs no statement of its own; the row
// isn't in the catalog yet. Each value is set only while the ones before it succeeded, so after a
// failure the rest stay unset and error tells why. Columns without an argument, such as the log
// table and the key length, are left for later steps.
TvxTextIndexDefinition::TvxTextIndexDefinition(
    const std::string& indexIdentifier, const std::string& indexSchema, const std::string& indexName,
    const std::string& indexDirectory, const std::string& workDirectory, const std::string& eventTableSchema,
    const std::string& eventTableName, const std::string& eventViewSchema, const std::string& eventViewName,
    const std::string& updateFrequency, const std::string& tableSchema, const std::string& tableName,
    const std::string& columnName, int ccsid, const std::string& language, int format,
    const std::string& configuration, TvxCLIConnection& connection, TvxError& error)
    : TvxTextIndexDefinition(Origin::Values, connection, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeValues, rc);
    if (holdsError(error)) return;
    rc = setText(INDEXIDENTIFIER, indexIdentifier, error);
    if (rc == 0) rc = setText(INDEXSCHEMA, indexSchema, error);
    if (rc == 0) rc = setText(INDEXNAME, indexName, error);
    if (rc == 0) rc = setText(INDEXDIRECTORY, indexDirectory, error);
    if (rc == 0) rc = setText(WORKDIRECTORY, workDirectory, error);
    if (rc == 0) rc = setText(EVENTVIEWSCHEMA, eventViewSchema, error);
    if (rc == 0) rc = setText(EVENTVIEWNAME, eventViewName, error);
    if (rc == 0) rc = setText(EVENTTABLESCHEMA, eventTableSchema, error);
    if (rc == 0) rc = setText(EVENTTABLENAME, eventTableName, error);
    if (rc == 0) rc = setText(UPDATEFREQUENCY, updateFrequency, error);
    // Starting values of a new index. The cache option 0 agrees with ivCacheable, which the common
    // constructor set to false, since deriveFlags isn't run on this path.
    if (rc == 0) rc = UPDATEMODE.setValue(0, error);
    if (rc == 0) rc = REORGANIZATIONMODE.setValue(1, error);
    if (rc == 0) rc = setText(CONFIGURATION, configuration, error);
    if (rc == 0) rc = CACHEOPTION.setValue(0, error);
    if (rc == 0) rc = setText(TABLESCHEMA, tableSchema, error);
    if (rc == 0) rc = setText(TABLENAME, tableName, error);
    // The table as the definition names it stays here when the base-table
    // lookup later puts the base table into TABLESCHEMA and TABLENAME.
    ALIASSCHEMA = TABLESCHEMA;
    ALIASNAME = TABLENAME;
    if (rc == 0) rc = setText(COLUMNNAME, columnName, error);
    if (rc == 0) rc = setText(LANGUAGE, language, error);
    if (rc == 0) rc = CCSID.setValue(ccsid, error);
    if (rc == 0) rc = FORMAT.setValue(format, error);
}

// Copies member by member, so a new field joins the copy without a change here as long as its type
// can be copied.
TvxTextIndexDefinition::TvxTextIndexDefinition(const TvxTextIndexDefinition& other) = default;

TvxTextIndexDefinition::~TvxTextIndexDefinition() = default;

// Reads the table and column the index is on, using the identifier the object already holds. Every
// index must have this row, so an empty result is an error here, unlike in
// selectTextReplicationRow.
unsigned TvxTextIndexDefinition::selectTextColumnsRow(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeColumnsRow, rc);
    // An error left by an earlier step stops the read before a statement is prepared, so the first
    // error isn't buried under a second one.
    if (holdsError(error)) return rc;
    TvxCLISelectRowFetch select(connection, kSelectColumnsRow, error);
    if (holdsError(error)) return rc;
    rc = INDEXIDENTIFIER.bindInputParm(&select, error);
    if (rc == 0)
        rc = bindColumns(select,
                         {&TABLESCHEMA, &TABLENAME, &ALIASSCHEMA, &ALIASNAME, &TABLETYPE, &COLUMNNAME,
                          &FUNCTIONSCHEMA, &FUNCTIONNAME, &CCSID, &LANGUAGE, &FORMAT},
                         error);
    bool found = false;
    if (rc == 0) rc = executeAndFetch(select, found, error);
    // The message uses schema and name, which the read of TTEXTINDEXES has filled by now even when
    // the caller gave the identifier.
    if (rc == 0 && !found) rc = failNotFound(error, kProbeColumnsRow, {text(INDEXSCHEMA), text(INDEXNAME)});
    return rc;
}

// Does nothing and succeeds for an index without a local control schema. With one, a missing row
// is no error either: it means that the source table isn't remote, and ivRemoteSource tells the
// two cases apart.
unsigned TvxTextIndexDefinition::selectTextReplicationRow(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeReplicationRow, rc);
    if (!ivReplicationCapture) return rc;
    TvxCLISelectRowFetch select(connection, kSelectReplicationRow, error);
    if (holdsError(error)) return rc = 1;
    rc = INDEXIDENTIFIER.bindInputParm(&select, error);
    if (rc == 0)
        rc = bindColumns(select,
                         {&REMOTESOURCETABLESCHEMA, &REMOTESOURCETABLENAME, &REMOTECAPTABLESCHEMA,
                          &REMOTECAPTABLENAME, &SERVERNAME, &SERVERTYPE, &SERVERVERSION},
                         error);
    bool found = false;
    if (rc == 0) rc = executeAndFetch(select, found, error);
    // Assigned from both conditions, so the flag is false after a failed read as well as after an
    // empty one.
    ivRemoteSource = rc == 0 && found;
    return rc;
}

// Removes the index's row in TTEXTINDEXES and nothing else; rows in other tables are not touched
// by this call.
unsigned TvxTextIndexDefinition::deleteEntries(TvxCLIConnection& connection, TvxError& error) {
    return deleteTextIndexesRow(connection, error);
}

// Needs only the identifier, and the object itself keeps its contents after the delete.
unsigned TvxTextIndexDefinition::deleteTextIndexesRow(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeDelete, rc);
    return rc = runOther(connection, kDeleteRow, {&INDEXIDENTIFIER}, error);
}

// Writes the new mode and lets the database set the time. The member changes before the statement
// runs, so after a failed update the object holds the new mode while the row has the old one. The
// UPDATETIME member isn't refreshed and keeps the time that was read.
unsigned TvxTextIndexDefinition::updateUpdateModeAndTime(int updateMode, TvxCLIConnection& connection,
                                                         TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeModeAndTime, rc);
    // The return code isn't needed, as the check of error on the next line catches a failure here.
    UPDATEMODE.setValue(updateMode, error);
    if (holdsError(error)) return rc;
    return rc = runOther(connection, kUpdateModeAndTime, {&UPDATEMODE, &INDEXIDENTIFIER}, error);
}

// Sets the time in the row and leaves the mode alone. As above, the UPDATETIME member keeps its
// earlier value.
unsigned TvxTextIndexDefinition::updateUpdateTime(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeTime, rc);
    return rc = runOther(connection, kUpdateTime, {&INDEXIDENTIFIER}, error);
}

// Records in the catalog that dropping this index has begun, for readDropBegun to find. The mark
// travels in a local host variable, so the object doesn't change and the method can be const. It
// doesn't commit; the mark outlasts a rollback only if the caller commits it first.
unsigned TvxTextIndexDefinition::markDropBegun(TvxCLIConnection& connection, TvxError& error) const {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeMarkDrop, rc);
    TvxCLIInteger mark(error);
    if (holdsError(error) || mark.setValue(kDropBegun, error) != 0) return rc;
    return rc = runOther(connection, kMarkDrop, {&mark, &INDEXIDENTIFIER}, error);
}

// Tells whether markDropBegun has left its mark. A missing row, a null flag or any value other
// than 1 gives false with return code 0, so the caller must look at the return code to tell "not
// begun" from "could not be read".
unsigned TvxTextIndexDefinition::readDropBegun(TvxCLIConnection& connection, bool& begun,
                                               TvxError& error) const {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeReadDrop, rc);
    // Set before the first possible return, so the caller's variable has a defined value on every
    // path.
    begun = false;
    TvxCLIInteger mark(error);
    if (holdsError(error)) return rc;
    TvxCLISelectRowFetch select(connection, kSelectDropMark, error);
    if (holdsError(error)) return rc;
    rc = INDEXIDENTIFIER.bindInputParm(&select, error);
    if (rc == 0) rc = mark.bindOutputColumn(&select, error);
    bool found = false;
    if (rc == 0) rc = executeAndFetch(select, found, error);
    // The order of the tests matters: the value is looked at only after a row was fetched and its
    // flag is known not to be null.
    begun = rc == 0 && found && !mark.isNull() && mark.getValue() == kDropBegun;
    return rc;
}
