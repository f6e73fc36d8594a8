// Runs the life of one index: creating, opening, clearing, renaming, copying, moving and
// destroying the engine index together with the component files beside it. The constructor stores
// just the identity; initialize must follow, as it makes a private working directory and builds
// the components the other methods use. The components share iv_clIdentity for names and
// directories, and the configuration file decides whether the index exists. Work on the document
// maps passes through prepareDocMapFiles or prepareForReading, which open the components once.
// Rename and move run through Carrier, which takes finished steps back when a later one fails.
#define DUV_SOURCE "duv_index/duv_index"

#include "duv_index.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "duv_commitmarker.h"
#include "duv_context.h"
#include "duv_docnamemapping.h"
#include "duv_documentmodels.h"
#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_index_config.h"
#include "duv_index_stopwords.h"
#include "duv_kernel_interface.h"
#include "duv_memory.h"
#include "duv_msgtab.h"
#include "duv_namemap.h"
#include "duv_privatedir.h"
#include "duv_trace.h"
#include "zol_directory.h"

namespace {

enum : uint32_t { MSG_TARGET_DIRECTORY = 13, MSG_CONFIGURATION_FILE_NAME = 26 };

/* The live files of an index in its directory, one extension each, of
 * every component; a rename or move refuses a target that holds one. */
const char* const kLiveExtensions[] = {"ini", "stw", "tf",  "an",  "as",  "did",
                                       "dii", "ded", "dei", "del", "mox", "mdx"};

// Null in normal operation. When set, faultAt asks it after the steps of destroy() and
// Carrier::run() whether to fail there, which lets a test exercise the recovery paths.
DuvPfuIndexStepFault g_pfuStepFault = nullptr;

// Raises the step's failure when the test hook asks for it.
void faultAt(int iStep) {
    if (g_pfuStepFault == nullptr || !g_pfuStepFault(iStep)) return;
    DuvClException clException(DuvEnReasonCode_Unexpected_error, nullptr);
    clException.addMessage(DUV_MSG_CONTEXT) << ": step " << iStep;
    DUV_THROW(clException);
}

// A message number of 0 adds no message, so pszValue is then unused.
[[noreturn]] void throwWithMessage(DuvEnReasonCode enReason, uint32_t ulMessage, const char* pszValue,
                                   const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    if (ulMessage != 0) clException.addMessage(ulMessage) << ": " << pszValue;
    duvThrow(clException, pszOrigin);
}

// Compares device and inode, so two spellings of one directory, or a link to it, count as the
// same. A failed stat on either path gives false.
bool isSameDirectory(const char* pszFirst, const char* pszSecond) {
    struct stat stFirst, stSecond;
    return stat(pszFirst, &stFirst) == 0 && stat(pszSecond, &stSecond) == 0 &&
           stFirst.st_dev == stSecond.st_dev && stFirst.st_ino == stSecond.st_ino;
}

// RENAME_NOREPLACE makes the kernel refuse an existing target in the same step as the rename,
// which a separate test beforehand could not guarantee.
bool renameNoReplace(const char* pszSource, const char* pszTarget) {
    return ::syscall(SYS_renameat2, AT_FDCWD, pszSource, AT_FDCWD, pszTarget, RENAME_NOREPLACE) == 0;
}

}  // namespace

void duvSetIndexStepFault(DuvPfuIndexStepFault pfuFault) { g_pfuStepFault = pfuFault; }

// True when the second count is more than twice the first, or when deletions pass 30 for each full
// hundred of the first. With ullFirst 100, 201 in the second is enough and 200 is not. With
// ullFirst 1000 the limit is 10 * 30 = 300, so 301 deletions are enough. The division comes first,
// so 199 counts as one hundred and gives a limit of 30.
bool duvMergeIsRecommended(uint64_t ullFirst, uint64_t ullSecond, uint64_t ullDeleted) {
    if (2 * ullFirst < ullSecond) return true;
    return ullDeleted > (ullFirst / 100) * 30;
}

