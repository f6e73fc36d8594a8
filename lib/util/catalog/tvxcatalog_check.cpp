// The object checks of TvxXDQCatalog: schemas, tables and their types,
// columns along an alias chain, procedures, functions and the type they
// return, table spaces, node groups and the partitions a table lives on.
//
// Each asks one question in the common frame (tvxcatalog_query.h) and
// decides from its first row; getNodeInfo reads every row. The templates
// stand as the catalog receives them, blanks and case included. An
// exception (a text that cannot grow) is 103 with the catch-all text,
// traced and logged.
#include <algorithm>

#include "tvxcat.h"
#include "tvxcatalog_query.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcat::Question;
using tvxcat::textOf;
using tvxutil::fail;
using tvxutil::failInternal;
using tvxutil::Record;
using Catalog = TvxXDQCatalog;

namespace {

// An operation hands its probe both to checked, for the trace and caught exceptions, and to the
// errors it raises itself, so both must use the same constant.
constexpr uint64_t kProbeUDF = 0x1B000146;
constexpr uint64_t kProbeTable = 0x1B000149;
constexpr uint64_t kProbeColumn = 0x1B00014A;
constexpr uint64_t kProbeProcedure = 0x1B00014B;
constexpr uint64_t kProbeTableSpace = 0x1B00014C;
constexpr uint64_t kProbeNodeInfo = 0x1B00014D;
constexpr uint64_t kProbeInNodeGroup = 0x1B00014E;
constexpr uint64_t kProbeReturnType = 0x1B00014F;
constexpr uint64_t kProbeSchema = 0x1B00015A;

// Kept apart from the points 1 and 2 of the explicit failures below, so that a caught exception
// can be told from them under the same probe.
constexpr uint64_t kPointCaught = 99;

// Selects a constant because only the presence of a row matters. Fetching one row is enough for
// that.
constexpr const char* kSchema =
    "SELECT 1  FROM {SCHEMA}.{SCHEMATA} WHERE {SCHEMATA_SCHEMANAME}=?  FETCH FIRST 1 ROWS ONLY FOR READ ONLY";

// The question marks are filled by position, here as in the other templates: the inputs given to
// ask must stand in the order of the markers, and the result buffers in the order of the selected
// columns.
constexpr const char* kTable =
    "SELECT {TABLES_TYPE} FROM {SCHEMA}.{TABLES} WHERE {TABLES_TABSCHEMA}=? AND {TABLES_TABNAME}=? FOR READ "
    "ONLY";

// The anchor is the named object at depth 1; each base object behind it
// adds a level while the depth is below 100.
constexpr const char* kColumn =
    "WITH BASEINFO({TABLES_BASE_TABSCHEMA},{TABLES_BASE_TABNAME},{TABLES_TABSCHEMA},{TABLES_TABNAME},DEPTH) "
    "AS "
    "(SELECT {TABLES_BASE_TABSCHEMA},{TABLES_BASE_TABNAME},{TABLES_TABSCHEMA},{TABLES_TABNAME}, 1 FROM "
    "{SCHEMA}.{TABLES} WHERE {TABLES_TABSCHEMA}=? AND {TABLES_TABNAME}=? UNION ALL SELECT "
    "T.{TABLES_BASE_TABSCHEMA},T.{TABLES_BASE_TABNAME},T.{TABLES_TABSCHEMA},T.{TABLES_TABNAME}, B.DEPTH+1 "
    "FROM "
    "BASEINFO B, {SCHEMA}.{TABLES} T WHERE T.{TABLES_TABSCHEMA}=B.{TABLES_BASE_TABSCHEMA} AND "
    "T.{TABLES_TABNAME}=B.{TABLES_BASE_TABNAME} AND DEPTH < 100)SELECT COUNT(*) FROM {SCHEMA}.{COLUMNS} "
    "C,BASEINFO T WHERE C.{COLUMNS_TABSCHEMA}= T.{TABLES_TABSCHEMA} AND  C.{COLUMNS_TABNAME}= "
    "T.{TABLES_TABNAME} "
    "AND  C.{COLUMNS_COLNAME}=? FOR READ ONLY";

// Looks for the specific name, not PROCEDURES_PROCNAME, so a caller must pass the former.
constexpr const char* kProcedure =
    "SELECT COUNT(*) FROM {SCHEMA}.{PROCEDURES} WHERE {PROCEDURES_PROCSCHEMA}=? AND "
    "{PROCEDURES_SPECIFICNAME}=? FOR READ ONLY";

// Counts by function name. Two functions of the same name in one schema give 2, which exactlyOne
// turns into 1 just as it does a missing function.
constexpr const char* kUDF =
    "SELECT COUNT(*) FROM {SCHEMA}.{FUNCTIONS} WHERE {FUNCTIONS_FUNCSCHEMA}=? AND {FUNCTIONS_FUNCNAME}=? FOR "
    "READ ONLY";

// The parameter table's columns are named through the data-type table's
// names, which the two views share.
constexpr const char* kReturnType =
    "SELECT RTRIM(P.{DATATYPES_TYPESCHEMA}),RTRIM(P.{DATATYPES_TYPENAME}),P.{DATATYPES_LENGTH},"
    "P.{FUNCPARMS_CODEPAGE} FROM {SCHEMA}.{DATATYPES} D, {SCHEMA}.{FUNCPARMS} P, {SCHEMA}.{FUNCTIONS} F "
    "WHERE "
    "F.{FUNCTIONS_FUNCSCHEMA}=? AND F.{FUNCTIONS_FUNCNAME}=? AND P.{FUNCPARMS_ROWTYPE} IN('C','R') AND "
    "D.{DATATYPES_TYPEID}=F.{FUNCTIONS_RETURN_TYPE} AND D.{DATATYPES_TYPESCHEMA}=P.{FUNCPARMS_TYPESCHEMA} "
    "AND "
    "D.{DATATYPES_TYPENAME}=P.{FUNCPARMS_TYPENAME} AND F.{FUNCTIONS_FUNCSCHEMA}=P.{FUNCPARMS_FUNCSCHEMA} AND "
    "F.{FUNCTIONS_FUNCNAME}=P.{FUNCPARMS_FUNCNAME} FOR READ ONLY";

constexpr const char* kTableSpace =
    "SELECT {TABLESPACES_DATATYPE} FROM {SCHEMA}.{TABLESPACES} WHERE {TABLESPACES_TBSPACE}=? FOR READ ONLY";

// Counts table spaces that have both the name and the node group; an unknown table space gives 0
// in the same way as one that lies in another group.
constexpr const char* kInNodeGroup =
    "SELECT COUNT(*)FROM {SCHEMA}.{TABLESPACES} TS WHERE TS.{TABLESPACES_TBSPACE}=? AND "
    "TS.{TABLESPACES_NGNAME} =? FOR READ ONLY";

// Each data partition of the table names its table space, each table space
// its node group, and the group's definition its partitions.
constexpr const char* kNodeInfo =
    "SELECT distinct NGD.{NODEGROUPDEF_NODENUM},NGD.{NODEGROUPDEF_NGNAME},TS.{TABLESPACES_TBSPACE} FROM "
    "{SCHEMA}.{NODEGROUPDEF} NGD,{SCHEMA}.{TABLESPACES} TS,{SCHEMA}.{TABLES} T, {SCHEMA}.{DATAPARTITIONS} DP "
    "WHERE NGD.{NODEGROUPDEF_NGNAME}=TS.{TABLESPACES_NGNAME} AND "
    "DP.{DATAPARTITIONS_TBSPACEID}=TS.{TABLESPACES_TBSPACEID} AND "
    "DP.{DATAPARTITIONS_TABSCHEMA}=T.{TABLES_TABSCHEMA} "
    "AND DP.{DATAPARTITIONS_TABNAME}=T.{TABLES_TABNAME} AND T.{TABLES_TABSCHEMA}=? AND T.{TABLES_TABNAME}=? "
    "FOR "
    "READ ONLY";

// Runs `body` under the operation's trace guard; an exception leaving it
// is 103.
template <class Body>
unsigned checked(uint64_t probe, TvxError& error, Body body) {
    // The guard and the try block live here, so that a check's lambda holds only its question and
    // decision and may return from any point.
    uint32_t rc = 0;
    TvxFunctionTrace trace(probe, rc);
    try {
        // An error code returned by the body passes through unchanged; only an exception is turned
        // into a code here.
        rc = body();
    } catch (...) {
        // Catches everything, so no exception raised inside a check's body reaches the caller.
        rc = failInternal(error, probe, kPointCaught, TvxExceptionCaughtText);
    }
    return rc;
}

// A count of exactly one is 0; no row, any other count or a failed step 1.
unsigned exactlyOne(Question& question, std::initializer_list<tvxcat::Input> inputs, TvxError& error) {
    // A count of 0 or 2 gives 1 without adding an error, while a failed step leaves its own. The
    // error object is thus the only way for a caller to tell "not there" from "could not ask".
    TvxCLIInteger count(error);
    bool found = false;
    if (question.ask(inputs, {&count}, found, error) != 0 || !found) return 1;
    return count.getValue() == 1 ? 0 : 1;
}

}  // namespace

