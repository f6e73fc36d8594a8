// What the catalog kit tests share: the statements the layer prepares,
// recorded and changed where a test needs what this host never shows, a
// DBMS name the server never reports, and names bound as values.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/lib/util/cli/tvxcli_kit.h"

namespace utiltest {

// Every text prepared through the layer, as composed; each change (from,
// to) is then made wherever `from` occurs before the server sees the text.
struct Prepared {
    static inline std::vector<std::string> texts;
    static inline std::vector<std::pair<std::string, std::string>> changes;

    static void clear() {
        texts.clear();
        changes.clear();
    }
    static SQLRETURN prepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER) {
        std::string sqlText(reinterpret_cast<const char*>(text));
        texts.push_back(sqlText);
        for (const auto& [from, to] : changes)
            for (size_t at = 0; !from.empty() && (at = sqlText.find(from, at)) != std::string::npos;
                 at += to.size())
                sqlText.replace(at, from.size(), to);
        return Injection::real().SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sqlText.data()), SQL_NTS);
    }
};

struct InjectedDbms {
    static inline std::string name;
    static SQLRETURN getInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* length) {
        if (type != SQL_DBMS_NAME) return Injection::real().SQLGetInfo(h, type, value, size, length);
        std::snprintf(static_cast<char*>(value), static_cast<size_t>(size), "%s", name.c_str());
        *length = static_cast<SQLSMALLINT>(name.size());
        return SQL_SUCCESS;
    }
};

inline std::unique_ptr<TvxCLIVarchar> varchar(const std::string& text, int32_t width = 128) {
    TvxError error;
    auto value = std::make_unique<TvxCLIVarchar>(width, error);
    value->setValue(text.data(), static_cast<int>(text.size()), error);
    return value;
}

}  // namespace utiltest