// The name becomes the base of file names, so separators, dots and control characters are refused:
// "v1.2" fails and "v1_2" passes. The scan is over unsigned bytes, so values from 0x80 up, as in
// UTF-8 text, are not mistaken for control characters.
bool duvIndexNameIsValid(const char* pszName) {
    if (pszName == nullptr || pszName[0] == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszName); *p != '\0'; ++p)
        if (*p == '/' || *p == '\\' || *p == '.' || *p < 0x20 || *p == 0x7f) return false;
    return strlen(pszName) <= ZolClFilenameABase::MAX_NAME;
}

// An empty location text after a non-empty path means that the location could not take the path,
// which counts as not existing.
bool duvDirectoryIsExistent(const char* pszPath) {
    if (pszPath == nullptr || pszPath[0] == '\0') return false;
    const ZolClLocation clLocation(pszPath, false);
    return clLocation.getAsCString()[0] != '\0' && clLocation.isExistent();
}

// iv_clKey is built from the directory held in iv_clIdentity, so the identity must be declared
// before it: members are initialised in declaration order. The component pointers stay null until
// buildComponents, and isExistent relies on that for the configuration.
DuvClIndex::DuvClIndex(const char* pszName, const char* pszDirectory, DuvClContext* pclContext)
    : iv_pclContext(pclContext),
      iv_clIdentity(pszName, ZolClLocation(pszDirectory, false).getAsCString(), zolGetTmpDirectory()),
      iv_clKey("duv", pszName, iv_clIdentity.getIndexDirectory()),
      iv_fOpened(false),
      iv_fIdentityCut(false),
      iv_szMadeWorkingDirectory(),
      iv_szFoundWorkingDirectory(),
      iv_szPrivateDirectory(),
      iv_pclFileManager(nullptr),
      iv_pclConfig(nullptr),
      iv_pclKernel(nullptr),
      iv_pclStopwords(nullptr),
      iv_pclFieldNameMap(nullptr),
      iv_pclAttributeNameMaps(nullptr),
      iv_pclDocNameMapping(nullptr),
      iv_pclDocumentModels(nullptr) {
    // A name or directory that the identity could not hold whole would name
    // other files (a directory dropped altogether: the current one).
    const ZolClLocation clDirectory(pszDirectory, false);
    const size_t ulLocation = strlen(clDirectory.getAsCString());
    // Recorded here and raised by initialize. A text of NAME_SIZE - 1 characters still fits with
    // its terminator, hence the >= tests. A null or empty directory is accepted, but a non-empty
    // one that yields an empty location is not.
    iv_fIdentityCut = pszName == nullptr || strlen(pszName) >= DuvClIndexIdentity::NAME_SIZE ||
                      (pszDirectory != nullptr && pszDirectory[0] != '\0' && ulLocation == 0) ||
                      ulLocation >= DuvClIndexIdentity::NAME_SIZE;
}

DuvClIndex::~DuvClIndex() {
    duvDelete(iv_pclFileManager);
    duvDelete(iv_pclFieldNameMap);
    duvDelete(iv_pclAttributeNameMaps);
    duvDelete(iv_pclDocNameMapping);
    duvDelete(iv_pclConfig);
    duvDelete(iv_pclStopwords);
    duvDelete(iv_pclKernel);
    duvDelete(iv_pclDocumentModels);
    // Comes after the components are deleted, since they were working in these directories.
    removeMadeDirectories(true);
}

// ------------------------------------------------------------ build

void DuvClIndex::initialize() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    try {
        if (iv_fIdentityCut) throwWithMessage(DuvEnReasonCode_Invalid_argument, 0, "", DUV_HERE);
        // Must run before buildComponents: the components receive the identity, which by then has
        // to name the private directory as the working directory.
        makePrivateWorkingDirectory();
        buildComponents();
    } catch (DuvClException& exception) {
        exception.addMessage(DUV_MSG_INDEX_NAME) << ": " << getName();
        exception.addMessage(DUV_MSG_DIRECTORY) << ": " << getDirectory();
        // Throws a copy that carries the index name and directory added above. Exceptions of other
        // types pass through without them.
        throw DuvClException(exception);
    }
}

