/*
 * Builds a private installation and instance in a scratch folder and runs the road's commands
 * against it as child processes. makeInstance() comes first: it sets the paths, creates the
 * instance and learns the owner's account and environment, which the owner's commands depend on.
 * kit(), psql(), script(), owner() and xdqtext() each turn their words into one shell line and
 * hand it to run(), which captures output, exit code and log growth. ownerProcess() starts its
 * child without run() and leaves it to the caller. clear() takes the instance down while the
 * scratch folder still exists, then removes the folder.
 */
#include "tests/system/road_kit.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tests/support/read_file.h"

namespace road {

namespace {

namespace fs = std::filesystem;

const std::string kKit = TVX_TEST_KIT;
// The full path matters: the prelude defines a shell function named psql, which would call itself
// if it used the bare name.
const std::string kPsql = "/usr/lib/postgresql/15/bin/psql";
// The end of a command's output, written by the shell that runs it.
const std::string kEnd = "\036road-end";

// Empty parts between separators are kept, but a separator at the very end adds no part: "a::b"
// split at ':' gives "a", "", "b", while "a\n" split at '\n' gives just "a". Empty text gives no
// parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

using tvxtest::readFile;

// The command as a user types it to a shell: a word with blanks, quotes or
// parentheses quoted, in double quotes where it holds a single quote.
std::string quoted(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) {
        std::string word = w;
        // An empty word must be quoted too, or it would vanish from the line and shift the
        // arguments after it.
        if (w.empty() || w.find_first_of(" \t\n'\"()*\\$;<>&|") != std::string::npos) {
            if (w.find('\'') == std::string::npos) {
                word = "'" + w + "'";
            } else {
                word = "\"";
                // Inside double quotes the shell still interprets these four characters, so each
                // gets a backslash: it's $5 becomes "it's \$5".
                for (const char c : w)
                    word += std::string(c == '"' || c == '\\' || c == '$' || c == '`' ? "\\" : "") + c;
                word += "\"";
            }
        }
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

std::string indented(const std::string& text) {
    std::string out;
    for (const std::string& line : split(text, '\n')) out += "  " + line + "\n";
    return out;
}

}  // namespace

std::string describe(const Ran& ran) {
    return "command: " + ran.shown + "\nexit code: " + std::to_string(ran.exitCode) + "\noutput:\n" +
           indented(ran.output) + "diagnostic log meanwhile:\n" +
           (ran.diagnostics.empty() ? "  (no entry)\n" : indented(ran.diagnostics));
}

// Nothing is made on disk yet. Printing depends on the variable being present, so an empty
// TVX_ROAD_PRINT turns it on as well.
Stage::Stage(char letter, int partitions)
    : instance_(std::string(TVX_TEST_KIT_INSTANCE) + "_" + letter),
      partitions_(partitions),
      print_(std::getenv("TVX_ROAD_PRINT") != nullptr) {}

// Defaulted, so it does not go through clear(): a caller that wants the services stopped and the
// instance destroyed must call clear() first.
Stage::~Stage() = default;

bool Stage::layOut(std::string* problem) {
    scratch_ = std::make_unique<tvxtest::ScratchDir>("tvxroad");
    // The assignment binds tighter than the comma, so this form stores the message and then
    // returns false. The other steps report failure the same way.
    if (!scratch_->made()) return *problem = "no scratch folder under /tmp", false;
    // The instance owner passes through to the root and the installation.
    ::chmod(scratch_->path().c_str(), 0711);
    // These three paths are set before any command runs, because the preludes and instanceDir()
    // are built from them.
    root_ = scratch_->file("root");
    install_ = scratch_->file("install");
    work_ = scratch_->file("work");
    std::error_code ec;
    fs::create_directories(install_ + "/bin", ec);
    fs::create_directories(install_ + "/lib", ec);
    for (const std::string& program : split(TVX_ROAD_PROGRAMS, ':'))
        if (!fs::copy_file(program, install_ + "/bin/" + fs::path(program).filename().string(), ec))
            return *problem = "cannot copy " + program + ": " + ec.message(), false;
    // The server's module: the kit's create loads it from the
    // installation's lib folder. The product's libraries follow through
    // `xdqkit install`.
    fs::copy_file(TVX_ROAD_ADAPTER, install_ + "/lib/" + fs::path(TVX_ROAD_ADAPTER).filename().string(), ec);
    // ec carries over from the module's copy above. Testing it before each folder keeps the first
    // error, which a later successful copy would otherwise reset.
    for (const char* folder : {"msg", "xdqext"})
        if (!ec)
            fs::copy(std::string(TVX_ROAD_BUILD) + "/" + folder, install_ + "/" + folder,
                     fs::copy_options::recursive, ec);
    if (ec) return *problem = "cannot lay out " + install_ + ": " + ec.message(), false;
    // Everything readable by the instance owner; programs stay programs.
    for (const auto& entry : fs::recursive_directory_iterator(install_)) {
        // The owner's execute bit decides: a file that has it becomes 0755, another 0644.
        // Directories need 0755 to be entered.
        const bool program = (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        ::chmod(entry.path().c_str(), entry.is_directory() || program ? 0755 : 0644);
    }
    ::chmod(install_.c_str(), 0755);
    return true;
}

bool Stage::handOver(std::string* problem) {
    // The owner as the kit recorded it, and its authorization id as the
    // host names it.
    std::istringstream settings(readFile(instanceDir() + "/instance.cfg"));
    for (std::string line; std::getline(settings, line);)
        if (line.rfind("OWNER = ", 0) == 0) ownerAccount_ = line.substr(8);
    // The ids are copied out at once, since getpwnam returns storage that a later lookup may
    // overwrite.
    const passwd* pw = ::getpwnam(ownerAccount_.c_str());
    if (pw == nullptr) return *problem = "no account '" + ownerAccount_ + "' of the instance owner", false;
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    Rows rows;
    const Ran id = psql("SELECT sysproc.auth_get_instance_authid()", &rows);
    // Exactly one row with one field is accepted; an empty id gives no row and so fails here.
    if (id.exitCode != 0 || rows.size() != 1 || rows[0].size() != 1) return *problem = describe(id), false;
    ownerId_ = rows[0][0];
    std::error_code ec;
    fs::create_directory(work_, ec);
    ::chmod(work_.c_str(), 0700);
    // The installation's xdqext folder is the owner's, as the host's
    // installation is: the migration tool writes its log there.
    std::vector<std::string> owned = {work_, install_ + "/xdqext"};
    for (const auto& entry : fs::recursive_directory_iterator(install_ + "/xdqext"))
        owned.push_back(entry.path().string());
    // lchown changes a symbolic link itself and not the file it points to, so nothing outside the
    // listed paths changes owner.
    for (const std::string& path : owned)
        if (::lchown(path.c_str(), uid, gid) != 0) return *problem = "cannot hand over " + path, false;
    const Ran env = kit("env");
    if (env.exitCode != 0) return *problem = describe(env), false;
    // A filled list also tells clear() that commands can be run as the instance owner.
    instanceEnvironment_ = split(env.output, '\n');
    return true;
}

// Defines xdqkit and psql as shell functions, so the short printed line is the very line that
// runs. The options -t, -A and the tab given to -F make psql print bare rows, which psql() below
// splits at tabs.
std::string Stage::kitPrelude() const {
    return "xdqkit() { bash " + kKit + " \"$@\"; }; psql() { " + kPsql + " -X -q -v ON_ERROR_STOP=1 -h " +
           instanceDir() + "/pg/run -d tvxdb -tA -F \"$(printf '\\t')\" \"$@\"; }";
}

// Builds one export command. The stage's own settings follow the instance's entries, so they win
// where a name occurs twice; $PATH is left for the owner's shell to expand.
std::string Stage::ownerPrelude() const {
    std::string prelude = "export";
    for (const std::string& entry : instanceEnvironment_)
        if (!entry.empty()) prelude += " " + entry;
    return prelude + " XDQ_INSTALL=" + install_ + " XDQNODE=0 XDQDBDFT=TVXDB PATH=" + install_ +
           "/bin:$PATH; cd " + work_;
}

// The order is fixed: create needs the laid-out installation, handOver() reads what create
// recorded, and the owner's prelude can be printed only once the account and environment are
// known.
bool Stage::makeInstance(const std::vector<std::string>& options, std::string* problem) {
    if (!layOut(problem)) return false;
    if (print_)
        std::cout << "# The commands after \"$ \" run as " << (::getuid() == 0 ? "root" : "the kit's user")
                  << " in a shell that has first run:\n"
                  << kitPrelude() << "\n"
                  << std::flush;
    std::vector<std::string> create = {"--install", install_, "--owner-services"};
    create.insert(create.end(), options.begin(), options.end());
    Ran ran = kit("create", create);
    if (ran.exitCode != 0) return *problem = describe(ran), false;
    if (!handOver(problem)) return false;
    if (print_)
        std::cout << "# The commands after \"" << ownerAccount_ << "$ \" run as the instance owner "
                  << ownerAccount_ << " in a shell that has first run:\n"
                  << ownerPrelude() << "\n"
                  << std::flush;
    ran = kit("install", split(TVX_ROAD_LIBRARIES, ':'));
    if (ran.exitCode != 0) return *problem = describe(ran), false;
    const std::string config = instanceDir() + "/xdqext/xdqextlm.cfg";
    // The stream is a temporary, closed at the end of this statement, so the chmod below meets a
    // finished file and also fails if none could be created.
    std::ofstream(config, std::ios::binary)
        << "<DEFAULT UWAIT=\"1\" UATTEMPT=\"1\" SWAIT=\"1\" SATTEMPT=\"1\"\r\n"
           "          XWAIT=\"1\" XATTEMPT=\"1\"/>\r\n";
    if (::chmod(config.c_str(), 0644) != 0) return *problem = "cannot write " + config, false;
    return true;
}

void Stage::note(const std::string& text) const {
    if (print_) std::cout << "\n== " << text << "\n" << std::flush;
}

void Stage::remark(const std::string& text) const {
    if (print_) std::cout << "# " << text << "\n" << std::flush;
}

// Runs argv to its end. `shown` is only for the printout and the result; a quiet command is
// neither printed nor counted, but its output and log entries are still returned.
Ran Stage::run(const std::string& shown, std::vector<std::string> argv, bool quiet) {
    const bool print = print_ && !quiet;
    if (!quiet) ++commands_;
    if (print) std::cout << shown << "\n" << std::flush;
    const std::string log = instanceDir() + "/xdqdiag.log";
    const std::string before = readFile(log);
    // The shell joins standard error to standard output and marks the end.
    const std::vector<std::string> shell =
        inScratch("\"$@\" 2>&1; rc=$?; printf '" + kEnd + "\\n'; exit $rc");
    // The wrapping arguments go in front, so the original argv becomes "$@" of the outer shell,
    // which runs it unchanged without a second round of quoting.
    argv.insert(argv.begin(), shell.begin(), shell.end());
    tvxtest::ChildProcess child("/bin/sh", argv);
    Ran ran;
    ran.shown = shown;
    // A command that reads its standard input meets the end of it at once instead of waiting for
    // ever.
    child.closeInput();
    // Lines come without their line ends; the mark follows the last one's.
    int empties = 0;
    // Line ends are put back between lines, so the output keeps its exact ending: "a\nb\n" arrives
    // as "a", "b" and the bare mark and is rebuilt with its final line end, while "a\nb" arrives
    // with the mark behind "b" and is rebuilt without one.
    for (bool first = true;; first = false) {
        std::string line = child.line();
        const size_t end = line.rfind(kEnd);
        const bool last = end != std::string::npos && end + kEnd.size() == line.size();
        if (last) line.erase(end);
        if (!first) ran.output += "\n";
        ran.output += line;
        // A shell that died before the mark leaves empty lines for ever.
        if (last || (line.empty() && ++empties > 100000)) break;
        // Just consecutive empty lines count towards the limit, so long output with blank lines in
        // between is not cut off.
        if (!line.empty()) empties = 0;
    }
    ran.exitCode = child.wait();
    const std::string after = readFile(log);
    // The gain is taken only when the old text is still the start of the new one. A log replaced
    // or shortened meanwhile yields no diagnostics, as does one that did not grow.
    if (after.size() > before.size() && after.compare(0, before.size(), before) == 0)
        ran.diagnostics = after.substr(before.size());
    if (print) {
        if (!ran.output.empty()) std::cout << indented(ran.output);
        if (ran.exitCode != 0) std::cout << "  [exit code " << ran.exitCode << "]\n";
        std::cout << std::flush;
    }
    return ran;
}

std::vector<std::string> Stage::inScratch(const std::string& script) const {
    // The argument after the script becomes $0, so the folder needs no quoting and "$@" stays free
    // for the command. If the folder cannot be entered, the script ends with 125 before running
    // anything.
    return {"-c", "cd \"$0\" || exit 125\n" + script, scratch_->path()};
}

Ran Stage::asKitUser(const std::string& command, bool quiet) {
    return run("$ " + command, {"bash", "-c", kitPrelude() + "\n" + command}, quiet);
}

// Gives the arguments for run() or ownerProcess() to wrap. The prelude and the command travel as
// one argument to the innermost bash; the prelude then sets XDQ_INSTALL and XDQNODE again with the
// stage's values.
std::vector<std::string> Stage::asOwner(const std::string& command) const {
    // What the kit's exec sets is taken away again, so that the command
    // sees the environment of the printed prelude alone.
    return {"bash",
            kKit,
            "exec",
            root_,
            "--instance",
            instance_,
            "--",
            "env",
            "-u",
            "XDQ_ROOT",
            "-u",
            "XDQINSTANCE",
            "-u",
            "XDQ_INSTALL",
            "-u",
            "XDQNODE",
            "bash",
            "-c",
            ownerPrelude() + "\n" + command};
}

// Root and instance are filled in here, so callers pass just what follows them. The word xdqkit
// resolves to the function of the kit's prelude.
Ran Stage::kit(const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> shown = {"xdqkit", command, root_, "--instance", instance_};
    shown.insert(shown.end(), args.begin(), args.end());
    return asKitUser(quoted(shown));
}

Ran Stage::owner(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment) {
    // Settings stand before the program, so the shell applies them to this one command:
    // environment A=1, program p and argument "x y" give the line A=1 p 'x y'.
    std::vector<std::string> shown = environment;
    shown.push_back(program);
    shown.insert(shown.end(), args.begin(), args.end());
    const std::string command = quoted(shown);
    return run(ownerAccount_ + "$ " + command, asOwner(command));
}

Ran Stage::xdqtext(const std::string& text, const std::vector<std::string>& environment) {
    // The text is cut at each single blank and quotes do not group words. Two blanks in a row
    // would pass an empty argument.
    return owner("xdqtext", split(text, ' '), environment);
}

// Unlike run(), this neither marks the end, joins standard error nor collects log entries. It
// returns while the program is running, and the caller owns the child.
std::unique_ptr<tvxtest::ChildProcess> Stage::ownerProcess(const std::string& program,
                                                           const std::vector<std::string>& args,
                                                           const std::vector<std::string>& environment) {
    ++commands_;
    std::vector<std::string> shown = environment;
    shown.push_back(program);
    shown.insert(shown.end(), args.begin(), args.end());
    const std::string command = quoted(shown);
    if (print_) std::cout << ownerAccount_ << "$ " << command << " &\n" << std::flush;
    std::vector<std::string> argv = asOwner(command);
    // exec replaces the outer shell, so no extra process stands between the caller and the
    // command.
    const std::vector<std::string> shell = inScratch("exec \"$@\"");
    argv.insert(argv.begin(), shell.begin(), shell.end());
    return std::make_unique<tvxtest::ChildProcess>("/bin/sh", argv);
}

Ran Stage::script(const std::string& statements) {
    // The counter gives each call a file of its own, script1.ddl, script2.ddl and so on, so
    // earlier scripts stay in the scratch folder.
    const std::string file = scratch_->file("script" + std::to_string(++scripts_) + ".ddl");
    // The script is written by the command the road prints.
    const std::string text = statements.empty() || statements.back() == '\n' ? statements : statements + "\n";
    // The quoted 'EOF' stops the shell from expanding $ or backquotes in the statements. The
    // closing word must start a line, hence the line end added above, and no line of the
    // statements may be just EOF.
    const Ran written = asKitUser("cat > " + file + " <<'EOF'\n" + text + "EOF");
    if (written.exitCode != 0) return written;
    return kit("sql", {file});
}

Ran Stage::psql(const std::string& statement, Rows* rows, bool quiet) {
    Ran ran = asKitUser("psql -c " + quoted({statement}), quiet);
    // The rows are emptied even on failure, so an empty result means "no rows" only if the exit
    // code is 0. Empty lines are skipped and a trailing empty field is dropped: "2\t" gives the
    // single field "2". Standard error is part of the output, so a server notice would appear as a
    // row.
    if (rows != nullptr) {
        rows->clear();
        if (ran.exitCode == 0)
            for (const std::string& line : split(ran.output, '\n'))
                if (!line.empty()) rows->push_back(split(line, '\t'));
    }
    return ran;
}

void Stage::killHolders() {
    // The closing slash keeps the match to this instance: without it, a name that merely begins
    // with this instance's name would match too.
    const std::string prefix = objects() + "/";
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    while (const dirent* d = ::readdir(proc)) {
        // atoi gives 0 for names that are not numbers, such as "self", so those entries are
        // skipped, as is this process itself.
        const pid_t pid = static_cast<pid_t>(std::atoi(d->d_name));
        if (pid <= 0 || pid == ::getpid()) continue;
        std::error_code ec;
        // With ec given, a process that has ended or whose descriptors may not be read gives an
        // empty range instead of an exception.
        for (const auto& fd : fs::directory_iterator("/proc/" + std::string(d->d_name) + "/fd", ec)) {
            const std::string target = fs::read_symlink(fd.path(), ec).string();
            if (!ec && target.rfind(prefix, 0) == 0) {
                ::kill(pid, SIGKILL);
                // One matching descriptor is enough; the process has already been sent its signal.
                break;
            }
        }
    }
    ::closedir(proc);
}

void Stage::clear() {
    // Makes the call harmless before makeInstance() and when repeated, since the last step below
    // empties scratch_.
    if (scratch_ == nullptr) return;
    std::error_code ec;
    if (fs::exists(instanceDir(), ec)) {
        // Without the environment, handOver() did not finish and the owner's commands cannot run,
        // so only the destroy is tried.
        if (!instanceEnvironment_.empty()) {
            xdqtext("stop force");
            if (partitions_ == 1) owner("tvxreg", {"unregister", instance_, "-f"});
            // With several partitions each has its own registration: for 3, the numbers 0, 1 and 2
            // are unregistered in turn.
            for (int p = 0; partitions_ > 1 && p < partitions_; ++p)
                owner("tvxreg", {"unregister", instance_, "-n", std::to_string(p), "-f"});
        }
        // Processes are killed only after a first destroy has failed; the second attempt's result
        // is not checked.
        if (kit("destroy").exitCode != 0) {
            killHolders();
            kit("destroy");
        }
    }
    // Comes last, because the kit and the owner's programs used above work on files inside this
    // folder.
    scratch_.reset();
}

}  // namespace road
