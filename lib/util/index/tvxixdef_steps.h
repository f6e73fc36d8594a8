// What the sources of the index folder share: the statement steps that run
// one after another while each returns 0, the select of an index's
// configuration rows, and the failures they record.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tvxcli.h"
#include "tvxutil_fail.h"

namespace tvxixdef {

// The source that the definition's assertions name.
inline constexpr const char* kModule = "tvxixdef";

// Binds each value as the statement's next result column, in order; the
// first failure is the result.
inline unsigned bindColumns(TvxCLISelectAbstractStmt& select, std::initializer_list<TvxCLIDataType*> values,
                            TvxError& error) {
    for (TvxCLIDataType* value : values) {
        const unsigned rc = value->bindOutputColumn(&select, error);
        if (rc != 0) return rc;
    }
    return 0;
}

inline unsigned bindParameters(TvxCLIAbstractStmt& statement,
                               std::initializer_list<const TvxCLIDataType*> values, TvxError& error) {
    for (const TvxCLIDataType* value : values) {
        const unsigned rc = value->bindInputParm(&statement, error);
        if (rc != 0) return rc;
    }
    return 0;
}

// A text with its full length.
inline unsigned setText(TvxCLIUchar& value, const std::string& text, TvxError& error) {
    return value.setValue(text.data(), static_cast<int>(text.size()), error);
}

// Executes a prepared select and fetches one row; `found` tells whether it
// came.
inline unsigned executeAndFetch(TvxCLISelectRowFetch& select, bool& found, TvxError& error) {
    bool endOfData = true;
    found = false;
    unsigned rc = select.execute(error);
    if (rc == 0) rc = select.fetch(&endOfData, error);
    found = rc == 0 && !endOfData;
    return rc;
}

// Executes a prepared select whose two text columns are bound to `first`
// and `second` and hands each row's texts to `apply` while it returns 0. A
// row with a NULL column is skipped: its text would be the buffer of the
// row before.
template <class Apply>
unsigned forEachTextPair(TvxCLISelectRowFetch& select, const TvxCLIUchar& first, const TvxCLIUchar& second,
                         TvxError& error, Apply apply) {
    unsigned rc = select.execute(error);
    bool end = false;
    while (rc == 0) {
        if ((rc = select.fetch(&end, error)) != 0 || end) break;
        if (first.isNull() || second.isNull()) continue;
        rc = apply(reinterpret_cast<const char*>(first.getValue()),
                   reinterpret_cast<const char*>(second.getValue()));
    }
    return rc;
}

// PARAMETER and VALUE of one index's TCONFIGURATION rows, the identifier a
// marker.
inline constexpr const char* kSelectConfigurationRows =
    "SELECT \"PARAMETER\",\"VALUE\" from XDQEXT.\"TCONFIGURATION\" where \"INDEXIDENTIFIER\"=? for read only";

// 103 with reason 1, to the trace and the diagnostic log, unless the
// operation is `accepted` in the record's state.
inline unsigned refuseUnless(bool accepted, uint64_t probe, TvxError& error) {
    return accepted ? 0 : tvxutil::fail(error, 103, probe, 1, tvxutil::Record::TraceAndLog);
}

// Product error 132, the index that is not in the catalog, to the trace.
inline unsigned failNotFound(TvxError& error, uint64_t probe, std::initializer_list<std::string> inserts) {
    return tvxutil::fail(error, 132, probe, 1, tvxutil::Record::Trace, inserts);
}

// Product error 238: a catalog column holds what the record cannot read.
inline unsigned failInconsistent(TvxError& error, uint64_t probe, uint64_t reason, const char* column) {
    return tvxutil::fail(error, 238, probe, reason, tvxutil::Record::TraceAndLog,
                         {"XDQEXT", "TTEXTINDEXES", column});
}

}  // namespace tvxixdef
