// The registration tool's command line (tvxreg.h): the keyword, the
// instance name, the options through tvx::getopt, the trace of the command
// line without the password, and the checks REGISTER and UNREGISTER add.
#include <cstring>
#include <string>
#include <vector>

#include "host/host_trace.h"
#include "tvxgetopt.h"
#include "tvxreg.h"
#include "tvxregfail.h"

namespace {

constexpr char kOptionLetters[] = "c:n:u:d:fq?";
constexpr const char* kKeyWords[] = {"REGISTER", "UNREGISTER", "HELP", "?"};

// The text before a -u value's first comma and the comma itself.
std::string withoutPassword(const std::string& value) {
    const size_t comma = value.find(',');
    return comma == std::string::npos ? value : value.substr(0, comma + 1);
}

// The command line as one trace record: every argument followed by a blank.
// Every -u value the scanner could take is cut after its first comma: in
// an argument that begins with '-' or '/', letters are read as the scanner
// reads them (a value letter takes the rest of the argument, else the next
// argument; a letter not among the options ends the argument; ':' reads
// as a flag, since the scanner goes on after it).
void traceCommandLine(int argc, char** argv) {
    if (hostTraceMask() == 0) return;
    std::vector<std::string> shown(argv, argv + argc);
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' && argv[i][0] != '/') continue;
        for (const char* p = argv[i] + 1; *p != '\0'; ++p) {
            const char* letter = std::strchr(kOptionLetters, *p);
            if (letter == nullptr) break;
            if (letter[1] != ':') continue;
            if (p[1] != '\0') {
                if (*p == 'u')
                    shown[i] =
                        std::string(argv[i], static_cast<size_t>(p + 1 - argv[i])) + withoutPassword(p + 1);
            } else if (++i < argc && *p == 'u') {
                shown[i] = withoutPassword(shown[i]);
            }
            break;
        }
    }
    std::string line;
    for (const std::string& arg : shown) line += arg + " ";
    hostTraceData(tvxRegProbe(kTvxRegParse), 1, 1, line.size(), line.data(), 0, nullptr);
}

bool isKeyWord(const std::string& word) {
    for (const char* keyWord : kKeyWords)
        if (word == keyWord) return true;
    return false;
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

uint32_t parseRegistrationArguments(int argc, char** argv, std::string& pKeyWord,
                                    std::string& pInstallationName, std::string& pInstanceName,
                                    std::string& pPartitionNumber, std::string& pUserIdentifier,
                                    std::string& pPassWord, std::string& pServiceDescription,
                                    bool& pFileDeletion, bool& pQuietExecution, bool& pHelpUsage,
                                    TvxError& pError) {
    uint32_t result = 0;
    TvxFunctionTrace trace(tvxRegProbe(kTvxRegParse), result);
    traceCommandLine(argc, argv);
    pKeyWord.clear();
    pInstallationName.clear();
    pInstanceName.clear();
    pPartitionNumber.clear();
    pUserIdentifier.clear();
    pPassWord.clear();
    pServiceDescription.clear();
    pFileDeletion = pQuietExecution = pHelpUsage = false;
    if (argc < 2) {
        tvxreg::recordError(pError, 150, kTvxRegParse, 3);
        return result = 1;
    }
    bool failed = false;
    pKeyWord = tvxreg::upperCased(argv[1]);
    if (!isKeyWord(pKeyWord)) {
        tvxreg::recordError(pError, 151, kTvxRegParse, 5, {argv[1]});
        failed = true;
    }
    const bool help = pKeyWord == "HELP" || pKeyWord == "?";
    int next = 2;
    if (next < argc) {
        const char* arg = argv[next];
        const char* found = std::strchr(arg, '-');
        if (found == nullptr) found = std::strchr(arg, '/');
        if (found == nullptr) {
            pInstanceName = arg;
            ++next;
        } else {
            if (!failed && !help) {
                tvxreg::recordError(pError, 151, kTvxRegParse, 7, {arg});
                failed = true;
            }
            if (found != arg) ++next;
        }
    }
    // The scanner sees the remaining arguments from index 1.
    tvx::opterr = 0;
    const int count = argc - next + 1;
    char** rest = argv + next - 1;
    for (int letter; (letter = tvx::getopt(count, rest, kOptionLetters)) != -1;) {
        switch (letter) {
            case 'c':
                if (tvx::optarg != nullptr) pInstallationName = tvx::optarg;
                break;
            case 'n':
                if (tvx::optarg != nullptr) pPartitionNumber = tvx::optarg;
                break;
            case 'd':
                if (tvx::optarg != nullptr) pServiceDescription = tvx::optarg;
                break;
            case 'u':
                if (tvx::optarg != nullptr) {
                    pUserIdentifier = tvx::optarg;
                    const size_t comma = pUserIdentifier.find(',');
                    if (comma != std::string::npos) {
                        pPassWord = pUserIdentifier.substr(comma + 1);
                        pUserIdentifier.erase(comma);
                    }
                }
                break;
            case 'f':
                pFileDeletion = true;
                break;
            case 'q':
                pQuietExecution = true;
                break;
            case '?':
                pHelpUsage = true;
                break;
            default:
                if (!failed) {
                    const char insert[2] = {static_cast<char>(letter), '\0'};
                    tvxreg::recordError(pError, 151, kTvxRegParse, 9, {insert});
                    failed = true;
                }
                break;
        }
    }
    return result = failed ? 1 : 0;
}

uint32_t checkRegistrationTarget(const std::string& pInstanceName, const std::string& pPartitionNumber,
                                 TvxError& pError) {
    bool instanceOk = !pInstanceName.empty() && pInstanceName.size() <= 8 && isLetter(pInstanceName[0]);
    for (char c : pInstanceName) instanceOk = instanceOk && (isLetter(c) || isDigit(c) || c == '_');
    if (!instanceOk) {
        tvxreg::recordError(pError, 151, kTvxRegMain, 11, {pInstanceName.c_str()});
        return 1;
    }
    bool partitionOk =
        pPartitionNumber.size() <= 4 && (pPartitionNumber.size() < 2 || pPartitionNumber[0] != '0');
    for (char c : pPartitionNumber) partitionOk = partitionOk && isDigit(c);
    if (!partitionOk) {
        tvxreg::recordError(pError, 151, kTvxRegMain, 13, {pPartitionNumber.c_str()});
        return 1;
    }
    return 0;
}