// Returns 0 when the schema exists. checkTabCreateAuthority takes any other value as a missing
// schema and goes on to the implicit-schema test.
unsigned TvxXDQCatalog::checkIndexSchemaExistance(const std::string& schema, TvxError& error) {
    return checked(kProbeSchema, error, [&]() -> unsigned {
        Question question(*this, kSchema);
        bool found = false;
        // The conditional covers the whole conjunction: 0 needs both a successful question and a
        // row.
        return question.ask({{SCHEMATA_SCHEMANAME, schema}}, {}, found, error) == 0 && found ? 0 : 1;
    });
}

unsigned TvxXDQCatalog::checkTable(const std::string& schema, const std::string& tableName, bool& exists,
                                   unsigned char& type, TvxError& error) {
    // Cleared before the guarded part, so that it is false even when an exception ends the check
    // before the question is asked.
    exists = false;
    return checked(kProbeTable, error, [&]() -> unsigned {
        // Buffers are declared before the question here and in the other checks, so that the
        // question, which is given their addresses, is destroyed first.
        TvxCLIChar value(1, error);
        Question question(*this, kTable);
        // A missing table is no error: the check returns 0 with exists false and type unchanged.
        // Callers must test exists before they use type.
        if (const unsigned rc = question.ask({{TABLES_TABSCHEMA, schema}, {TABLES_TABNAME, tableName}},
                                             {&value}, exists, error);
            rc != 0 || !exists)
            return rc;
        // Guards the read of the first character below. A null or a length other than 1 is an
        // internal error, and exists stays true because the row was found.
        if (value.isNull() || value.getLength() != 1)
            return failInternal(error, kProbeTable, 1, value.getLength());
        type = value.getValue()[0];
        return 0;
    });
}

