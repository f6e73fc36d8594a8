/* The option scanner of the product's programs in libTVXUTIL.so (C++ only).
 *
 * Unlike the C library's scanner it takes '/' as well as '-' as the switch
 * character and keeps the position inside a group of flags in `optnext`;
 * its names live in namespace tvx so that neither shadows the other. The
 * state is process-wide and unguarded: one thread of a process scans one
 * argument vector, once, starting at index 1. */
#ifndef TVXGETOPT_H
#define TVXGETOPT_H

#ifndef TVXUTIL_EXPORT
#define TVXUTIL_EXPORT __attribute__((visibility("default")))
#endif

namespace tvx {

/* Index of the next argument to examine; starts at 1. */
TVXUTIL_EXPORT extern int optind;
/* The letter last returned when the scan goes on inside its argument. */
TVXUTIL_EXPORT extern char* optnext;
/* The value of the option last returned, or null. */
TVXUTIL_EXPORT extern char* optarg;
/* Non-zero (the start value): problems come back as '?'; zero: as the
 * offending letter (':' for a ':' among the switches). */
TVXUTIL_EXPORT extern int opterr;

/* The next option letter of argv (letters: one character per option, a ':'
 * after a letter that takes a value), 0 for a lone "/", or -1 when the
 * options end: at the end of argv, at the first argument that begins with
 * neither '-' nor '/' (it stays unconsumed), or after "-" or "--" (consumed).
 * A letter not among the letters skips the rest of its argument. Prints
 * nothing. */
TVXUTIL_EXPORT int getopt(int argc, char* const argv[], const char* letters);

}  // namespace tvx

#endif
