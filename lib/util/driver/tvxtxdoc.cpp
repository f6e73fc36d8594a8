// TvxTextDocument: the values of one row of an indexed table, the text read
// inline or through its LOB locator once per row, and its conversion to
// UTF-8 for a CCSID that the index library does not take as it is.
//
// Locator states the document relies on (tvxcli.h): 1 after a fetch, 2 once
// the length is known, 4 once the data is read. A read that fails past
// state 1 frees the row's locator at once and leaves it in state 1, so that
// the next row is read as if nothing had happened. A commit or rollback of
// the connection frees every locator and puts it back to state 1.
#include <atomic>
#include <new>

#include "tvxcli_fail.h"
#include "tvxtxdoc.h"
#include "tvxutil.h"

using tvxcli::failInternal;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeConstruct = 0x1B000D00;
constexpr uint64_t kProbeRawText = 0x1B000D01;
constexpr uint64_t kProbeDocumentText = 0x1B000D02;
constexpr uint64_t kProbeFreeLocators = 0x1B000D03;
constexpr uint64_t kProbeSelectColumns = 0x1B000D04;
constexpr uint64_t kProbeBind = 0x1B000D05;

constexpr int32_t kUtf8 = 1208;
constexpr int32_t kUcs2 = 65500;
constexpr int32_t kBound = 1;

std::atomic<int32_t> maximumLobLength{TvxTextDocument::kMaximumLobLength};

}  // namespace

void TvxTextDocument::setMaximumLobLength(int32_t bytes) {
    maximumLobLength = bytes > 0 ? bytes : kMaximumLobLength;
}

TvxTextDocument::TvxTextDocument(TvxCLIConnection& connection,
                                 const TvxTextIndexExtendedInformation& information, TvxError& error)
    : ivBuffer(nullptr),
      ivKeyColumns(nullptr),
      ivResultColumns(nullptr),
      ivAttributeColumns(nullptr),
      ivInformation(&information),
      ivFormat(0),
      ivCcsid(0),
      ivLobDataRead(false),
      ivConverter(nullptr) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstruct, rc);
    rc = build(connection, error);
}

// The steps in order, each ending construction when the error object no
// longer reports success.
unsigned TvxTextDocument::build(TvxCLIConnection& connection, TvxError& error) {
    const TvxTextIndexExtendedInformation& ix = *ivInformation;
    ivBuffer = TvxCLIDataType::newCLIDataType(ix.getTextColumnDescription().asTvxCLITypeInfo(), connection,
                                              true, error);
    if (ivBuffer == nullptr || holdsError(error)) return 1;
    ivFormat = ix.getFormat();
    ivCcsid = ix.getCCSID();
    ivLanguage = ix.getLanguage();

    if (ix.indexOnView()) {
        const auto& description = static_cast<const TvxViewKeyDescription&>(ix.getKeyDescription());
        ivKeyColumns = new (std::nothrow) TvxViewKey(&description, connection, error);
        if (ivKeyColumns == nullptr) return failInternal(error, 105, kProbeConstruct, 2);
    } else {
        ivKeyColumns = new (std::nothrow) TvxPrimaryKey(&ix.getPrimaryKeyDescription(), connection, error);
        if (ivKeyColumns == nullptr) return failInternal(error, 105, kProbeConstruct, 3);
    }
    if (holdsError(error)) return 1;
    ivResultColumns = new (std::nothrow) TvxResultColumns(&ix.getResultTableDescription(), connection, error);
    if (ivResultColumns == nullptr) return failInternal(error, 105, kProbeConstruct, 4);
    if (holdsError(error)) return 1;
    ivAttributeColumns =
        new (std::nothrow) TvxAttributeColumns(&ix.getAttributeListDescription(), connection, error);
    if (ivAttributeColumns == nullptr) return failInternal(error, 105, kProbeConstruct, 5);
    if (holdsError(error)) return 1;

    bool isUCS2 = false;
    if (ix.isTextUCS2Type(connection, isUCS2, error) != 0) return 1;
    if (isUCS2) ivCcsid = kUcs2;
    if (ivCcsid != kUtf8 && !TvxUtilities::ccsidIsSupported(static_cast<uint32_t>(ivCcsid))) {
        ivConverter = new (std::nothrow) TvxDataConverter(static_cast<uint32_t>(ivCcsid), kUtf8, error);
        if (ivConverter == nullptr) return failInternal(error, 105, kProbeConstruct, 7);
        if (holdsError(error)) return 1;
    }
    return 0;
}

TvxTextDocument::~TvxTextDocument() {
    delete ivBuffer;
    delete ivKeyColumns;
    delete ivResultColumns;
    delete ivAttributeColumns;
    delete ivConverter;
}

