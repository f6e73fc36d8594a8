// The entry point over a command of the test's own, the message texts as
// the message file gives them, the process and thread locales.
#pragma once

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <list>
#include <string>
#include <vector>

#include "tvxadmin.h"
#include "tvxcmd.h"
#include "tvxcmdin.h"
#include "tvxerror.h"

namespace entrytest {

// What the test command does when it runs.
struct Script {
    uint32_t result = 0;
    std::list<std::string> lines = {};    // appended to its message list
    std::vector<int> informational = {};  // messages set, in this order
    int error = 0;                        // a product error set last, when not 0
    std::string trace = {};               // a trace text of the last entry set
    bool oldestFirst = false;             // the order the error object carries
    bool visual = false;                  // it printed its output itself
    std::string printed = {};             // what a visual command prints
};

// A client command that never connects (it is built as HELP) and does what
// its script says.
class ScriptedCommand : public TvxClientCommand {
public:
    ScriptedCommand(const Script& script, int* runs)
        : TvxClientCommand(input()), ivScript(script), ivRuns(runs) {}
    bool visualExecution() const override { return ivScript.visual; }

protected:
    uint32_t execute(TvxError& error) override {
        ++*ivRuns;
        ivMessageList.insert(ivMessageList.end(), ivScript.lines.begin(), ivScript.lines.end());
        for (int number : ivScript.informational)
            TvxErrorSetTvxInformational(number, 0x1B000001, 1, &error.ivErrorInfo);
        if (ivScript.error != 0) error.setTvxError(ivScript.error, 0x1B000001, 2);
        if (!ivScript.trace.empty()) error.addTrace(ivScript.trace);
        error.ivOldestFirst = ivScript.oldestFirst;
        if (!ivScript.printed.empty()) {
            std::printf("%s", ivScript.printed.c_str());
            std::fflush(stdout);
        }
        return ivScript.result;
    }

private:
    static TvxCommandInput input() {
        TvxCommandInput in(0, "HELP");
        in.ivCommandIdentifier = TVX_CMD_HELP;
        return in;
    }
    Script ivScript;
    int* ivRuns;
};

// The entry point with the parsed HELP replaced by a scripted command.
class ScriptedEntry : public TvxAdministration {
public:
    explicit ScriptedEntry(const Script& script) : TvxAdministration(0, "HELP") {
        delete ivCommand;
        ivCommand = new ScriptedCommand(script, &runs);
    }
    int runs = 0;
};

// The text of message n with its inserts, as the message file gives it.
inline std::string text(int number, std::initializer_list<const char*> inserts = {}) {
    TvxError error;
    error.setTvxError(number, 0x1B000000, 1);
    for (const char* insert : inserts) error.addMsgParameter(insert);
    char buffer[2049] = {};
    const uint32_t length = TvxErrorGenerateMessage("tvxadm.mo", &error.ivErrorInfo, 2049, buffer, false);
    EXPECT_GT(length, 0u) << number;
    return std::string(buffer, length);
}

// What printResult writes on standard output.
inline std::string printed(TvxAdministration& administration) {
    testing::internal::CaptureStdout();
    administration.printResult();
    return testing::internal::GetCapturedStdout();
}

inline std::string processLocale() { return setlocale(LC_ALL, nullptr); }

}  // namespace entrytest
