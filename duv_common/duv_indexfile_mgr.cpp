// Fans index operations out to the files of one index. registerFile collects pointers to file
// objects in a fixed array, and each ...All method wraps one virtual step of DuvClIndexFileBase in
// a small lambda and hands it to broadcast. An update runs as beginUpdate, processUpdate and then
// commitUpdate or rollbackUpdate; a merge has the same shape with prepareMerge first. The sequence
// is the caller's duty, since no state here records which step came last.
#define DUV_SOURCE "duv_common/duv_indexfile_mgr"

#include "duv_exception.h"
#include "duv_indexfile.h"
#include "duv_msgtab.h"

DuvClIndexFileManager::DuvClIndexFileManager() : iv_apclFiles(), iv_ullCount(0) {}

DuvClIndexFileManager::~DuvClIndexFileManager() = default;

// The table does not grow: once CAPACITY pointers are held, the next call throws and leaves the
// table as it was. Neither null nor a repeated pointer is rejected, so a file registered twice
// takes two slots.
void DuvClIndexFileManager::registerFile(DuvClIndexFileBase* pclFile) {
    if (iv_ullCount == CAPACITY) {
        DuvClException clException(DuvEnReasonCode_Unexpected_error, nullptr);
        clException.addMessage(DUV_MSG_CONTEXT) << ": Too many objects registered with index";
        DUV_THROW(clException);
    }
    iv_apclFiles[iv_ullCount++] = pclFile;
}

void DuvClIndexFileManager::createAll() {
    broadcast([](DuvClIndexFileBase& f) { f.create(); });
}
void DuvClIndexFileManager::clearAll() {
    broadcast([](DuvClIndexFileBase& f) { f.clear(); });
}
void DuvClIndexFileManager::destroyAll() {
    broadcast([](DuvClIndexFileBase& f) { f.destroy(); });
}
void DuvClIndexFileManager::renameAll(const char* pszNewIndexName) {
    broadcast([&](DuvClIndexFileBase& f) { f.rename(pszNewIndexName); });
}
void DuvClIndexFileManager::copyAll(const char* pszTargetDirectory) {
    broadcast([&](DuvClIndexFileBase& f) { f.copy(pszTargetDirectory); });
}
void DuvClIndexFileManager::moveAll(const char* pszTargetDirectory) {
    broadcast([&](DuvClIndexFileBase& f) { f.move(pszTargetDirectory); });
}
void DuvClIndexFileManager::openAll() {
    broadcast([](DuvClIndexFileBase& f) { f.open(); });
}
void DuvClIndexFileManager::beginUpdateAll() {
    broadcast([](DuvClIndexFileBase& f) { f.beginUpdate(); });
}
void DuvClIndexFileManager::processUpdateAll() {
    broadcast([](DuvClIndexFileBase& f) { f.processUpdate(); });
}
void DuvClIndexFileManager::commitUpdateAll() {
    broadcast([](DuvClIndexFileBase& f) { f.commitUpdate(); });
}
void DuvClIndexFileManager::rollbackUpdateAll() {
    broadcast([](DuvClIndexFileBase& f) { f.rollbackUpdate(); });
}
void DuvClIndexFileManager::prepareMergeAll() {
    broadcast([](DuvClIndexFileBase& f) { f.prepareMerge(); });
}
void DuvClIndexFileManager::processMergeAll() {
    broadcast([](DuvClIndexFileBase& f) { f.processMerge(); });
}
void DuvClIndexFileManager::commitMergeAll() {
    broadcast([](DuvClIndexFileBase& f) { f.commitMerge(); });
}
void DuvClIndexFileManager::rollbackMergeAll() {
    broadcast([](DuvClIndexFileBase& f) { f.rollbackMerge(); });
}