void DuvClIndex::makePrivateWorkingDirectory() {
    char szPath[ZolClLocation::MAX_TEXT + 1];
    const ZolClLocation clTmp(zolGetTmpDirectory(), false);
    if (!duvMakePrivateDirectory(clTmp.getAsCString(), szPath, sizeof szPath))
        throwWithMessage(DuvEnReasonCode_Io_mkdir_error, DUV_MSG_DIRECTORY, clTmp.getAsCString(), DUV_HERE);
    const ZolClLocation clPrivate(szPath, false);
    // Kept apart from the identity, whose working directory setWorkingDirectory may change later;
    // removeMadeDirectories needs this text to find the private directory at the end.
    snprintf(iv_szPrivateDirectory, sizeof iv_szPrivateDirectory, "%s", clPrivate.getAsCString());
    iv_clIdentity.setWorkingDirectory(iv_szPrivateDirectory);
}

// The configuration comes before the kernel interface and the stop words because both take a
// reference to it. The kernel interface is not registered with the file manager, so create,
// destroy, clear and copy have to call it separately from the manager. When a step throws, the
// pointers set so far remain in the object and its destructor releases them.
void DuvClIndex::buildComponents() {
    iv_pclFileManager = duvNew<DuvClIndexFileManager>();
    iv_pclConfig = duvNew<DuvClIndexConfig>(iv_clIdentity, *iv_pclContext);
    iv_pclFileManager->registerFile(iv_pclConfig);
    iv_pclKernel = duvNew<DuvClKernelInterface>(iv_clIdentity, *iv_pclConfig);
    iv_pclStopwords = duvNew<DuvClIndexStopwords>(*iv_pclConfig);
    iv_pclFileManager->registerFile(iv_pclStopwords);
    DuvClErrorInfo* pclErrorInfo = iv_pclContext->getErrorInfo();
    iv_pclFieldNameMap = duvNew<DuvClFieldNameMap>(&iv_clIdentity, pclErrorInfo);
    iv_pclFieldNameMap->initialize();
    iv_pclFileManager->registerFile(iv_pclFieldNameMap);
    iv_pclAttributeNameMaps = duvNew<DuvClAttributeNameMaps>(&iv_clIdentity, pclErrorInfo);
    iv_pclAttributeNameMaps->initialize();
    iv_pclAttributeNameMaps->registerFiles(*iv_pclFileManager);
    iv_pclDocNameMapping = duvNew<DuvClDocNameMapping>(&iv_clIdentity, pclErrorInfo);
    iv_pclFileManager->registerFile(iv_pclDocNameMapping);
    iv_pclDocumentModels = duvNew<DuvClDocumentModels>(&iv_clIdentity, pclErrorInfo);
    iv_pclFileManager->registerFile(iv_pclDocumentModels);
}

// The order is part of the contract. Entry 0 must be the configuration, because destroy() starts
// at entry 1 and removes that one last, and Carrier counts its steps by these positions. The
// caller's array must have room for the seven entries; a new component needs COMPONENTS to allow
// for it.
int DuvClIndex::listComponents(DuvClIndexFileBase** ppclComponents) const {
    int n = 0;
    ppclComponents[n++] = iv_pclConfig;
    ppclComponents[n++] = iv_pclStopwords;
    ppclComponents[n++] = iv_pclFieldNameMap;
    ppclComponents[n++] = &iv_pclAttributeNameMaps->getNumericMap();
    ppclComponents[n++] = &iv_pclAttributeNameMaps->getStringMap();
    ppclComponents[n++] = iv_pclDocNameMapping;
    ppclComponents[n++] = iv_pclDocumentModels;
    return n;
}

