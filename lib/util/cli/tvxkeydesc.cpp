// TvxKeyDescription, TvxPrimaryKeyDescription and TvxViewKeyDescription: the
// comparison conditions, the packing function's argument list and the
// trigger comparison composed from the key columns (texts in tvxkeys.h).
//
// Each builder replaces its output first and, after a failure, leaves what
// it composed so far. A pending description, a missing column description,
// an unknown operator (looked at with the first column) and a text that
// cannot grow are 103, traced and logged.
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxkeys.h"

using namespace host::cli;
using tvxcli::failInternal;
using tvxcli::guarded;

namespace {

constexpr uint64_t kProbeCondition = 0x1B00016B;
constexpr uint64_t kProbeArguments = 0x1B00016C;
constexpr uint64_t kProbeTrigger = 0x1B00016D;
constexpr uint64_t kProbeOneOf = 0x1B00016E;

// The one ivState that the builders accept; any other is refused and handed to failState as the
// datum.
constexpr uint32_t kComplete = 1;
// The point given to guarded, kept apart from the points 1 to 3 that the builders use themselves.
constexpr uint64_t kPointCaught = 99;

// Both kinds of name pass through delimitedIdentifier, so no builder puts a bare column name into
// the SQL text.
std::string nameOf(const TvxSQLTypeInfo& column, bool useInternalNames) {
    return tvxcli::delimitedIdentifier(useInternalNames ? column.ivInternalColumnName
                                                        : column.ivColumnNameOrNumber);
}

unsigned refuseState(TvxError& error, uint64_t probe, uint32_t state) {
    return tvxcli::failState(error, probe, 1, static_cast<int32_t>(state));
}

}  // namespace

TvxKeyDescription::TvxKeyDescription() = default;
TvxKeyDescription::~TvxKeyDescription() = default;

// For columns A, B, C (delimiters left out) equal gives A=? AND B=? AND C=?, and lowerEqual gives
// A<? OR A=? AND (B<? OR B=? AND (C<=?)). The latter is the order of the key as a whole: a later
// column counts only where all earlier ones are equal. AND binds tighter than OR, so the first OR
// needs no parentheses of its own.
unsigned TvxKeyDescription::getComparisionCondition(TvxOperator op, bool useInternalNames,
                                                    std::string& condition, TvxError& error) const {
    return guarded(kProbeCondition, kPointCaught, error, [&] {
        condition.clear();
        if (ivState != kComplete) return refuseState(error, kProbeCondition, ivState);
        std::string closing;
        // Without columns the loop does not run, and the result is an empty condition with code 0;
        // a caller has to expect that before putting a keyword in front of it.
        for (size_t i = 0; i < ivColumns.size(); ++i) {
            const TvxSQLTypeInfo* column = ivColumns[i];
            if (column == nullptr) return failInternal(error, 103, kProbeCondition, 2);
            std::string c = nameOf(*column, useInternalNames);
            std::string m = "?";
            // SQL does not compare a distinct type with a plain value directly, so column and
            // marker are both cast to the base type.
            if (column->ivIsUDT) {
                c = "CAST (" + c + " AS " + column->ivUDTBaseType + ")";
                m = "CAST(? AS " + column->ivUDTBaseType + ")";
            }
            const bool last = i + 1 == ivColumns.size();
            if (op == equal) {
                if (i > 0) condition += " AND ";
                condition += c + "=" + m;
            } else if (op == lowerEqual && !last) {
                // The marker text appears twice here, so the column's value has to be bound twice.
                condition += c + "<" + m + " OR " + c + "=" + m + " AND (";
                closing += ')';
            } else if (op == lowerEqual) {
                // The last column closes all the parentheses opened before it; a single column has
                // none to close and gives A<=?.
                condition += c + "<=" + m + closing;
            } else {
                return tvxcli::failDatum(error, kProbeCondition, 3, static_cast<int32_t>(op));
            }
        }
        return 0u;
    });
}

