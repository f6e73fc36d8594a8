// TvxUtilities::getNodeInfo: the partitions, table space and node group
// that a table in a given table space gets, learnt from a scratch table
// XDQEXT.<name> ( pk integer) created there, looked up in the catalog and
// dropped again.
//
// Both names are written into the statements, so both must be ordinary
// identifiers (a letter, then letters, digits or "_", at most 128): the
// table space comes from a command, and is refused as no such table space.
// The scratch table is dropped also when the lookup fails, which would
// otherwise leave it behind to make every later call fail.
#include <cctype>
#include <string>

#include "tvxcat.h"
#include "tvxcli_fail.h"
#include "tvxutil.h"
#include "tvxutil_fail.h"

using tvxcli::holdsError;
using tvxutil::fail;
using tvxutil::Record;

namespace {

constexpr uint64_t kProbeNodeInfo = 0x1B000137;
constexpr size_t kIdentifierMax = 128;

bool isOrdinaryIdentifier(const std::string& name) {
    if (name.empty() || name.size() > kIdentifierMax) return false;
    if (!std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

unsigned runDDL(TvxCLIConnection& connection, const std::string& text, TvxError& error) {
    TvxCLIOtherStmt statement(connection, text, error);
    if (holdsError(error)) return 1;
    return statement.execute(error);
}

}  // namespace

unsigned TvxUtilities::getNodeInfo(const std::string& scratchTable, std::string& tableSpace,
                                   TvxCLIConnection& connection, std::vector<int32_t>& partitions,
                                   std::string& nodeGroup, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(kProbeNodeInfo, rc);
    if (!tableSpace.empty() && !isOrdinaryIdentifier(tableSpace))
        return rc = fail(error, 137, kProbeNodeInfo, 1, Record::Trace, {tableSpace});
    if (!isOrdinaryIdentifier(scratchTable))
        return rc = tvxutil::failInternal(error, kProbeNodeInfo, 2, scratchTable);

    std::string create = "CREATE TABLE XDQEXT." + scratchTable + " ( pk integer) ";
    if (!tableSpace.empty()) create += "IN " + tableSpace + " ";
    create += " NOT LOGGED INITIALLY";
    if ((rc = runDDL(connection, create, error)) != 0) return rc;

    TvxXDQCatalog* catalog = nullptr;
    if ((rc = connection.getXDQCatalog(catalog, error)) == 0 && catalog == nullptr)
        rc = tvxcli::failInternal(error, 103, kProbeNodeInfo, 3);
    if (rc == 0) rc = catalog->getNodeInfo("XDQEXT", scratchTable, partitions, tableSpace, nodeGroup, error);

    const std::string dropText = "DROP TABLE XDQEXT." + scratchTable;
    if (rc != 0) {
        TvxError dropError;
        runDDL(connection, dropText, dropError);
        return rc;
    }
    return rc = runDDL(connection, dropText, error);
}
