// Diagnostics: PostgreSQL's SQLSTATEs as the host's, and the host's SQL codes.
#include "host/hostcli_handles.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace host::cli::detail {

std::string mapSqlstate(const std::string& s) {
    static const std::map<std::string, std::string> table{
        {"42P07", "42710"}, {"42P06", "42710"}, {"42P01", "42704"}, {"3F000", "42704"},
        {"42701", "42711"}, {"42883", "42884"}, {"2BP01", "42893"}, {"40P01", "40001"},
        {"55P03", "40001"}, {"22P02", "22018"}, {"24000", "24501"}, {"XX000", "58004"},
    };
    const auto it = table.find(s);
    return it == table.end() ? s : it->second;
}

int32_t sqlcodeFor(const std::string& state, const std::string& message) {
    // Procedures of the server package may name the host code themselves.
    static const std::regex given(R"(\[sqlcode=(-?[0-9]+)\])");
    std::smatch m;
    if (std::regex_search(message, m, given))
        return static_cast<int32_t>(std::strtol(m[1].str().c_str(), nullptr, 10));
    static const std::map<std::string, int32_t> table{
        {"02000", 100},  {"42704", -204}, {"42710", -601}, {"42711", -612}, {"42723", -454},
        {"42893", -478}, {"23505", -803}, {"54008", -614}, {"40001", -911},
    };
    if (const auto it = table.find(state); it != table.end()) return it->second;
    if (state.rfind("00", 0) == 0) return 0;
    if (state.rfind("01", 0) == 0) return 1;
    return -1;
}

void Diagnostics::add(std::string sqlstate, std::string message, std::optional<int32_t> sqlcode) {
    const int32_t code = sqlcode ? *sqlcode : sqlcodeFor(sqlstate, message);
    records.push_back({std::move(sqlstate), code, std::move(message)});
}

void collectDriverDiagnostics(short drvHandleType, void* drvHandle, Diagnostics& out) {
    if (drvHandle == nullptr) return;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLCHAR msg[2048] = {0};
        SQLSMALLINT len = 0;
        const SQLRETURN rc =
            ::SQLGetDiagRec(drvHandleType, drvHandle, rec, state, &native, msg, sizeof msg, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
        std::string text(reinterpret_cast<char*>(msg));
        // The driver puts its name in brackets before the server's text.
        while (!text.empty() && text[0] == '[') {
            const auto close = text.find(']');
            if (close == std::string::npos) break;
            text.erase(0, close + 1);
        }
        std::string sqlstate = reinterpret_cast<char*>(state);
        // A routine's warning raised while a cursor fetches comes as a notice
        // without its SQLSTATE; the routine adapter's detail names it.
        static const std::regex warned(R"(\nDETAIL: routine .* returned SQLSTATE (01[0-9A-Z]{3}))");
        std::smatch m;
        if (sqlstate == "00000" && std::regex_search(text, m, warned)) sqlstate = m[1].str();
        out.add(mapSqlstate(sqlstate), text);
    }
}

}  // namespace host::cli::detail
