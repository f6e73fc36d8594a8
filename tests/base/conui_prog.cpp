// A small console program for the console tests: every switch exercises
// one part of the console frame. CONUI_PROG_MODE selects a setup:
// "nousage" (no usage text), "hidden" or "disabled" (tagged lines).
#include <cstdlib>
#include <cstring>

#include "zol_conui.h"

namespace {
const char* const kUsage =
    "[(-name <name>)] [(-n <num>)] [-v] [-ask]\n"
    "[-need] [-stop] [-pause]\n"
    "!-secret";
const char* const kHelp =
    "-name <name>   a name to show\n"
    "@\n"
    "-n <num>       a number to show";
}  // namespace

int main(int argc, const char** argv) {
    const char* mode = getenv("CONUI_PROG_MODE");
    const auto is = [mode](const char* m) { return mode != nullptr && strcmp(mode, m) == 0; };
    ZolClConsoleUI ui(argc, argv, "Console Test", "Subtitle", "PROG-1", "Jan  1 2026");
    if (is("nousage")) {
        ui.reqArgSwitch('v');
        ui.processExit(0);
    }
    if (is("hidden")) ui.hideTaggedLines();
    if (is("disabled")) ui.disableTaggedLines();
    ui.handleUsageHelp(kUsage, kHelp);

    const char* name = nullptr;
    if (ui.hasArgString("name", name)) ui.format("Name", name);
    long n = 0;
    if (ui.hasArgNumval('n', n)) ui.format("Number", n);
    if (ui.hasArgSwitch("need")) ui.reqArgSwitch('v');
    if (ui.hasArgSwitch("ask")) {
        const char* answer = ui.promptString("Your name", "nobody");
        ui.format("Answer", answer);
        ui.format("Count", ui.promptNumval("Count", 1, 10, 5));
        ui.formatBool("Sure", ui.promptYesNo("Sure", true));
    }
    if (ui.hasArgSwitch("pause")) ui.promptForKey();
    if (ui.hasArgSwitch("stop")) ui.fatal(8, "Stopping", "now");
    ui.processExit(0);
}
