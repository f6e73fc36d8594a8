// The type and key information of the extended information: the base table
// behind the name given, the key columns of a view, and the types of the
// text, key, cache and attribute columns with the packed key length, found
// by preparing and describing selects over the table that never run.
#include <cctype>
#include <cstdio>
#include <memory>
#include <new>

#include "tvxcat.h"
#include "tvxcli_fail.h"
#include "tvxixdef_steps.h"
#include "tvxixex.h"
#include "tvxutil.h"

using tvxcli::holdsError;
using tvxutil::fail;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeTableInfo = 0x1B000320;
constexpr uint64_t kProbeViewKey = 0x1B000321;
constexpr uint64_t kProbeTypes = 0x1B000322;
constexpr uint64_t kProbeUCS2 = 0x1B000323;

// Used when the catalog reports no positive width for the definer column.
constexpr int32_t kDefinerWidth = 128;

// A select that is prepared and described only: 1 with `code` (traced, no
// inserts) when it cannot be prepared, 0 for no code (the statement layer's
// error stands).
unsigned prepareFailed(int code, TvxError& error) {
    if (!holdsError(error)) return 0;
    if (code != 0) fail(error, code, kProbeTypes, 1, Record::Trace);
    return 1;
}

// `count` new descriptions of type Column added to the list, then the list
// described from column 1 of the select.
template <class Column>
unsigned describeList(TvxColumnListDescription& list, int count, TvxCLISelectRowFetch& select,
                      TvxError& error) {
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<Column> column(new (std::nothrow) Column());
        if (!column) return fail(error, 105, kProbeTypes, 2, Record::TraceAndLog);
        if (list.add(column.get(), error) != 0) return 1;
        // The list owns the column once add has returned 0. Releasing it earlier would leak it on
        // a failed add; not releasing it would delete it twice.
        column.release();
    }
    // The select holds only this list's columns, so they start at position 1.
    int position = 1;
    return list.determineTypeInfos(select, position, error);
}

// The cast matters because isalnum is undefined for negative char values. Since $, #, @ and digits
// belong to a word, FROM$1 is one word and not the keyword FROM.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@';
}

}  // namespace

// Scans the text once and refuses statement separators, comment starts, unclosed quotes and the
// listed keywords in any letter case. Quoted parts are skipped whole, so UPPER("from") passes
// while (select 1) does not. An empty text passes; a caller that needs one must test for that
// itself.
bool TvxTextIndexExtendedInformation::isPlainExpression(const std::string& text) {
    static const char* const kRefused[] = {"SELECT", "VALUES", "WITH", "TABLE", "FROM", "LATERAL"};
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            // A quote inside is written twice.
            size_t j = i + 1;
            for (;; ++j) {
                // The text ended inside a quote, so where the quoted part stops is unknown.
                if (j >= text.size()) return false;
                if (text[j] == c) {
                    // In 'it''s' the quote at index 3 is followed by another, so both are skipped
                    // and the scan goes on to the closing quote at index 6.
                    if (j + 1 < text.size() && text[j + 1] == c) {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            i = j + 1;
        } else if (c == ';' || (c == '-' && i + 1 < text.size() && text[i + 1] == '-') ||
                   (c == '/' && i + 1 < text.size() && text[i + 1] == '*')) {
            // A single minus or slash does not come here: in A-B the minus falls to the last
            // branch and is passed over.
            return false;
        } else if (isWordCharacter(c)) {
            size_t j = i;
            std::string word;
            // Whole words are compared, in upper case: From is refused, FROMAGE passes.
            while (j < text.size() && isWordCharacter(text[j]))
                word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[j++])));
            for (const char* refused : kRefused)
                if (word == refused) return false;
            i = j;
        } else {
            ++i;
        }
    }
    return true;
}

// Has to run before checkAndFinalize, whose key lookup and selects use the table schema and name
// handled here.
unsigned TvxTextIndexExtendedInformation::getAdditionalTableInfo(TvxCLIConnection& connection,
                                                                 TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeTableInfo, rc);
    TvxXDQCatalog* catalog = nullptr;
    if ((rc = connection.getXDQCatalog(catalog, error)) != 0) return rc;
    const int32_t width = catalog->ivColumnLength[TvxXDQCatalog::TABLES_DEFINER];
    TvxCLIVarchar definer(width > 0 ? width : kDefinerWidth, error);
    if (holdsError(error)) return rc = 1;
    rc = catalog->getTableInfo(ALIASSCHEMA, ALIASNAME, TABLETYPE, definer, TABLESCHEMA, TABLENAME,
                               ivDataPartitioning, error);
    if (rc == 0) {
        const unsigned char* data = definer.getValue();
        // A definer that is NULL or has no buffer becomes an empty text, as a string must not be
        // built from a null pointer.
        ivTableDefiner =
            data == nullptr || definer.isNull() ? std::string() : reinterpret_cast<const char*>(data);
    }
    return rc;
}

// Key columns of a view are named by number, so no catalog is read: three columns give
// PK01,PK02,PK03. The caller must have created the view key description and emptied the
// partitioning names.
unsigned TvxTextIndexExtendedInformation::getViewKeyInfo(TvxCLIConnection&, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeViewKey, rc);
    assert(ivKeyDescription && "ivKeyDescription (tvxixex)");
    for (int j = 1; j <= ivKeyColumnsCount; ++j) {
        char name[16];
        // The limit of 62 columns is checked only after this method, so larger numbers can occur;
        // 100 gives PK100, and the buffer holds any int.
        std::snprintf(name, sizeof name, "PK%02d", j);
        std::unique_ptr<TvxViewKeyColumnDescription> column(new (std::nothrow)
                                                                TvxViewKeyColumnDescription(name));
        if (!column) return rc = fail(error, 105, kProbeViewKey, 1, Record::TraceAndLog);
        if (!ivPartitioningKeyNames.empty()) ivPartitioningKeyNames += ",";
        ivPartitioningKeyNames += name;
        if ((rc = ivKeyDescription->add(column.get(), error)) != 0) return rc;
        column.release();
    }
    return rc;
}

