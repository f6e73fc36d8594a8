// The holders of command-lock rows. A row belongs to the process that
// inserted it (PROCESSIDENTIFIER) on the partition NODENUMBER; beside the
// row that process keeps its holder record in the instance's work folder
// (tvxdist.h, TvxWorkFolder), so that an id the system hands out again
// never passes for it. Under the table lock of `lock`, every row whose
// holder is known to have ended is deleted before the conflict test: a
// killed command's row goes with the next command, whichever index it
// names. Rows of holders that cannot be told (another machine's partition)
// stay, and a refusal they cause names the remedy.
#include "cmdlock_internal.h"
#include "tvxdist.h"

namespace tvxcmdlk {

namespace {

// The conflict matrix of tvxcmdlk.h: whether a row of `scope` and
// `identifier` refuses the request.
bool refuses(const Request& request, int32_t scope, const std::string& identifier) {
    switch (request.scope) {
        case 0:
            return scope == 1 || (scope == 0 && identifier == request.identifier);
        case 2:
            return scope == 2 && identifier == request.identifier;
        default:
            return scope == 1 || (scope == 0 && !request.forced);
    }
}

struct Row {
    int32_t scope;
    std::string identifier;
    int32_t process;
    int32_t node;
};

}  // namespace

uint32_t removeEndedHolders(TvxCLIConnection& connection, const Request& request, UnknownHolder& unknown,
                            TvxError& error) {
    if (holdsError(error)) return 1;
    std::vector<Row> rows;
    {
        TvxCLISelectRowFetch select(
            connection,
            "SELECT LOCKSCOPE, INDEXIDENTIFIER, PROCESSIDENTIFIER, NODENUMBER FROM " + tableName(), error);
        TvxCLIInteger scope(error), process(error), node(error);
        TvxCLIVarchar identifier(18, error);
        if (holdsError(error)) return 1;
        for (TvxCLIDataType* column :
             std::initializer_list<TvxCLIDataType*>{&scope, &identifier, &process, &node})
            if (column->bindOutputColumn(&select, error) != 0) return 1;
        if (select.execute(error) != 0) return 1;
        for (bool end = false;;) {
            if (select.fetch(&end, error) != 0) return 1;
            if (end) break;
            if (process.isNull()) continue;
            rows.push_back({scope.getValue(), textOf(identifier), process.getValue(),
                            node.isNull() ? 0 : node.getValue()});
        }
    }
    for (const Row& row : rows) {
        switch (TvxWorkFolder::fateOf(row.node, static_cast<uint32_t>(row.process))) {
            case TvxWorkFolder::ended: {
                TvxCLIInteger scope(error), process(error);
                TvxCLIVarchar identifier(18, error);
                if (holdsError(error) || scope.setValue(row.scope, error) != 0 ||
                    identifier.setValue(row.identifier.data(), static_cast<int>(row.identifier.size()),
                                        error) != 0 ||
                    process.setValue(row.process, error) != 0)
                    return 1;
                if (runStatement(connection,
                                 "DELETE FROM " + tableName() +
                                     " WHERE LOCKSCOPE = ? AND INDEXIDENTIFIER = ? AND PROCESSIDENTIFIER = ?",
                                 {&scope, &identifier, &process}, error) != 0)
                    return 1;
                break;
            }
            case TvxWorkFolder::unknown:
                if (!unknown.found && refuses(request, row.scope, row.identifier)) {
                    unknown.found = true;
                    unknown.process = row.process;
                    unknown.node = row.node;
                }
                break;
            case TvxWorkFolder::runs:
                break;
        }
    }
    return 0;
}

}  // namespace tvxcmdlk
