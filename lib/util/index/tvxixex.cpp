// The extended information of a text index: the three constructors, the
// checks of a definition against its table and database, the INDEXPROPERTIES
// record, the conflict check and the two writers of the catalog rows.
#include "tvxixex.h"

#include <cstdio>
#include <new>

#include "tvxcat.h"
#include "tvxcli_fail.h"
#include "tvxixdef_steps.h"
#include "tvxutil.h"

using tvxcli::holdsError;
using tvxixdef::bindParameters;
using tvxixdef::executeAndFetch;
using tvxixdef::refuseUnless;
using tvxixdef::setText;
using tvxutil::fail;
using tvxutil::Record;

namespace {

// A routine hands its probe both to its trace and to the failures it records, so each value must
// stay distinct. completeRead takes the probe from its caller, which tells the two reading
// constructors apart.
constexpr uint64_t kProbeValues = 0x1B000300;
constexpr uint64_t kProbeById = 0x1B000301;
constexpr uint64_t kProbeByName = 0x1B000302;
constexpr uint64_t kProbeCheck = 0x1B000303;
constexpr uint64_t kProbeProperties = 0x1B000304;
constexpr uint64_t kProbeInsert = 0x1B000305;
constexpr uint64_t kProbeUpdate = 0x1B000306;
constexpr uint64_t kProbeConflict = 0x1B000307;
constexpr uint64_t kProbeXMLFormat = 0x1B000308;

constexpr int16_t kSqlXml = -370;
// An XML column that passes the check carries this format: finalizeXMLFormat fills it in or
// refuses a different one that was specified.
constexpr int kXmlFormat = 100002;
constexpr int kUtf8 = 1208;
constexpr int kMaximumKeyColumns = 62;

// The properties are the first marker and the identifier the second; updateEntries binds them in
// that order.
const char* const kUpdatePropertiesRow =
    "update XDQEXT.\"TTEXTCOLUMNS\" set (\"INDEXPROPERTIES\") = (?) where \"INDEXIDENTIFIER\"=?";

// The eleven markers are bound by position in checkConflictingIndexes, so a change of order or
// number here must be made there too. The casts give each marker its type.
const char* const kCallConflictIndexes =
    "values(XDQEXT.conflictIndexes(cast(? as varchar(128)),cast(? as varchar(128)),cast(? as "
    "varchar(128)),cast(? as varchar(128)),cast(? as varchar(128)),cast(? as varchar(32000)),cast(? as "
    "integer),cast(? as varchar(5)),cast(? as integer),cast(? as varchar(256)),cast(? as varchar(1024))))";

// Compares the first byte of each stored record with the version that setIndexProperties writes as
// its first byte. Only rows for the same table and column count.
const char* const kCountLaterVersions =
    "SELECT COUNT(*) FROM XDQEXT.\"TTEXTCOLUMNS\" TC WHERE TC.\"TABLESCHEMA\" = ?  AND TC.\"TABLENAME\" = ?  "
    "  "
    "AND TC.\"COLUMNNAME\" = ?   AND SUBSTR(\"INDEXPROPERTIES\",1,1) > ? FOR READ ONLY";

// Appends the low `width` bytes of the value, highest first: 300 in two bytes becomes 01 2C.
// Higher bytes are dropped without an error, so the caller must choose a width that holds the
// value.
void appendBigEndian(std::string& bytes, uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The count includes the closing zero byte: "/tmp" becomes 00 05, the four characters and 00. An
// empty text still takes three bytes, 00 01 00, so a reader finds the next field in either case.
void appendCounted(std::string& bytes, const std::string& text) {
    appendBigEndian(bytes, static_cast<uint32_t>(text.size() + 1), 2);
    bytes += text;
    bytes += '\0';
}

// A text into a value of its own width; an empty text leaves it NULL.
unsigned setUnlessEmpty(TvxCLIUchar& value, const std::string& text, TvxError& error) {
    // An empty text returns success without clearing anything, so the value passed must not
    // already hold an older text.
    return text.empty() ? 0 : setText(value, text, error);
}

}  // namespace

// Builds a new definition from the caller's values. The text column is described without a
// function, since none is passed in. Only the table lookup happens here; key, types and code page
// are checked when insertEntries calls checkAndFinalize. The format flag is kept so that
// finalizeXMLFormat can tell a chosen format from a default it may replace.
TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation(
    const std::string& indexIdentifier, const std::string& indexSchema, const std::string& indexName,
    const std::string& indexDirectory, const std::string& workDirectory, const std::string& eventTableSchema,
    const std::string& eventTableName, const std::string& eventViewSchema, const std::string& eventViewName,
    const std::string& updateFrequency, const std::string& tableSchema, const std::string& tableName,
    const std::string& columnName, int ccsid, const std::string& language, int format, bool formatSpecified,
    const std::string& configuration, TvxCLIConnection& connection, TvxError& error)
    : TvxTextIndexDefinition(indexIdentifier, indexSchema, indexName, indexDirectory, workDirectory,
                             eventTableSchema, eventTableName, eventViewSchema, eventViewName,
                             updateFrequency, tableSchema, tableName, columnName, ccsid, language, format,
                             configuration, connection, error),
      ivTextColumnDescription(columnName, std::string()),
      ivFormatSpecified(formatSpecified) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeValues, rc);
    if (holdsError(error)) return;
    // A table the catalog does not know fails the key lookup of
    // insertEntries.
    rc = getAdditionalTableInfo(connection, error);
}

