// What the capture logs' control-table statements share (internal to this
// folder): a statement run with its parameters, a one-row query, the name
// values a statement binds, and the reading objects of a log for index
// work. Each statement is prepared anew and runs only while every earlier
// step succeeded; the first failure ends it with 1 and the access layer's
// error.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <new>
#include <string>

#include "tvxcli.h"
#include "tvxcli_fail.h"
#include "tvxlgrow.h"

namespace tvxlgsql {

using Parameters = std::initializer_list<const TvxCLIDataType*>;
using BindOutputs = std::function<unsigned(TvxCLISelectAbstractStmt&)>;

// The condition on the subscriber key, bound apply qualifier, set name,
// target server.
inline const char* const kSubscriber = "APPLY_QUAL=? AND SET_NAME=? AND  TARGET_SERVER=?";

inline unsigned bindAll(TvxCLIAbstractStmt& statement, Parameters parameters, TvxError& error) {
    for (const TvxCLIDataType* value : parameters)
        if (value->bindInputParm(&statement, error) != 0) return 1;
    return 0;
}

// INSERT, UPDATE or DELETE; matching no row is success.
inline unsigned run(TvxCLIConnection& connection, const std::string& text, Parameters parameters,
                    TvxError& error) {
    TvxCLIOtherStmt statement(connection, text, error);
    if (tvxcli::holdsError(error)) return 1;
    if (bindAll(statement, parameters, error) != 0) return 1;
    return statement.execute(error);
}

// One row into what `bindOutputs` binds; `found` false when none came (the
// outputs then keep their values).
inline unsigned fetchOne(TvxCLIConnection& connection, const std::string& text, Parameters parameters,
                         const BindOutputs& bindOutputs, bool& found, TvxError& error) {
    found = false;
    TvxCLISelectRowFetch select(connection, text, error);
    if (tvxcli::holdsError(error)) return 1;
    unsigned rc = bindOutputs(select);
    if (rc == 0) rc = bindAll(select, parameters, error);
    if (rc == 0) rc = select.execute(error);
    bool endOfData = false;
    if (rc == 0) rc = select.fetch(&endOfData, error);
    found = rc == 0 && !endOfData;
    return rc;
}

// A VARCHAR value holding `text`; a text longer than `length` is refused
// by the value (103, reason 1).
struct Name : TvxCLIVarchar {
    Name(int32_t length, TvxError& error) : TvxCLIVarchar(length, error) {}
    unsigned set(const std::string& text, TvxError& error) {
        return setValue(text.data(), static_cast<int>(text.size()), error);
    }
};

// Both log rows, then both sequence identifiers; each after the first only
// while the error object is clear. 105 with reasons 1 to 4 under `probe`
// for an object that cannot be made.
template <class Row, class Sequence>
void createReadingObjects(const TvxKeyDescription* keys, TvxCLIConnection& connection, TvxLogTableRow*& entry,
                          TvxLogTableRow*& entryDelete, TvxLogSequenceId*& first, TvxLogSequenceId*& last,
                          uint64_t probe, TvxError& error) {
    const auto made = [&](const void* object, uint64_t reason) {
        if (object != nullptr) return !tvxcli::holdsError(error);
        error.setTvxError(105, probe, reason);
        error.trace(true);
        return false;
    };
    entry = new (std::nothrow) Row(keys, connection, error);
    if (!made(entry, 1)) return;
    entryDelete = new (std::nothrow) Row(keys, connection, error);
    if (!made(entryDelete, 2)) return;
    first = new (std::nothrow) Sequence(error);
    if (!made(first, 3)) return;
    last = new (std::nothrow) Sequence(error);
    made(last, 4);
}

}  // namespace tvxlgsql
