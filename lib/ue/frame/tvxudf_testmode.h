/* Test mode: a header "@option,option,...@" in front of a search argument
 * switches it on, names a test file and sets values of the cost function.
 *
 * Options are found anywhere in the header by their names as plain
 * substrings (so "CPU_BASE" also matches inside "FIRSTCPU_BASE"); the first
 * occurrence counts; a value follows its name after "=" and is read as a
 * float with "." as the decimal point whatever the process locale.
 *
 * A test file is written only inside the directory that the server's
 * environment names in TVX_TESTFILE_DIR (an absolute path), for a plain base name (no '/', not
 * "." or "..", at most 252 characters), created 0600, appended to, never
 * through a symbolic link. Otherwise its lines are dropped: test mode never
 * fails. */
#ifndef LIB_UE_TVXUDF_TESTMODE_H
#define LIB_UE_TVXUDF_TESTMODE_H

#include <stdint.h>

#include "tvxudf_records.h"

#define TVX_TESTFILE_DIR_VARIABLE "TVX_TESTFILE_DIR"

/* Returns the test-mode flag and moves *argument behind the header. An
 * argument without a closing "@" is in test mode with the rest after the
 * first "@" as its search argument; "PERF=" names a test file but leaves
 * test mode off. */
uint8_t TvxUDFCheckForTestMode(const char** argument, TvxTestRecord* record);

/* Appends the formatted text to the test file when the record has one. */
void TvxUDFWriteTestFile(const TvxTestRecord* record, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

#endif
