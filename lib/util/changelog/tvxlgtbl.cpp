// The log table base: construction, the state check, the factory's choice
// of variant, and the reading and counting of pending changes that every
// variant shares.
#include "tvxlgtbl.h"

#include <atomic>
#include <new>
#include <type_traits>

#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxlgcfg.h"
#include "tvxlgtb1.h"
#include "tvxlgtb3.h"
#include "tvxlgtb4.h"
#include "zol_assert.h"

using tvxcli::delimitedIdentifier;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeConstructInformation = 0x1B000088;  // 136
constexpr uint64_t kProbeConstructDefinition = 0x1B000089;   // 137
constexpr uint64_t kProbeDestruct = 0x1B00008A;              // 138
constexpr uint64_t kProbeNumberOfRows = 0x1B00008B;          // 139
constexpr uint64_t kProbePrepareForFetch = 0x1B00008C;       // 140
constexpr uint64_t kProbeFetchRelevantRow = 0x1B00008D;      // 141
constexpr uint64_t kProbeSkipToNextKey = 0x1B00008E;         // 142
constexpr uint64_t kProbeTotalNumberOfRows = 0x1B000483;     // 1155

const char* const kModule = "tvxlgtbl";
constexpr uint16_t kRowsPerBlock = 100;

// The two capture flags of a record, which it keeps for the factory alone.
struct CaptureFlags : TvxTextIndexDefinition {
    static bool replicationCapture(const TvxTextIndexDefinition& record) {
        return record.*(&CaptureFlags::ivReplicationCapture);
    }
    static bool remoteCapture(const TvxTextIndexDefinition& record) {
        return record.*(&CaptureFlags::ivRemoteSource);
    }
};

std::string qualifiedName(const std::string& schema, const std::string& name) {
    return delimitedIdentifier(schema) + "." + delimitedIdentifier(name);
}

TvxLogOperationId::TvxLogOperation operationOf(const TvxLogTableRow& row) {
    return row.getOperation()->getValue();
}

// The variant of `kind` built by `make`; a value outside the enumeration
// yields null, as an object that could not be made does.
template <class Make>
TvxLogTable* newVariant(TvxLogTable::TvxLogTableKind kind, Make make) {
    switch (kind) {
        case TvxLogTable::TvxLogTableKind::Classic:
            return make(static_cast<TvxLogTableClassic*>(nullptr));
        case TvxLogTable::TvxLogTableKind::CaptureXDQ:
            return make(static_cast<TvxLogTableCaptureXDQ*>(nullptr));
        case TvxLogTable::TvxLogTableKind::CaptureNonXDQ:
            return make(static_cast<TvxLogTableCaptureNonXDQ*>(nullptr));
        case TvxLogTable::TvxLogTableKind::CaptureFerrow:
            return make(static_cast<TvxLogTableCaptureFerrow*>(nullptr));
        case TvxLogTable::TvxLogTableKind::CaptureGRefresh:
            return make(static_cast<TvxLogTableCaptureGRefresh*>(nullptr));
    }
    return nullptr;
}

}  // namespace

TvxLogTable::TvxLogTableKind TvxLogTable::chooseLogTableKind(bool replicationCapture, bool remoteCapture,
                                                             const std::string& serverType) {
    if (!replicationCapture) return TvxLogTableKind::Classic;
    const bool ferrow = serverType == cvServerTypeFerrow;
    const bool gRefresh = serverType == cvServerTypeGRefresh;
    if (!remoteCapture) return TvxLogTableKind::CaptureXDQ;
    if (!ferrow && !gRefresh && serverType.compare(0, 3, "XDQ") == 0) return TvxLogTableKind::CaptureXDQ;
    if (ferrow) return TvxLogTableKind::CaptureFerrow;
    if (gRefresh) return TvxLogTableKind::CaptureGRefresh;
    return TvxLogTableKind::CaptureNonXDQ;
}

TvxLogTable* TvxLogTable::newTvxLogTable(const TvxTextIndexExtendedInformation& information,
                                         int32_t commitCount, TvxCLIConnection& connection, TvxError& error) {
    const TvxLogTableKind kind =
        chooseLogTableKind(CaptureFlags::replicationCapture(information),
                           CaptureFlags::remoteCapture(information), information.getServerType());
    return newVariant(kind, [&](auto* variant) -> TvxLogTable* {
        using Variant = std::remove_pointer_t<decltype(variant)>;
        return new (std::nothrow) Variant(information, commitCount, connection, error);
    });
}

