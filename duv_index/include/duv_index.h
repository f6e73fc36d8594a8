/* The index object: one text index on disk as the library sees it, the
 * object behind an index handle. It owns the index's file components and
 * its engine interface, and keeps the identity the components read: the
 * index name (a plain file name: the configuration, the name maps, the
 * engine index and every other file are named after it), the index
 * directory, the working directory and the key.
 *
 * Components, in build and registry order: configuration (".ini"), stop
 * words, field name map "tf", attribute name maps "an" and "as",
 * document-name mapping, document models; the engine interface is built
 * after the configuration and is not registered. Every lifecycle
 * operation is one engine step and then the components in that order.
 *
 * Rules it keeps:
 * - The index exists exactly while its configuration file exists.
 * - Loading opens the components once per object (configuration first);
 *   create and destroy make the next load read them again.
 * - A load for reading (searches, highlighting, counts) writes, renames
 *   and removes no file of the index: it reads the committed state
 *   (duv_commitmarker.h). Only a load for a change settles what a killed
 *   commit left; its callers hold the update or the exclusive lock.
 * - destroy removes the configuration last, so a failed destroy can be
 *   repeated; create first removes an engine index and document maps of
 *   that name that belong to no index.
 * - rename and move refuse a target that holds an engine index or a
 *   component file of that name, and undo the steps done when a later
 *   step fails; name, directory and key change only on success.
 * - The working directory is owner-only: "TMP_<name>" below the directory
 *   given to setWorkingDirectory, else a private directory made under the
 *   temporary directory (duv_privatedir.h) and removed with the object.
 *   destroy removes only a "TMP_" directory this object made. */
#ifndef DUV_INDEX_H
#define DUV_INDEX_H

#include <stdint.h>

#include "duv_indexfile.h"
#include "duvapi.h"
#include "zol_filename.h"
#include "zol_utils.h"

class DuvClAttributeNameMaps;
class DuvClContext;
class DuvClDocNameMapping;
class DuvClDocumentModels;
class DuvClFieldNameMap;
class DuvClIndexConfig;
class DuvClIndexStopwords;
class DuvClKernelInterface;

/* A hook for tests: called after the engine step (0) and after each
 * component (1 to 7, by registry position) of a rename or move, and after
 * the engine step and each component but the configuration of a destroy;
 * true makes that step fail. */
typedef bool (*DuvPfuIndexStepFault)(int iStep);
DUV_EXPORT void duvSetIndexStepFault(DuvPfuIndexStepFault pfuFault);

/* Whether a merge is recommended for an engine index of A documents in
 * its first part, B in its second and D deleted documents. */
DUV_EXPORT bool duvMergeIsRecommended(uint64_t ullFirst, uint64_t ullSecond, uint64_t ullDeleted);

/* A plain file name: not empty, no "/" or "\", no ".", no control
 * character. */
DUV_EXPORT bool duvIndexNameIsValid(const char* pszName);
DUV_EXPORT bool duvDirectoryIsExistent(const char* pszPath);

class DUV_EXPORT DuvClIndex {
public:
    enum { COMPONENTS = 7 };

    /* Touches nothing on disk. */
    DuvClIndex(const char* pszName, const char* pszDirectory, DuvClContext* pclContext);
    virtual ~DuvClIndex();
    DuvClIndex(const DuvClIndex&) = delete;
    DuvClIndex& operator=(const DuvClIndex&) = delete;

    /* Makes the private working directory and builds the components; a
     * name or directory too long to be held whole is reason 25. */
    void initialize();

    bool isExistent() const;
    void checkExistence() const;
    /* Loads the index for a change (an update, a merge, maintenance):
     * settles a commit a killed process left, then opens the components
     * once and sizes the maps. */
    void prepareDocMapFiles();
    /* Loads the index for reading: the same without the settling; the
     * maps' lookups read the committed state the commit marker names. */
    void prepareForReading();
    /* The next load opens the components again and sizes the maps from the
     * configuration anew (after the maps were rebuilt with another size). */
    void forgetLoadedState();

