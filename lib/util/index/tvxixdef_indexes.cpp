// The set of text indexes of a database, straight from the catalog: the
// identifiers, the identifiers with schemas and names, the auxiliary logs
// of the indexes on one table, the indexes on one column and whether an
// index exists. One read-only query each; the lists are only appended to,
// and the count counts the rows fetched, each before its values are
// appended. Values go to markers only, never into the texts.
#include <string>
#include <vector>

#include "tvxcli_fail.h"
#include "tvxixdef.h"
#include "tvxixdef_steps.h"
#include "tvxutil.h"

using tvxcli::holdsError;
using tvxixdef::bindParameters;
using tvxixdef::setText;

namespace {

// One probe per public method below. The listing methods hand theirs to list as well, so an
// exception caught there is reported under the probe of the method that asked.
constexpr uint64_t kProbeIdentifiers = 0x1B000220;
constexpr uint64_t kProbeColumnIdentifiers = 0x1B000221;
constexpr uint64_t kProbeIndexList = 0x1B000222;
constexpr uint64_t kProbeTableList = 0x1B000223;
constexpr uint64_t kProbeExists = 0x1B000224;

// Without an ORDER BY the order of the rows is up to the database, so callers must not rely on it.
const char* const kSelectIdentifiers =
    "SELECT \"INDEXIDENTIFIER\" FROM XDQEXT.\"TTEXTINDEXES\" FOR READ ONLY";
// The three markers are filled by position: the inputs have to be passed as schema, table, column.
const char* const kSelectColumnIdentifiers =
    "SELECT \"INDEXIDENTIFIER\" FROM XDQEXT.\"TTEXTCOLUMNS\" WHERE \"TABLESCHEMA\" = ? AND \"TABLENAME\" = ? "
    "AND \"COLUMNNAME\" = ? FOR READ ONLY";
// Two blanks after each comma.
const char* const kSelectIndexList =
    "SELECT \"INDEXIDENTIFIER\",  \"INDEXSCHEMA\",  \"INDEXNAME\" FROM XDQEXT.\"TTEXTINDEXES\" FOR READ ONLY";
// The join gives one row per matching TTEXTCOLUMNS row, not per table: with indexes on two columns
// of T, both log names come back. There is no DISTINCT, so equal names are repeated.
const char* const kSelectTableList =
    "SELECT X.\"AUXLOGTABLENAME\" FROM XDQEXT.\"TTEXTINDEXES\" X, XDQEXT.\"TTEXTCOLUMNS\" C WHERE "
    "X.\"INDEXIDENTIFIER\" = C.\"INDEXIDENTIFIER\" AND C.\"TABLESCHEMA\" = ? AND C.\"TABLENAME\" = ? FOR "
    "READ "
    "ONLY";
// Two blanks after the 1, none before WHERE.
const char* const kSelectExists =
    "SELECT 1  FROM XDQEXT.\"TTEXTINDEXES\"WHERE \"INDEXSCHEMA\"=? AND \"INDEXNAME\"=? FOR READ ONLY";

// Copies the text up to its terminating zero. The copy is needed because the same output object is
// filled again by the next fetch. A null column gives an empty string, so it still takes a place
// in its list.
std::string textOf(const TvxCLIUchar& value) {
    const unsigned char* data = value.getValue();
    return data == nullptr || value.isNull() ? std::string()
                                             : std::string(reinterpret_cast<const char*>(data));
}

// One listing: the select with its input values (already set) and its
// output columns, each fetched row counted and its column texts appended
// to the list of the same position. An exception while a row is appended
// ends the listing with 103.
unsigned list(TvxCLIConnection& connection, const char* text, uint64_t probe,
              const std::vector<const TvxCLIVarchar*>& inputs, const std::vector<TvxCLIVarchar*>& outputs,
              const std::vector<std::list<std::string>*>& lists, uint32_t& count, TvxError& error) {
    // The constructor returns no code, so its failure can be seen only in the error object, which
    // has to be checked before anything is bound.
    TvxCLISelectRowFetch select(connection, text, error);
    if (holdsError(error)) return 1;
    unsigned rc = 0;
    for (const TvxCLIVarchar* input : inputs)
        if (rc == 0) rc = input->bindInputParm(&select, error);
    // The order of the outputs must be that of the select list, as they are bound one after the
    // other.
    for (TvxCLIVarchar* output : outputs)
        if (rc == 0) rc = output->bindOutputColumn(&select, error);
    if (rc == 0) rc = select.execute(error);
    bool endOfData = false;
    // A failed fetch leaves its code in rc and ends the loop, as does the end of the data with rc
    // 0. An empty result is therefore a success with count unchanged.
    while (rc == 0 && (rc = select.fetch(&endOfData, error)) == 0 && !endOfData) {
        ++count;
        try {
            // Lists and outputs are paired by index, so lists needs at least as many entries as
            // outputs. Two rows with three columns, one name being null, add two entries to each
            // of the three lists, the null one as an empty string.
            for (size_t i = 0; i < outputs.size(); ++i) lists[i]->push_back(textOf(*outputs[i]));
        } catch (...) {
            // The row being appended is already in count here: a failure on the third row returns
            // with count 3.
            return tvxutil::failInternal(error, probe, 1, TvxExceptionCaughtText);
        }
    }
    return rc;
}

}  // namespace