// The column and marker texts of the equality, column by column.
unsigned TvxKeyDescription::getOneOfCondition(size_t count, bool useInternalNames, std::string& condition,
                                              TvxError& error) const {
    return guarded(kProbeOneOf, kPointCaught, error, [&] {
        condition.clear();
        if (ivState != kComplete) return refuseState(error, kProbeOneOf, ivState);
        if (ivColumns.empty()) return 0u;
        // With no set of values there is nothing to compare, and IN () is not valid SQL. A key
        // without columns has already been answered with an empty text.
        if (count < 1) return failInternal(error, 103, kProbeOneOf, 3);
        std::string one;
        // The inner call has put its failure in error already, so only the code is passed on. Its
        // success also shows that no column description is null, which the dereference below
        // relies on.
        if (getComparisionCondition(equal, useInternalNames, one, error) != 0) return 1u;
        if (ivColumns.size() == 1) {
            // C=M: the column's text, then n markers of its form.
            const TvxSQLTypeInfo& column = *ivColumns.front();
            // This has to be spelled exactly as in getComparisionCondition, because its length
            // decides how much is cut off next.
            const std::string marker = column.ivIsUDT ? "CAST(? AS " + column.ivUDTBaseType + ")" : "?";
            // The marker and the equals sign are cut from the end: A=? has three characters, less
            // one for the marker and one for the sign leaves A. With a count of 2 the result is A
            // IN (?,?).
            condition = one.substr(0, one.size() - marker.size() - 1) + " IN (";
            for (size_t i = 0; i < count; ++i) condition += (i == 0 ? "" : ",") + marker;
            condition += ")";
            return 0u;
        }
        // Columns A, B and a count of 2 give (A=? AND B=?) OR (A=? AND B=?), so the values are
        // bound set by set. There are no outer parentheses; a caller that adds an AND has to
        // supply them.
        for (size_t i = 0; i < count; ++i) condition += (i == 0 ? "(" : " OR (") + one + ")";
        return 0u;
    });
}

// A missing column description adds nothing here.
unsigned TvxKeyDescription::getParametersForTVX_ENCODE(bool useInternalNames, std::string& parameters,
                                                       TvxError& error) const {
    return guarded(kProbeArguments, kPointCaught, error, [&] {
        parameters.clear();
        if (ivState != kComplete) return refuseState(error, kProbeArguments, ivState);
        // The comma is switched on only after a column has been written, so a skipped one leaves
        // no stray comma, even at the start.
        const char* separator = "";
        for (const TvxSQLTypeInfo* column : ivColumns) {
            if (column == nullptr) continue;
            const std::string name = nameOf(*column, useInternalNames);
            parameters += separator;
            parameters += column->ivIsUDT ? " CAST(" + name + " AS " + column->ivUDTBaseType + ")" : name;
            separator = ",";
        }
        return 0u;
    });
}

TvxPrimaryKeyDescription::TvxPrimaryKeyDescription() = default;
TvxPrimaryKeyDescription::~TvxPrimaryKeyDescription() = default;

// Only VARCHAR and LONG VARCHAR compare their lengths: the host ignores
// their trailing blanks in "=", and a key that gained or lost one changed.
unsigned TvxPrimaryKeyDescription::getTriggerComparisionCondition(const std::string& newPrefix,
                                                                  const std::string& oldPrefix,
                                                                  std::string& condition,
                                                                  TvxError& error) const {
    return guarded(kProbeTrigger, kPointCaught, error, [&] {
        condition.clear();
        if (ivState != kComplete) return refuseState(error, kProbeTrigger, ivState);
        for (size_t i = 0; i < ivColumns.size(); ++i) {
            const TvxSQLTypeInfo* column = ivColumns[i];
            if (column == nullptr) return failInternal(error, 103, kProbeTrigger, 2);
            const std::string name = nameOf(*column, false);
            // Nothing is put between prefix and name, so the prefix has to bring its own dot: N.
            // and O. give N.A=O.A.
            std::string a = newPrefix + name;
            std::string b = oldPrefix + name;
            if (column->ivIsUDT) {
                a = " CAST(" + a + " AS " + column->ivUDTBaseType + ")";
                b = " CAST(" + b + " AS " + column->ivUDTBaseType + ")";
            }
            if (i > 0) condition += " AND ";
            condition += a + "=" + b;
            const int16_t type = column->ivCLITypeInfo.sqlType;
            // For a VARCHAR column A the text becomes N.A=O.A AND LENGTH(N.A)=LENGTH(O.A). A
            // distinct type has its cast inside LENGTH as well, since a and b already carry it.
            if (type == SQL_VARCHAR || type == SQL_LONGVARCHAR)
                condition += " AND LENGTH(" + a + ")=LENGTH(" + b + ")";
        }
        return 0u;
    });
}

TvxViewKeyDescription::TvxViewKeyDescription() = default;
TvxViewKeyDescription::~TvxViewKeyDescription() = default;
