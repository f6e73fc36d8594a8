// What the command lock's sources share: the probe ids, a value's text, the
// mutex of cvInstanceList, the table's delimited name, a statement run with
// its parameters, the two ways a failure ends, and the holders of rows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "tvxcli.h"
#include "tvxcmdlk.h"
#include "tvxerror.h"

namespace tvxcmdlk {

constexpr uint64_t probeId(uint16_t function) { return (uint64_t{TVX_ERROR_COMPONENT} << 16) | function; }

inline bool holdsError(const TvxError& error) { return error.status() != TVX_ERROR_NONE; }

// The value's bytes; empty for NULL.
inline std::string textOf(const TvxCLIVarchar& value) {
    void* data = nullptr;
    int length = 0;
    return value.getRawValue(&data, &length) ? std::string(static_cast<const char*>(data), length)
                                             : std::string();
}

// Guards TvxCommandLock::cvInstanceList.
std::mutex& instanceListMutex();

// "XDQEXT"."TCOMMANDLOCKS", from the class constants at every call.
std::string tableName();

// Prepares the text, binds the values as its parameters in order and runs
// it; 1 without a statement when the error object holds an error.
uint32_t runStatement(TvxCLIConnection& connection, const std::string& text,
                      std::initializer_list<const TvxCLIDataType*> parameters, TvxError& error);

// 103 with the trace text "exception has been caught", traced (and logged
// when asked); always 1.
uint32_t recordCaught(TvxError& error, uint16_t function, uint64_t probe, bool log);

// The commit after a failed step, with a scratch error object so that the
// caller's keeps the first failure; always 1.
uint32_t commitAfterFailure(TvxCLIConnection& connection);

// A lock that `lock` asks for.
struct Request {
    int32_t scope;
    std::string identifier;
    bool forced;
};

// A row that refuses the request and whose holder cannot be told ended or
// running (another machine's partition).
struct UnknownHolder {
    bool found = false;
    int32_t process = 0;
    int32_t node = 0;
};

// Deletes every row whose holder has ended (tvxcmdlk_holder.cpp), under the
// caller's table lock and without a commit; notes the first row of a holder
// that cannot be told that refuses the request. 1 when a statement failed.
uint32_t removeEndedHolders(TvxCLIConnection& connection, const Request& request, UnknownHolder& unknown,
                            TvxError& error);

}  // namespace tvxcmdlk
