// xdqtext [word...]: runs one administration command text in this process
// and prints its outcome.
//
// The words are joined with one blank each into the command text (a single
// word is the text unchanged; none is the empty text, read as HELP). The
// text is parsed in the process's code page, and the outcome printed as the
// entry point prints it. The exit code is 0 for success and 1 for any
// failure, whatever code the command gave.
#include <string>

#include "tvxadmin.h"

int main(int argc, char** argv) {
    try {
        std::string command;
        for (int i = 1; i < argc; ++i) {
            if (i > 1) command += ' ';
            command += argv[i];
        }
        TvxAdministration administration(0, command);
        const uint32_t result = administration.executeCommand();
        administration.printResult();
        return result == 0 ? 0 : 1;
    } catch (...) {
        return 1;
    }
}
