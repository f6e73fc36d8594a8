/* The component files of one index: the identity record they are named
 * from, their common base, and the index's registry of them.
 *
 * A text index on disk is the engine's index plus component files beside
 * it (configuration, stop words, name maps, document maps, document
 * models). Every lifecycle operation of the whole index is one engine step
 * and then one broadcast of the registry, which calls the same operation
 * of every component in registration order. A broadcast catches nothing:
 * the first failure ends it and reaches the caller, the components before
 * keep what they did and those after are not called. */
#ifndef DUV_INDEXFILE_H
#define DUV_INDEXFILE_H

#include <stdint.h>

#include "duvapi.h"
#include "zol_filename.h"

/* Who an index is: the names its components build their file names from.
 * Owned by the index object, which changes it in place on rename, move and
 * a new working directory; components only read it. */
class DUV_EXPORT DuvClIndexIdentity {
public:
    enum { NAME_SIZE = ZolClFilenameABase::MAX_NAME + 1 };

    DuvClIndexIdentity(const char* pszBaseName, const char* pszIndexDirectory,
                       const char* pszWorkingDirectory);

    const char* getFullName() const { return iv_szFullName; }
    const char* getBaseName() const { return iv_szBaseName; }
    const char* getIndexDirectory() const { return iv_szIndexDirectory; }
    const char* getWorkingDirectory() const { return iv_szWorkingDirectory; }

    void setBaseName(const char* pszBaseName);
    void setIndexDirectory(const char* pszIndexDirectory);
    void setWorkingDirectory(const char* pszWorkingDirectory);

private:
    void updateFullName();

    char iv_szFullName[NAME_SIZE];
    char iv_szBaseName[NAME_SIZE];
    char iv_szIndexDirectory[NAME_SIZE];
    char iv_szWorkingDirectory[NAME_SIZE];
};

class DUV_EXPORT DuvClIndexFileBase {
public:
    explicit DuvClIndexFileBase(const DuvClIndexIdentity* pclOwner) : iv_pclOwner(pclOwner) {}
    virtual ~DuvClIndexFileBase();
    DuvClIndexFileBase(const DuvClIndexFileBase&) = delete;
    DuvClIndexFileBase& operator=(const DuvClIndexFileBase&) = delete;

    /* The lifecycle operations, in this slot order; all do nothing here. */
    virtual void create();
    virtual void clear();
    virtual void destroy();
    virtual void rename(const char* pszNewIndexName);
    virtual void copy(const char* pszTargetDirectory);
    virtual void move(const char* pszTargetDirectory);
    virtual void open();
    virtual void beginUpdate();
    virtual void processUpdate();
    virtual void commitUpdate();
    virtual void rollbackUpdate();
    virtual void prepareMerge();
    virtual void processMerge();
    virtual void commitMerge();
    virtual void rollbackMerge();

    const DuvClIndexIdentity& getOwner() const { return *iv_pclOwner; }

protected:
    /* Each throws reason 16 (a missing source; moveFile also an existing
     * target), 18 (a copy that failed), 22 (a rename that failed) or 23 (a
     * removal that failed) with "File name: <name>" as context. */
    /* Copies over the target (an existing target is replaced). */
    void copyFile(const ZolClFilenameABase& source, const ZolClFilenameABase& target);
    /* Renames, and where that fails (another file system) copies and
     * removes the source; never replaces an existing target. */
    void moveFile(const ZolClFilenameABase& source, const ZolClFilenameABase& target);
    /* A file that does not exist is a failure. */
    void removeFile(const ZolClFilenameABase& file);
    /* Never replaces an existing target. */
    void renameFile(const ZolClFilenameABase& source, const ZolClFilenameABase& target);

private:
    const DuvClIndexIdentity* iv_pclOwner;
};

/* The registry of one index's components; it does not own them. */
class DUV_EXPORT DuvClIndexFileManager {
public:
    enum { CAPACITY = 10 };

    DuvClIndexFileManager();
    virtual ~DuvClIndexFileManager();
    DuvClIndexFileManager(const DuvClIndexFileManager&) = delete;
    DuvClIndexFileManager& operator=(const DuvClIndexFileManager&) = delete;

    /* Appends; the eleventh throws reason 7. */
    void registerFile(DuvClIndexFileBase* pclFile);
    uint64_t getCount() const { return iv_ullCount; }

    void createAll();
    void clearAll();
    void destroyAll();
    void renameAll(const char* pszNewIndexName);
    void copyAll(const char* pszTargetDirectory);
    void moveAll(const char* pszTargetDirectory);
    void openAll();
    void beginUpdateAll();
    void processUpdateAll();
    void commitUpdateAll();
    void rollbackUpdateAll();
    void prepareMergeAll();
    void processMergeAll();
    void commitMergeAll();
    void rollbackMergeAll();

private:
    template <class Operation>
    void broadcast(Operation operation) {
        for (uint64_t i = 0; i < iv_ullCount; ++i) operation(*iv_apclFiles[i]);
    }

    DuvClIndexFileBase* iv_apclFiles[CAPACITY];
    uint64_t iv_ullCount;
};

#endif
