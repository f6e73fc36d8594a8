// The column descriptions by role: what each is made with, and the type
// checks that follow a successful describing.
//
// role       accepted SQL types                              unnamed
// text       1 12 -1 -2 -3 -4 -95 -96 -97 -98 -99 -350 -370  not checked
// key        every type                                      not checked
// result     all but -98 -99 -350 (194)                      255, also after 194
// attribute  8 only (209)                                    204 for DOUBLE
//
// A column is unnamed when the host named it by its number (digits only, or
// nothing), as it names a select-list expression without a name. Refusals
// go to the trace only: the calling command picks the message.
#include <algorithm>
#include <initializer_list>

#include "tvxcli_identifier.h"
#include "tvxcolumns.h"
#include "tvxutil.h"

using namespace host::cli;

namespace {

// Unlike the failures of a block fetch or a column list, those recorded under these probes use
// point 1 for a refused type and point 2 for a missing name.
constexpr uint64_t kProbeAttribute = 0x1B000037;
constexpr uint64_t kProbeText = 0x1B000039;
constexpr uint64_t kProbeResult = 0x1B00003C;

bool isOneOf(int16_t code, std::initializer_list<int16_t> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Works on the name the describing delivered, so it is asked only after the base
// determineTypeInfo() succeeded. "3" counts as unnamed, "C3" does not.
bool isUnnamed(const TvxSQLTypeInfo& column) {
    return TvxUtilities::TvxIsInteger(column.ivColumnNameOrNumber);
}

// A type the role cannot serve: the type and the name as inserts.
unsigned refuseType(TvxError& error, int code, uint64_t probe, const TvxSQLTypeInfo& column) {
    // setTvxError() comes first because the inserts belong to the entry it makes. Their order,
    // type before name, is what a message text using them has to follow.
    error.setTvxError(code, probe, 1);
    error.addMsgParameter(column.ivTypeDefinition);
    error.addMsgParameter(column.ivColumnNameOrNumber);
    error.trace(false);
    return 1;
}

unsigned refuseUnnamed(TvxError& error, int code, uint64_t probe) {
    error.setTvxError(code, probe, 2);
    error.trace(false);
    return 1;
}

}  // namespace

// The base class is built before the members, so it takes the parameter and not ivColumnName,
// which does not exist yet. ivColumnName keeps the name without quotes.
TvxTextColumnDescription::TvxTextColumnDescription(const std::string& columnName,
                                                   const std::string& columnFunction)
    : TvxSQLTypeInfo(tvxcli::delimitedIdentifier(columnName)),
      ivColumnName(columnName),
      ivColumnFunction(columnFunction) {
    // Only the column name is delimited; the function goes into the text as given. Column A"B with
    // function UPPER becomes UPPER("A""B").
    if (!ivColumnFunction.empty()) ivColumnExpression = ivColumnFunction + "(" + ivColumnExpression + ")";
}

TvxTextColumnDescription::~TvxTextColumnDescription() = default;

unsigned TvxTextColumnDescription::determineTypeInfo(TvxCLISelectAbstractStmt& select, int position,
                                                     TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeText, rc);
    // On failure the type information cannot be relied on, so the type check is left out and the
    // base class's error stands.
    if ((rc = TvxSQLTypeInfo::determineTypeInfo(select, position, error)) != 0) return rc;
    if (!isOneOf(ivCLITypeInfo.sqlType,
                 {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY,
                  SQL_GRAPHIC, SQL_VARGRAPHIC, SQL_LONGVARGRAPHIC, SQL_BLOB, SQL_CLOB, SQL_DBCLOB, SQL_XML}))
        rc = refuseType(error, 194, kProbeText, *this);
    return rc;
}

TvxKeyColumnDescription::TvxKeyColumnDescription() = default;
TvxKeyColumnDescription::~TvxKeyColumnDescription() = default;

TvxPrimaryKeyColumnDescription::TvxPrimaryKeyColumnDescription(const std::string& columnName,
                                                               const std::string& internalColumnName) {
    // Stored without quotes, unlike the name of a text column, because getColumnNameList()
    // delimits the expression itself. A name K quoted here would come out there as """K""".
    ivColumnExpression = columnName;
    ivInternalColumnName = internalColumnName;
}

TvxPrimaryKeyColumnDescription::~TvxPrimaryKeyColumnDescription() = default;

TvxViewKeyColumnDescription::TvxViewKeyColumnDescription(const std::string& internalColumnName) {
    // No expression is set here, so a name list built from such columns has to ask for the
    // internal names.
    ivInternalColumnName = internalColumnName;
}

TvxViewKeyColumnDescription::~TvxViewKeyColumnDescription() = default;

TvxResultColumnDescription::TvxResultColumnDescription() = default;
TvxResultColumnDescription::TvxResultColumnDescription(const std::string& columnExpression)
    : TvxSQLTypeInfo(columnExpression) {}
TvxResultColumnDescription::~TvxResultColumnDescription() = default;

unsigned TvxResultColumnDescription::determineTypeInfo(TvxCLISelectAbstractStmt& select, int position,
                                                       TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeResult, rc);
    if ((rc = TvxSQLTypeInfo::determineTypeInfo(select, position, error)) != 0) return rc;
    // No return after a refused type: the name check below still runs. An unnamed CLOB expression
    // is therefore recorded first with 194 and then with 255, while the result is 1 either way.
    if (isOneOf(ivCLITypeInfo.sqlType, {SQL_DBCLOB, SQL_CLOB, SQL_BLOB}))
        rc = refuseType(error, 194, kProbeResult, *this);
    if (isUnnamed(*this)) rc = refuseUnnamed(error, 255, kProbeResult);
    return rc;
}

TvxAttributeColumnDescription::TvxAttributeColumnDescription() = default;
TvxAttributeColumnDescription::TvxAttributeColumnDescription(const std::string& columnExpression)
    : TvxSQLTypeInfo(columnExpression) {}
TvxAttributeColumnDescription::~TvxAttributeColumnDescription() = default;

unsigned TvxAttributeColumnDescription::determineTypeInfo(TvxCLISelectAbstractStmt& select, int position,
                                                          TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeAttribute, rc);
    if ((rc = TvxSQLTypeInfo::determineTypeInfo(select, position, error)) != 0) return rc;
    // Returns at once, so the name is looked at for DOUBLE columns only: an unnamed INTEGER gives
    // 209, an unnamed DOUBLE 204. The comparison is exact; other numeric types are refused as
    // well.
    if (ivCLITypeInfo.sqlType != SQL_DOUBLE) return rc = refuseType(error, 209, kProbeAttribute, *this);
    if (isUnnamed(*this)) rc = refuseUnnamed(error, 204, kProbeAttribute);
    return rc;
}