// The base constructor has run before the column description is built, so the column and function
// names it takes are those of the stored definition. If that read failed, completeRead stops at
// once and the caller learns of it from the error object.
TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation(const std::string& indexIdentifier,
                                                                 TvxCLIConnection& connection,
                                                                 TvxError& error)
    : TvxTextIndexDefinition(indexIdentifier, connection, error),
      ivTextColumnDescription(getColumnName(), getColumnFunctionSchemaDotName()) {
    completeRead(kProbeById, connection, error);
}

// Differs from the constructor above in how the base finds the definition, by schema and name, and
// in the probe it reports.
TvxTextIndexExtendedInformation::TvxTextIndexExtendedInformation(const std::string& indexSchema,
                                                                 const std::string& indexName,
                                                                 TvxCLIConnection& connection,
                                                                 TvxError& error)
    : TvxTextIndexDefinition(indexSchema, indexName, connection, error),
      ivTextColumnDescription(getColumnName(), getColumnFunctionSchemaDotName()) {
    completeRead(kProbeByName, connection, error);
}

// A table that has gone since the index was made would leave an object
// without key while the error object still reports success.
void TvxTextIndexExtendedInformation::completeRead(uint64_t probe, TvxCLIConnection& connection,
                                                   TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(probe, rc);
    // A constructor cannot return a code, so a failed base read is visible only in the error
    // object.
    if (holdsError(error)) return;
    rc = getAdditionalTableInfo(connection, error);
    // The table lookup can return nonzero without recording an error. Only then is 135 recorded
    // with the table's name; a failure that is already recorded stays as it is.
    if (rc == 0)
        rc = checkAndFinalize(connection, error);
    else if (!holdsError(error))
        fail(error, 135, probe, 1, Record::Trace, {getTableSchema(), getTableName()});
}

// The object owns the key description that checkAndFinalize allocates. Deleting a null pointer
// does nothing.
TvxTextIndexExtendedInformation::~TvxTextIndexExtendedInformation() { delete ivKeyDescription; }

// Used by checkAndFinalize and by isTextUCS2Type, which both read `codePage` only after a return
// of 0.
unsigned TvxTextIndexExtendedInformation::databaseCodePage(TvxCLIConnection& connection, uint32_t& codePage,
                                                           TvxError& error) const {
    return TvxUtilities::getDatabaseCcsid(connection.getDatabaseAlias(), codePage, error);
}

