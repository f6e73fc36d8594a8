// Connect by alias: the database directory of the instance names the DSN.
#include "host/hostcli_handles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host::cli::detail {

std::optional<std::string> dsnForAlias(const std::string& alias, std::string& error) {
  const char* root = std::getenv("XDQ_ROOT");
  const char* instance = std::getenv("XDQINSTANCE");
  if (root == nullptr || *root == '\0' || instance == nullptr || *instance == '\0') {
    error = "no instance: XDQ_ROOT and XDQINSTANCE must name the instance directory";
    return std::nullopt;
  }
  std::ifstream in(std::string(root) + "/" + instance + "/dbdir");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string a, dbname, dsn;
    if (fields >> a >> dbname >> dsn && a == alias) return dsn;
  }
  error = "database alias " + alias + " is not in the database directory";
  return std::nullopt;
}

}  // namespace host::cli::detail
