// The factory base and its parse driver: the main grammar, the older syntax
// on its refusal, the connection clause pass for a named user, the password
// from standard input, then the concrete factory's createObject.
#include "tvxcmdfac.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <mutex>
#include <sstream>

#include "command_fail.h"
#include "host/host_trace.h"
#include "tvxcmdin.h"
#include "tvxutil.h"

namespace {

using tvxcmd::fail;
using tvxcmd::holdsError;
using tvxcmd::probeId;
using tvxcmd::Record;

constexpr uint64_t kPasswordBound = 128;

// The scanners keep their state in process-wide variables: one parse at a
// time in a process.
std::mutex parseMutex;

void traceData(uint16_t function, uint32_t point, const std::string& label, const std::string& value) {
    if (hostTraceMask() == 0) return;
    if (label.empty())
        hostTraceData(probeId(function), point, 1, value.size(), value.data(), 0, nullptr);
    else
        hostTraceData(probeId(function), point, 2, label.size(), label.data(), value.size(), value.data());
}

// Echo switched off on a terminal for as long as the object lives.
class EchoOff {
public:
    explicit EchoOff(int fd) : ivFd(fd) {
        if (tcgetattr(ivFd, &ivSaved) != 0) return;
        termios quiet = ivSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        ivActive = tcsetattr(ivFd, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (ivActive) tcsetattr(ivFd, TCSAFLUSH, &ivSaved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int ivFd;
    termios ivSaved{};
    bool ivActive = false;
};

void traceState(std::ostringstream& diagnostic, std::istream& in) {
    diagnostic << "position [tellg()]: " << static_cast<long long>(in.tellg()) << '\n';
    diagnostic << "status [good()]: " << in.good() << '\n';
    diagnostic << "status [eof()]: " << in.eof() << '\n';
}

bool dropped(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r'; }

// The password as standard input holds it: one line from a terminal (echo
// off), all of a redirected input that nothing has read yet.
std::string readPassword(std::ostringstream& diagnostic) {
    std::istream in(std::cin.rdbuf());
    std::string password;
    const bool terminal = isatty(STDIN_FILENO) != 0;
    diagnostic << "element count [rdbuf()->in_avail()]: " << in.rdbuf()->in_avail() << '\n';
    if (terminal) {
        diagnostic << "status [good()]: " << in.good() << '\n';
        EchoOff quiet(STDIN_FILENO);
        char c;
        while (in.get(c) && c != '\n')
            if (!dropped(c)) password += c;
        diagnostic << "status [eof()]: " << in.eof() << '\n';
    } else {
        traceState(diagnostic, in);
        if (!in.good() || in.tellg() != 0) return password;
        in >> std::noskipws;
        char c;
        while (in.get(c)) {
            if (!dropped(c)) password += c;
        }
        traceState(diagnostic, in);
    }
    const size_t first = password.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    password = password.substr(first, password.find_last_not_of(' ') - first + 1);
    if (password.size() > 2 && password.front() == '"' && password.back() == '"')
        password = password.substr(1, password.size() - 2);
    return password;
}

}  // namespace

TvxCommandFactory::TvxCommandFactory() : ivCommandCcsid(0), ivCommand(nullptr) {}

TvxCommandFactory::~TvxCommandFactory() { delete ivCommand; }

uint32_t TvxCommandFactory::createCommand(const std::string& command, TvxError& error) {
    return createCommand(0, command, error);
}

uint32_t TvxCommandFactory::createCommand(uint32_t commandCcsid, const std::string& command,
                                          TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_FACTORY_CREATE_COMMAND), result);
    delete ivCommand;
    ivCommand = nullptr;
    setCommand(commandCcsid, command);
    result = parse(error);
    return result;
}

TvxCommand* TvxCommandFactory::createCommand(const std::string& command, uint32_t& result, TvxError& error) {
    return createCommand(0, command, result, error);
}

TvxCommand* TvxCommandFactory::createCommand(uint32_t commandCcsid, const std::string& command,
                                             uint32_t& result, TvxError& error) {
    uint32_t traced = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_FACTORY_CREATE_COMMAND), traced);
    result = createCommand(commandCcsid, command, error);
    traced = result;
    if (result != 0) return nullptr;
    TvxCommand* made = ivCommand;
    ivCommand = nullptr;
    return made;
}

TvxCommand* TvxCommandFactory::getCommand() const { return ivCommand; }

const TvxCommand* TvxCommandFactory::resetCommand() {
    ivCommand = nullptr;
    return nullptr;
}

uint32_t TvxCommandFactory::setCommand(uint32_t commandCcsid, const std::string& command) {
    ivCommandCcsid = commandCcsid;
    if (ivCommandCcsid == 0) setCcsid();
    ivCommandString = command;
    return 0;
}

uint32_t TvxCommandFactory::setCcsid() {
    TvxError scratch;
    uint32_t ccsid = 0;
    if (TvxUtilities::getApplicationCcsid(ccsid, scratch) != 0) {
        scratch.trace(false);
        ivCommandCcsid = 0;
    } else {
        ivCommandCcsid = ccsid;
    }
    return 0;
}

uint32_t TvxCommandFactory::parse(TvxError& error) {
    uint32_t result = 0;
    TvxFunctionTrace trace(probeId(TVX_FN_FACTORY_PARSE), result);
    try {
        std::lock_guard<std::mutex> hold(parseMutex);
        if (ivCommandString.empty()) ivCommandString = "?";
        TvxCommandInput input(ivCommandCcsid, ivCommandString);
        int code = yyparse(&input);
        if (code != 0) {
            input.getErrorInformation(error);
            input.reset();
            code = ccparse(&input);
            if (code == 0) error.reset();
        }
        result = static_cast<uint32_t>(code);
        if (result == 0 && !input.ivUserIdentifier.empty()) {
            input.ivReadPosition = 0;
            code = xxparse(&input);
            if (code != 0) {
                result = static_cast<uint32_t>(code);
                input.getErrorInformation(error);
            }
        }
        static const std::string label = "command string: ";
        if (result == 0)
            traceData(TVX_FN_FACTORY_PARSE, 50, label, input.ivCommandString);
        else
            traceData(TVX_FN_FACTORY_PARSE, 50, label, std::to_string(input.ivCommandString.size()));
        if (result != 0) return result;
        if (!input.ivUserIdentifier.empty() && input.ivPassword.empty()) {
            std::ostringstream diagnostic;
            std::string password;
            try {
                password = readPassword(diagnostic);
            } catch (...) {
                TvxError scratch;
                scratch.setTvxError(103, probeId(TVX_FN_FACTORY_PARSE), 30);
                scratch.addTrace("exception has been caught");
                scratch.trace(false);
                password.clear();
            }
            diagnostic << "size of authentication: " << password.size();
            traceData(TVX_FN_FACTORY_PARSE, 70, "", diagnostic.str());
            if (password.size() > kPasswordBound) {
                // As for an over-long password in the command text.
                input.setPassword(password.size(), password.data());
                input.getErrorInformation(error);
                return result = 1;
            }
            if (!password.empty()) input.setPassword(password.size(), password.data());
        }
        ivCommand = createObject(input, error);
        if (holdsError(error)) result = 1;
    } catch (...) {
        result = fail(error, 103, TVX_FN_FACTORY_PARSE, 11, Record::TraceAndLog, "exception has been caught");
    }
    return result;
}
