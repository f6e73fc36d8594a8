// The commit marker: written before the document maps go live, settled by
// the next load for a change after a process was killed within a commit,
// and read by readers for the committed state.
#define DUV_SOURCE "duv_index/duv_commitmarker"

#include "duv_commitmarker.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "duv_docmapnames.h"
#include "duv_docnamemapping.h"
#include "duv_exception.h"
#include "duv_indexfile.h"
#include "duv_msgtab.h"
#include "duv_trace.h"
#include "zol_file.h"

namespace {

const char MARKER_EXTENSION[] = ".!cm";
// The first two lines say what decides the outcome: the engine index (an
// update or a merge) or the configuration (a switch of the maps alone).
const char MARKER_SIGNATURE[] = "DUV COMMIT 1";
const char SWITCH_SIGNATURE[] = "DUV MAP SWITCH 1";

std::atomic<DuvPfuCommitStep> g_pfuHook{nullptr};
std::atomic<uint32_t> g_ulStep{0};

std::string markerName(const DuvClIndexIdentity& identity) {
    return std::string(identity.getFullName()) + MARKER_EXTENSION;
}

[[noreturn]] void fileError(DuvEnReasonCode enReason, const std::string& name, const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    clException.addMessage(DUV_MSG_FILE_NAME) << ": " << name.c_str();
    duvThrow(clException, pszOrigin);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string directoryOf(const std::string& path) {
    const size_t ulSlash = path.rfind('/');
    if (ulSlash == std::string::npos) return ".";
    if (ulSlash == 0) return "/";
    return path.substr(0, ulSlash);
}

bool syncDirectory(const std::string& directory) {
    const int iFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iFd < 0) return false;
    const bool fOk = ::fsync(iFd) == 0;
    return ::close(iFd) == 0 && fOk;
}

struct MarkerContent {
    bool fConfigDecides;
    uint32_t ulLiveBefore;
    DuvStEngineMark stBefore;
};

// False for a marker cut short (no end line) or not ours.
bool readMarker(const std::string& name, MarkerContent& content) {
    FILE* pFile = fopen(name.c_str(), "rb");
    if (pFile == nullptr) return false;
    std::string text;
    char achBuffer[4096];
    size_t ulRead = 0;
    while ((ulRead = fread(achBuffer, 1, sizeof achBuffer, pFile)) > 0) text.append(achBuffer, ulRead);
    fclose(pFile);
    char achSignature[32] = {0};
    char achDecider[8] = {0};
    unsigned uPresent = 0;
    unsigned long long ullDevice = 0, ullInode = 0, ullGeneration = 0;
    unsigned uLive = 0;
    int iUsed = 0;
    if (sscanf(text.c_str(), "%31[^\n]\n%7s %u %llu %llu %llu\nlive %u\n%n", achSignature, achDecider,
               &uPresent, &ullDevice, &ullInode, &ullGeneration, &uLive, &iUsed) != 7)
        return false;
    if (strcmp(achSignature, MARKER_SIGNATURE) == 0 && strcmp(achDecider, "engine") == 0)
        content.fConfigDecides = false;
    else if (strcmp(achSignature, SWITCH_SIGNATURE) == 0 && strcmp(achDecider, "config") == 0)
        content.fConfigDecides = true;
    else
        return false;
    if (strcmp(text.c_str() + iUsed, "end\n") != 0) return false;
    content.ulLiveBefore = uLive;
    content.stBefore = DuvStEngineMark{uPresent != 0, ullDevice, ullInode, ullGeneration};
    return true;
}

bool isFile(const ZolClFilename& name) { return ZolClFile(name).isExistent(); }

void removeMapFile(const ZolClFilename& name) {
    if (isFile(name) && !ZolClFile(name).remove())
        fileError(DuvEnReasonCode_Io_remove_error, name.getAsCString(), DUV_HERE);
}

const DuvEnDocMapFile RESTORE_ORDER[] = {DUV_DOCMAP_DIX_INDEX, DUV_DOCMAP_DIX_DATA, DUV_DOCMAP_DEX_INDEX,
                                         DUV_DOCMAP_DEX_DATA, DUV_DOCMAP_DEL_LIST};

// The maps of before the commit: each file that was live comes back from
// its backup (when the commit got as far as making one), each file that
// was not goes.
void restoreMaps(const DuvClIndexIdentity& identity, uint32_t ulLiveBefore) {
    for (DuvEnDocMapFile enFile : RESTORE_ORDER) {
        const ZolClFilename live = duvDocMapFileName(identity, enFile, DUV_DOCMAP_LIVE);
        const ZolClFilename backup = duvDocMapFileName(identity, enFile, DUV_DOCMAP_BACKUP);
        if ((ulLiveBefore & (1u << enFile)) == 0) {
            removeMapFile(live);
            continue;
        }
        if (!isFile(backup)) continue;
        removeMapFile(live);
        if (!ZolClFile(backup).renameAs(live))
            fileError(DuvEnReasonCode_Io_rename_error, backup.getAsCString(), DUV_HERE);
    }
}

void dropBackups(const DuvClIndexIdentity& identity) {
    for (DuvEnDocMapFile enFile : RESTORE_ORDER)
        removeMapFile(duvDocMapFileName(identity, enFile, DUV_DOCMAP_BACKUP));
}

}  // namespace

