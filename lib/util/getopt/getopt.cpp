/*
 * Steps through a command line one option letter per call, taking both '-' and '/' as option
 * signs. The position is kept in globals between calls: optind is the next argument, optnext the
 * letter last read in a group such as -ab. The result is the letter, 0 for a lone '/', or -1 at
 * the end or at the first plain argument, which stays unconsumed.
 */
#include "tvxgetopt.h"

#include <string.h>

namespace tvx {

int optind = 1;
char* optnext = nullptr;
char* optarg = nullptr;
int opterr = 1;

namespace {

int reportProblem(int letter) { return opterr != 0 ? '?' : letter; }

// One letter at `position` of the current argument.
int examine(int argc, char* const argv[], const char* letters, char* position) {
    const char c = *position;
    if (c == '\0') {
        // A lone '/' carries no letter.
        optarg = nullptr;
        optnext = nullptr;
        return 0;
    }
    // Tested before the search, which would otherwise find the ':' marks in letters.
    if (c == ':') {
        optarg = nullptr;
        optnext = position;
        return reportProblem(':');
    }
    const char* letter = strchr(letters, c);
    if (letter == nullptr) {
        optarg = nullptr;
        optnext = nullptr;
        return reportProblem(static_cast<unsigned char>(c));
    }
    // Both -ofile and -o file set optarg to file; the second form also uses up the next argument.
    if (letter[1] == ':') {
        optnext = nullptr;
        if (position[1] != '\0') {
            optarg = position + 1;
        } else if (optind < argc) {
            optarg = argv[optind++];
        } else {
            optarg = nullptr;
            return reportProblem(static_cast<unsigned char>(c));
        }
        return static_cast<unsigned char>(c);
    }
    optarg = nullptr;
    optnext = position;
    return static_cast<unsigned char>(c);
}

}  // namespace

int getopt(int argc, char* const argv[], const char* letters) {
    if (optnext != nullptr) {
        ++optnext;
        if (*optnext != '\0') return examine(argc, argv, letters, optnext);
    }
    if (optind >= argc) {
        optnext = nullptr;
        return -1;
    }
    char* argument = argv[optind++];
    if (argument[0] != '-' && argument[0] != '/') {
        --optind;
        optarg = nullptr;
        optnext = nullptr;
        return -1;
    }
    if (strcmp(argument, "-") == 0 || strcmp(argument, "--") == 0) {
        optarg = nullptr;
        optnext = nullptr;
        return -1;
    }
    return examine(argc, argv, letters, argument + 1);
}

}  // namespace tvx
