// TvxAdministration's printing on standard output, each piece flushed at
// once, and printResult over it.
//
// After a success the output lines are printed as stored (they carry their
// own line ends), then one line end. A command that also left entries in
// the error object beside its lines (a status report, a kept warning) gets
// their message text printed after the lines: the lines alone would hide
// it. When the command has no lines of its own, the list printed is that
// message text already.
#include <cstdio>

#include "entry_fail.h"
#include "tvxadmin.h"
#include "tvxcmd.h"

using namespace tvxentry;

namespace {

// Anything beside the one clean entry of a new error object.
bool holdsEntries(const TvxError& error) {
    const TvxErrorEntry& first = error.ivErrorInfo.entries[0];
    return error.ivErrorInfo.current != 0 || first.kind != TVX_ERROR_NONE || first.errorCode != 1;
}

// A non-empty text in the format, flushed; a caught exception ends it.
void printPiece(const char* format, const std::string& text, uint16_t function, uint64_t probe) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(function), result);
    try {
        if (text.empty()) return;
        std::printf(format, text.c_str());
        std::fflush(stdout);
    } catch (...) {
        TvxError scratch;
        caught(scratch, function, probe);
        scratch.reset();
    }
}

}  // namespace

void TvxAdministration::printResult() {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kPrintResult), result);
    if (ivResult != 0 || ivCommand == nullptr) {
        printMessage(getMessage());
        return;
    }
    if (ivCommand->visualExecution()) return;
    printMessageList(getMessageList());
    if (ivResult == 0 && !ivCommand->getMessageList().empty() && ivError != nullptr && holdsEntries(*ivError))
        printMessage(getMessage());
}

void TvxAdministration::printMessage(const std::string& text) { printPiece("%s\n", text, kPrintMessage, 55); }

void TvxAdministration::printMessageList(const std::list<std::string>& lines) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(kPrintMessageList), result);
    try {
        if (lines.empty()) return;
        for (const std::string& line : lines)
            if (!line.empty()) printText(line);
        printNewLine();
    } catch (...) {
        TvxError scratch;
        caught(scratch, kPrintMessageList, 77);
        scratch.reset();
    }
}

void TvxAdministration::printText(const std::string& text) { printPiece("%s", text, kPrintText, 99); }

void TvxAdministration::printNewLine() { printPiece("%s", "\n", kPrintNewLine, 88); }