// Runs in a fixed order: key columns first, then the types, which need the key, then code page and
// format, which need the described text column. It also changes the record, setting the key length
// and, for XML, the format and CCSID, so it must come before the rows are written.
unsigned TvxTextIndexExtendedInformation::checkAndFinalize(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeCheck, rc);
    // A second check (the create road checks before it inserts) describes
    // every list afresh instead of adding to the first check's columns.
    delete ivKeyDescription;
    // The return for a view without key columns comes before a new description is made; without
    // this reset the destructor would delete the old one a second time.
    ivKeyDescription = nullptr;
    ivResultTableDescription.clear();
    ivAttributeListDescription.clear();
    ivKeyColumns.clear();
    // getViewKeyInfo appends to this text, so names left from a first check would appear twice.
    ivPartitioningKeyNames.clear();
    if (indexOnView()) {
        ivKeyColumns = ivViewKeyColumns;
        ivKeyColumnsCount = ivViewKeyColumnsCount;
        // A view's key columns come with the definition, not from the catalog, so a count below
        // one means that no key was given.
        if (ivKeyColumnsCount < 1)
            return rc = fail(error, 207, kProbeCheck, 1, Record::Trace, {getBaseSchema(), getBaseName()});
        ivKeyDescription = new (std::nothrow) TvxViewKeyDescription();
        if (ivKeyDescription == nullptr) return rc = fail(error, 105, kProbeCheck, 2, Record::TraceAndLog);
        // rc is still 1 here, so an error that was already recorded gives a nonzero result.
        if (holdsError(error)) return rc;
        rc = getViewKeyInfo(connection, error);
    } else {
        ivKeyDescription = new (std::nothrow) TvxPrimaryKeyDescription();
        if (ivKeyDescription == nullptr) return rc = fail(error, 105, kProbeCheck, 3, Record::TraceAndLog);
        if (holdsError(error)) return rc;
        TvxXDQCatalog* catalog = nullptr;
        rc = connection.getXDQCatalog(catalog, error);
        ivKeyColumnsCount = 0;
        if (rc == 0)
            rc = catalog->getPrimaryAndPartitioningKeyInfo(TABLESCHEMA, TABLENAME, ivKeyColumns,
                                                           ivKeyColumnsCount, ivPartitioningKeyNames,
                                                           *ivKeyDescription, error);
    }
    // The limit is inclusive: 62 key columns pass, 63 fail with 109.
    if (rc == 0 && ivKeyColumnsCount > kMaximumKeyColumns)
        rc = fail(error, 109, kProbeCheck, 1, Record::Trace,
                  {getBaseSchema(), getBaseName(), std::to_string(ivKeyColumnsCount),
                   std::to_string(kMaximumKeyColumns)});
    // Needs ivKeyColumns for its selects and ivKeyDescription for the described types, both filled
    // above.
    if (rc == 0) rc = getTypeInformation(connection, error);
    // The type is known only once getTypeInformation has described the text column, so this line
    // cannot move up.
    const bool xml = ivTextColumnDescription.ivCLITypeInfo.sqlType == kSqlXml;
    if (rc == 0) {
        // XML needs the lookup unless its CCSID is already 1208. Other columns need it only when
        // they are not binary and no function is applied. The CCSID must then equal the database
        // code page: 850 in a 1208 database fails with 295.
        const bool needed = xml ? getCCSID() != kUtf8
                                : getColumnFunctionName().empty() && !ivTextColumnDescription.ivIsBinary;
        uint32_t codePage = 0;
        // A failed lookup is its own error, not a code page that differs.
        if (needed && (rc = databaseCodePage(connection, codePage, error)) == 0 &&
            codePage != static_cast<uint32_t>(getCCSID()))
            rc = fail(error, 295, kProbeCheck, 1, Record::Trace, {std::to_string(getCCSID())});
    }
    if (rc == 0) rc = finalizeXMLFormat(error);
    // An XML column without a function is recorded as 1208 whatever CCSID it came with. One given
    // as 819 in an 819 database passes the comparison above and is then changed here.
    if (xml && getColumnFunctionName().empty()) CCSID.setValue(kUtf8, error);
    return rc;
}

