// What the server procedure's and server process's tests share: ends whose
// protected parts are in reach, a request as the client end writes it, a
// reply read back from bytes, and the stub's record.
#pragma once

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/lib/admin/transport/transport_test_util.h"
#include "tests/support/read_file.h"
#include "tvxproc.h"
#include "tvxsrvsp.h"
#include "tvxsync.h"

namespace proctest {

using trtest::Bytes;
using trtest::Message;

struct ServerProcedureProbe : TvxServerProcedure {
    using TvxServerProcedure::ivProcedureMemory;
    using TvxServerProcedure::startProcess;
    using TvxServerProcedure::TvxServerProcedure;
    using TvxStoredProcedure::ivResultCode;
    using TvxStoredProcedure::ivWriter;
};

struct ServerProcessProbe : TvxServerProcess {
    using TvxServerProcess::returnItems;
    using TvxServerProcess::TvxServerProcess;
    using TvxStoredProcedure::ivConnection;
    using TvxStoredProcedure::ivResultCode;
};

// A request: reply sizes, handle values, alias and user, command text.
inline Message request(const std::string& command, const std::string& alias = "TVXDB",
                       const std::string& user = "ROOT", uint32_t environment = 0, uint32_t connection = 0,
                       uint32_t binarySize = 1024, uint32_t characterSize = 32000) {
    TvxError error;
    TvxWriteItems w(1024, 32000, error);
    w.writeUlongItem(TVX_CP_REPLY_BINARY_SIZE, binarySize);
    w.writeUlongItem(TVX_CP_REPLY_CHARACTER_SIZE, characterSize);
    w.writeUlongItem(TVX_CP_ENVIRONMENT_HANDLE, environment);
    w.writeUlongItem(TVX_CP_CONNECTION_HANDLE, connection);
    trtest::ProcedureProbe::reference(w, TVX_CP_DATABASE_ALIAS, alias + '\0');
    trtest::ProcedureProbe::reference(w, TVX_CP_USER_NAME, user + '\0');
    trtest::ProcedureProbe::reference(w, TVX_CP_COMMAND_TEXT, command + '\0');
    return trtest::ProcedureProbe::used(w);
}

// The result a reply carries (1 with 249 for none), its error read into
// the error object.
inline uint32_t readReply(const Message& m, TvxError& error) {
    trtest::ProcedureProbe reader;
    reader.receive(m);
    return reader.readServerItems(error);
}

// The binary and character parts of a block as they stand.
inline Message blockParts(TvxProcedureMemory& block) {
    TvxError error;
    uint32_t b = 0, c = 0;
    const unsigned char* bp = nullptr;
    const unsigned char* cp = nullptr;
    block.getBinaryData(b, bp, error);
    block.getCharacterData(c, cp, error);
    return {Bytes(bp, bp + (bp ? b : 0)), std::string(reinterpret_cast<const char*>(cp), cp ? c : 0)};
}

// A block holding the message, as the server procedure fills it.
inline void place(TvxProcedureMemory& block, const Message& m, TvxError& error) {
    block.setBinaryData(static_cast<uint32_t>(m.binary.size()), m.binary.data(), error);
    block.setCharacterData(static_cast<uint32_t>(m.character.size()),
                           reinterpret_cast<const unsigned char*>(m.character.data()), error);
}

using tvxtest::readFile;

// The stub's record: every name with its values in order.
inline std::map<std::string, std::vector<std::string>> seen(const std::string& path) {
    std::map<std::string, std::vector<std::string>> values;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)].push_back(line.substr(eq + 1));
    }
    return values;
}

}  // namespace proctest
