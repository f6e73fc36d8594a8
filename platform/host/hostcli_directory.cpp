// Connect by alias: the instance's database directory names the DSN.
#include "host/hostcli_handles.h"

#include <string>

#include "host/host_config.h"

namespace host::cli::detail {

// Looks the alias up in the database directory and returns its data source name, or nothing with
// the reason in error. A missing alias, an unreadable directory and a blank name each get their
// own text.
std::optional<std::string> dsnForAlias(const std::string& alias, std::string& error) {
    HostDbDirEntry entry{};
    HostSqlca sqlca{};
    if (hostFindDatabase(alias.c_str(), &entry, &sqlca) != 0) {
        error = sqlca.sqlcode == HOST_SQLCODE_DB_NOT_FOUND
                    ? "database alias " + alias + " is not in the database directory"
                    : "the instance's database directory cannot be read";
        return std::nullopt;
    }
    std::string dsn(entry.dsn, sizeof entry.dsn);
    // With only blanks, npos + 1 wraps to 0 and the whole name is erased.
    dsn.erase(dsn.find_last_not_of(' ') + 1);
    if (const auto nul = dsn.find('\0'); nul != std::string::npos) dsn.erase(nul);
    if (dsn.empty()) {
        error = "database alias " + alias + " has no data source";
        return std::nullopt;
    }
    return dsn;
}

}  // namespace host::cli::detail