TvxLogTable* TvxLogTable::newTvxLogTable(const TvxTextIndexDefinition& definition,
                                         TvxCLIConnection& connection, TvxError& error) {
    const TvxLogTableKind kind =
        chooseLogTableKind(CaptureFlags::replicationCapture(definition),
                           CaptureFlags::remoteCapture(definition), definition.getServerType());
    return newVariant(kind, [&](auto* variant) -> TvxLogTable* {
        using Variant = std::remove_pointer_t<decltype(variant)>;
        return new (std::nothrow) Variant(definition, connection, error);
    });
}

TvxLogTable::TvxLogTable(const TvxTextIndexExtendedInformation& information, TvxCLIConnection& connection,
                         TvxError& error)
    : ivTextIndexExtendedInformation(&information),
      ivTextIndexDefinition(&information),
      ivConnection(&connection),
      ivKeyDescription(&information.getKeyDescription()),
      ivLogTableName(qualifiedName(information.getLogTableSchema(), information.getLogTableName())),
      ivAuxLogTableName(qualifiedName(information.getAuxLogTableSchema(), information.getAuxLogTableName())),
      ivState(0) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructInformation, rc);
    ivCurrentKey = new (std::nothrow) TvxKeyColumns(ivKeyDescription, connection, error);
    if (ivCurrentKey == nullptr) {
        error.setTvxError(105, kProbeConstructInformation, 1);
        error.trace(false);
        rc = 1;
    }
}

TvxLogTable::TvxLogTable(const TvxTextIndexDefinition& definition, TvxCLIConnection& connection, TvxError&)
    : ivTextIndexDefinition(&definition),
      ivConnection(&connection),
      ivLogTableName(qualifiedName(definition.getLogTableSchema(), definition.getLogTableName())),
      ivAuxLogTableName(qualifiedName(definition.getAuxLogTableSchema(), definition.getAuxLogTableName())),
      ivState(3) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeConstructDefinition, rc);
}

// The statement before the rows it is bound to.
TvxLogTable::~TvxLogTable() {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeDestruct, rc);
    delete ivCurrentKey;
    delete ivFetchStmt;
    delete ivLogEntry;
    delete ivLogEntryDelete;
    delete ivFirstId;
    delete ivLastId;
}

namespace {
std::atomic<TvxLogTable::AllocationRefusal> allocationRefusal{nullptr};
}  // namespace

void* TvxLogTable::operator new(std::size_t size) { return ::operator new(size); }

void* TvxLogTable::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    const AllocationRefusal refusal = allocationRefusal.load();
    if (refusal != nullptr && refusal(size)) return nullptr;
    return ::operator new(size, std::nothrow);
}

void TvxLogTable::operator delete(void* memory) noexcept { ::operator delete(memory); }

void TvxLogTable::operator delete(void* memory, const std::nothrow_t&) noexcept { ::operator delete(memory); }

void TvxLogTable::setAllocationRefusal(AllocationRefusal refusal) { allocationRefusal.store(refusal); }

unsigned TvxLogTable::checkState(bool condition, uint64_t probeId, TvxError& error) {
    if (condition) return 0;
    error.setTvxError(103, probeId, 1);
    error.addTrace(ivState);
    error.trace(false);
    return 1;
}

unsigned TvxLogTable::prepareForFetch(bool holdCursor, bool* pEndOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbePrepareForFetch, rc);
    if ((rc = checkState(ivState == 1, kProbePrepareForFetch, error)) != 0) return rc;
    return rc = openRange(holdCursor, pEndOfData, kProbePrepareForFetch, error);
}

