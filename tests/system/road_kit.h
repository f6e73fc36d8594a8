// The stage of the road: an installation folder of the road's own (the
// build's programs, libraries, messages and scripts laid out in it), a kit
// root and instance over it, and the commands of the road run as child
// processes: the kit's and psql as the kit's user, the instance owner's
// through `xdqkit exec`. Each runs as the road prints it: its line, given to
// a shell of that user that has first run the user's prelude (for the
// owner the instance's environment that `xdqkit env` prints, the
// installation, the default database and the owner's work folder), so that
// the printout pasted into such shells does the same. Every command is kept
// with its output, exit code and the diagnostic log entries written while
// it ran; with TVX_ROAD_PRINT set each is printed as it runs, the preludes
// once before the first command of their user.
#ifndef TESTS_SYSTEM_ROAD_KIT_H
#define TESTS_SYSTEM_ROAD_KIT_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"

namespace road {

using Rows = std::vector<std::vector<std::string>>;

// One command of the road as it ran.
struct Ran {
    std::string shown;        // the command as a user types it
    std::string output;       // standard output and standard error
    int exitCode = -1;        // or 128 + the signal
    std::string diagnostics;  // what the instance's diagnostic log gained meanwhile
};

// The failure message of a command: what ran, its exit code, its output and
// the instance's diagnostic log entries it wrote.
std::string describe(const Ran& ran);

class Stage {
public:
    // The instance is named after the build's kit instance, "_" and the
    // road's letter (each taken in tests/system/CMakeLists.txt); it has
    // `partitions` partitions.
    explicit Stage(char letter = 'Y', int partitions = 1);
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The instance of the road: the installation folder laid out, `xdqkit
    // create --owner-services` over it with the options given, the folders
    // handed over, the build's shared libraries installed and the lock
    // service's configuration with waits of one second, tried once; false
    // with a message when a step failed.
    bool makeInstance(const std::vector<std::string>& options, std::string* problem);
    // A heading of the printed road, and a comment line in it.
    void note(const std::string& text) const;
    void remark(const std::string& text) const;

    // xdqkit <command> ROOT --instance NAME <args>.
    Ran kit(const std::string& command, const std::vector<std::string>& args = {});
    // A program of the installation's bin/ (or one named by its absolute
    // path) as the instance owner, in the owner's work folder;
    // `environment` adds NAME=value entries.
    Ran owner(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& environment = {});
    // xdqtext with the words of a command text, as the instance owner.
    Ran xdqtext(const std::string& text, const std::vector<std::string>& environment = {});
    // A program as the instance owner (one of the installation's bin/, or
    // one named by its absolute path), kept running with pipes on its
    // standard input and output; `environment` adds NAME=value entries.
    std::unique_ptr<tvxtest::ChildProcess> ownerProcess(const std::string& program,
                                                        const std::vector<std::string>& args,
                                                        const std::vector<std::string>& environment = {});
    // A DDL script in the host dialect through `xdqkit sql`.
    Ran script(const std::string& statements);
    // One statement through psql as the kit's user; its rows, tab-separated
    // fields, in `rows` when given. A quiet statement (a poll, the road's own
    // bookkeeping) is not printed and not counted.
    Ran psql(const std::string& statement, Rows* rows = nullptr, bool quiet = false);

    // Best effort after a road that stopped early: the services stopped and
    // unregistered (each partition's), processes that still hold the instance's named objects
    // ended, the instance destroyed and the scratch folder removed.
    void clear();

    const std::string& instance() const { return instance_; }
    int partitions() const { return partitions_; }
    const std::string& root() const { return root_; }
    std::string instanceDir() const { return root_ + "/" + instance_; }
    const std::string& install() const { return install_; }
    const std::string& work() const { return work_; }
    // The account of the instance owner and its authorization id, known
    // after handOver.
    const std::string& ownerAccount() const { return ownerAccount_; }
    const std::string& ownerId() const { return ownerId_; }
    // The named objects of the instance in the platform's namespace.
    std::string objects() const { return "/dev/shm/tvx-" + instance_; }
    // The commands run so far.
    int commands() const { return commands_; }

private:
    // The scratch folder (traversable by the instance owner), the
    // installation folder laid out from the build and the owner's work
    // folder; false with a message when something could not be made.
    bool layOut(std::string* problem);
    // After `xdqkit create`: the work folder and the installation's xdqext
    // folder given to the instance owner, whose account the kit makes,
    // and the instance's environment read from `xdqkit env`.
    bool handOver(std::string* problem);
    Ran run(const std::string& shown, std::vector<std::string> argv, bool quiet = false);
    // The arguments of /bin/sh that run `script` (its arguments after them)
    // in the scratch folder: no command of the road starts in the caller's
    // folder, which may be one the instance owner cannot enter (a checkout
    // in a private folder).
    std::vector<std::string> inScratch(const std::string& script) const;
    // The shell lines that give the kit's user and the instance owner the
    // environment of the road's commands, printed once each.
    std::string kitPrelude() const;
    std::string ownerPrelude() const;
    // A command line run as printed: by a shell of the kit's user, or of
    // the instance owner, that first runs its prelude.
    Ran asKitUser(const std::string& command, bool quiet = false);
    std::vector<std::string> asOwner(const std::string& command) const;
    void killHolders();

    std::unique_ptr<tvxtest::ScratchDir> scratch_;
    std::string instance_;
    std::string root_;
    std::string install_;
    std::string work_;
    std::string ownerAccount_;
    std::string ownerId_;
    std::vector<std::string> instanceEnvironment_;
    int partitions_ = 1;
    bool print_ = false;
    int commands_ = 0;
    int scripts_ = 0;
};

}  // namespace road

#endif
