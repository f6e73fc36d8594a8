// The administration server program as the tests start it (installed as
// "tvxadmsv"): the options "-i", "-d", "-c", "-n", "-m", the environment set
// from them, then the server process over the block, in the calling order
// of the real program. It records what it saw in <dir>/admsv.seen and
// behaves as the first word of <dir>/admsv.mode says:
//
//   (none)    run the command
//   exit3     run the command, then end with exit code 3
//   noreply   end with 0 and leave the block as it is
//   warning   write a reply of result 0 and a warning (reason 157)
//   kill      end by SIGKILL
//
// <dir> is $TVXADMSV_STUB_DIR, else the instance's xdqext folder.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tvxcmd.h"
#include "tvxerror.h"
#include "tvxproc.h"
#include "tvxsync.h"

namespace {

std::string stubDirectory() {
    if (const char* dir = std::getenv("TVXADMSV_STUB_DIR")) return dir;
    const char* root = std::getenv("XDQ_ROOT");
    const char* instance = std::getenv("XDQINSTANCE");
    return std::string(root ? root : "") + "/" + (instance ? instance : "") + "/xdqext";
}

std::string mode(const std::string& dir) {
    std::ifstream in(dir + "/admsv.mode");
    std::string word;
    in >> word;
    return word;
}

std::ofstream seen;

void record(const std::string& name, const std::string& value) { seen << name << '=' << value << '\n'; }

TvxCreateServerCommandFunction factory = nullptr;

// The identifiers that reach the server command, on the way to the factory.
TvxCommand* recordingFactory(const std::string& databaseIdentifier, const std::string& userIdentifier,
                             uint32_t ccsid, const std::string& command, uint32_t& result, TvxError& error) {
    record("database", databaseIdentifier);
    record("user", userIdentifier);
    seen.flush();
    return factory(databaseIdentifier, userIdentifier, ccsid, command, result, error);
}

uint32_t writeWarningReply(const std::string& key) {
    TvxError error;
    TvxProcedureMemory block(key, error);
    TvxErrorSetTvxWarning(157, 0x1B000000u, 1, &error.ivErrorInfo);
    TvxError scratch;
    TvxWriteItems reply(64, 4096, scratch);
    reply.writeUlongItem(TVX_CP_RESULT_CODE, 0);
    reply.writeErrorInformation(error);
    // The block takes the bytes through its own interface only.
    struct Used : TvxStoredProcedure {
        static uint32_t write(TvxProcedureMemory& block, const TvxWriteItems& w, TvxError& e) {
            uint32_t rc = block.setBinaryData(binaryBytesUsed(w), binaryBytes(w), e);
            if (rc == 0)
                rc = block.setCharacterData(characterBytesUsed(w),
                                            reinterpret_cast<const unsigned char*>(characterBytes(w)), e);
            return rc;
        }
    };
    TvxError written;
    return Used::write(block, reply, written);
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string dir = stubDirectory();
    const std::string behaviour = mode(dir);
    seen.open(dir + "/admsv.seen", std::ios::trunc);
    record("argc", std::to_string(argc));
    for (int i = 1; i < argc; ++i) record("arg", argv[i]);
    TvxProcess::traceCommandLine(0x1B000000u, argc, argv);
    std::string instance, database, ccsid, partition, key;
    int option;
    uint32_t rc = 0;
    while ((option = getopt(argc, argv, "i:d:c:n:m:")) != -1) {
        switch (option) {
            case 'i':
                instance = optarg;
                break;
            case 'd':
                database = optarg;
                break;
            case 'c':
                ccsid = optarg;
                break;
            case 'n':
                partition = optarg;
                break;
            case 'm':
                key = optarg;
                break;
            default:
                rc = 1;
        }
    }
    TvxError error;
    if (rc == 0) rc = TvxProcess::prepareExecution(0x1B000000u, instance, ccsid, partition, error);
    for (const char* name : {"XDQINSTANCE", "XDQCODEPAGE", "XDQNODE"}) {
        const char* value = std::getenv(name);
        record(name, value ? value : "(unset)");
    }
    seen.flush();
    if (behaviour == "kill") ::kill(::getpid(), SIGKILL);
    if (behaviour == "noreply") return 0;
    if (behaviour == "warning") return static_cast<int>(writeWarningReply(key));
    factory = tvxCreateServerCommand;
    tvxCreateServerCommand = recordingFactory;
    if (!key.empty()) {
        TvxServerProcess process(key, database, error);
        const uint32_t result = error.status() == TVX_ERROR_NONE ? process.execute(error) : 1;
        if (rc == 0) rc = result;
    }
    record("exit", std::to_string(rc));
    seen.close();
    if (behaviour == "exit3") return 3;
    return static_cast<int>(rc);
}
