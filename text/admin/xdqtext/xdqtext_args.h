/* What the front end does with its arguments and its standard input before
 * the command runs: the command text from the words, the password of a
 * connection clause hidden from process listings, and standard input made
 * readable for a password when it is a pipe. */
#ifndef TEXT_ADMIN_XDQTEXT_ARGS_H
#define TEXT_ADMIN_XDQTEXT_ARGS_H

#include <memory>
#include <streambuf>
#include <string>

/* The words joined with one blank each (a single word unchanged, none the
 * empty text). */
std::string xdqtextCommandText(int argc, char** argv);

/* Overwrites, in the argument vector itself, the password of a connection
 * clause that ends the command text ("... USING password", the password
 * unquoted or between double quotes) with '*' characters, so that a
 * listing of the process shows none of it. Returns how many characters
 * were overwritten. The command text must be taken first. */
size_t xdqtextHidePassword(int argc, char** argv);

/* A reader of standard input that tells the position it has read to, so
 * that a pipe reads as a file that nothing has read yet: the command parse
 * takes a missing password from standard input only at its start. Installed
 * in place of std::cin's buffer when standard input is a pipe or a socket;
 * null otherwise. Reads nothing until the parse asks. */
std::unique_ptr<std::streambuf> xdqtextPipeInput(int fd);

#endif
