// The conflict test of `lock` (TvxCommandLock::checkConstraint), run under
// the table lock: one read of the rows, in which the rows of ended holders
// go and the others meet the conflict matrix of tvxcmdlk.h.
//
// A row belongs to the process that inserted it (PROCESSIDENTIFIER) on the
// partition NODENUMBER; beside the row that process keeps its holder record
// in the instance's work folder (tvxdist.h, TvxWorkFolder), so that an id the
// system hands out again never passes for it. Every row whose holder is known
// to have ended is deleted, whichever index it names: a killed command's row
// goes with the next command. A row whose holder cannot be told (another
// machine's partition) stays, and a refusal it causes (235) names the
// remedy; it goes before the refusals of running holders (233, 234).
#include <initializer_list>
#include <string>
#include <vector>

#include "cmdlock_internal.h"
#include "tvxdist.h"

namespace {

using tvxcmdlk::holdsError;
using tvxcmdlk::probeId;

// A lock that `lock` asks for.
struct Request {
    int32_t scope;
    std::string identifier;
    bool forced;
};

// The conflict matrix: the refusal that a row of `scope` and `identifier`
// gives the request, 0 when it lets it pass.
int refusalBy(const Request& request, int32_t scope, const std::string& identifier) {
    switch (request.scope) {
        case 0:
            return scope == 1 || (scope == 0 && identifier == request.identifier) ? 233 : 0;
        case 2:
            return scope == 2 && identifier == request.identifier ? 233 : 0;
        default:
            if (scope == 1) return 233;
            return scope == 0 && !request.forced ? 234 : 0;
    }
}

struct Row {
    int32_t scope;
    std::string identifier;
    bool holderKnown;  // PROCESSIDENTIFIER is not null
    int32_t process;
    int32_t node;
};

// Every row of the table.
uint32_t readRows(TvxCLIConnection& connection, std::vector<Row>& rows, TvxError& error) {
    TvxCLISelectRowFetch select(
        connection,
        "SELECT LOCKSCOPE, INDEXIDENTIFIER, PROCESSIDENTIFIER, NODENUMBER FROM " + tvxcmdlk::tableName(),
        error);
    TvxCLIInteger scope(error), process(error), node(error);
    TvxCLIVarchar identifier(18, error);
    if (holdsError(error)) return 1;
    for (TvxCLIDataType* column :
         std::initializer_list<TvxCLIDataType*>{&scope, &identifier, &process, &node})
        if (column->bindOutputColumn(&select, error) != 0) return 1;
    if (select.execute(error) != 0) return 1;
    for (bool end = false;;) {
        if (select.fetch(&end, error) != 0) return 1;
        if (end) return 0;
        rows.push_back({scope.getValue(), tvxcmdlk::textOf(identifier), !process.isNull(),
                        process.isNull() ? 0 : process.getValue(), node.isNull() ? 0 : node.getValue()});
    }
}

// Deletes the row of an ended holder, without a commit.
uint32_t deleteEnded(TvxCLIConnection& connection, const Row& row, TvxError& error) {
    TvxCLIInteger scope(error), process(error);
    TvxCLIVarchar identifier(18, error);
    if (holdsError(error) || scope.setValue(row.scope, error) != 0 ||
        identifier.setValue(row.identifier.data(), static_cast<int>(row.identifier.size()), error) != 0 ||
        process.setValue(row.process, error) != 0)
        return 1;
    return tvxcmdlk::runStatement(
        connection,
        "DELETE FROM " + tvxcmdlk::tableName() +
            " WHERE LOCKSCOPE = ? AND INDEXIDENTIFIER = ? AND PROCESSIDENTIFIER = ?",
        {&scope, &identifier, &process}, error);
}

}  // namespace

// A database request that meets rows of both kinds gets 233, whatever order
// the rows come in.
uint32_t TvxCommandLock::checkConstraint(TvxCLIConnection& connection, TvxError& error) {
    uint32_t result = 1;
    TvxFunctionTrace trace(probeId(TVX_FN_COMMAND_LOCK_CHECK), result);
    if (holdsError(error)) return result;
    const Request request{ivLockScope.getValue(), tvxcmdlk::textOf(ivIndexIdentifier), ivForced};
    std::vector<Row> rows;
    if (readRows(connection, rows, error) != 0) return result;
    int reason = 0;
    const Row* unknown = nullptr;
    for (const Row& row : rows) {
        const TvxWorkFolder::Fate fate =
            row.holderKnown ? TvxWorkFolder::fateOf(row.node, static_cast<uint32_t>(row.process))
                            : TvxWorkFolder::runs;
        if (fate == TvxWorkFolder::ended) {
            if (deleteEnded(connection, row, error) != 0) return result;
            continue;
        }
        const int refusal = refusalBy(request, row.scope, row.identifier);
        if (refusal == 0) continue;
        if (fate == TvxWorkFolder::unknown && unknown == nullptr) unknown = &row;
        if (reason == 0 || refusal == 233) reason = refusal;
    }
    if (unknown != nullptr) {
        error.setTvxError(235, probeId(TVX_FN_COMMAND_LOCK_CHECK), 12);
        error.addMsgParameter(unknown->process);
        error.addMsgParameter(unknown->node);
    } else if (reason != 0) {
        error.setTvxError(reason, probeId(TVX_FN_COMMAND_LOCK_CHECK), 11);
    } else {
        return result = 0;
    }
    error.trace(false);
    return result;
}
