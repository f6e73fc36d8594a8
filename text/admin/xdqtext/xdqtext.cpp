// xdqtext [word...]: runs one administration command text in this process
// and prints its outcome.
//
// The words are joined with one blank each into the command text (a single
// word is the text unchanged; none is the empty text, read as HELP). The
// text is parsed in the process's code page, and the outcome printed as the
// entry point prints it. The exit code is 0 for success and 1 for any
// failure, whatever code the command gave.
//
// A password given in the words is overwritten in the argument vector as
// soon as the text is taken, so process listings never show it; one left
// out ("... USING" at the end) is read from standard input, a file or a
// pipe.
#include <string.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "tvxadmin.h"
#include "xdqtext_args.h"

int main(int argc, char** argv) {
    try {
        std::string command = xdqtextCommandText(argc, argv);
        xdqtextHidePassword(argc, argv);
        const std::unique_ptr<std::streambuf> pipe = xdqtextPipeInput(STDIN_FILENO);
        std::streambuf* const standardInput = pipe != nullptr ? std::cin.rdbuf(pipe.get()) : nullptr;
        uint32_t result = 1;
        {
            TvxAdministration administration(0, command);
            explicit_bzero(command.data(), command.size());
            result = administration.executeCommand();
            administration.printResult();
        }
        if (pipe != nullptr) std::cin.rdbuf(standardInput);
        return result == 0 ? 0 : 1;
    } catch (...) {
        return 1;
    }
}
