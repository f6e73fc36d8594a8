// The index-library error conversion of the driver and the check whether
// the indexed table has a row on this partition.
#include "host/host_paths.h"
#include "tvxcli_fail.h"
#include "tvxcli_identifier.h"
#include "tvxftidx.h"
#include "tvxixdef.h"

using tvxcli::delimitedIdentifier;
using tvxcli::holdsError;

namespace {

constexpr uint64_t kProbeHandlePx5 = 0x1B000C00;
constexpr uint64_t kProbeNodeEmpty = 0x1B000C01;

// The bytes of the selected value are never looked at.
constexpr int32_t kProbeValueLength = 254;

// Both reasons leave the switch of handlePx5Error and share the 105 exit below it.
bool outOfMemory(DuvEnReasonCode reason) {
    return reason == DuvEnReasonCode_Out_of_memory || reason == DuvEnReasonCode_Xmlparser_no_memory;
}

}  // namespace

// Returns 0 when the caller may go on and 1 with the failure left in error. What is tolerated is
// traced and then reset, so a 0 after a traced warning does not leave a stale error behind.
unsigned TvxFullTextIndex::handlePx5Error(DuvEnReturnCode returnCode, int probe, int reason,
                                          TvxError& error) {
    const DuvEnReasonCode code = duvErrorInfoGetReasonCode(ivDuvErrorInfoHandle);
    TvxErrorInfo* record = &error.ivErrorInfo;
    const auto library = [&] { TvxErrorSetPX5Error(ivDuvErrorInfoHandle, probe, reason, record); };
    switch (returnCode) {
        case DuvEnReturnCode_Success:
            return 0;
        case DuvEnReturnCode_Warning:
            // The one warning that fails the call.
            if (code == DuvEnReasonCode_Stopwordfile_not_found) {
                library();
                error.trace(false);
                return 1;
            }
            // Returns before the library record is taken, so an empty document leaves no trace.
            if (code == DuvEnReasonCode_Empty_document) return 0;
            library();
            error.trace(true);
            error.reset();
            return 0;
        case DuvEnReturnCode_Error:
            if (outOfMemory(code)) break;
            if (code == DuvEnReasonCode_Index_not_found) {
                // The library's own error is traced first, then replaced: the caller gets 132 with
                // the schema and name of the index.
                library();
                error.trace(false);
                error.reset();
                error.setTvxError(132, probe, reason);
                error.addMsgParameter(ivIndexDefinition.getIndexSchema());
                error.addMsgParameter(ivIndexDefinition.getIndexName());
                error.trace(false);
                return 1;
            }
            // On a partition without a row of the table the index holds nothing
            // that could fail.
            if (checkNodeEmpty(error) == 0) {
                // Taken after the check, because checkNodeEmpty works on the same error object.
                library();
                error.trace(true);
                error.reset();
                return 0;
            }
            library();
            error.trace(false);
            return 1;
        case DuvEnReturnCode_Error_Handle:
            if (outOfMemory(code)) break;
            library();
            error.trace(false);
            return 1;
        // A return code outside the four above gives 103, with its number in the trace.
        default:
            error.setTvxError(103, kProbeHandlePx5, 1);
            error.addTrace(static_cast<int32_t>(returnCode));
            error.trace(true);
            return 1;
    }
    // Reached only through the two out-of-memory breaks. The library's details go in before 105 is
    // set.
    library();
    error.setTvxError(105, probe, reason);
    error.trace(true);
    return 1;
}

// Returns 0 only when the select proves that there is no row. A found row and a failed check both
// give 1, so handlePx5Error keeps the library's error when in doubt.
unsigned TvxFullTextIndex::checkNodeEmpty(TvxError& error) {
    uint32_t rc = 1;
    TvxFunctionTrace trace(kProbeNodeEmpty, rc);
    TvxXDQCatalog* catalog = nullptr;
    if (ivConnection.getXDQCatalog(catalog, error) != 0 || catalog == nullptr) return rc;
    // Catalog names, delimited as every statement of the driver writes them.
    const std::string column = delimitedIdentifier(ivIndexDefinition.getColumnName());
    // The partition number is a parameter marker, and one row is enough to answer the question.
    const std::string text = "SELECT " + column + " FROM " +
                             delimitedIdentifier(ivIndexDefinition.getTableSchema()) + "." +
                             delimitedIdentifier(ivIndexDefinition.getTableName()) +
                             " WHERE DBPARTITIONNUM(" + column + ")=? FETCH FIRST 1 ROWS ONLY FOR READ ONLY";
    TvxCLIInteger partition(error);
    TvxCLIVarchar value(kProbeValueLength, error);
    TvxCLISelectRowFetch select(ivConnection, text, error);
    // The three constructors report through error, so one test covers them before the first use.
    if (holdsError(error)) return rc;
    int32_t number = hostPartitionNumber();
    if (number == HOST_PARTITION_UNSET) {
        hostSetPartitionNumber(HOST_PARTITION_UNSET);
        number = hostPartitionNumber();
    }
    bool endOfData = false;
    // Each step runs only if the one before gave 0. rc becomes 0 only when the very first fetch
    // meets the end of data.
    if (partition.setValue(number, error) == 0 && partition.bindInputParm(&select, error) == 0 &&
        value.bindOutputColumn(&select, error) == 0 && select.execute(error) == 0 &&
        select.fetch(&endOfData, error) == 0 && endOfData)
        rc = 0;
    return rc;
}