// ------------------------------------------------------------ existence and load

bool DuvClIndex::isExistent() const { return iv_pclConfig != nullptr && iv_pclConfig->isExistent(); }

void DuvClIndex::checkExistence() const {
    if (isExistent()) return;
    DuvClException clException(DuvEnReasonCode_Index_not_found, getName());
    duvThrow(clException, DUV_AT(840));
}

// For callers that may change the index. Unlike prepareForReading it settles an interrupted commit
// first, and can therefore write to the files.
void DuvClIndex::prepareDocMapFiles() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    // A commit a killed process left half done is finished or undone
    // before the change touches the maps.
    duvSettleCommitMarker(iv_clIdentity, *iv_pclDocNameMapping);
    iv_pclDocNameMapping->setLookupCopies(DUV_LOOKUP_ALL_LIVE);
    openComponents();
}

void DuvClIndex::prepareForReading() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    // A reader leaves an unfinished commit as it is and selects the lookup copies that count as
    // committed.
    iv_pclDocNameMapping->setLookupCopies(duvCommittedLookupCopies(iv_clIdentity));
    openComponents();
}

void DuvClIndex::openComponents() {
    // The flag is set after openAll returns, so an open that throws is tried again by the next
    // caller.
    if (!iv_fOpened) {
        iv_pclFileManager->openAll();
        iv_fOpened = true;
    }
    // A map that has its block access keeps its sizes.
    iv_pclDocNameMapping->setNameSize(iv_pclConfig->getMaxDocumentIdLength(),
                                      iv_pclConfig->getDocumentIdSizeIsFix());
}

// Makes the next prepare call open the components again, for use when the files may have changed
// since they were loaded.
void DuvClIndex::forgetLoadedState() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    iv_fOpened = false;
    if (iv_pclDocNameMapping != nullptr) iv_pclDocNameMapping->forgetLoadedState();
}

// ------------------------------------------------------------ lifecycle

void DuvClIndex::create(const char* pszConfigFile) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    if (pszConfigFile == nullptr) {
        DuvClException clException(DuvEnReasonCode_Invalid_argument, nullptr);
        clException.addMessage(MSG_CONFIGURATION_FILE_NAME);
        duvThrow(clException, DUV_AT(496));
    }
    // The configuration file alone decides this. Remains of the other components do not block a
    // create; they are cleared away below.
    if (isExistent())
        throwWithMessage(DuvEnReasonCode_Index_already_exists, DUV_MSG_INDEX_NAME, getName(), DUV_AT(505));
    ZolClDirectory clDirectory(ZolClLocation(getDirectory(), false));
    if (!clDirectory.create())
        throwWithMessage(DuvEnReasonCode_Permission_denied, DUV_MSG_DIRECTORY, getDirectory(), DUV_AT(519));
    // Files of an index that no longer exists are never adopted.
    iv_pclKernel->deleteIndexIfExistent();
    iv_pclDocNameMapping->destroy();
    duvRemoveCommitMarker(iv_clIdentity);
    iv_fOpened = false;
    // Must precede createAll, where the configuration copies this source file into the index
    // directory.
    iv_pclConfig->setSourceFileName(pszConfigFile);
    iv_pclFileManager->createAll();
}

void DuvClIndex::destroy() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    iv_fOpened = false;
    iv_pclKernel->deleteIndexIfExistent();
    faultAt(0);
    // The configuration goes last: until it is gone the index exists and a
    // failed destroy can be repeated.
    DuvClIndexFileBase* apclComponents[COMPONENTS];
    const int iCount = listComponents(apclComponents);
    // Starts at 1 to leave out the configuration. The hook gets i + 1, so component 1 reports as
    // step 2 and step 1 does not occur here.
    for (int i = 1; i < iCount; ++i) {
        apclComponents[i]->destroy();
        faultAt(i + 1);
    }
    duvRemoveCommitMarker(iv_clIdentity);
    iv_pclConfig->destroy();
    // Takes just the working directory made by setWorkingDirectory. The private one stays, because
    // this object can still create an index again.
    removeMadeDirectories(false);
}