// The caller names the column first; the markers take it last.
unsigned TvxXDQCatalog::checkColumn(const std::string& columnName, const std::string& tableSchema,
                                    const std::string& tableName, TvxError& error) {
    // The count runs over the named object and all base objects behind it. For an alias without
    // column entries over a table that has the column, it is 0 + 1 = 1 and the check succeeds; a
    // column found on two levels gives 2 and fails.
    return checked(kProbeColumn, error, [&]() -> unsigned {
        Question question(*this, kColumn);
        return exactlyOne(
            question,
            {{COLUMNS_TABSCHEMA, tableSchema}, {COLUMNS_TABNAME, tableName}, {COLUMNS_COLNAME, columnName}},
            error);
    });
}

unsigned TvxXDQCatalog::checkProcedure(const std::string& procedureSchema, const std::string& specificName,
                                       TvxError& error) {
    return checked(kProbeProcedure, error, [&]() -> unsigned {
        Question question(*this, kProcedure);
        return exactlyOne(question,
                          {{PROCEDURES_PROCSCHEMA, procedureSchema}, {PROCEDURES_SPECIFICNAME, specificName}},
                          error);
    });
}

unsigned TvxXDQCatalog::checkUDF(const std::string& functionSchema, const std::string& functionName,
                                 TvxError& error) {
    return checked(kProbeUDF, error, [&]() -> unsigned {
        Question question(*this, kUDF);
        return exactlyOne(
            question, {{FUNCTIONS_FUNCSCHEMA, functionSchema}, {FUNCTIONS_FUNCNAME, functionName}}, error);
    });
}

unsigned TvxXDQCatalog::getFunctionReturnType(const std::string& functionSchema,
                                              const std::string& functionName, std::string& typeSchema,
                                              std::string& typeName, int* length, bool& isBinary,
                                              TvxError& error) {
    return checked(kProbeReturnType, error, [&]() -> unsigned {
        // The two text buffers take their widths from the connected server's variant. The four
        // buffers follow the select list: type schema, type name, length, code page.
        TvxCLIVarchar schemaValue(ivColumnLength[DATATYPES_TYPESCHEMA], error);
        TvxCLIVarchar nameValue(ivColumnLength[DATATYPES_TYPENAME], error);
        TvxCLIInteger lengthValue(error);
        TvxCLIInteger codePage(error);
        Question question(*this, kReturnType);
        bool found = false;
        if (const unsigned rc =
                question.ask({{FUNCTIONS_FUNCSCHEMA, functionSchema}, {FUNCTIONS_FUNCNAME, functionName}},
                             {&schemaValue, &nameValue, &lengthValue, &codePage}, found, error);
            rc != 0)
            return rc;
        // Unlike checkTable, a missing function is an error here, because there would be no type
        // to return. Only the first row is used if there are several.
        if (!found)
            return fail(error, 131, kProbeReturnType, 1, Record::Trace, {functionSchema, functionName});
        // Nothing is written to the caller's variables before a row has been found, so after a
        // failed question or error 131 they still hold their old values.
        typeSchema = reinterpret_cast<const char*>(schemaValue.getValue());
        typeName = reinterpret_cast<const char*>(nameValue.getValue());
        // A caller that does not need the length passes null.
        if (length != nullptr) *length = lengthValue.getValue();
        // Code page 0 marks data without a character encoding. A code page of 1208, for example,
        // gives false.
        isBinary = codePage.getValue() == 0;
        return 0;
    });
}