unsigned TvxTextIndexDefinition::getIndexIdentifierList(std::list<std::string>& identifiers, uint32_t& count,
                                                        TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeIdentifiers, rc);
    // Reset before anything can fail. The list itself is not cleared: with two entries on entry
    // and three rows fetched, count is 3 and the list holds five.
    count = 0;
    TvxCLIVarchar identifier(18, error);
    if (holdsError(error)) return rc;
    return rc = list(connection, kSelectIdentifiers, kProbeIdentifiers, {}, {&identifier}, {&identifiers},
                     count, error);
}

unsigned TvxTextIndexDefinition::getIndexIdentifierList(const std::string& tableSchema,
                                                        const std::string& tableName,
                                                        const std::string& columnName,
                                                        std::list<std::string>& identifiers, uint32_t& count,
                                                        TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeColumnIdentifiers, rc);
    count = 0;
    TvxCLIVarchar identifier(18, error), schema(128, error), table(128, error), column(128, error);
    if (holdsError(error)) return rc;
    // The values are set before list binds and executes; the first failure skips the remaining
    // ones and no statement is created.
    if ((rc = setText(schema, tableSchema, error)) != 0 || (rc = setText(table, tableName, error)) != 0 ||
        (rc = setText(column, columnName, error)) != 0)
        return rc;
    return rc = list(connection, kSelectColumnIdentifiers, kProbeColumnIdentifiers,
                     {&schema, &table, &column}, {&identifier}, {&identifiers}, count, error);
}

unsigned TvxTextIndexDefinition::getIndexList(std::list<std::string>& identifiers,
                                              std::list<std::string>& indexSchemas,
                                              std::list<std::string>& indexNames, uint32_t& count,
                                              TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeIndexList, rc);
    count = 0;
    TvxCLIVarchar identifier(18, error), schema(128, error), name(128, error);
    if (holdsError(error)) return rc;
    // Entries at the same position of the three lists belong to the same index, provided the
    // caller passes lists of equal length.
    return rc = list(connection, kSelectIndexList, kProbeIndexList, {}, {&identifier, &schema, &name},
                     {&identifiers, &indexSchemas, &indexNames}, count, error);
}

// An index whose AUXLOGTABLENAME is null, the state setRecreateOnUpdate puts it in, contributes an
// empty string, so callers have to expect empty names among the results.
unsigned TvxTextIndexDefinition::getIndexListForTable(std::string tableSchema, std::string tableName,
                                                      std::list<std::string>& auxLogTableNames,
                                                      uint32_t& count, TvxCLIConnection& connection,
                                                      TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeTableList, rc);
    count = 0;
    TvxCLIVarchar auxLogTableName(48, error), schema(128, error), table(128, error);
    if (holdsError(error)) return rc;
    if ((rc = setText(schema, tableSchema, error)) != 0 || (rc = setText(table, tableName, error)) != 0)
        return rc;
    return rc = list(connection, kSelectTableList, kProbeTableList, {&schema, &table}, {&auxLogTableName},
                     {&auxLogTableNames}, count, error);
}

unsigned TvxTextIndexDefinition::indexExists(const std::string& indexSchema, const std::string& indexName,
                                             bool& exists, TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeExists, rc);
    // Statement and values are constructed first and share the one check below, since none of the
    // constructors returns a code.
    TvxCLISelectRowFetch select(connection, kSelectExists, error);
    TvxCLIVarchar schema(128, error), name(128, error);
    if (holdsError(error)) return rc;
    rc = setText(schema, indexSchema, error);
    if (rc == 0) rc = setText(name, indexName, error);
    if (rc == 0) rc = bindParameters(select, {&schema, &name}, error);
    bool found = false;
    // No output column is bound: whether a row arrives is the whole answer, and the selected
    // constant is never read.
    if (rc == 0) rc = tvxixdef::executeAndFetch(select, found, error);
    // Written only on success. After a failure exists keeps what the caller had in it, so the
    // return code must be tested first.
    if (rc == 0) exists = found;
    return rc;
}