unsigned TvxTextDocument::getSelectColumns(std::string& columns, TvxError&) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSelectColumns, rc);
    const TvxTextIndexExtendedInformation& ix = *ivInformation;
    columns += ix.getTextColumnDescription().ivColumnExpression;
    // The described lists, not the stored counts, decide: they are what the
    // values are made from and bound to.
    if (ix.getAttributeListDescription().getNumberOfColumns() > 0)
        columns += "," + ix.getAttributeExpressions();
    if (ix.getResultTableDescription().getNumberOfColumns() > 0)
        columns += "," + ix.getResultTableExpressions();
    return rc;
}

unsigned TvxTextDocument::bindOutputColumns(TvxCLISelectAbstractStmt& statement, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeBind, rc);
    if ((rc = ivBuffer->bindOutputColumn(&statement, error)) != 0) return rc;
    if ((rc = ivAttributeColumns->bindColumns(statement, error)) != 0) return rc;
    return rc = ivResultColumns->bindColumns(statement, error);
}

unsigned TvxTextDocument::readLob(TvxCLILobLocator& locator, TvxError& error) {
    unsigned rc = locator.determineLobLength(error);
    if (rc != 0) return rc;
    const int32_t length = locator.getLobLength();
    if (length < 0 || length > maximumLobLength.load())
        rc = failInternal(error, 105, kProbeRawText, 1);
    else
        rc = locator.getData(error);
    if (rc != 0) {
        // The row's locator is given up; the refusal stays the row's error.
        TvxError local;
        locator.ivState = kBound;
        locator.ivFreeLocatorStmt.execute(local);
    }
    return rc;
}

unsigned TvxTextDocument::getRawText(const char*& text, int32_t& length, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeRawText, rc);
    void* data = nullptr;
    int size = 0;
    if (ivBuffer->isNull()) {
        ivBuffer->getRawValue(&data, &size);
        text = static_cast<const char*>(data);
        length = 0;
        return rc;
    }
    if (!ivBuffer->isLocator()) {
        ivBuffer->getRawValue(&data, &size);
    } else {
        auto& locator = static_cast<TvxCLILobLocator&>(*ivBuffer);
        if (!ivLobDataRead) {
            if ((rc = readLob(locator, error)) != 0) return rc;
            ivLobDataRead = true;
        }
        locator.getLobRawValue(&data, &size);
    }
    text = static_cast<const char*>(data);
    length = size < 0 ? 0 : size;
    return rc;
}

unsigned TvxTextDocument::convert(const char*& text, int32_t& length, TvxError& error) {
    if (ivCcsid == kUtf8 || length <= 0) return 0;
    const unsigned rc = ivConverter->convertData(static_cast<size_t>(length), text, error);
    if (rc != 0) return rc;
    text = reinterpret_cast<const char*>(ivConverter->getTargetData());
    length = static_cast<int32_t>(ivConverter->getTargetSize());
    return 0;
}

unsigned TvxTextDocument::getRawTextUTF8(const char*& text, int32_t& length, TvxError& error) {
    const unsigned rc = getRawText(text, length, error);
    return rc != 0 ? rc : convert(text, length, error);
}

unsigned TvxTextDocument::getDocumentText(const char*& pText, int32_t& pLength, uint32_t& pCcsid,
                                          TvxError& pError) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDocumentText, rc);
    if (ivConverter == nullptr) {
        pCcsid = static_cast<uint32_t>(ivCcsid);
        return rc = getRawText(pText, pLength, pError);
    }
    pCcsid = kUtf8;
    return rc = getRawTextUTF8(pText, pLength, pError);
}

unsigned TvxTextDocument::isTextEmpty(bool& empty, TvxError& error) {
    const char* text = nullptr;
    int32_t length = 0;
    const unsigned rc = getRawText(text, length, error);
    if (rc == 0) empty = length < 1;
    return rc;
}

unsigned TvxTextDocument::freeLocators(TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFreeLocators, rc);
    if (ivBuffer == nullptr || !ivBuffer->isLocator() || !ivLobDataRead) return rc;
    auto& locator = static_cast<TvxCLILobLocator&>(*ivBuffer);
    ivLobDataRead = false;
    // A commit or rollback since the read has ended the locator and put it
    // back to state 1; freeing it again would fail the next fetch.
    if (locator.ivState == kBound) return rc;
    locator.ivState = kBound;
    return rc = locator.ivFreeLocatorStmt.execute(error);
}

unsigned TvxTextDocument::getRawKey(const char*& key, int32_t& length, TvxError&) const {
    key = reinterpret_cast<const char*>(ivKeyColumns->ivPackedKey.getValue());
    length = ivKeyColumns->ivPackedKey.getLength();
    return 0;
}