unsigned TvxXDQCatalog::checkTableSpace(const std::string& tableSpace, TvxError& error) {
    return checked(kProbeTableSpace, error, [&]() -> unsigned {
        TvxCLIChar dataType(ivColumnLength[TABLESPACES_DATATYPE], error);
        Question question(*this, kTableSpace);
        bool found = false;
        if (const unsigned rc = question.ask({{TABLESPACES_TBSPACE, tableSpace}}, {&dataType}, found, error);
            rc != 0)
            return rc;
        // An unknown table space is 137 and one of an unsuitable type 138, so the caller can
        // report them apart.
        if (!found) return fail(error, 137, kProbeTableSpace, 1, Record::Trace, {tableSpace});
        const std::string type = textOf(dataType);
        // Only these two letters pass; any other value, an empty text included, is refused.
        if (type != "A" && type != "L")
            return fail(error, 138, kProbeTableSpace, 2, Record::Trace, {tableSpace});
        return 0;
    });
}

// The answer is in inNodeGroup, the return code only tells whether it could be obtained. On
// failure inNodeGroup is not set, so it must not be read.
unsigned TvxXDQCatalog::isTablespaceInNodeGroup(const std::string& tableSpace, const std::string& nodeGroup,
                                                bool& inNodeGroup, TvxError& error) {
    return checked(kProbeInNodeGroup, error, [&]() -> unsigned {
        TvxCLIInteger count(error);
        Question question(*this, kInNodeGroup);
        bool found = false;
        if (const unsigned rc =
                question.ask({{TABLESPACES_TBSPACE, tableSpace}, {NODEGROUPDEF_NGNAME, nodeGroup}}, {&count},
                             found, error);
            rc != 0)
            return rc;
        // A count always gives a row.
        if (!found) return failInternal(error, kProbeInNodeGroup, 1, tableSpace);
        inNodeGroup = count.getValue() != 0;
        return 0;
    });
}

// The partitions are merged into the caller's list whatever the rows
// brought, so that it is sorted and free of duplicates on every return.
unsigned TvxXDQCatalog::getNodeInfo(const std::string& tableSchema, const std::string& tableName,
                                    std::vector<int32_t>& partitions, std::string& tableSpace,
                                    std::string& nodeGroup, TvxError& error) {
    return checked(kProbeNodeInfo, error, [&]() -> unsigned {
        TvxCLIInteger partition(error);
        TvxCLIVarchar group(ivColumnLength[NODEGROUPDEF_NGNAME], error);
        TvxCLIVarchar space(ivColumnLength[TABLESPACES_TBSPACE], error);
        Question question(*this, kNodeInfo);
        bool found = false;
        // Fetches the first row into the three buffers. rc is not constant here because the loop
        // goes on to update it with each further fetch.
        unsigned rc = question.ask({{TABLES_TABSCHEMA, tableSchema}, {TABLES_TABNAME, tableName}},
                                   {&partition, &group, &space}, found, error);
        // The error does not return at once, so that the caller's list is still sorted and cleared
        // of duplicates below.
        if (rc == 0 && !found)
            rc = fail(error, 135, kProbeNodeInfo, 1, Record::Trace, {tableSchema, tableName});
        // Each pass uses the row already in the buffers and then fetches the next. When the rows
        // name several table spaces or groups, the caller receives those of the last row read.
        while (rc == 0 && found) {
            tableSpace = textOf(space);
            nodeGroup = textOf(group);
            partitions.push_back(partition.getValue());
            // A failed fetch ends the loop with its code; the partitions read before it stay in
            // the list.
            rc = question.next(found, error);
        }
        // Sorting must come first, as std::unique drops only neighbouring equals. A list holding 2
        // that receives 1, 0 and 1 becomes 0, 1, 1, 2 and then 0, 1, 2. Such repeats can occur
        // because the statement's distinct applies to partition, group and table space together.
        std::sort(partitions.begin(), partitions.end());
        partitions.erase(std::unique(partitions.begin(), partitions.end()), partitions.end());
        return rc;
    });
}
