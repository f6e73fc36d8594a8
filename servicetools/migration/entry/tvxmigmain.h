/* The entry of xdqextmdb: its command line, its console frame, the driver
 * run and the exit code.
 *
 * Command line: xdqextmdb [-quiet] [-database] <database name>. Only the
 * program name and the first five arguments are seen; one "-database" is
 * inserted before the first argument after the leading "-quiet" words
 * unless that argument begins with '-'. The console frame checks them
 * against "([-database] <label>)" with message 905 as help and ends the
 * process itself: 201 for help, a rejected argument or a missing
 * "-database", 203 for "-database" without a value.
 *
 * Exit code: the status the run ends with, also when the record could not
 * be set up (no connection, no log file, no first entry: 1, the record's
 * message printed even in quiet mode); 1 after an exception (103 reason
 * 111, printed even in quiet mode). A status above 255 exits with its low
 * eight bits, 255 when those are 0, so that it never reads as success; the
 * message printed keeps the whole number. */
#ifndef TVXMIGMAIN_H
#define TVXMIGMAIN_H

#include <cstdint>
#include <string>

/* The text of a catalog message with up to three inserts (each may be
 * null); empty when the message object retrieved none. */
std::string messageText(uint32_t number, const std::string* insert1, const std::string* insert2,
                        const std::string* insert3);

/* The entry's constants, in the order initMigrationStatics makes them. */
struct TvxMigrationStatics {
    std::string quietSwitch;    /* "-quiet" */
    std::string databaseSwitch; /* "-database" */
    std::string fallbackLabel;  /* "database name" */
    std::string fallbackTitle;  /* "XDQ Velmora Migration" */
    std::string argumentLabel;  /* message 904, unless empty or unretrievable */
    std::string usageText;      /* "([-database] <" argument label ">)" */
    std::string helpText;       /* message 905; may be empty */
};

/* Builds the constants from the catalog as it answers now. */
TvxMigrationStatics initMigrationStatics();
/* The process's constants, built on first use. */
const TvxMigrationStatics& migrationStatics();

/* Message 903, or the fallback title when it has no text. */
std::string migrationTitle(const TvxMigrationStatics& statics);

/* The prepared argument vector: the program name, at most five arguments
 * and at most one inserted "-database"; entries point at the process's
 * texts and at the switch of the statics, nothing is copied. */
struct TvxMigrationArguments {
    int count = 0;
    const char* vector[7] = {};
};
TvxMigrationArguments prepareMigrationArguments(int argc, char** argv, const TvxMigrationStatics& statics);

/* The process's exit code for a run's result. */
int migrationExitCode(uint32_t result);

/* The whole program; returns its exit code (the console frame may end the
 * process first). */
int tvxMigrationMain(int argc, char** argv);

#endif
