// The document factories: the two select texts, the statement's binding in
// select-list order, the hold attribute, and the fetch with its commit
// interval and its rows delivered with a warning of class 01H.
#include <new>

#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxtxfac.h"
#include "tvxtxfac_block.h"

using tvxcli::delimitedIdentifier;
using tvxcli::failInternal;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeFetch = 0x1B000D10;
constexpr uint64_t kProbeIterator = 0x1B000D11;
constexpr uint64_t kProbeKeyConstruct = 0x1B000D12;
constexpr uint64_t kProbeNewSelect = 0x1B000D13;
constexpr uint64_t kProbeSelectKey = 0x1B000D14;
constexpr uint64_t kProbeCatalogTexts = 0x1B000D15;

// A row the host delivered with a warning of class 01H: an entry of the
// call-level kind, whatever its success bit says.
bool deliveredWithWarning(const TvxError& error) {
    const TvxErrorEntry& entry = error.currentEntry();
    // The success bit is masked out before the comparison, so an entry with both bits set still
    // qualifies. Of the state only three characters count: 01H52 passes, 01004 does not.
    if ((entry.kind & ~static_cast<int32_t>(TVX_ERROR_NONE)) != static_cast<int32_t>(TVX_ERROR_XDQ))
        return false;
    const char* state = entry.diag.sqlState;
    return state[0] == '0' && state[1] == '1' && state[2] == 'H';
}

}  // namespace

// The common part only stores its settings. Statement and document stay null until a derived
// constructor or a later call makes them, and fetch refuses to run without both. The information
// and the format table are kept by address and must outlive the factory.
TvxXDQFactoryTextDocument::TvxXDQFactoryTextDocument(TvxCLIConnection& connection,
                                                     const TvxTextIndexExtendedInformation& information,
                                                     TvxFormatTable& formatTable, bool callerFlag,
                                                     int32_t commitCount, TvxError&)
    : ivConnection(&connection),
      ivTableSchema(information.getTableSchema()),
      ivTableName(information.getTableName()),
      ivFormatTable(&formatTable),
      ivInformation(&information),
      ivCursorWithoutHold(callerFlag && commitCount == 0),
      ivCommitCount(commitCount),
      ivFetchCount(0),
      ivFirstFetch(true),
      ivSelectStatement(nullptr),
      ivTextDocument(nullptr) {}

// Deletes neither statement nor document: whether the document is owned differs between the
// derived classes, so each frees its own.
TvxXDQFactoryTextDocument::~TvxXDQFactoryTextDocument() = default;

// These expressions are put into the select text as they stand, so the constructors of that text
// call this first. The sort order is tested only on request, because only the iterator's select
// has an order by clause.
unsigned TvxXDQFactoryTextDocument::checkCatalogTexts(bool sortOrder, TvxError& error) const {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeCatalogTexts, rc);
    const TvxTextIndexExtendedInformation& ix = *ivInformation;
    const bool plain =
        TvxTextIndexExtendedInformation::isPlainExpression(ix.getAttributeExpressions()) &&
        TvxTextIndexExtendedInformation::isPlainExpression(ix.getResultTableExpressions()) &&
        (!sortOrder || TvxTextIndexExtendedInformation::isPlainExpression(ix.getInitialSortOrder()));
    if (!plain) rc = failInternal(error, 103, kProbeCatalogTexts, 1);
    return rc;
}

std::string TvxXDQFactoryTextDocument::tableReference() const {
    return delimitedIdentifier(ivTableSchema) + "." + delimitedIdentifier(ivTableName);
}

unsigned TvxXDQFactoryTextDocument::openCursor(TvxError& error) {
    // The hold attribute has to be on the statement before it is executed, since it decides how
    // the cursor is opened.
    if (!ivCursorWithoutHold) {
        const unsigned rc = ivSelectStatement->setCursorHoldOn(error);
        if (rc != 0) return rc;
    }
    return ivSelectStatement->execute(error);
}

// The counter restarts at 0: a commit before every (C + 1)-th fetch.
unsigned TvxXDQFactoryTextDocument::commitAtInterval(TvxError& error) {
    if (ivCommitCount <= 0) return 0;
    // With an ivCommitCount of 2, the first two fetches raise the counter to 1 and 2; the third
    // resets it to 0 and commits before its row is read. That third fetch is not counted itself,
    // so the next commit comes before the sixth.
    if (ivFetchCount + 1 <= ivCommitCount) {
        ++ivFetchCount;
        return 0;
    }
    ivFetchCount = 0;
    return ivConnection->commit(error) != 0 ? 1 : 0;
}

unsigned TvxXDQFactoryTextDocument::fetchRow(TvxCLISelectAbstractStmt& statement, TvxTextDocument& document,
                                             bool* endOfData, TvxError& error) {
    unsigned rc = statement.fetch(endOfData, error);
    // The document object is reused for every row. Without this reset, the next getRawText would
    // take the LOB data of the earlier row for that of the new one.
    document.ivLobDataRead = false;
    // Values with deferred binding need a second call, made only when a row was really delivered;
    // at the end of the data there is nothing to get.
    if (rc == 0 && statement.isDeferredBinding() && !*endOfData) rc = statement.fetchXML(error);
    return rc;
}

