/* The document-name mapping of one index: its DEX map (name to number),
 * its DIX map (number to name) and its deleted-documents list, changed,
 * committed and rolled back as one index file component.
 *
 * Files (names in duv_docmapnames.h): the live set ".did", ".dii", ".ded",
 * ".dei" exists whole or not at all, ".del" beside it while removed
 * documents wait for a merge; one to three live files is a damaged index
 * (103). An update or merge changes only work copies in the working
 * directory: the first change removes stale work and temporary files,
 * settles backups a crash left and copies the live set; processing merges
 * the new entries (".tdm", sorted by name into ".sdm") into the work
 * copies; commit moves them onto the live names.
 *
 * Numbers: a new name gets the number above the highest DIX ever handed
 * out (and above the floor the engine gives), so no number is used twice,
 * also after an emptied map. A removed document keeps its number on the
 * deleted list until a merge drops it. Names numbered in the current
 * update are kept until commit or rollback: asking again answers the same
 * number, they can be removed and replaced, and DEX receives each such
 * name once, with its highest number.
 *
 * Commit in two phases, for the engine's sake: commit renames the live
 * files to backups (".!id", ".!ii", ".!ed", ".!ei", ".!el"), moves the work
 * files onto the live names (the commit point) and keeps the backups;
 * finishCommit drops them (a failed removal is a warning, return code 4,
 * reason 23), undoCommit puts the old set back. A commit that fails before
 * its commit point restores the old set itself: every live file it placed
 * without a backup is removed and every backup renamed back. An emptied
 * map's live files become backups in the same way.
 *
 * All failures are DuvClException with return code 8 and action Inform
 * unless said otherwise: 103 for a damaged live set or an empty map asked
 * for names, 16, 18, 22, 23 from the file operations, 21 for a failed
 * close, 4 for a working directory changed while a work file is open, 25
 * for a null new name, 102 for a null directory, 300 for index entries that
 * cannot be read whole, 17 for a block they name that cannot, 301, 303,
 * 304 and 305 from the maps. */
#ifndef DUV_DOCNAMEMAPPING_H
#define DUV_DOCNAMEMAPPING_H

#include <stdint.h>

#include "duv_docmapdel.h"
#include "duv_docmapdex.h"
#include "duv_docmapdix.h"
#include "duv_docmapnames.h"
#include "duv_docmappending.h"
#include "duv_extsort.h"
#include "duv_indexfile.h"
#include "duvapi.h"

class DuvClErrorInfo;

class DuvClDocNameMapping : public DuvClIndexFileBase {
public:
    /* Opens nothing. The error information receives the warnings of
     * finishCommit; null drops them. */
    DuvClDocNameMapping(const DuvClIndexIdentity* pclOwner, DuvClErrorInfo* pclErrorInfo);
    /* Discards an update that was neither committed nor rolled back (work
     * files removed); the live files stay. Never throws. */
    ~DuvClDocNameMapping() override;

    /* The configured name size of both maps, once: a map that has its
     * block accessor keeps its sizes. */
    void setNameSize(uint16_t usNameSize, bool fFixed);

    /* Numbers for names within an update; the first change makes the work
     * copies and loads the index entries. */
    /* The number of a live or pending name, or a new one (fIsNew). */
    void obtainNumber(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyNumber, bool& fIsNew);
    /* Lists the number of a live or pending name as removed and answers it;
     * 303 for a name that is neither. */
    DuvTyDocumentNumber removeDocument(const DuvStDocumentId& stId);
    /* Lists the current number of a live or pending name as removed (0
     * when there is none) and gives the name the next number. */
    void replaceDocument(const DuvStDocumentId& stId, DuvTyDocumentNumber& tyOldNumber,
                         DuvTyDocumentNumber& tyNewNumber);
    /* The number of a live or pending name, 0 for none; assigns nothing. */
    DuvTyDocumentNumber findNumber(const DuvStDocumentId& stId);
    /* New numbers of this mapping lie above tyFloor (the engine's highest
     * document number). */
    void setNumberFloor(DuvTyDocumentNumber tyFloor);

    void copyDexToWorkFiles();
    void copyDixToWorkFiles();
    /* 0 or 4; 103 for one to three. */
    uint32_t countLiveFiles();
    void loadIndexBlocks();
    void loadForMerge();

    /* The component's lifecycle. */
    void clear() override;
    void destroy() override;
    void rename(const char* pszNewIndexName) override;
    void copy(const char* pszTargetDirectory) override;
    void move(const char* pszTargetDirectory) override;
    void processUpdate() override;
    /* Commits and keeps the backups for finishCommit or undoCommit. */
    void commitUpdate() override;
    void rollbackUpdate() override;
    /* Drops the deleted documents from both maps, from fresh work copies
     * of the live set and its deleted list, whatever a lookup loaded. */
    void processMerge() override;
    void commitMerge() override;
    void rollbackMerge() override;

    /* Writes the buffered changes into the work files. */
    void applyChanges();
    /* The work files onto the live names, backups kept. */
    void commit();
    /* The commit of maps left without documents: the live set becomes the
     * commit's backups (work files removed), so finishCommit leaves the
     * index without maps and undoCommit puts them back. */
    void commitEmptied();
    /* Drops the backups of the last commit: 0, or 4 when one could not be
     * removed (recorded as warning 23). */
    DuvEnReturnCode finishCommit();
    /* Puts back the live set the last commit replaced; nothing when there
     * is no commit to undo. */
    void undoCommit();
    bool hasCommitToFinish() const { return iv_ulPlaced != 0 || iv_ulBackedUp != 0; }
    void removeWorkFiles();
    void removeLiveFiles();
    /* Closes everything and forgets the name size, the loaded entries and
     * the update, so that the next setNameSize sizes both maps anew (the
     * maps were rebuilt with another size). */
    void forgetLoadedState();
    /* Re-points every work and temporary name; 4 while any is open, and
     * then nothing changes. */
    void setWorkingDirectory(const char* pszDirectory);
    /* What a reader's lookups read (each load of the index sets it from
     * the commit marker); a change closes the maps, so that the next
     * lookup opens the copies named. */
    void setLookupCopies(const DuvStLookupCopies& stCopies);