// Leaves other column types, and XML columns that already have the XML format, unchanged. For the
// rest, a format the caller specified is refused with 291, and one not specified is replaced. It
// relies on the type found by getTypeInformation.
unsigned TvxTextIndexExtendedInformation::finalizeXMLFormat(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeXMLFormat, rc);
    if (ivTextColumnDescription.ivCLITypeInfo.sqlType != kSqlXml || getFormat() == kXmlFormat) return rc;
    if (ivFormatSpecified) return rc = fail(error, 291, kProbeXMLFormat, 1, Record::Trace);
    return rc = FORMAT.setValue(kXmlFormat, error);
}

// The record the search functions decode (see the header). A directory
// longer than 246 bytes could not take the partition suffix they add.
unsigned TvxTextIndexExtendedInformation::setIndexProperties(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeProperties, rc);
    // The node is stored as exactly four digits. 10000 would print as five, and the append below
    // would drop the last one.
    if (ivFirstNode < 0 || ivFirstNode > 9999) return rc = refuseUnless(false, kProbeProperties, error);
    const std::string work = getWorkDirectory(), index = getIndexDirectory();
    for (const std::string* directory : {&work, &index})
        if (directory->size() > kMaximumDirectoryLength)
            return rc = fail(error, 239, kProbeProperties, 1, Record::Trace,
                             {std::to_string(directory->size()), std::to_string(kMaximumDirectoryLength)});
    std::string instancePath;
    // Without the directory the record is stored with an empty text; the
    // lookup's error stays and fails the next statement.
    const bool found = TvxUtilities::getXDQInstancePath(instancePath, error) == 0;
    if (!found) instancePath.clear();
    // The fixed fields take 20 bytes and the four counts 8, which makes 28; the final 4 are the
    // closing zero bytes. Texts of 10, 12, 20 and 0 bytes give 28 + 42 + 4 = 74. A new field in
    // the record must be added here as well.
    const size_t length =
        28 + work.size() + index.size() + instancePath.size() + ivLocalServerName.size() + 4;
    if (found && length > kMaximumPropertiesLength)
        return rc = fail(error, 239, kProbeProperties, 2, Record::Trace,
                         {std::to_string(length), std::to_string(kMaximumPropertiesLength)});
    char first[8];
    // Node 7 becomes "0007"; the range check above keeps the text and its zero byte within the
    // buffer.
    std::snprintf(first, sizeof first, "%04d", ivFirstNode);
    std::string bytes;
    bytes.reserve(length);
    // The first byte is the record's version. checkConflictingIndexes holds its own copy of this
    // value for the comparison with stored records, so the two must change together.
    bytes += '\x01';
    bytes += '\x01';
    bytes += indexOnNickname() ? 'N' : '\0';
    bytes.append(first, 4);
    appendBigEndian(bytes, static_cast<uint32_t>(ivNumberOfNodes), 2);
    // These zero bytes fill offsets 9 to 15 and put the key length at offset 16 and the first
    // counted text at 20.
    bytes.append(7, '\0');
    // A key length that is NULL is stored as 0.
    appendBigEndian(bytes, MAXIMUMKEYLENGTH.isNull() ? 0 : static_cast<uint32_t>(getMaximumKeyLength()), 4);
    appendCounted(bytes, work);
    appendCounted(bytes, index);
    appendCounted(bytes, instancePath);
    appendCounted(bytes, ivLocalServerName);
    // The record contains zero bytes, so its length is passed and not left to a string terminator.
    return rc = INDEXPROPERTIES.setValue(bytes.data(), static_cast<int>(bytes.size()), error);
}

// Writes the three rows of a new definition and stops at the first failure. Nothing here removes a
// row that an earlier step inserted, so undoing a partial insert is left to the caller.
unsigned TvxTextIndexExtendedInformation::insertEntries(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeInsert, rc);
    if ((rc = refuseUnless(ivNewDefinition, kProbeInsert, error)) != 0) return rc;
    if ((rc = checkAndFinalize(connection, error)) != 0) return rc;
    // The record takes the key length that checkAndFinalize has just set, and the TTEXTCOLUMNS row
    // binds the record, so this step belongs between them.
    if ((rc = setIndexProperties(error)) != 0) return rc;
    if ((rc = encodeExpressions(error)) != 0) return rc;
    if ((rc = insertTextIndexesRow(connection, error)) != 0) return rc;
    if ((rc = insertTextColumnsRow(connection, error)) != 0) return rc;
    return rc = insertTextReplicationRow(connection, error);
}