// Empties the index but keeps it in existence: the configuration's own clear() does nothing, so
// its file and settings stay. The commit marker goes last, once the content it referred to has
// been cleared.
void DuvClIndex::clear() {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    iv_pclKernel->deleteIndex();
    iv_pclFileManager->clearAll();
    duvRemoveCommitMarker(iv_clIdentity);
}

// Looks for an engine index first, then for a file under each live extension. Renaming an index to
// its present name is refused as well, since its own files are found.
void DuvClIndex::checkTargets(const char* pszDirectory, const char* pszName, DuvEnReasonCode enReason) const {
    if (DuvClKernelInterface::isIndexExistentAt(pszName, pszDirectory))
        throwWithMessage(enReason, DUV_MSG_INDEX_NAME, pszName, DUV_HERE);
    for (const char* pszExtension : kLiveExtensions) {
        const ZolClFilenameABase clTarget(pszDirectory, pszName, pszExtension);
        struct stat stTarget;
        // lstat sees a link itself, so even a link that leads nowhere occupies the name. An empty
        // text means that the combined name could not be formed, which is refused too.
        if (clTarget.getAsCString()[0] == '\0' || lstat(clTarget.getAsCString(), &stTarget) == 0)
            throwWithMessage(enReason, DUV_MSG_FILE_NAME, clTarget.getAsCString(), DUV_HERE);
    }
}

void DuvClIndex::checkTargetDirectory(const char* pszTargetDirectory, const char* pszOrigin) const {
    // The index's own directory under another spelling would be copied onto
    // itself.
    if (duvDirectoryIsExistent(pszTargetDirectory) && !isSameDirectory(pszTargetDirectory, getDirectory()))
        return;
    DuvClException clException(DuvEnReasonCode_Index_invalid_directory, nullptr);
    clException.addMessage(DUV_MSG_INDEX_NAME) << ": " << getName();
    clException.addMessage(DUV_MSG_DIRECTORY) << ": " << getDirectory();
    clException.addMessage(MSG_TARGET_DIRECTORY)
        << ": " << (pszTargetDirectory != nullptr ? pszTargetDirectory : "");
    duvThrow(clException, pszOrigin);
}

/* The steps of a rename or a move: the engine index, then each component,
 * with the test hook after each. When a step fails, the steps done and the
 * failing one are taken back in reverse order under the identity the
 * forward steps left behind, and files of the index still under the target
 * name are put back; then the failure goes on to the caller. */
class DuvClIndex::Carrier {
public:
    enum Kind { RENAME, MOVE };

    Carrier(DuvClIndex& index, Kind enKind, const char* pszTarget)
        : iv_rclIndex(index), iv_enKind(enKind), iv_pszTarget(pszTarget) {
        // Names are copied because the identity changes while the steps run and undo needs the
        // earlier values. iv_pszTarget is a borrowed pointer and must stay valid until run()
        // returns, as it does in rename() and move().
        snprintf(iv_szOldName, sizeof iv_szOldName, "%s", index.getName());
        snprintf(iv_szOldDirectory, sizeof iv_szOldDirectory, "%s", index.getDirectory());
        const ZolClLocation clTarget(pszTarget, false);
        snprintf(iv_szTargetDirectory, sizeof iv_szTargetDirectory, "%s", clTarget.getAsCString());
    }