void duvSetCommitStepHook(DuvPfuCommitStep pfuHook) {
    g_ulStep.store(0);
    g_pfuHook.store(pfuHook);
}

void duvCommitStep() {
    const DuvPfuCommitStep pfuHook = g_pfuHook.load();
    if (pfuHook != nullptr) pfuHook(++g_ulStep);
}

namespace {

// What the engine's readers read: the index under its name, or within the
// engine's commit, before the new index took the name, the old one aside
// (which is also what its recovery keeps).
std::string engineReadPath(const DuvClIndexIdentity& identity) {
    const std::string live = identity.getFullName();
    if (exists(live)) return live;
    if (exists(live + "%commit") && exists(live + "%old")) return live + "%old";
    return std::string();
}

// Device, inode and generation of what path names; none when it is absent.
DuvStEngineMark markOf(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return DuvStEngineMark{false, 0, 0, 0};
    uint64_t ullGeneration = 0;
    const int iFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFd >= 0) {
        int iGeneration = 0;
        if (::ioctl(iFd, FS_IOC_GETVERSION, &iGeneration) == 0)
            ullGeneration = static_cast<uint32_t>(iGeneration);
        ::close(iFd);
    }
    return DuvStEngineMark{true, static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                           ullGeneration};
}

// The configuration is rewritten beside itself and moved into place, so
// its identity changes exactly when a rewrite took the name.
std::string configName(const DuvClIndexIdentity& identity) {
    return ZolClFilename(identity.getIndexDirectory(), identity.getBaseName(), ".ini").getAsCString();
}

DuvStEngineMark configMark(const DuvClIndexIdentity& identity) { return markOf(configName(identity)); }

}  // namespace

DuvStEngineMark duvEngineMark(const DuvClIndexIdentity& identity) { return markOf(engineReadPath(identity)); }

uint32_t duvLiveDocMapFiles(const DuvClIndexIdentity& identity) {
    uint32_t ulMask = 0;
    for (DuvEnDocMapFile enFile : DUV_DOCMAP_SET_ORDER)
        if (isFile(duvDocMapFileName(identity, enFile, DUV_DOCMAP_LIVE))) ulMask |= 1u << enFile;
    return ulMask;
}

namespace {

void writeMarker(const DuvClIndexIdentity& identity, bool fConfigDecides, uint32_t ulLiveBefore,
                 const DuvStEngineMark& stBefore) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    duvCommitStep();
    const std::string name = markerName(identity);
    char achLine[256];
    snprintf(achLine, sizeof achLine, "%s\n%s %u %llu %llu %llu\nlive %u\nend\n",
             fConfigDecides ? SWITCH_SIGNATURE : MARKER_SIGNATURE, fConfigDecides ? "config" : "engine",
             stBefore.fPresent ? 1u : 0u, static_cast<unsigned long long>(stBefore.ullDevice),
             static_cast<unsigned long long>(stBefore.ullInode),
             static_cast<unsigned long long>(stBefore.ullGeneration), ulLiveBefore);
    const std::string text = achLine;
    const int iFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (iFd < 0) fileError(DuvEnReasonCode_Io_write_error, name, DUV_HERE);
    bool fOk = ::write(iFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    fOk = ::fsync(iFd) == 0 && fOk;
    fOk = ::close(iFd) == 0 && fOk;
    fOk = fOk && syncDirectory(directoryOf(name));
    if (!fOk) {
        ::unlink(name.c_str());
        fileError(DuvEnReasonCode_Io_write_error, name, DUV_HERE);
    }
}

}  // namespace

void duvWriteCommitMarker(const DuvClIndexIdentity& identity, uint32_t ulLiveBefore,
                          const DuvStEngineMark& stBefore) {
    writeMarker(identity, false, ulLiveBefore, stBefore);
}

void duvRemoveCommitMarker(const DuvClIndexIdentity& identity) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    duvCommitStep();
    const std::string name = markerName(identity);
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
        fileError(DuvEnReasonCode_Io_remove_error, name, DUV_HERE);
    (void)syncDirectory(directoryOf(name));
}

bool duvCommitMarkerExists(const DuvClIndexIdentity& identity) { return exists(markerName(identity)); }

