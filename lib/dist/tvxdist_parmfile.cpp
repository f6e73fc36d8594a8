// The parameter file of an argument list.
//
// Lines end in CR LF; a reader takes LF alone too and every line whole. In
// this order:
//   STRING            when there are string parameters, then per parameter
//   <name> <value>    the value unchanged (an empty one leaves the blank)
//   WORD32            when there are unsigned parameters, then per parameter
//   <name> <decimal>  "%u", no sign, no leading zeros
//   NODE              when the partition-specific parameter is set, then
//   <name>            its name
//   END               always, last
// An entry line is cut at its first blank after leading blanks: the name
// before it, the remainder after that one blank. A NODE entry read on
// partition N is the unsigned parameter (name, N). Lines before the first
// keyword are skipped; a skipped line that no readable line follows is a
// malformed file. Anything after END is not read.
#include <errno.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tvxdist.h"
#include "tvxdist_internal.h"

namespace {

const char kLineEnd[] = "\r\n";

bool isKeyword(const std::string& line) {
    return line == "STRING" || line == "WORD32" || line == "NODE" || line == "END";
}

// The next line without its line end; false (and an empty line) at the end
// of the file.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Name and remainder of an entry line.
void cutEntry(const std::string& line, std::string& name, std::string& remainder) {
    const size_t begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) {
        name.clear();
        remainder.clear();
        return;
    }
    const size_t blank = line.find(' ', begin);
    if (blank == std::string::npos) {
        name = line.substr(begin);
        remainder.clear();
        return;
    }
    name = line.substr(begin, blank - begin);
    remainder = line.substr(blank + 1);
}

}  // namespace

uint32_t TvxArguments::exportArgs(std::string fileName, TvxError& error) const {
    std::string text;
    if (!ivStringParameters.empty()) {
        text += "STRING";
        text += kLineEnd;
        for (const DCStrParm& p : ivStringParameters) text += p.name + " " + p.value + kLineEnd;
    }
    if (!ivWord32Parameters.empty()) {
        text += "WORD32";
        text += kLineEnd;
        for (const DCW32Parm& p : ivWord32Parameters)
            text += p.name + " " + std::to_string(p.value) + kLineEnd;
    }
    if (!ivNodeParameter.empty()) {
        text += "NODE";
        text += kLineEnd;
        text += ivNodeParameter + kLineEnd;
    }
    text += "END";
    text += kLineEnd;

    const int fd = tvxdist::createExclusive(fileName);
    if (fd < 0) {
        error.setTvxError(112, tvxdist::kExportArgs, 1);
        error.addMsgParameter(fileName);
        error.trace(false);
        return 1;
    }
    // A file that lost lines would make every partition fail on its own.
    const bool written = tvxdist::writeAll(fd, text.data(), text.size());
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(fileName.c_str());
        TvxErrorSetSystemError(227, written ? errno : writeErrno, tvxdist::kExportArgs, 2,
                               &error.ivErrorInfo);
        error.addMsgParameter(fileName);
        error.trace(false);
        return 1;
    }
    return 0;
}

uint32_t TvxArguments::importArgs(uint32_t partition, std::string fileName, TvxError& error) {
    std::ifstream in(fileName, std::ios::in | std::ios::binary);
    if (!in) {
        error.setTvxError(112, tvxdist::kImportArgs, 2);
        error.addMsgParameter(fileName);
        error.trace(false);
        return 1;
    }
    std::string line, name, remainder;
    if (!readLine(in, line) || line == "END") return 0;
    for (;;) {
        if (line == "STRING" || line == "WORD32" || line == "NODE") {
            const std::string section = line;
            if (!readLine(in, line)) return 0;
            while (!isKeyword(line)) {
                cutEntry(line, name, remainder);
                if (section == "STRING")
                    ivStringParameters.push_back(DCStrParm{name, remainder});
                else if (section == "WORD32")
                    ivWord32Parameters.push_back(DCW32Parm{name, tvxdist::decimalModulo(remainder.c_str())});
                else
                    ivWord32Parameters.push_back(DCW32Parm{name, partition});
                // At the end of the file the empty line is no keyword and
                // the skip below reports the missing END.
                if (!readLine(in, line)) break;
            }
        } else if (!readLine(in, line)) {
            error.setTvxError(103, tvxdist::kImportArgs, 1);
            error.addTrace(line);
            error.trace(true);
            return 1;
        }
        if (line == "END") return 0;
    }
}