unsigned TvxLogTable::openRange(bool holdCursor, bool* pEndOfData, uint64_t probe, TvxError& error) {
    unsigned rc = 0;
    if (ivLogEntry == nullptr) zol__assert("ivLogEntry", kModule, __LINE__);
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);

    std::string text = "SELECT ";
    if ((rc = ivLogEntry->getColumnList(text, error)) != 0) return rc;
    text += " FROM " + ivLogTableName + " WHERE ";
    if (ivFirstId != nullptr) text += ivFirstId->getWhereCondition(">") + " AND ";
    text += ivLastId->getWhereCondition("<=");
    // Each partition reads the rows stored on it.
    if (ivTextIndexExtendedInformation != nullptr && ivTextIndexExtendedInformation->indexOnBaseTable())
        text += " AND NODENUMBER(" + ivLogEntry->getOperation()->getColumnList("") + ")=CURRENT NODE";
    if ((rc = ivLogEntry->getOrderByClause(text, error)) != 0) return rc;
    text += " FOR READ ONLY";

    delete ivFetchStmt;
    ivFetchStmt = new (std::nothrow) TvxCLISelectBlockFetch(*ivConnection, text, error, kRowsPerBlock);
    if (ivFetchStmt == nullptr) {
        error.setTvxError(105, probe, 1);
        error.trace(false);
        return 1;
    }
    if (holdsError(error)) return 1;

    rc = ivLogEntry->bindOutput(*ivFetchStmt, error);
    if (rc == 0 && ivFirstId != nullptr) rc = ivFirstId->bindInputParm(*ivFetchStmt, error);
    if (rc == 0) rc = ivLastId->bindInputParm(*ivFetchStmt, error);
    if (rc == 0 && (ivCommitCount > 0 || holdCursor)) rc = ivFetchStmt->setCursorHoldOn(error);
    if (rc == 0) rc = ivFetchStmt->execute(error);
    ivRowsRead = 0;
    if (rc != 0) return rc;
    return readFirstRow(pEndOfData, error);
}

unsigned TvxLogTable::readFirstRow(bool* pEndOfData, TvxError& error) {
    ivEndOfData = false;
    const unsigned rc = ivFetchStmt->fetch(&ivEndOfData, error);
    ivKeyHandedOut = false;
    if (rc != 0) return rc;
    *pEndOfData = ivEndOfData;
    if (!ivEndOfData) {
        ivRowsRead = 1;
        ivState = 2;
        *ivCurrentKey = ivLogEntry->ivKeyColumns;
    }
    return rc;
}

// Iterative: a run of keys that yield nothing is passed in one call with
// constant depth and memory.
unsigned TvxLogTable::fetchRelevantRow(TvxLogTableRow*& row, bool* pEndOfData, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeFetchRelevantRow, rc);
    return rc = nextRelevantRow(row, pEndOfData, kProbeFetchRelevantRow, error);
}

unsigned TvxLogTable::nextRelevantRow(TvxLogTableRow*& row, bool* pEndOfData, uint64_t probe,
                                      TvxError& error) {
    unsigned rc = checkState(ivState == 2, probe, error);
    if (rc == 0 && ivKeyHandedOut) rc = skipToNextKey(nullptr, nullptr, error);
    for (;;) {
        if (ivEndOfData) {
            *pEndOfData = true;
            row = nullptr;
            ivState = 1;
        }
        if (rc != 0 || ivEndOfData) return rc;
        bool keyDone = false;
        if ((rc = decideKey(row, keyDone, probe, error)) != 0 || !keyDone) return rc;
    }
}

unsigned TvxLogTable::decideKey(TvxLogTableRow*& row, bool& keyDone, uint64_t probe, TvxError& error) {
    if (ivLogEntry == nullptr) zol__assert("ivLogEntry", kModule, __LINE__);
    switch (operationOf(*ivLogEntry)) {
        case TvxLogOperationId::TvxLogInsert:
        case TvxLogOperationId::TvxLogUpdate:
            ivKeyHandedOut = true;
            row = ivLogEntry;
            return 0;
        case TvxLogOperationId::TvxLogDelete: {
            if (ivLogEntryDelete == nullptr) zol__assert("ivLogEntryDelete", kModule, __LINE__);
            *ivLogEntryDelete = *ivLogEntry;
            int32_t deletes = 1;
            int32_t inserts = 0;
            if (const unsigned rc = skipToNextKey(&deletes, &inserts, error); rc != 0) return rc;
            ivKeyHandedOut = false;
            // As many deletes as inserts: the document came and went inside
            // the range.
            if (deletes == inserts) {
                keyDone = true;
                return 0;
            }
            row = ivLogEntryDelete;
            return 0;
        }
        default:
            error.setTvxError(237, probe, 1);
            addOperationInserts(error);
            error.trace(false);
            return 1;
    }
}

void TvxLogTable::addOperationInserts(TvxError& error) const {
    const TvxTextIndexDefinition& record =
        ivTextIndexExtendedInformation != nullptr ? *ivTextIndexExtendedInformation : *ivTextIndexDefinition;
    error.addMsgParameter(record.getLogTableSchema());
    error.addMsgParameter(ivTextIndexDefinition->getLogTableName());
    error.addMsgParameter(ivLogEntry->getOperation()->getValueAsString());
}

