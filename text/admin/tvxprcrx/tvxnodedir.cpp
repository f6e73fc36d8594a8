// The per-partition directories of an index (tvxnodedir.h).
#include "tvxnodedir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "tvxerror.h"
#include "tvxutil.h"

namespace {

uint64_t g_nameProbe = 0x1B0001D8;
uint64_t g_createProbe = 0x1B0001D9;

void fail(int code, uint64_t reason, const std::string& directory, TvxError& error) {
    error.setTvxError(code, g_createProbe, reason);
    error.addMsgParameter(directory);
    error.trace(false);
}

// The sub-directory holds index data: made for the owner alone. Another
// worker of the same index may make it at the same time; one that was
// there before must be the owner's alone too (why not, in *refusal).
bool makeOwnerDirectory(const std::string& name, std::string* refusal) {
    if (::mkdir(name.c_str(), 0700) == 0) return true;
    struct stat st;
    if (errno != EEXIST || ::lstat(name.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
        return false;
    *refusal = TvxUtilities::ownFolderRefusal(name);
    return refusal->empty();
}

}  // namespace

void setNodeDirectoryProbes(uint64_t nameProbe, uint64_t createProbe) {
    g_nameProbe = nameProbe;
    g_createProbe = createProbe;
}

unsigned getNodeDirectoryName(unsigned partition, const std::string& directory, std::string& output,
                              TvxError&) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(g_nameProbe, rc);
    char node[24];
    std::snprintf(node, sizeof node, "NODE%4.4u", partition);
    output = directory;
    if (output.empty() || output.back() != '/') output += '/';
    output += node;
    return rc;
}

unsigned createIndexDirectories(unsigned partition, const std::string& directory, TvxError& error) {
    uint32_t rc = 0;
    TvxFunctionTrace trace(g_createProbe, rc);
    if (TvxUtilities::checkDirectory(directory) != 0) {
        fail(107, 7, directory, error);
        return rc = 1;
    }
    std::string refusal = TvxUtilities::namedDirectoryRefusal(directory);
    if (!refusal.empty()) {
        fail(360, 10, refusal, error);
        return rc = 1;
    }
    std::string node;
    if ((rc = getNodeDirectoryName(partition, directory, node, error)) != 0) return rc;
    if (!makeOwnerDirectory(node, &refusal)) {
        if (refusal.empty())
            fail(227, 9, directory, error);
        else
            fail(360, 11, refusal, error);
        return rc = 1;
    }
    return rc;
}
