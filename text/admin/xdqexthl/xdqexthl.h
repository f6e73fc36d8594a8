/* The SQL function re-installer xdqexthl N (C++ only): drops the product's
 * SQL functions with the installation's drop script and creates them again
 * from its create script with the highlight sizes N and 2N kilobytes, in
 * one unit of work on the default database (XDQDBDFT), as the instance
 * owner. It prints one message and ends with the failing step's code. */
#ifndef XDQEXTHL_H
#define XDQEXTHL_H

#include <stdint.h>

#include <functional>
#include <string>

class TvxCLIConnection;
class TvxError;

/* The one argument N, a decimal number from 1 to 1048576 with white space
 * and a sign allowed in front: the size text N "K" and the double-size text
 * 2N "K", both in "%d". 0, or 1 with product error 458 (reason 1 for not
 * exactly one argument, reason 2 for anything else). */
uint32_t readSizeArgument(int argc, char* argv[], std::string& sizeText, std::string& doubleSizeText,
                          TvxError& error);

/* Runs one complete statement of the create script: 0, or 1 with the
 * failure in the error object, which ends the script. */
using TvxFunctionStatementRunner = std::function<uint32_t(const std::string& statement, TvxError& error)>;

/* The statements of a create script, in file order, each handed to `run`
 * with its first "200K" replaced by the double-size text (when there is
 * one) and then its first own "100K" by the size text. A line holds at most
 * 99 characters (its line end, LF or CRLF, not counted); blanks in front
 * are skipped; a line that is then empty or begins with "--" adds nothing;
 * a blank stands for the blanks after it, a tab for one blank; a line whose
 * last character is ";" ends the statement, the ";" becoming a blank, and
 * any other line is followed by one blank. What follows the last such line
 * is not run. 0, or 1: 112 with the path (reason 1 when the script cannot
 * be opened, 2 when it cannot be read to its end, 5 for a longer line), or
 * the runner's failure. */
uint32_t readFunctionScript(const std::string& path, const std::string& sizeText,
                            const std::string& doubleSizeText, const TvxFunctionStatementRunner& run,
                            TvxError& error);

/* readFunctionScript on the connection: a statement that cannot be prepared
 * ends the script with 1; one that fails to execute is accepted (the error
 * object reset) only with an SQLSTATE of an object that exists already
 * (23505, 42710, 42723, 01595, 42S01, 42S11), any other ends the script
 * with 1. Neither commits nor rolls back. */
unsigned executeFunctionDDL(const std::string& path, const std::string& sizeText,
                            const std::string& doubleSizeText, TvxCLIConnection& connection, TvxError& error);

/* The steps of a run up to the message, into the error object: argument,
 * default database, connection, the instance owner's authority, drop and
 * create script, commit (or rollback after a failed script). The failing
 * step's code, or the commit's. */
uint32_t reinstallFunctions(int argc, char* argv[], TvxError& error);

/* The program's main routine: the locale, reinstallFunctions with both
 * exception handlers, the message of the error object on standard output;
 * the exit code. */
int runFunctionReinstaller(int argc, char* argv[]);

#endif
