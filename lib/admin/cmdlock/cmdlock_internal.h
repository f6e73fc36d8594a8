// What the command lock's sources share: the probe ids, a value's text, the
// mutex of cvInstanceList, the table's delimited name, a statement run with
// its parameters and the two ways a failure ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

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

}  // namespace tvxcmdlk