    void run() {
        DuvClIndexFileBase* apclComponents[COMPONENTS];
        const int iCount = iv_rclIndex.listComponents(apclComponents);
        int iStarted = 0;
        try {
            iStarted = 1;
            forward(nullptr);
            faultAt(0);
            for (int i = 0; i < iCount; ++i) {
                // Set before the step, so that a step failing halfway is undone too. If
                // apclComponents[2] fails, iStarted is 4 and undo gets 3: it takes back components
                // 2, 1 and 0, then the engine index as step 0.
                iStarted = i + 2;
                forward(apclComponents[i]);
                faultAt(i + 1);
            }
        } catch (...) {
            undo(apclComponents, iStarted - 1);
            throw;
        }
    }

private:
    // Renames to, or moves into, pszTo; nullptr stands for the engine index.
    void carry(DuvClIndexFileBase* pclComponent, const char* pszTo) {
        DuvClKernelInterface& rclKernel = *iv_rclIndex.iv_pclKernel;
        if (iv_enKind == RENAME) {
            if (pclComponent == nullptr)
                rclKernel.renameIndex(pszTo);
            else
                pclComponent->rename(pszTo);
        } else {
            if (pclComponent == nullptr)
                rclKernel.moveIndex(pszTo);
            else
                pclComponent->move(pszTo);
        }
    }
    void forward(DuvClIndexFileBase* pclComponent) { carry(pclComponent, iv_pszTarget); }
    void backward(DuvClIndexFileBase* pclComponent) {
        carry(pclComponent, iv_enKind == RENAME ? iv_szOldName : iv_szOldDirectory);
    }

    // Takes back steps 0 (the engine) to iLast (component iLast) quietly.
    void undo(DuvClIndexFileBase** ppclComponents, int iLast) {
        DuvClIndexIdentity& rclIdentity = iv_rclIndex.iv_clIdentity;
        // Each steps' reversal starts from the target, so the identity must name the target before
        // the first one. A rename changed the base name and a move the directory.
        if (iv_enKind == RENAME)
            rclIdentity.setBaseName(iv_pszTarget);
        else
            rclIdentity.setIndexDirectory(iv_szTargetDirectory);
        for (int i = iLast; i >= 0; --i) {
            try {
                DuvClIndexFileBase* pclComponent = i == 0 ? nullptr : ppclComponents[i - 1];
                backward(pclComponent);
            } catch (...) {
                // A step that had done nothing cannot be taken back.
            }
        }
        // Both are restored whatever the kind was; the value that did not change is set to what it
        // already had. putBackFiles comes after the components' own reversals and handles what
        // they left.
        rclIdentity.setBaseName(iv_szOldName);
        rclIdentity.setIndexDirectory(iv_szOldDirectory);
        putBackFiles();
    }

    // A component that failed halfway may have carried some of its files.
    void putBackFiles() const {
        const char* pszTargetDirectory = iv_enKind == RENAME ? iv_szOldDirectory : iv_szTargetDirectory;
        const char* pszTargetName = iv_enKind == RENAME ? iv_pszTarget : iv_szOldName;
        // Goes by the same extension table as checkTargets, so a component with a new extension
        // must be added there, or its files are neither checked nor put back.
        for (const char* pszExtension : kLiveExtensions) {
            const ZolClFilenameABase clTarget(pszTargetDirectory, pszTargetName, pszExtension);
            const ZolClFilenameABase clSource(iv_szOldDirectory, iv_szOldName, pszExtension);
            // Undoing a rename from a to b turns b.tf into a.tf if a.tf is absent. With both
            // present neither is touched, and renameNoReplace covers a source that appears in
            // between.
            if (clTarget.isExistent() && !clSource.isExistent())
                (void)renameNoReplace(clTarget.getAsCString(), clSource.getAsCString());
        }
    }

    DuvClIndex& iv_rclIndex;
    Kind iv_enKind;
    const char* iv_pszTarget;
    char iv_szOldName[DuvClIndexIdentity::NAME_SIZE];
    char iv_szOldDirectory[DuvClIndexIdentity::NAME_SIZE];
    char iv_szTargetDirectory[ZolClLocation::MAX_TEXT + 1];
};

