/* The administration server program tvxadmsv (C++ only): the program that
 * the administration stored procedure's server side starts with the
 * options "-i" instance, "-d" database alias, "-c" code page, "-n"
 * partition and "-m" procedure-memory key, and in which the server process
 * object reads the request, runs the server command and writes the reply. */
#ifndef TVXADMSV_H
#define TVXADMSV_H

#include <stdint.h>

#include <string>

class TvxError;

/* The five options through tvx::getopt (an option word begins with '-' or
 * '/', a value may be glued to its letter): 0, or 1 with product error 103
 * (reason 3 for a letter not among them, a missing value or an empty "-m";
 * reason 5 for an option not given), logged. The scan goes on after an
 * error, so the values given are stored. */
uint32_t readServerArguments(int argc, char* argv[], std::string& instance, std::string& database,
                             std::string& codePage, std::string& partition, std::string& memoryKey,
                             TvxError& error);

/* The program's main routine: the exit code (0, 1 for a failure of the
 * options, the environment, the server process object or any exception,
 * else the server command's result). A failure before the command with a
 * key given still goes back to the caller as the reply. */
int runAdministrationServer(int argc, char* argv[]);

#endif
