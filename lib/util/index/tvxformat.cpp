// The document format table: every row of XDQEXT.TFORMATS read once at
// construction, in the database's order, then the rows this object
// inserted. A row joins the table in memory only once its insert
// succeeded, so a lookup never finds a format the catalog lacks; the
// insert does not commit, so that enabling a database stays one unit of
// work that a failure can still roll back whole.
#include <new>

#include "tvxcli_fail.h"
#include "tvxformats.h"
#include "tvxixdef_steps.h"

using tvxcli::holdsError;
using tvxixdef::bindColumns;
using tvxixdef::bindParameters;
using tvxixdef::setText;

namespace {

constexpr uint64_t kProbeRead = 0x1B000A00;
constexpr uint64_t kProbeSearch = 0x1B000A01;
constexpr uint64_t kProbeCheck = 0x1B000A02;
constexpr uint64_t kProbeInsert = 0x1B000A03;

// Two blanks before the lower-case from.
const char* const kSelect =
    "SELECT \"SOURCEIDENTIFIER\",\"SOURCENAME\",\"TARGETIDENTIFIER\",\"FUNCTIONSCHEMA\",\"FUNCTIONNAME\"  "
    "from "
    "XDQEXT.\"TFORMATS\" for read only";
// The column order must match the list of host variables that insertRow binds.
const char* const kInsert =
    "INSERT INTO XDQEXT.\"TFORMATS\" "
    "(\"SOURCEIDENTIFIER\",\"SOURCENAME\",\"TARGETIDENTIFIER\",\"FUNCTIONSCHEMA\",\"FUNCTIONNAME\") "
    "VALUES(?,?,?,?,?)";

// Reads up to the terminator and doesn't look at the null indicator, so a null column has to be
// replaced before this is called, as the constructor's loop does.
std::string text(const TvxCLIVarchar& value) { return reinterpret_cast<const char*>(value.getValue()); }

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference. In
// each row source and target identifier are equal and no function is named.
const std::vector<TvxFormatRow>& tvxDefaultFormatRows() {
    static const std::vector<TvxFormatRow> rows = {
        {100000, "TEXT", 100000, "", ""}, {100001, "HTML", 100001, "", ""}, {100002, "XML", 100002, "", ""},
        {100003, "GPP", 100003, "", ""},  {100004, "INSO", 100004, "", ""},
    };
    return rows;
}

// Binds the five member host variables once; each fetch refills them and the loop copies them into
// a new row. A constructor has no return code, so the caller must look at error: after a failure
// the table holds just the rows read up to that point.
TvxFormatTable::TvxFormatTable(TvxCLIConnection& connection, TvxError& error)
    : ivSourceIdentifier(error),
      ivSourceName(30, error),
      ivTargetIdentifier(error),
      ivFunctionSchema(128, error),
      ivFunctionName(128, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeRead, rc);
    if (holdsError(error)) return;
    TvxCLISelectRowFetch select(connection, kSelect, error);
    if (holdsError(error)) return;
    rc = bindColumns(
        select, {&ivSourceIdentifier, &ivSourceName, &ivTargetIdentifier, &ivFunctionSchema, &ivFunctionName},
        error);
    if (rc == 0) rc = select.execute(error);
    bool end = false;
    while (rc == 0) {
        // The end must be tested before the host variables are used, since a fetch that finds no
        // row delivers nothing to copy.
        if ((rc = select.fetch(&end, error)) != 0 || end) break;
        // Null columns become 0 or an empty text, so the rows in memory have no null state. A row
        // "HTML" with null target and function columns is stored as target 0 and two empty names.
        if (ivTargetIdentifier.isNull()) rc = ivTargetIdentifier.setValue(0, error);
        if (rc == 0 && ivFunctionSchema.isNull()) rc = ivFunctionSchema.setValue("", 0, error);
        if (rc == 0 && ivFunctionName.isNull()) rc = ivFunctionName.setValue("", 0, error);
        if (rc != 0) break;
        try {
            ivRows.emplace_back(ivSourceIdentifier.getValue(), text(ivSourceName),
                                ivTargetIdentifier.getValue(), text(ivFunctionSchema), text(ivFunctionName));
        } catch (const std::bad_alloc&) {
            // Running out of memory gets its own error number. Either handler sets rc, which ends
            // the loop, and no exception leaves the constructor.
            rc = tvxcli::failInternal(error, 105, kProbeRead, 1);
        } catch (...) {
            rc = tvxcli::failInternal(error, 103, kProbeRead, 2);
        }
    }
}

TvxFormatTable::~TvxFormatTable() = default;

// Returns the first row with this identifier, or null without raising an error when there is none.
// The pointer leads into ivRows, so it must not be kept across an insertRow, whose push_back may
// move the rows.
const TvxFormatRow* TvxFormatTable::searchFormat(int32_t sourceIdentifier, TvxError& error) {
    const TvxFormatRow* found = nullptr;
    tvxcli::guarded(kProbeSearch, 1, error, [&]() -> unsigned {
        for (const TvxFormatRow& row : ivRows)
            if (row.getSourceIdentifier() == sourceIdentifier) {
                found = &row;
                break;
            }
        return 0;
    });
    return found;
}

// Looks a name up exactly, so "html" doesn't find "HTML". An unknown name returns 1 but raises no
// error and leaves sourceIdentifier as it was; the caller has to word its own message.
unsigned TvxFormatTable::checkFormat(const std::string& sourceName, int32_t& sourceIdentifier,
                                     TvxError& error) {
    return tvxcli::guarded(kProbeCheck, 1, error, [&]() -> unsigned {
        for (const TvxFormatRow& row : ivRows)
            if (row.getSourceName() == sourceName) {
                sourceIdentifier = row.getSourceIdentifier();
                return 0;
            }
        return 1;
    });
}

// Uses the same host variables as the constructor's read, whose statement is gone by now, and
// overwrites their contents. Values are set, then bound in the order of the insert's columns, then
// executed; each step runs only if the one before succeeded.
unsigned TvxFormatTable::insertRow(const TvxFormatRow& row, TvxCLIConnection& connection, TvxError& error) {
    return tvxcli::guarded(kProbeInsert, 1, error, [&]() -> unsigned {
        TvxCLIOtherStmt insert(connection, kInsert, error);
        if (holdsError(error)) return 1;
        unsigned rc = ivSourceIdentifier.setValue(row.getSourceIdentifier(), error);
        if (rc == 0) rc = setText(ivSourceName, row.getSourceName(), error);
        if (rc == 0) rc = ivTargetIdentifier.setValue(row.getTargetIdentifier(), error);
        if (rc == 0) rc = setText(ivFunctionSchema, row.getFunctionSchema(), error);
        if (rc == 0) rc = setText(ivFunctionName, row.getFunctionName(), error);
        if (rc == 0)
            rc = bindParameters(
                insert,
                {&ivSourceIdentifier, &ivSourceName, &ivTargetIdentifier, &ivFunctionSchema, &ivFunctionName},
                error);
        if (rc == 0) rc = insert.execute(error);
        if (rc == 0) ivRows.push_back(row);
        return rc;
    });
}