// Delivers the next row in the factory's single document, whose values the following fetch
// overwrites. At the end of the data the pointer may be set as well, so callers must test
// endOfData before they use it.
unsigned TvxXDQFactoryTextDocument::fetch(TvxTextDocument*& document, TvxTextDocumentFetchState* state,
                                          TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFetch, rc);
    document = nullptr;
    if (state == nullptr || ivSelectStatement == nullptr || ivTextDocument == nullptr)
        return rc = failInternal(error, 103, kProbeFetch, 1);
    // The previous row's locator is freed before the commit, which would end it anyway. If freeing
    // fails, the interval is still counted, but no row is fetched.
    rc = freePreviousLocator(error);
    if (commitAtInterval(error) != 0) rc = 1;
    return rc = fetchAfterInterval(rc, document, state, error);
}

unsigned TvxXDQFactoryTextDocument::freePreviousLocator(TvxError& error) {
    // Before the first fetch no row has been read, so there is no locator to free. The flag is
    // never set again, so with a factory by key the first fetch for a new key frees the locator of
    // the key before.
    if (!ivFirstFetch) return ivTextDocument->freeLocators(error);
    ivFirstFetch = false;
    return 0;
}

unsigned TvxXDQFactoryTextDocument::fetchAfterInterval(unsigned rc, TvxTextDocument*& document,
                                                       TvxTextDocumentFetchState* state, TvxError& error) {
    state->sqlWarning = false;
    if (rc == 0) {
        rc = fetchRow(*ivSelectStatement, *ivTextDocument, &state->endOfData, error);
        if (rc == 0) document = ivTextDocument;
    }
    if (rc != 0 && deliveredWithWarning(error)) {
        // The row is usable although rc stays nonzero. A caller must look at sqlWarning before it
        // treats the return as a failure, or it loses a row that was delivered.
        state->sqlWarning = true;
        document = ivTextDocument;
    }
    return rc;
}

// Opens one cursor over all rows of the table that the index covers. A constructor returns
// nothing, so failures show only in the error object; after an early return the statement may be
// null, and fetch then refuses.
TvxXDQFactoryTextDocumentByIterator::TvxXDQFactoryTextDocumentByIterator(
    TvxCLIConnection& connection, const TvxTextIndexExtendedInformation& information,
    TvxFormatTable& formatTable, bool callerFlag, int32_t commitCount, TvxError& error)
    : TvxXDQFactoryTextDocument(connection, information, formatTable, callerFlag, commitCount, error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeIterator, rc);
    ivTextDocument = new (std::nothrow) TvxTextDocument(connection, information, error);
    if (ivTextDocument == nullptr) {
        rc = failInternal(error, 105, kProbeIterator, 1);
        return;
    }
    if (holdsError(error) || checkCatalogTexts(true, error) != 0) return;

    std::string columns;
    if (ivTextDocument->getSelectColumns(columns, error) != 0) return;
    const TvxKeyDescription& key = information.getKeyDescription();
    std::string arguments, markers;
    if (key.getParametersForTVX_ENCODE(false, arguments, error) != 0) return;
    // The packed key comes after the text, attribute and result columns, and the plain key columns
    // follow it. The binding below must keep exactly this order, or values land in the wrong
    // buffers.
    columns += ",SYSTARQ.PACK_TEXT_KEY(" + arguments + ")";
    if (key.getColumnNameList(false, "", "", columns, markers, error) != 0) return;

    std::string text = "Select " + columns + " from " + tableReference();
    // On a base table each database partition reads only the rows stored on it, so that no row is
    // taken up by several partitions.
    if (information.indexOnBaseTable())
        text += " where nodenumber(" + delimitedIdentifier(information.getColumnName()) + ") = CURRENT NODE";
    const std::string sortOrder = information.getInitialSortOrder();
    if (!sortOrder.empty()) text += " order by " + sortOrder;
    text += " for read only";

    ivSelectStatement = new (std::nothrow) TvxCLISelectRowFetch(connection, text, error);
    if (ivSelectStatement == nullptr) {
        rc = failInternal(error, 105, kProbeIterator, 3);
        return;
    }
    if (holdsError(error)) return;
    TvxKeyColumns& keyColumns = keyColumnsOf(*ivTextDocument);
    if (ivTextDocument->bindOutputColumns(*ivSelectStatement, error) != 0 ||
        keyColumns.ivPackedKey.bindOutputColumn(ivSelectStatement, error) != 0 ||
        keyColumns.bindColumns(*ivSelectStatement, error) != 0 || holdsError(error))
        return;
    rc = openCursor(error);
}

TvxXDQFactoryTextDocumentByIterator::~TvxXDQFactoryTextDocumentByIterator() {
    // The statement goes first, as its columns are bound to buffers inside the document.
    delete ivSelectStatement;
    delete ivTextDocument;
}

