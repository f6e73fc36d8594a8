// Holds what index files have in common: the names that place an index on disk, and file
// operations that turn a failure into an exception. DuvClIndexIdentity keeps its names in fixed
// buffers and rebuilds the full name when the base name or index directory changes.
// DuvClIndexFileBase gives its lifecycle steps empty bodies, while its file helpers pass a reason
// and the file name to throwFileError.
#define DUV_SOURCE "duv_common/duv_indexfilebase"

#include <string.h>

#include "duv_exception.h"
#include "duv_indexfile.h"
#include "duv_msgtab.h"
#include "zol_file.h"

namespace {

// Cuts the source to NAME_SIZE - 1 bytes and adds the zero byte, so the target must have room for
// NAME_SIZE bytes. A null source yields an empty string. The cut is silent: a longer path is
// stored shortened, with no error.
void copyName(char* pszTarget, const char* pszSource) {
    const size_t ulLength = pszSource != nullptr ? strnlen(pszSource, DuvClIndexIdentity::NAME_SIZE - 1) : 0;
    memcpy(pszTarget, pszSource != nullptr ? pszSource : "", ulLength);
    pszTarget[ulLength] = '\0';
}

// A failed file operation: the reason and "File name: <name>".
[[noreturn]] void throwFileError(DuvEnReasonCode enReason, const ZolClFilenameABase& name,
                                 const char* pszOrigin) {
    DuvClException clException(enReason, nullptr);
    clException.addMessage(DUV_MSG_FILE_NAME) << ": " << name.getAsCString();
    duvThrow(clException, pszOrigin);
}

}  // namespace

DuvClIndexIdentity::DuvClIndexIdentity(const char* pszBaseName, const char* pszIndexDirectory,
                                       const char* pszWorkingDirectory) {
    copyName(iv_szBaseName, pszBaseName);
    copyName(iv_szIndexDirectory, pszIndexDirectory);
    copyName(iv_szWorkingDirectory, pszWorkingDirectory);
    updateFullName();
}

void DuvClIndexIdentity::setBaseName(const char* pszBaseName) {
    copyName(iv_szBaseName, pszBaseName);
    updateFullName();
}

void DuvClIndexIdentity::setIndexDirectory(const char* pszIndexDirectory) {
    copyName(iv_szIndexDirectory, pszIndexDirectory);
    updateFullName();
}

// No call to updateFullName here, because the full name is built from the index directory and base
// name alone.
void DuvClIndexIdentity::setWorkingDirectory(const char* pszWorkingDirectory) {
    copyName(iv_szWorkingDirectory, pszWorkingDirectory);
}

void DuvClIndexIdentity::updateFullName() {
    ZolClFilenameABase clName(iv_szIndexDirectory, iv_szBaseName, nullptr);
    copyName(iv_szFullName, clName.getAsCString());
}

DuvClIndexFileBase::~DuvClIndexFileBase() = default;

// The default for each step is to do nothing, so a derived file overrides just the steps that
// concern it.
void DuvClIndexFileBase::create() {}
void DuvClIndexFileBase::clear() {}
void DuvClIndexFileBase::destroy() {}
void DuvClIndexFileBase::rename(const char*) {}
void DuvClIndexFileBase::copy(const char*) {}
void DuvClIndexFileBase::move(const char*) {}
void DuvClIndexFileBase::open() {}
void DuvClIndexFileBase::beginUpdate() {}
void DuvClIndexFileBase::processUpdate() {}
void DuvClIndexFileBase::commitUpdate() {}
void DuvClIndexFileBase::rollbackUpdate() {}
void DuvClIndexFileBase::prepareMerge() {}
void DuvClIndexFileBase::processMerge() {}
void DuvClIndexFileBase::commitMerge() {}
void DuvClIndexFileBase::rollbackMerge() {}

// Checking the source first separates the two failures: a missing source is reported as an open
// error under its own name, a failed copy as a write error under the target's name.
void DuvClIndexFileBase::copyFile(const ZolClFilenameABase& source, const ZolClFilenameABase& target) {
    ZolClFile clSource(source);
    if (!clSource.isExistent()) throwFileError(DuvEnReasonCode_Io_open_error, source, DUV_HERE);
    if (!clSource.copyTo(target, true)) throwFileError(DuvEnReasonCode_Io_write_error, target, DUV_HERE);
}

void DuvClIndexFileBase::moveFile(const ZolClFilenameABase& source, const ZolClFilenameABase& target) {
    ZolClFile clSource(source);
    if (!clSource.isExistent()) throwFileError(DuvEnReasonCode_Io_open_error, source, DUV_HERE);
    // An existing target is refused before anything is touched, so a move does not replace a file.
    if (ZolClFile(target).isExistent()) throwFileError(DuvEnReasonCode_Io_open_error, target, DUV_HERE);
    // A rename is enough within one file system. Where it fails, for instance across file systems,
    // the bytes are copied and the source is removed only after the copy succeeded.
    if (clSource.renameAs(target)) return;
    if (!clSource.copyTo(target, true)) throwFileError(DuvEnReasonCode_Io_write_error, target, DUV_HERE);
    if (!clSource.remove()) throwFileError(DuvEnReasonCode_Io_remove_error, target, DUV_HERE);
}

void DuvClIndexFileBase::removeFile(const ZolClFilenameABase& file) {
    ZolClFile clFile(file);
    if (!clFile.remove()) throwFileError(DuvEnReasonCode_Io_remove_error, file, DUV_HERE);
}

void DuvClIndexFileBase::renameFile(const ZolClFilenameABase& source, const ZolClFilenameABase& target) {
    ZolClFile clSource(source);
    if (!clSource.isExistent()) throwFileError(DuvEnReasonCode_Io_open_error, source, DUV_HERE);
    if (!clSource.renameAs(target)) throwFileError(DuvEnReasonCode_Io_rename_error, source, DUV_HERE);
}