void DuvClIndex::rename(const char* pszNewName) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    if (!duvIndexNameIsValid(pszNewName))
        throwWithMessage(DuvEnReasonCode_Index_invalid_name, DUV_MSG_INDEX_NAME,
                         pszNewName != nullptr ? pszNewName : "", DUV_HERE);
    checkTargets(getDirectory(), pszNewName, DuvEnReasonCode_Io_rename_error);
    Carrier(*this, Carrier::RENAME, pszNewName).run();
    // Follows the run, so a failed rename leaves the old name in force. The key is built from name
    // and directory and has to be rebuilt after either changes.
    iv_clIdentity.setBaseName(pszNewName);
    rebuildKey();
}

// The identity is not changed: this object goes on working with the source index. There is no
// check for files already in the target and no undo of a copy that fails partway.
void DuvClIndex::copy(const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    checkTargetDirectory(pszTargetDirectory, DUV_AT(666));
    const ZolClLocation clTarget(pszTargetDirectory, false);
    iv_pclKernel->copyIndex(clTarget.getAsCString());
    iv_pclFileManager->copyAll(clTarget.getAsCString());
}

void DuvClIndex::move(const char* pszTargetDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    checkExistence();
    checkTargetDirectory(pszTargetDirectory, DUV_AT(712));
    // The location's text, not the caller's spelling, is used for the checks, the steps and the
    // identity, so they agree on one form of the path.
    const ZolClLocation clTarget(pszTargetDirectory, false);
    checkTargets(clTarget.getAsCString(), getName(), DuvEnReasonCode_Io_open_error);
    Carrier(*this, Carrier::MOVE, clTarget.getAsCString()).run();
    iv_clIdentity.setIndexDirectory(clTarget.getAsCString());
    rebuildKey();
}

// ------------------------------------------------------------ working directory

void DuvClIndex::setWorkingDirectory(const char* pszDirectory) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    if (pszDirectory == nullptr) throwWithMessage(DuvEnReasonCode_Invalid_argument, 0, "", DUV_AT(387));
    if (!duvDirectoryIsExistent(pszDirectory))
        throwWithMessage(DuvEnReasonCode_Directory_not_found, DUV_MSG_DIRECTORY, pszDirectory, DUV_AT(401));
    char szSub[ZolClLocation::MAX_TEXT + 1];
    const ZolClLocation clParent(pszDirectory, false);
    const int iLength = snprintf(szSub, sizeof szSub, "%sTMP_%s", clParent.getAsCString(), getName());
    // With its separator it must fit the identity whole.
    if (iLength <= 0 || static_cast<size_t>(iLength) + 1 >= DuvClIndexIdentity::NAME_SIZE)
        throwWithMessage(DuvEnReasonCode_Invalid_argument, DUV_MSG_DIRECTORY, pszDirectory, DUV_HERE);

    const ZolClLocation clSub(szSub, false);
    // The maps first: while one of their work files is open they refuse,
    // and then nothing has changed.
    iv_pclDocNameMapping->setWorkingDirectory(clSub.getAsCString());
    bool fMade = false;
    try {
        fMade = makeOwnerOnlyDirectory(szSub);
    } catch (...) {
        // The identity still holds the previous directory at this point, so the maps can be given
        // it back.
        iv_pclDocNameMapping->setWorkingDirectory(getWorkingDirectory());
        throw;
    }
    // Set again to the directory it made, the object still owns it.
    if (strcmp(iv_szMadeWorkingDirectory, clSub.getAsCString()) == 0) fMade = true;
    iv_clIdentity.setWorkingDirectory(clSub.getAsCString());
    // Exactly one of the two texts is filled. A directory this object made is later removed with
    // its content, one it found is removed if empty.
    snprintf(iv_szMadeWorkingDirectory, sizeof iv_szMadeWorkingDirectory, "%s",
             fMade ? clSub.getAsCString() : "");
    snprintf(iv_szFoundWorkingDirectory, sizeof iv_szFoundWorkingDirectory, "%s",
             fMade ? "" : clSub.getAsCString());
}

