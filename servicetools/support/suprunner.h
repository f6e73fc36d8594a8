/* SupportCommandRunner: runs one program of the support tool and waits for
 * its end.
 *
 * The program is started by path with an argument vector (posix_spawn,
 * never a shell: no argument is interpreted), its standard output appended
 * to a file that is created owner-only when missing, its standard error
 * left to the console. The outcome is not examined: a program that cannot
 * be started leaves its file as it was (created, when missing). Tests put
 * a recording runner in its place.
 *
 * Where programs come from: system programs from /usr/bin, then /bin;
 * programs of the host and the product from the installation's bin folder
 * only, never the current directory or PATH. */
#ifndef SUPRUNNER_H
#define SUPRUNNER_H

#include <string>
#include <vector>

class SupportCommandRunner {
public:
    virtual ~SupportCommandRunner() = default;
    /* `arguments` follow the program's own name. */
    virtual void run(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& outputFile);
};

/* The path of a system program; the /usr/bin one when neither exists. */
std::string supportSystemProgram(const std::string& name);
/* The path of a program in the installation's bin folder; empty without an
 * installation path. */
std::string supportInstalledProgram(const std::string& name);

#endif