unsigned TvxLogTable::skipToNextKey(int32_t* pDeleteCount, int32_t* pInsertCount, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeSkipToNextKey, rc);
    if ((rc = checkState(ivState == 2, kProbeSkipToNextKey, error)) != 0) return rc;
    const bool counting = pDeleteCount != nullptr && pInsertCount != nullptr;
    const bool enteredOnNonDelete =
        ivLogEntry != nullptr && operationOf(*ivLogEntry) != TvxLogOperationId::TvxLogDelete;
    while (rc == 0 && !ivEndOfData) {
        if ((rc = ivFetchStmt->fetch(&ivEndOfData, error)) != 0 || ivEndOfData) break;
        ++ivRowsRead;
        if (ivLogEntry == nullptr) {
            error.setTvxError(103, kProbeSkipToNextKey, 1);
            error.trace(false);
            return rc = 1;
        }
        if (!ivCurrentKey->samePackedKey(ivLogEntry->ivKeyColumns)) {
            *ivCurrentKey = ivLogEntry->ivKeyColumns;
            break;
        }
        const TvxLogOperationId::TvxLogOperation operation = operationOf(*ivLogEntry);
        if (counting) {
            if (operation == TvxLogOperationId::TvxLogInsert) {
                ++*pInsertCount;
            } else if (operation == TvxLogOperationId::TvxLogDelete) {
                ++*pDeleteCount;
            } else if (operation != TvxLogOperationId::TvxLogUpdate) {
                error.setTvxError(237, kProbeSkipToNextKey, 2);
                addOperationInserts(error);
                error.trace(false);
                rc = 1;
            }
        }
        if (enteredOnNonDelete && operation == TvxLogOperationId::TvxLogDelete) ivDeleteSeen = true;
    }
    return rc;
}

unsigned TvxLogTable::countRows(const std::string& text, uint64_t probe, int32_t* pNumberOfRows,
                                TvxError& error, const std::function<unsigned(TvxCLIAbstractStmt&)>& bind) {
    TvxCLIInteger count(error);
    TvxCLISelectRowFetch select(*ivConnection, text, error);
    if (holdsError(error)) return 1;
    unsigned rc = count.bindOutputColumn(&select, error);
    if (rc == 0 && bind) rc = bind(select);
    if (rc == 0) rc = select.execute(error);
    bool endOfData = false;
    if (rc == 0) rc = select.fetch(&endOfData, error);
    if (rc != 0) return rc;
    if (endOfData) {
        error.setTvxError(103, probe, 1);
        error.trace(false);
        return 1;
    }
    if (pNumberOfRows == nullptr) zol__assert("pNumberOfRows", kModule, __LINE__);
    *pNumberOfRows = count.getValue();
    return 0;
}

// No partition filter: the count covers every partition.
unsigned TvxLogTable::countRange(int32_t* pNumberOfRows, uint64_t probe, TvxError& error) {
    if (ivLastId == nullptr) zol__assert("ivLastId", kModule, __LINE__);
    std::string text = "SELECT COUNT(*) FROM " + ivLogTableName + " WHERE ";
    if (ivFirstId != nullptr) text += ivFirstId->getWhereCondition(">") + " AND ";
    text += ivLastId->getWhereCondition("<=") + " FOR READ ONLY";
    return countRows(text, probe, pNumberOfRows, error, [&](TvxCLIAbstractStmt& select) {
        unsigned bound = ivFirstId != nullptr ? ivFirstId->bindInputParm(select, error) : 0;
        return bound != 0 ? bound : ivLastId->bindInputParm(select, error);
    });
}

unsigned TvxLogTable::getNumberOfRows(bool applyUpdateMinimum, int32_t* pNumberOfRows, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNumberOfRows, rc);
    if ((rc = checkState(ivState == 1, kProbeNumberOfRows, error)) != 0) return rc;
    rc = countRange(pNumberOfRows, kProbeNumberOfRows, error);
    if (rc == 0 && applyUpdateMinimum && *pNumberOfRows < ivTextIndexDefinition->getUpdateMinimum())
        *pNumberOfRows = 0;
    return rc;
}

unsigned TvxLogTable::getTotalNumberOfRows(int32_t* pNumberOfRows, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeTotalNumberOfRows, rc);
    return rc = countRows("SELECT COUNT(*) FROM " + ivLogTableName + " FOR READ ONLY ",
                          kProbeTotalNumberOfRows, pNumberOfRows, error, nullptr);
}