    void create(const char* pszConfigFile);
    void destroy();
    void clear();
    void rename(const char* pszNewName);
    void copy(const char* pszTargetDirectory);
    void move(const char* pszTargetDirectory);
    /* All or nothing: the document maps are asked first. */
    void setWorkingDirectory(const char* pszDirectory);

    void obtainNumberOfDocuments(uint64_t& rullCount);
    void obtainMergeIsRecommended(bool& rfRecommended);
    void setHighPerfMode(bool fMode);
    void addDocumentModel(const char* pszName, const char* pchDefinition, uint64_t ullLength);
    void setDefaultDocumentModel(DuvEnDocumentFormat enFormat, const char* pszName);
    void rebuildKey();

    const char* getName() const { return iv_clIdentity.getBaseName(); }
    const char* getDirectory() const { return iv_clIdentity.getIndexDirectory(); }
    const char* getWorkingDirectory() const { return iv_clIdentity.getWorkingDirectory(); }
    const char* getKey() const { return iv_clKey.getKey(); }
    const DuvClIndexIdentity& getIdentity() const { return iv_clIdentity; }
    DuvClContext* getContext() const { return iv_pclContext; }
    bool isOpened() const { return iv_fOpened; }

    DuvClIndexFileManager* getFileManager() const { return iv_pclFileManager; }
    DuvClIndexConfig* getConfig() const { return iv_pclConfig; }
    DuvClKernelInterface* getKernelInterface() const { return iv_pclKernel; }
    DuvClIndexStopwords* getStopwords() const { return iv_pclStopwords; }
    DuvClFieldNameMap* getFieldNameMap() const { return iv_pclFieldNameMap; }
    DuvClAttributeNameMaps* getAttributeNameMaps() const { return iv_pclAttributeNameMaps; }
    DuvClDocNameMapping* getDocNameMapping() const { return iv_pclDocNameMapping; }
    DuvClDocumentModels* getDocumentModels() const { return iv_pclDocumentModels; }

private:
    class Carrier;

    void buildComponents();
    /* The components opened once, the maps sized. */
    void openComponents();
    void makePrivateWorkingDirectory();
    static bool makeOwnerOnlyDirectory(const char* pszPath);
    void removeMadeDirectories(bool fPrivate);
    /* The registered components in registry order. */
    int listComponents(DuvClIndexFileBase** ppclComponents) const;
    void checkTargets(const char* pszDirectory, const char* pszName, DuvEnReasonCode enReason) const;
    void checkTargetDirectory(const char* pszTargetDirectory, const char* pszOrigin) const;

    DuvClContext* iv_pclContext;
    DuvClIndexIdentity iv_clIdentity;
    ZolClResourceKeyABase iv_clKey;
    bool iv_fOpened;
    bool iv_fIdentityCut;
    /* The working directory this object made, for destroy (TMP_) or for
     * the destructor (the private one); empty when none. */
    char iv_szMadeWorkingDirectory[ZolClLocation::MAX_TEXT + 1];
    /* A "TMP_" directory this object found (a killed process may have left
     * it): the destructor removes it when it is empty. */
    char iv_szFoundWorkingDirectory[ZolClLocation::MAX_TEXT + 1];
    char iv_szPrivateDirectory[ZolClLocation::MAX_TEXT + 1];

    DuvClIndexFileManager* iv_pclFileManager;
    DuvClIndexConfig* iv_pclConfig;
    DuvClKernelInterface* iv_pclKernel;
    DuvClIndexStopwords* iv_pclStopwords;
    DuvClFieldNameMap* iv_pclFieldNameMap;
    DuvClAttributeNameMaps* iv_pclAttributeNameMaps;
    DuvClDocNameMapping* iv_pclDocNameMapping;
    DuvClDocumentModels* iv_pclDocumentModels;
};

#endif
