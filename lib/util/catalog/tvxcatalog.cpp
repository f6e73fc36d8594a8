// TvxXDQCatalog and its two variants: the catalog names of both kinds of
// server as one table, the composition of statements from them, and the
// connection's catalog object (made on first use, deleted first).
//
// A name table row holds the enumerator, the workstation name and width and
// the mainframe name and width; a width of 0 is none. The rows stand in
// enumeration order, which the compiler checks.
#include <algorithm>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string_view>

#include "tvxcat.h"
#include "tvxcatalog_compose.h"
#include "tvxutil_fail.h"

using tvxutil::fail;
using tvxutil::Record;

namespace {

// Each probe goes to a function's trace guard. kProbeGetCatalog also goes into the errors
// getXDQCatalog raises, where the points 1 and 2 tell an unknown server from an object that could
// not be made.
constexpr uint64_t kProbeGetCatalog = 0x1B000011;
constexpr uint64_t kProbeWorkStation = 0x1B000158;
constexpr uint64_t kProbeTyne = 0x1B000159;

// The enumerator is kept as text because statement templates refer to a table by that spelling.
// The id is the index into ivTable.
struct TableNames {
    TvxXDQCatalog::CatalogTable id;
    const char* enumerator;
    const char* workStation;
    const char* mainframe;
};

// The enumerator names table and column together, since one column name can stand for different
// mainframe names: TABSCHEMA is CREATOR in the row TABLES_TABSCHEMA but TBCREATOR in
// COLUMNS_TABSCHEMA.
struct ColumnNames {
    TvxXDQCatalog::CatalogColumn id;
    const char* enumerator;
    const char* workStation;
    int32_t workStationWidth;
    const char* mainframe;
    int32_t mainframeWidth;
};

// #id makes the placeholder text from the enumerator itself, so the two spellings cannot drift
// apart; renaming an enumerator also means changing the templates that name it in braces.
#define TABLE(id, workStation, mainframe) \
    { TvxXDQCatalog::id, #id, workStation, mainframe }
#define COLUMN(id, workStation, workStationWidth, mainframe, mainframeWidth) \
    { TvxXDQCatalog::id, #id, workStation, workStationWidth, mainframe, mainframeWidth }

// The mainframe entries "INVALID" and "" are ordinary text to fillNames and compose. They are put
// into a statement like any other name, and no error is raised here for them.
constexpr TableNames kTables[] = {
    TABLE(TABLES, "TABLES", "SYSTABLES"),
    TABLE(COLUMNS, "COLUMNS", "SYSCOLUMNS"),
    TABLE(INDEXES, "INDEXES", "SYSINDEXES"),
    TABLE(INDEXCOLUSE, "INDEXCOLUSE", "INVALID"),
    TABLE(FUNCTIONS, "FUNCTIONS", "INVALID"),
    TABLE(FUNCPARMS, "FUNCPARMS", "INVALID"),
    TABLE(DATATYPES, "DATATYPES", "SYSDATATYPES"),
    TABLE(DBAUTH, "DBAUTH", "SYSDBAUTH"),
    TABLE(TABAUTH, "TABAUTH", "SYSTABAUTH"),
    TABLE(TABLESPACES, "TABLESPACES", "SYSTABLESPACE"),
    TABLE(NODEGROUPDEF, "NODEGROUPDEF", "INVALID"),
    TABLE(PROCEDURES, "PROCEDURES", "SYSROUTINES"),
    TABLE(TABOPTIONS, "TABOPTIONS", "INVALID"),
    TABLE(SERVERS, "SERVERS", "INVALID"),
    TABLE(SCHEMAAUTH, "SCHEMAAUTH", ""),
    TABLE(SCHEMATA, "SCHEMATA", ""),
    TABLE(DATAPARTITIONS, "DATAPARTITIONS", ""),
};

// The widths end up in ivColumnLength, from which checks such as getFunctionReturnType and
// getNodeInfo size their result buffers. Changing a width here therefore changes how much of a
// catalog value those checks can receive.
constexpr ColumnNames kColumns[] = {
    COLUMN(TABLES_TABSCHEMA, "TABSCHEMA", 128, "CREATOR", 8),
    COLUMN(TABLES_TABNAME, "TABNAME", 128, "NAME", 18),
    COLUMN(TABLES_TYPE, "TYPE", 1, "TYPE", 1),
    COLUMN(TABLES_BASE_TABSCHEMA, "BASE_TABSCHEMA", 128, "TBCREATOR", 8),
    COLUMN(TABLES_BASE_TABNAME, "BASE_TABNAME", 128, "TBNAME", 18),
    COLUMN(TABLES_TBSPACEID, "TBSPACEID", 0, "INVALID", 0),
    COLUMN(TABLES_DEFINER, "DEFINER", 128, "CREATEDBY", 8),
    COLUMN(COLUMNS_TABSCHEMA, "TABSCHEMA", 128, "TBCREATOR", 18),
    COLUMN(COLUMNS_TABNAME, "TABNAME", 128, "TBNAME", 18),
    COLUMN(COLUMNS_COLNAME, "COLNAME", 128, "NAME", 18),
    COLUMN(COLUMNS_KEYSEQ, "KEYSEQ", 0, "KEYSEQ", 0),
    COLUMN(COLUMNS_PARTKEYSEQ, "PARTKEYSEQ", 0, "KEYSEQ", 0),
    COLUMN(INDEXES_TABSCHEMA, "TABSCHEMA", 0, "TBCREATOR", 0),
    COLUMN(INDEXES_TABNAME, "TABNAME", 0, "TBNAME", 0),
    COLUMN(INDEXES_INDSCHEMA, "INDSCHEMA", 0, "CREATOR", 0),
    COLUMN(INDEXES_INDNAME, "INDNAME", 0, "NAME", 0),
    COLUMN(INDEXES_UNIQUERULE, "UNIQUERULE", 0, "UNIQUERULE", 0),
    COLUMN(FUNCTIONS_FUNCSCHEMA, "FUNCSCHEMA", 128, "", 0),
    COLUMN(FUNCTIONS_FUNCNAME, "FUNCNAME", 128, "", 0),
    COLUMN(FUNCPARMS_CODEPAGE, "CODEPAGE", 0, "", 0),
    COLUMN(FUNCPARMS_ROWTYPE, "ROWTYPE", 1, "", 0),
    COLUMN(FUNCPARMS_TYPESCHEMA, "TYPESCHEMA", 128, "", 0),
    COLUMN(FUNCPARMS_TYPENAME, "TYPENAME", 128, "", 0),
    COLUMN(FUNCPARMS_FUNCSCHEMA, "FUNCSCHEMA", 128, "", 0),
    COLUMN(FUNCPARMS_FUNCNAME, "FUNCNAME", 128, "", 0),
    COLUMN(FUNCTIONS_RETURN_TYPE, "RETURN_TYPE", 0, "", 0),
    COLUMN(DATATYPES_TYPESCHEMA, "TYPESCHEMA", 128, "SCHEMA", 8),
    COLUMN(DATATYPES_TYPENAME, "TYPENAME", 128, "NAME", 18),
    COLUMN(DATATYPES_LENGTH, "LENGTH", 0, "LENGTH", 0),
    COLUMN(DATATYPES_TYPEID, "TYPEID", 0, "DATATYPEID", 0),
    COLUMN(DBAUTH_DBADMAUTH, "DBADMAUTH", 1, "DBADMAUTH", 1),
    COLUMN(DBAUTH_GRANTEE, "GRANTEE", 128, "GRANTEE", 8),
    COLUMN(DBAUTH_IMPLSCHEMAAUTH, "IMPLSCHEMAAUTH", 1, "", 0),
    COLUMN(TABAUTH_GRANTEE, "GRANTEE", 128, "GRANTEE", 128),
    COLUMN(TABAUTH_TABSCHEMA, "TABSCHEMA", 128, "TCREATOR", 128),
    COLUMN(TABAUTH_TABNAME, "TABNAME", 128, "TTNAME", 128),
    COLUMN(TABAUTH_CONTROLAUTH, "CONTROLAUTH", 1, "CONTROLAUTH", 1),
    COLUMN(TABAUTH_INDEXAUTH, "INDEXAUTH", 1, "INDEXAUTH", 1),
    COLUMN(TABLESPACES_TBSPACE, "TBSPACE", 128, "NAME", 8),
    COLUMN(TABLESPACES_DATATYPE, "DATATYPE", 1, "INVALID", 1),
    COLUMN(TABLESPACES_NGNAME, "NGNAME", 128, "INVALID", 128),
    COLUMN(TABLESPACES_TBSPACEID, "TBSPACEID", 0, "INVALID", 0),
    COLUMN(NODEGROUPDEF_NODENUM, "NODENUM", 0, "INVALID", 0),
    COLUMN(NODEGROUPDEF_NGNAME, "NGNAME", 128, "INVALID", 128),
    COLUMN(PROCEDURES_PROCSCHEMA, "PROCSCHEMA", 128, "SCHEMA", 8),
    COLUMN(PROCEDURES_PROCNAME, "PROCNAME", 128, "NAME", 18),
    COLUMN(PROCEDURES_SPECIFICNAME, "SPECIFICNAME", 128, "SPECIFICNAME", 18),
    COLUMN(TABOPTIONS_TABSCHEMA, "TABSCHEMA", 128, "INVALID", 128),
    COLUMN(TABOPTIONS_TABNAME, "TABNAME", 128, "INVALID", 128),
    COLUMN(TABOPTIONS_OPTION, "OPTION", 128, "INVALID", 128),
    COLUMN(TABOPTIONS_SETTING, "SETTING", 255, "INVALID", 255),
    COLUMN(SERVERS_SERVERNAME, "SERVERNAME", 128, "INVALID", 128),
    COLUMN(SERVERS_SERVERTYPE, "SERVERTYPE", 30, "INVALID", 30),
    COLUMN(SERVERS_SERVERVERSION, "SERVERVERSION", 18, "INVALID", 18),
    COLUMN(SCHEMAAUTH_GRANTEE, "GRANTEE", 128, "", 0),
    COLUMN(SCHEMAAUTH_SCHEMANAME, "SCHEMANAME", 128, "", 0),
    COLUMN(SCHEMAAUTH_CREATEINAUTH, "CREATEINAUTH", 1, "", 0),
    COLUMN(SCHEMAAUTH_ALTERINAUTH, "ALTERINAUTH", 1, "", 0),
    COLUMN(SCHEMATA_SCHEMANAME, "SCHEMANAME", 128, "", 0),
    COLUMN(DATAPARTITIONS_TABSCHEMA, "TABSCHEMA", 128, "", 0),
    COLUMN(DATAPARTITIONS_TABNAME, "TABNAME", 128, "", 0),
    COLUMN(DATAPARTITIONS_TBSPACEID, "TBSPACEID", 0, "", 0),
    COLUMN(DATAPARTITIONS_LOWVALUE, "LOWVALUE", 512, "", 0),
    COLUMN(DATAPARTITIONS_HIGHVALUE, "HIGHVALUE", 512, "", 0),
};

#undef TABLE
#undef COLUMN

template <class Row, size_t N>
constexpr bool inEnumerationOrder(const Row (&rows)[N]) {
    // Row i must carry the enumerator of value i. If the rows for the values 3 and 4 were swapped,
    // the loop would stop at i = 3, where it finds 4, and the build would fail.
    for (size_t i = 0; i < N; ++i)
        if (static_cast<size_t>(rows[i].id) != i) return false;
    return true;
}
// The count and the order together prove that each enumerator has exactly one row, so fillNames
// leaves no slot unset. A new enumerator needs its row at the same position in the same change.
static_assert(std::size(kTables) == TvxXDQCatalog::kCatalogTables && inEnumerationOrder(kTables));
static_assert(std::size(kColumns) == TvxXDQCatalog::kCatalogColumns && inEnumerationOrder(kColumns));

// "Q" and the DBMS name of a workstation server.
constexpr std::string_view kWorkStationSignatures[] = {
    "QXDQ/VOSK",      "QXDQ/PELT64",     "QXDQ/NT",          "QXDQ/NT64",
    "QXDQ/SUN",       "QXDQ/SUN64",      "QXDQ/HPUX",        "QXDQ/HP64",
    "QXDQ/HPUX-IA64", "QXDQ/LINUX",      "QXDQ/LINUXPPC",    "QXDQ/LINUXPPC64",
    "QXDQ/LINUXIA64", "QXDQ/LINUXX8664", "QXDQ/LINUXKOLA64", "QXDQ/LINUXMIRE",
};
// Compared with the DBMS name as it is, without the "Q" that the workstation signatures carry.
constexpr std::string_view kMainframePrefix = "KDX";

// The only place where the two variants differ: each constructor calls it once with its own flag,
// and it replaces every placeholder value the base constructor left.
void fillNames(TvxXDQCatalog& catalog, bool mainframe) {
    catalog.ivSchema = mainframe ? "SYSTARQ" : "SYSCAT";
    for (const TableNames& t : kTables) catalog.ivTable[t.id] = mainframe ? t.mainframe : t.workStation;
    for (const ColumnNames& c : kColumns) {
        catalog.ivColumn[c.id] = mainframe ? c.mainframe : c.workStation;
        catalog.ivColumnLength[c.id] = mainframe ? c.mainframeWidth : c.workStationWidth;
    }
}

// Returns a reference into the catalog object, so the result depends on which variant filled it.
// SCHEMA is tested first because it has no row in either table. A misspelt name is found in
// neither loop and throws.
const std::string& member(const TvxXDQCatalog& catalog, std::string_view name) {
    if (name == "SCHEMA") return catalog.ivSchema;
    for (const TableNames& t : kTables)
        if (name == t.enumerator) return catalog.ivTable[t.id];
    for (const ColumnNames& c : kColumns)
        if (name == c.enumerator) return catalog.ivColumn[c.id];
    throw std::invalid_argument("no catalog name " + std::string(name));
}

// Null when the memory runs out.
template <class Variant>
TvxXDQCatalog* newCatalog(TvxCLIConnection& connection, TvxError& error) {
    // Memory can run out for the object or for the strings its constructor fills; in the second
    // case the new expression releases the object's storage itself. Any other exception passes
    // through to the caller of getXDQCatalog.
    try {
        return new Variant(connection, error);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Replaces each {NAME} by the catalog's own name and copies the rest unchanged. "FROM
// {SCHEMA}.{TABLES}" becomes "FROM SYSCAT.TABLES" for a workstation server and "FROM
// SYSTARQ.SYSTABLES" for a mainframe one.
std::string tvxcat::compose(const TvxXDQCatalog& catalog, const char* text) {
    std::string statement;
    std::string_view rest(text);
    for (size_t open; (open = rest.find('{')) != std::string_view::npos;) {
        // The search starts at the opening brace, so a closing brace before it stays ordinary
        // text.
        const size_t close = rest.find('}', open);
        if (close == std::string_view::npos) throw std::invalid_argument("unclosed catalog name");
        statement.append(rest.substr(0, open));
        // For "{SCHEMA}" with open = 0 and close = 7 this takes 6 characters from position 1.
        // Blanks inside the braces would count as part of the name and make member throw.
        statement += member(catalog, rest.substr(open + 1, close - open - 1));
        // Continues behind the closing brace in the template, not in the composed text, so an
        // inserted name is never searched for braces.
        rest.remove_prefix(close + 1);
    }
    statement.append(rest);
    return statement;
}

// Until a derived constructor calls fillNames, the schema is "UNDEFINED" and all widths are 0. An
// object of the base class alone therefore yields no usable statement.
TvxXDQCatalog::TvxXDQCatalog(TvxCLIConnection& connection, TvxError&)
    : ivConnection(connection), ivSchema("UNDEFINED"), ivColumnLength{} {}

TvxXDQCatalog::~TvxXDQCatalog() = default;

TvxXDQCatalogWorkStation::TvxXDQCatalogWorkStation(TvxCLIConnection& connection, TvxError& error)
    : TvxXDQCatalog(connection, error) {
    // rc is declared before the guard and so outlives it; the same order is needed wherever a
    // guard is given a result variable.
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeWorkStation, rc);
    fillNames(*this, false);
}

TvxXDQCatalogWorkStation::~TvxXDQCatalogWorkStation() = default;

TvxXDQCatalogTyne::TvxXDQCatalogTyne(TvxCLIConnection& connection, TvxError& error)
    : TvxXDQCatalog(connection, error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTyne, rc);
    fillNames(*this, true);
}

TvxXDQCatalogTyne::~TvxXDQCatalogTyne() = default;

// Exact and case-sensitive. A server of neither kind leaves no object, so
// that the next call asks again.
unsigned TvxCLIConnection::getXDQCatalog(TvxXDQCatalog*& catalog, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeGetCatalog, rc);
    // Once an object exists, the DBMS name is not looked at again. The choice of variant holds
    // until deleteXDQCatalog.
    if (ivCatalog == nullptr) {
        const std::string signature = "Q" + ivDBMSName;
        // The whole signature must match: "XDQ/NT" gives "QXDQ/NT" and is found, while "XDQ/NT4"
        // is not. A mainframe server needs only its first three characters to match, whatever
        // follows them.
        if (std::find(std::begin(kWorkStationSignatures), std::end(kWorkStationSignatures), signature) !=
            std::end(kWorkStationSignatures))
            ivCatalog = newCatalog<TvxXDQCatalogWorkStation>(*this, error);
        else if (std::string_view(ivDBMSName).substr(0, kMainframePrefix.size()) == kMainframePrefix)
            ivCatalog = newCatalog<TvxXDQCatalogTyne>(*this, error);
        else
            return rc = fail(error, 274, kProbeGetCatalog, 1, Record::TraceAndLog, {ivDBMSName});
        // Reached with null only when newCatalog ran out of memory. As after an unknown server,
        // the caller's pointer is left as it was and the next call tries again.
        if (ivCatalog == nullptr) return rc = fail(error, 105, kProbeGetCatalog, 2, Record::TraceAndLog);
    }
    // The connection keeps ownership: the caller must not delete the object, nor use it after
    // deleteXDQCatalog.
    catalog = ivCatalog;
    return rc;
}

// Does nothing when no object was made. Resetting the pointer makes a second call harmless and
// lets getXDQCatalog build a new object.
void TvxCLIConnection::deleteXDQCatalog() {
    delete ivCatalog;
    ivCatalog = nullptr;
}