void duvCommitUnderMarker(const DuvClIndexIdentity& identity, DuvClDocNameMapping& mapping,
                          const DuvStMarkedCommitSteps& steps) {
    duvWriteCommitMarker(identity, duvLiveDocMapFiles(identity), duvEngineMark(identity));
    try {
        steps.commitComponents();
    } catch (...) {
        try {
            mapping.undoCommit();
            duvRemoveCommitMarker(identity);
        } catch (...) {
            // The marker stays; the next load settles the maps by it.
        }
        throw;
    }
    try {
        duvCommitStep();
        steps.commitEngine();
    } catch (const DuvClException& clCaught) {
        // The engine kept its old index: the old maps come back.
        DuvClException clException(clCaught);
        if (steps.engineFailed) steps.engineFailed();
        try {
            mapping.undoCommit();
            duvRemoveCommitMarker(identity);
        } catch (const DuvClException&) {
            DuvClException clInconsistent(DuvEnReturnCode_Error, DuvEnReasonCode_Index_corrupted,
                                          DuvEnErrorAction_Terminate, nullptr);
            DUV_THROW(clInconsistent);
        }
        if (steps.engineFailureUndone) steps.engineFailureUndone();
        throw clException;
    }
    if (steps.engineCommitted) steps.engineCommitted();
    mapping.finishCommit();
    duvRemoveCommitMarker(identity);
}

void duvSwitchMapsUnderMarker(const DuvClIndexIdentity& identity, DuvClDocNameMapping& mapping,
                              const std::function<void()>& commitMaps,
                              const std::function<void()>& switchConfig) {
    writeMarker(identity, true, duvLiveDocMapFiles(identity), configMark(identity));
    auto undo = [&] {
        mapping.undoCommit();
        duvRemoveCommitMarker(identity);
    };
    try {
        commitMaps();
    } catch (...) {
        try {
            undo();
        } catch (...) {
            // The marker stays; the next load settles the maps by it.
        }
        throw;
    }
    if (!switchConfig) {
        // Nothing else decides: the marker goes once the new maps are live.
        duvRemoveCommitMarker(identity);
        mapping.finishCommit();
        return;
    }
    try {
        switchConfig();
    } catch (const DuvClException& clCaught) {
        DuvClException clException(clCaught);
        try {
            undo();
        } catch (const DuvClException&) {
            DuvClException clInconsistent(DuvEnReturnCode_Error, DuvEnReasonCode_Index_corrupted,
                                          DuvEnErrorAction_Terminate, nullptr);
            DUV_THROW(clInconsistent);
        }
        throw clException;
    }
    mapping.finishCommit();
    duvRemoveCommitMarker(identity);
}

namespace {

// What decides was replaced: the commit went through.
bool passedCommitPoint(const DuvClIndexIdentity& identity, const MarkerContent& content) {
    return content.fConfigDecides ? !(configMark(identity) == content.stBefore)
                                  : !(duvEngineMark(identity) == content.stBefore);
}

}  // namespace

DuvStLookupCopies duvCommittedLookupCopies(const DuvClIndexIdentity& identity) {
    const std::string name = markerName(identity);
    if (!exists(name)) return DUV_LOOKUP_ALL_LIVE;
    MarkerContent content{};
    if (!readMarker(name, content) || passedCommitPoint(identity, content)) return DUV_LOOKUP_ALL_LIVE;
    const auto before = [&](DuvEnDocMapFile enFile) {
        return (content.ulLiveBefore & (1u << enFile)) != 0 ? DUV_LOOKUP_BEFORE_COMMIT : DUV_LOOKUP_NONE;
    };
    // The live set is whole or absent: its first file tells.
    return DuvStLookupCopies{before(DUV_DOCMAP_DIX_DATA), before(DUV_DOCMAP_DEL_LIST)};
}

void duvSettleCommitMarker(const DuvClIndexIdentity& identity, DuvClDocNameMapping& mapping) {
    const std::string name = markerName(identity);
    if (!exists(name)) return;
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_DOCMAP);
    MarkerContent content{};
    if (readMarker(name, content)) {
        const bool fNew = passedCommitPoint(identity, content);
        clTrace.flag(content.fConfigDecides ? "configuration rewritten" : "engine committed", fNew ? 1 : 0);
        mapping.forgetLoadedState();
        if (fNew)
            dropBackups(identity);
        else
            restoreMaps(identity, content.ulLiveBefore);
        // A rewrite the kill cut short left its file beside the old one.
        if (content.fConfigDecides) {
            const std::string beside = configName(identity) + ".new";
            if (::unlink(beside.c_str()) != 0 && errno != ENOENT)
                fileError(DuvEnReasonCode_Io_remove_error, beside, DUV_HERE);
        }
    }
    if (::unlink(name.c_str()) != 0 && errno != ENOENT)
        fileError(DuvEnReasonCode_Io_remove_error, name, DUV_HERE);
    (void)syncDirectory(directoryOf(name));
}
