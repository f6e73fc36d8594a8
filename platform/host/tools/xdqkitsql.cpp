// xdqkitsql ALIAS FILE|- [NAME]: runs a DDL script in the host dialect on the
// database ALIAS through the call-level interface, as the process's own
// identity (`xdqkit sql` starts it as the instance owner, the script on
// standard input and NAME its file name for messages).
//
// The script: lines of at most 99 characters; after its leading blanks a
// line that is empty or begins with "--" is skipped; every other line is
// added to the statement being collected, a tab as a blank and a run of
// blanks as one; a ";" as the last character of a line ends the statement
// (it becomes a blank), otherwise one blank joins the next line. The whole
// script is read before anything runs, so a malformed one runs nothing.
//
// Each statement runs and is committed on its own. The first one that fails
// is rolled back, its SQLSTATE, native code and message go to standard
// error, and the program exits with 1; text after the last ";" is not run
// (a warning says so). Exit code 0 when every statement succeeded.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/hostcli_api.h"

using namespace host::cli;

namespace {

constexpr size_t kMaxLine = 99;

struct Statement {
    std::string text;
    int line = 0;  // where it begins
};

struct Script {
    std::vector<Statement> statements;
    std::string trailing;  // collected after the last terminator
    int trailingLine = 0;
};

bool parse(std::istream& in, const std::string& name, Script& script) {
    std::string collected;
    int begins = 0, number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > kMaxLine) {
            std::fprintf(stderr, "xdqkitsql: %s line %d is longer than %zu characters; nothing was run\n",
                         name.c_str(), number, kMaxLine);
            return false;
        }
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, 2, "--") == 0) continue;
        if (collected.empty()) begins = number;
        for (; at < line.size(); ++at) {
            const char c = line[at] == '\t' ? ' ' : line[at];
            if (c == ' ' && !collected.empty() && collected.back() == ' ') continue;
            collected.push_back(c);
        }
        if (!collected.empty() && collected.back() == ';') {
            collected.back() = ' ';
            script.statements.push_back({collected, begins});
            collected.clear();
        } else {
            collected.push_back(' ');
        }
    }
    if (in.bad()) {
        std::fprintf(stderr, "xdqkitsql: %s cannot be read; nothing was run\n", name.c_str());
        return false;
    }
    if (collected.find_first_not_of(' ') != std::string::npos) {
        script.trailing = collected;
        script.trailingLine = begins;
    }
    return true;
}

SQLCHAR* text(const std::string& s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str())); }

// Every diagnostic record of a handle on standard error.
void report(SQLSMALLINT type, SQLHANDLE handle) {
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLCHAR state[6] = {0};
        SQLCHAR message[2048] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (SQLGetDiagRec(type, handle, rec, state, &native, message, sizeof message, &length) != SQL_SUCCESS)
            break;
        std::fprintf(stderr, "  SQLSTATE %s, native code %d: %s\n", reinterpret_cast<char*>(state),
                     static_cast<int>(native), reinterpret_cast<char*>(message));
    }
}

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA; }

class Connection {
public:
    ~Connection() {
        if (dbc_ != nullptr) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_ != nullptr) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    bool open(const std::string& alias) {
        if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_) != SQL_SUCCESS ||
            SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_) != SQL_SUCCESS) {
            std::fprintf(stderr, "xdqkitsql: no connection handle\n");
            return false;
        }
        if (SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                              SQL_NTS) != SQL_SUCCESS ||
            !succeeded(SQLConnect(dbc_, text(alias), SQL_NTS, text(""), SQL_NTS, text(""), SQL_NTS))) {
            std::fprintf(stderr, "xdqkitsql: cannot connect to database %s\n", alias.c_str());
            report(SQL_HANDLE_DBC, dbc_);
            return false;
        }
        return true;
    }

    // Runs and commits one statement; false after reporting its failure.
    bool run(const Statement& s, const std::string& name) {
        SQLHSTMT h = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h) != SQL_SUCCESS) {
            std::fprintf(stderr, "xdqkitsql: no statement handle\n");
            report(SQL_HANDLE_DBC, dbc_);
            return false;
        }
        const bool ok = succeeded(SQLExecDirect(h, text(s.text), SQL_NTS));
        if (!ok) {
            std::fprintf(stderr, "xdqkitsql: %s line %d: the statement failed: %s\n", name.c_str(), s.line,
                         s.text.c_str());
            report(SQL_HANDLE_STMT, h);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        if (!ok) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            return false;
        }
        if (SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT) != SQL_SUCCESS) {
            std::fprintf(stderr, "xdqkitsql: %s line %d: the commit failed\n", name.c_str(), s.line);
            report(SQL_HANDLE_DBC, dbc_);
            return false;
        }
        return true;
    }

private:
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: xdqkitsql ALIAS FILE|- [NAME]\n");
        return 1;
    }
    const std::string alias = argv[1], file = argv[2];
    const std::string name = argc == 4 ? argv[3] : file == "-" ? "standard input" : file;
    Script script;
    if (file == "-") {
        if (!parse(std::cin, name, script)) return 1;
    } else {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "xdqkitsql: cannot open %s: %s\n", file.c_str(), std::strerror(errno));
            return 1;
        }
        if (!parse(in, name, script)) return 1;
    }
    Connection connection;
    if (!script.statements.empty() && !connection.open(alias)) return 1;
    for (const Statement& s : script.statements)
        if (!connection.run(s, name)) return 1;
    if (!script.trailing.empty())
        std::fprintf(stderr, "xdqkitsql: %s line %d: text without a terminating \";\" was not run: %s\n",
                     name.c_str(), script.trailingLine, script.trailing.c_str());
    return 0;
}