// True when it made the directory; one already there must be a directory
// of this user, never a link or a file someone placed there.
bool DuvClIndex::makeOwnerOnlyDirectory(const char* pszPath) {
    if (::mkdir(pszPath, 0700) == 0) return true;
    if (errno != EEXIST)
        throwWithMessage(DuvEnReasonCode_Io_mkdir_error, DUV_MSG_DIRECTORY, pszPath, DUV_HERE);
    // lstat does not follow a link, so a link to a directory fails the S_ISDIR test. Owner and
    // type are checked before chmod narrows the access to the owner.
    struct stat stPath;
    if (lstat(pszPath, &stPath) != 0 || !S_ISDIR(stPath.st_mode) || stPath.st_uid != geteuid() ||
        ::chmod(pszPath, 0700) != 0)
        throwWithMessage(DuvEnReasonCode_Directory_not_found, DUV_MSG_DIRECTORY, pszPath, DUV_HERE);
    return false;
}

// fPrivate is true from the destructor and false from destroy(). Failures are ignored, and
// clearing the text keeps a second call from removing the same path again.
void DuvClIndex::removeMadeDirectories(bool fPrivate) {
    if (iv_szMadeWorkingDirectory[0] != '\0') {
        (void)ZolClDirectory(iv_szMadeWorkingDirectory).removeAll(true);
        iv_szMadeWorkingDirectory[0] = '\0';
    }
    // One found there goes only empty: another object may be using it, and
    // what a killed run left in it its next run removes.
    if (fPrivate && iv_szFoundWorkingDirectory[0] != '\0') {
        (void)::rmdir(iv_szFoundWorkingDirectory);
        iv_szFoundWorkingDirectory[0] = '\0';
    }
    if (fPrivate && iv_szPrivateDirectory[0] != '\0') {
        (void)ZolClDirectory(iv_szPrivateDirectory).removeAll(true);
        iv_szPrivateDirectory[0] = '\0';
    }
}

// ------------------------------------------------------------ counts, modes, models, key

void DuvClIndex::obtainNumberOfDocuments(uint64_t& rullCount) {
    // Set before anything can throw, so the caller's count is 0 after a failure.
    rullCount = 0;
    checkExistence();
    prepareForReading();
    iv_pclDocNameMapping->getDex().obtainNumberOfDocuments(rullCount);
}

void DuvClIndex::obtainMergeIsRecommended(bool& rfRecommended) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_HIGH, DUV_COMP_DOCMAP);
    rfRecommended = false;
    checkExistence();
    prepareDocMapFiles();
    uint64_t ullFirst = 0, ullSecond = 0;
    // The two counts come from the engine and the deletions from the document map, so the map
    // files have to be open before the third count is read.
    iv_pclKernel->obtainDocumentCounts(ullFirst, ullSecond);
    uint64_t ullDeleted = 0;
    iv_pclDocNameMapping->getDel().obtainNumberOfEntries(ullDeleted);
    rfRecommended = duvMergeIsRecommended(ullFirst, ullSecond, ullDeleted);
}

void DuvClIndex::setHighPerfMode(bool fMode) { iv_pclKernel->setHighPerfMode(fMode); }

void DuvClIndex::addDocumentModel(const char* pszName, const char* pchDefinition, uint64_t ullLength) {
    checkExistence();
    prepareDocMapFiles();
    iv_pclDocumentModels->addModel(pszName, pchDefinition, ullLength);
}

void DuvClIndex::setDefaultDocumentModel(DuvEnDocumentFormat enFormat, const char* pszName) {
    checkExistence();
    prepareDocMapFiles();
    iv_pclDocumentModels->setDefaultModel(pszName, enFormat);
}

void DuvClIndex::rebuildKey() { iv_clKey = ZolClResourceKeyABase("duv", getName(), getDirectory()); }