    /* Names for numbers (the maps opened for lookups once). Names go to
     * pbNames + i * usMaxLength, lengths (variable-length names only) to
     * pusLengths[i]. Without fInGivenOrder the numbers are taken in
     * ascending order, which reads each block once. */
    void openForReading();
    void obtainDocumentIdsSeq(uint32_t ulCount, uint16_t usMaxLength, const DuvTyDocumentNumber* ptyNumbers,
                              uint16_t* pusLengths, uint8_t* pbNames, bool fInGivenOrder);
    void obtainDocumentIdsFix(uint32_t ulCount, uint16_t usMaxLength, const DuvTyDocumentNumber* ptyNumbers,
                              uint16_t* pusLengths, uint8_t* pbNames, bool fInGivenOrder);
    /* The first ulCount pointers of the lookup array, by their numbers. */
    void sortNumberPointers(uint32_t ulCount);
    /* The number of a name for a reader (0: none): the maps and the
     * deleted list opened for reading once, nothing written. Within an
     * update of this mapping, findNumber. */
    DuvTyDocumentNumber findCommittedNumber(const DuvStDocumentId& stId);

    DuvClDocMapDix& getDix() { return iv_clDix; }
    DuvClDocMapDex& getDex() { return iv_clDex; }
    DuvClDocMapDel& getDel() { return iv_clDel; }
    bool isWorkFilesReady() const { return iv_fWorkFilesReady; }
    bool isDocumentsAdded() const { return iv_fDocumentsAdded; }
    bool isDocumentsRemoved() const { return iv_fDocumentsRemoved; }
    bool isMerging() const { return iv_fMerging; }
    bool isOpenedForReading() const { return iv_fOpenedForReading; }
    bool isIndexLoaded() const { return iv_fIndexLoaded; }
    uint32_t getLookupCapacity() const { return iv_ulLookupCapacity; }

protected:
    /* For a derived class that runs its own sorts and closes. */
    DuvStSortWorkArea& getSortWorkArea() { return iv_stSortArea; }
    void closeAllFiles() { closeAll(); }

private:
    void prepareChange();
    /* The number of a live or pending name (0: none); fPending for a name
     * this update numbered. */
    DuvTyDocumentNumber lookUp(const DuvStDocumentId& stId, bool& fPending);
    DuvTyDocumentNumber assignNumber(const DuvStDocumentId& stId);
    void listRemoved(DuvTyDocumentNumber tyNumber);
    /* The maps and the deleted list closed (".tdm" stays open). */
    void closeMaps();
    void closeAll();
    void removeStaleWorkFiles();
    void settleBackups();
    void backUpLiveSet();
    void restoreOldSet();
    static bool isFile(const ZolClFilenameABase& name);
    /* The update's state gone: flags, loaded entries, numbered names. */
    void endUpdate();
    void forgetCommit() {
        iv_ulPlaced = 0;
        iv_ulBackedUp = 0;
    }
    /* Removes an existing file; a failure sets fFailed (the first one names
     * the file in the error information's context). */
    void removeQuietly(const ZolClFilename& name, bool& fFailed);
    /* Records warning 23 after a failed removal. */
    DuvEnReturnCode warnIf(bool fFailed);
    template <class Block>
    void obtainDocumentIds(uint32_t ulCount, uint16_t usMaxLength, const DuvTyDocumentNumber* ptyNumbers,
                           uint16_t* pusLengths, uint8_t* pbNames, bool fInGivenOrder);
    /* The names of the maps' files as the maps hold them (rename, move
     * and setWorkingDirectory change them together). */
    ZolClFilename nameOf(DuvEnDocMapFile enFile, bool fWork) const;
    ZolClFilename liveName(DuvEnDocMapFile enFile) const { return nameOf(enFile, false); }
    ZolClFilename workName(DuvEnDocMapFile enFile) const { return nameOf(enFile, true); }
    ZolClFilename backupName(DuvEnDocMapFile enFile) const;
    ZolClFilename temporaryName(const char* pszExtension) const;

    DuvClDocMapDix iv_clDix;
    DuvClDocMapDex iv_clDex;
    DuvClDocMapDel iv_clDel;
    bool iv_fWorkFilesReady;
    bool iv_fDocumentsAdded;
    bool iv_fDocumentsRemoved;
    bool iv_fMerging;
    bool iv_fOpenedForReading;
    bool iv_fIndexLoaded;
    /* The deleted list of the lookup copies read (findCommittedNumber). */
    bool iv_fDeletedRead;
    DuvStLookupCopies iv_stLookupCopies;
    DuvStSortWorkArea iv_stSortArea;
    const uint64_t** iv_ppullLookup;
    uint32_t iv_ulLookupCapacity;
    DuvClDocMapPending iv_clPending;
    DuvTyDocumentNumber iv_tyNumberFloor;
    DuvClErrorInfo* iv_pclErrorInfo;
    /* Files of the last commit (bits by DuvEnDocMapFile): live names it
     * filled from work files, live files it renamed to backups. */
    uint32_t iv_ulPlaced;
    uint32_t iv_ulBackedUp;
};

#endif