// This form makes its own document and deletes it at the end. No select is built yet; that waits
// for the first key.
TvxXDQFactoryTextDocumentByKey::TvxXDQFactoryTextDocumentByKey(
    TvxCLIConnection& connection, const TvxTextIndexExtendedInformation& information,
    TvxFormatTable& formatTable, bool callerFlag, int32_t commitCount, TvxError& error)
    : TvxXDQFactoryTextDocument(connection, information, formatTable, callerFlag, commitCount, error),
      ivOwnsTextDocument(true) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeKeyConstruct, rc);
    ivTextDocument = new (std::nothrow) TvxTextDocument(connection, information, error);
    if (ivTextDocument == nullptr) rc = failInternal(error, 105, kProbeKeyConstruct, 1);
}

// This form borrows the caller's document. It is never deleted here and must live as long as the
// factory, whose statement is bound to its buffers.
TvxXDQFactoryTextDocumentByKey::TvxXDQFactoryTextDocumentByKey(
    TvxCLIConnection& connection, const TvxTextIndexExtendedInformation& information,
    TvxFormatTable& formatTable, bool callerFlag, int32_t commitCount, TvxTextDocument* document,
    TvxError& error)
    : TvxXDQFactoryTextDocument(connection, information, formatTable, callerFlag, commitCount, error),
      ivOwnsTextDocument(false) {
    ivTextDocument = document;
}

// The statement goes with the factory: statements here belong to their
// makers, and the connection only keeps their addresses.
TvxXDQFactoryTextDocumentByKey::~TvxXDQFactoryTextDocumentByKey() {
    ivBlock.reset();
    delete ivSelectStatement;
    if (ivOwnsTextDocument) delete ivTextDocument;
}

// Builds the select for one key with an equality condition on the key columns. The document's own
// key columns serve as input parameters, so a later key needs only new values in them and another
// execution, with no new text and no new binding.
unsigned TvxXDQFactoryTextDocumentByKey::newSelectStatement(const TvxFormatRow&, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeNewSelect, rc);
    if (ivTextDocument == nullptr) return rc = failInternal(error, 103, kProbeNewSelect, 1);
    if (checkCatalogTexts(false, error) != 0) return rc;
    std::string columns, condition;
    if (ivTextDocument->getSelectColumns(columns, error) != 0) return rc;
    if (ivInformation->getKeyDescription().getComparisionCondition(TvxKeyDescription::equal, false, condition,
                                                                   error) != 0)
        return rc;
    const std::string text =
        "Select " + columns + " from " + tableReference() + " where " + condition + " for read only";
    ivSelectStatement = new (std::nothrow) TvxCLISelectRowFetch(*ivConnection, text, error);
    if (ivSelectStatement == nullptr) return rc = failInternal(error, 105, kProbeNewSelect, 3);
    if (!holdsError(error) &&
        keyColumnsOf(*ivTextDocument).bindAsInputParameter(*ivSelectStatement, error) == 0 &&
        ivTextDocument->bindOutputColumns(*ivSelectStatement, error) == 0 && !holdsError(error))
        return rc = 0;
    // A statement half made is never executed by a later key.
    delete ivSelectStatement;
    // Null is the mark that the select has to be made again: newSelectKeyNotify tests this
    // pointer, and fetch refuses while it is null.
    ivSelectStatement = nullptr;
    return rc;
}

// An execution that failed may leave the cursor open (a warning comes with
// the execution on this host), and the statement would refuse every later
// key: it goes, and the next key makes it again.
unsigned TvxXDQFactoryTextDocumentByKey::newSelectKeyNotify(TvxError& error) {
    // The first key makes the statement and opens it through openCursor. Later keys only execute
    // it again, with the hold attribute it was given then.
    const unsigned rc = ivSelectStatement != nullptr ? ivSelectStatement->execute(error) : makeAndOpen(error);
    if (rc != 0) {
        delete ivSelectStatement;
        ivSelectStatement = nullptr;
    }
    return rc;
}

unsigned TvxXDQFactoryTextDocumentByKey::makeAndOpen(TvxError& error) {
    // The lookup comes before any SQL is built, so a document format without a row in the table
    // ends with error 147 and no statement.
    const TvxFormatRow* row = ivFormatTable->searchFormat(ivTextDocument->getFormat(), error);
    if (holdsError(error)) return 1;
    if (row == nullptr) {
        error.setTvxError(147, kProbeSelectKey, 1);
        error.addMsgParameter(ivTextDocument->getFormat());
        error.trace(false);
        return 1;
    }
    if (newSelectStatement(*row, error) != 0 || holdsError(error)) return 1;
    return openCursor(error);
}

unsigned TvxXDQFactoryTextDocumentByKey::setSelectKey(const TvxKeyColumns* key, TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeSelectKey, rc);
    if (key == nullptr || ivTextDocument == nullptr) return rc = failInternal(error, 103, kProbeSelectKey, 2);
    try {
        // The values are copied into the existing key columns instead of replacing the object,
        // because the statement is bound to these very buffers. If the copy throws, its error is
        // passed on and the select is not executed with a half-set key.
        keyColumnsOf(*ivTextDocument) = *key;
    } catch (const TvxErrorThrowable& thrown) {
        error = thrown;
        return rc;
    }
    return rc = newSelectKeyNotify(error);
}