// Every expression is proved on the table before a row is written: each on
// its own, then all together. The texts of the cache columns, attributes
// and sort order run later in the update driver's statements, so they are
// held to plain expressions first.
unsigned TvxTextIndexExtendedInformation::getTypeInformation(TvxCLIConnection& connection, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeTypes, rc);
    const std::string& R = ivResultTableExpressions;
    const std::string& A = ivAttributeExpressions;
    const std::string& S = ivInitialSortOrder;
    // An empty cache text would select no column at all.
    if (isCacheable() && (R.empty() || !isPlainExpression(R)))
        return rc = fail(error, 205, kProbeTypes, 2, Record::Trace);
    // Attributes and sort order may be empty, and their steps are then skipped; a cacheable index
    // must have its cache text.
    if (!A.empty() && !isPlainExpression(A)) return rc = fail(error, 206, kProbeTypes, 2, Record::Trace);
    if (!S.empty() && !isPlainExpression(S)) return rc = fail(error, 208, kProbeTypes, 2, Record::Trace);

    const std::string F = " from " + delimited(getTableSchema()) + "." + delimited(getTableName());
    std::string T = delimited(getColumnName());
    const std::string function = getColumnFunctionSchemaDotName();
    // With a function the select describes the function's result instead of the column, so the XML
    // and binary tests in checkAndFinalize apply to that result.
    if (!getColumnFunctionName().empty()) {
        ivTextColumnDescription = TvxTextColumnDescription(getColumnName(), function);
        T = function + "(" + T + ")";
    }
    const std::string& K = ivKeyColumns;
    // Q gathers each part as it is proved and is prepared as a whole at the end.
    std::string Q = "select " + T + "," + K;
    {
        TvxCLISelectRowFetch select(connection, "select " + T + "," + K + F + " for read only", error);
        // rc still has its initial 1 here; after later steps it is 0, which is why the other
        // returns set it again.
        if (prepareFailed(0, error)) return rc;
        if ((rc = ivTextColumnDescription.determineTypeInfo(select, 1, error)) != 0) return rc;
        // The text column is column 1 of this select, so the key columns start at 2.
        int position = 2;
        if ((rc = ivKeyDescription->determineTypeInfos(select, position, error)) != 0) return rc;
    }
    {
        const std::string P = "SYSTARQ.PACK_TEXT_KEY(" + K + ")";
        Q += "," + P;
        TvxCLISelectRowFetch select(connection, "select " + P + F + " for read only", error);
        if (prepareFailed(0, error)) return rc = 1;
        TvxSQLTypeInfo packed;
        if ((rc = packed.determineTypeInfo(select, 1, error)) != 0) return rc;
        // The described length of the packed key is the largest it can take, so a key that is too
        // wide is refused with 110 before any row exists.
        if (packed.ivCLITypeInfo.octetLength > TvxKeyColumns::kPackedKeyLength)
            return rc = fail(error, 110, kProbeTypes, 1, Record::None, {getBaseSchema(), getBaseName()});
        // This value goes into the TTEXTINDEXES row and into the properties record.
        if ((rc = MAXIMUMKEYLENGTH.setValue(packed.ivCLITypeInfo.octetLength, error)) != 0) return rc;
    }
    if (isCacheable()) {
        Q += "," + R;
        TvxCLISelectRowFetch select(connection, "select " + R + F + " for read only", error);
        if (prepareFailed(205, error)) return rc = 1;
        rc = describeList<TvxResultColumnDescription>(ivResultTableDescription, ivResultTableExpressionsCount,
                                                      select, error);
        if (rc != 0) return rc;
    }
    if (!A.empty()) {
        Q += "," + A;
        TvxCLISelectRowFetch select(connection, "select " + A + F + " for read only", error);
        if (prepareFailed(206, error)) return rc = 1;
        rc = describeList<TvxAttributeColumnDescription>(ivAttributeListDescription,
                                                         ivAttributeExpressionsCount, select, error);
        if (rc != 0) return rc;
    }
    // The select list is complete at this point; anything added to Q later follows the table name.
    Q += F;
    if (!S.empty()) {
        // Only the preparation counts, so a constant stands in for the select list.
        TvxCLISelectRowFetch select(connection, "select 1 " + F + " order by " + S + " for read only", error);
        if (prepareFailed(208, error)) return rc = 1;
        Q += " order by " + S;
    }
    // With every part present Q reads: select text, key, packed key, cache columns, attributes
    // from the table order by the sort order for read only.
    Q += " for read only";
    TvxCLISelectRowFetch select(connection, Q, error);
    // Parts that each prepare alone can still fail together, which is reported as 256.
    if (prepareFailed(256, error)) return rc = 1;
    return rc = 0;
}

// A column that is not graphic is answered with false without asking for the database code page.
// The answer relies on the text column having been described before.
unsigned TvxTextIndexExtendedInformation::isTextUCS2Type(TvxCLIConnection& connection, bool& isUCS2,
                                                         TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeUCS2, rc);
    // Set first, so that the result is false on the early return and after a failed lookup as
    // well.
    isUCS2 = false;
    if (!ivTextColumnDescription.ivIsGraphic) return rc;
    uint32_t codePage = 0;
    if ((rc = databaseCodePage(connection, codePage, error)) != 0) return rc;
    isUCS2 = codePage == 954 || codePage == 964 || codePage == 1208;
    return rc;
}