// Works only on a definition read from the catalog. Both directories can change and are also part
// of the properties record, so the record is rebuilt and both tables are updated; updating one
// alone would leave them disagreeing.
unsigned TvxTextIndexExtendedInformation::updateEntries(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeUpdate, rc);
    if ((rc = refuseUnless(!ivNewDefinition, kProbeUpdate, error)) != 0) return rc;
    if ((rc = setIndexProperties(error)) != 0) return rc;
    if ((rc = updateTextIndexesRow(connection, error)) != 0) return rc;
    TvxCLIOtherStmt update(connection, kUpdatePropertiesRow, error);
    // rc is 0 from the step before, and the statement's constructor reports only through the error
    // object, so the failure code is set here.
    if (holdsError(error)) return rc = 1;
    rc = bindParameters(update, {&INDEXPROPERTIES, &INDEXIDENTIFIER}, error);
    if (rc == 0) rc = update.execute(error);
    return rc;
}

// Asks two questions in turn: whether the database function reports a conflict, and whether the
// same column has an index with a later record version. `conflict` is written only when an answer
// is reached; after a nonzero return it still holds what the caller put there.
unsigned TvxTextIndexExtendedInformation::checkConflictingIndexes(const std::string& modelFile,
                                                                  bool& conflict,
                                                                  TvxCLIConnection& connection,
                                                                  TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeConflict, rc);
    bool found = false;
    {
        // The inner block ends this statement's life before the second one is prepared.
        TvxCLISelectRowFetch call(connection, kCallConflictIndexes, error);
        if (holdsError(error)) return rc;
        // The widths of this value and the next match the casts of their markers in the call, 256
        // and 32000.
        TvxCLIVarchar model(256, error);
        TvxCLIVarchar attributes(32000, error);
        TvxCLIInteger result(error);
        if (holdsError(error)) return rc;
        if ((rc = setUnlessEmpty(model, modelFile, error)) != 0) return rc;
        if ((rc = setUnlessEmpty(attributes, ivAttributeExpressions, error)) != 0) return rc;
        rc = bindParameters(call,
                            {&TABLESCHEMA, &TABLENAME, &COLUMNNAME, &FUNCTIONSCHEMA, &FUNCTIONNAME,
                             &attributes, &CCSID, &LANGUAGE, &FORMAT, &model, &CONFIGURATION},
                            error);
        if (rc == 0) rc = result.bindOutputColumn(&call, error);
        if (rc == 0) rc = executeAndFetch(call, found, error);
        // A failed call and a call that returns no row both end as 103; neither is taken to mean
        // that there is no conflict.
        if (rc != 0 || !found) return rc = refuseUnless(false, kProbeConflict, error);
        // Any positive result settles the matter, and the second query is not run.
        if (result.getValue() > 0) {
            conflict = true;
            return rc;
        }
    }
    // Properties of a later version than this library writes belong to an
    // index it cannot tell apart from the new one.
    TvxCLISelectRowFetch count(connection, kCountLaterVersions, error);
    if (holdsError(error)) return rc = 1;
    TvxCLIChar version(1, error);
    TvxCLIInteger later(error);
    if (holdsError(error)) return rc = 1;
    const char first = '\x01';
    rc = version.setValue(&first, 1, error);
    if (rc == 0) rc = bindParameters(count, {&TABLESCHEMA, &TABLENAME, &COLUMNNAME, &version}, error);
    if (rc == 0) rc = later.bindOutputColumn(&count, error);
    if (rc == 0) rc = executeAndFetch(count, found, error);
    // A stored record that begins with byte 2 counts as a conflict, one that begins with byte 1
    // does not.
    if (rc == 0) conflict = found && later.getValue() > 0;
    return rc;
}
