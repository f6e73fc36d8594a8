/* The migration of an index's release-3 document-name maps to new names,
 * a new maximum name length L and, on request, fixed-size names.
 *
 * The object is the index's document-name mapping (its maps are the old
 * ones: variable-length names of the configured length) with a second DIX
 * and DEX of length L that write the same work files (".xid", ".xii",
 * ".xed", ".xei"). Document numbers never change; the engine index is not
 * touched.
 *
 * Order: prepare (deleted documents dropped from the old maps, made
 * live); setCursorToFirst; for each entry obtainCurrentName, at most one
 * setCurrentName (an entry without one leaves the maps), setCursorToNext
 * while cursorIsValid; process; commit, or rollback after a failure.
 *
 * Old DIX data file as the cursor reads it: a 48-byte control record
 * whose block count bounds the walk, block n at 48 + (n - 1) * 32768, in a
 * block 2-byte lengths and names from offset 0 and 8-byte numbers from
 * offset 32760 down, a 0 number ending the block. Each block is checked
 * whole when it is read: a name longer than the old length, a name that
 * reaches the number area, an empty block or numbers that do not ascend
 * are reason 300 (the data file named); a block that reads short is 17.
 *
 * New entries are records of L + 10 bytes (number, length, name) in the
 * new DIX's buffer of 32768 / (L + 10), written to ".tdm" whenever it
 * holds one fewer; process rebuilds the new DIX from ".tdm", sorts it by
 * name into ".sdm" and builds the new DEX from that. A walk that sets no
 * name leaves the new maps empty.
 *
 * Commit makes the new maps live with the old ones kept as backups (an
 * empty walk backs the old ones up and places none), then writes L and
 * the entry mode into the configuration; a failed rewrite puts the old
 * maps and the old values back. Then the backups go, and the index (or
 * its own mapping), when given, forgets its loaded state so its next load
 * uses L and the new entry mode.
 * Rollback and the destructor remove only work and temporary files, and
 * rollback the index's "<name>.new" where one exists.
 *
 * Raises DuvClException (return code 8, action Inform): 25 for a length
 * outside 1 to 4096 or a null name; 6 for a name asked for or set without
 * a current entry, a second name at one entry, a process after a failed
 * or rolled-back one, a commit without a process that ended well;
 * 302 for a new name of length 0, above L, or other than L with
 * fixed-size names (nothing stored), and in process for a name given to
 * two documents; 103 for old maps missing or empty;
 * 300 and 17 as above; the sort's reason with the ".sdm" name; and what
 * the maps, the mapping's commit and the configuration's rewrite raise. */
#ifndef DUV_NAMEMAPMIGRATION_H
#define DUV_NAMEMAPMIGRATION_H

#include <stdint.h>

#include "duv_docmapdex.h"
#include "duv_docmapdix.h"
#include "duv_docnamemapping.h"
#include "duv_index_config.h"

class DuvClIndex;

class DuvClNameMapMigrationR3 : public DuvClDocNameMapping {
public:
    enum : uint16_t { MAX_LENGTH_LIMIT = 4096 };

    /* The old length is the configuration's MaxDocumentIDLength now. The
     * configuration is the one commit rewrites; pclIndexMapping, when not
     * null, is the index's own mapping, told to forget its sizes after a
     * commit. Both outlive the object. */
    DuvClNameMapMigrationR3(const DuvClIndexIdentity* pclOwner, DuvClIndexConfig& config,
                            DuvClErrorInfo* pclErrorInfo, uint16_t usNewMaxLength, bool fFixedSize,
                            DuvClDocNameMapping* pclIndexMapping);
    /* On the index's identity, configuration and mapping; the index must be
     * initialized (else reason 6) and outlive the object. */
    DuvClNameMapMigrationR3(DuvClIndex& index, DuvClErrorInfo* pclErrorInfo, uint16_t usNewMaxLength,
                            bool fFixedSize);
    /* The new maps go, then the mapping's teardown removes the work files;
     * the live files stay as they are. Never throws. */
    ~DuvClNameMapMigrationR3() override;

    void prepare();
    /* Starts the walk afresh (new entries collected before are dropped). */
    void setCursorToFirst();
    bool cursorIsValid() const { return iv_fCursorValid; }
    /* The current entry's name (not terminated) into a buffer of at least
     * the old maximum length. */
    void obtainCurrentName(uint8_t* pbBuffer, uint16_t& usLength);
    /* The current entry's number under this name in the new maps. */
    void setCurrentName(const uint8_t* pbName, const uint16_t& usLength);
    void setCursorToNext();
    void process();
    void commit();
    void rollback();

    /* The error information the handle's functions report through. */
    DuvClErrorInfo* getErrorInfo() const { return iv_pclErrorInfo; }
    uint16_t getOldMaxLength() const { return iv_usOldMaxLength; }
    uint16_t getNewMaxLength() const { return iv_usNewMaxLength; }
    bool isNewSizeFixed() const { return iv_fFixedSize; }
    uint32_t getCurrentBlock() const { return iv_ulCurrentBlock; }
    uint32_t getBlockCount() const { return iv_ulBlockCount; }
    const DuvClDocMapDix& getNewDix() const { return iv_clNewDix; }
    const DuvClDocMapDex& getNewDex() const { return iv_clNewDex; }

private:
    /* Makes block n current and puts the cursor on its first entry. */
    void enterBlock(uint32_t ulBlock);
    /* The entry under the cursor must lie above the one before it. */
    void checkAscending();
    void requireEntry() const;
    /* Every file of the old and the new maps closed, ".tdm" included. */
    void closeEverything();
    /* The DEX merge's temporary file, which the mapping does not know. */
    void removeMergeTemp();
    /* The new entries and every work file gone, the cursor invalid; a
     * process may follow only when allowed. */
    void discardNewMaps(bool fProcessAllowed);

    DuvClIndexConfig& iv_rclConfig;
    bool iv_fFixedSize;
    DuvClDocMapDix iv_clNewDix;
    DuvClDocMapDex iv_clNewDex;
    uint16_t iv_usOldMaxLength;
    uint16_t iv_usNewMaxLength;
    DuvClErrorInfo* iv_pclErrorInfo;
    bool iv_fCursorValid;
    uint32_t iv_ulCurrentBlock;
    uint32_t iv_ulBlockCount;
    DuvClDocNameMapping* iv_pclIndexMapping;
    DuvClIndex* iv_pclIndex;
    /* The walk: the last number visited, whether the current entry got its
     * name, the old map's highest number handed out. */
    DuvTyDocumentNumber iv_tyLastNumber;
    bool iv_fNameSet;
    DuvTyDocumentNumber iv_tyOldHighest;
    /* Process has begun (until the walk starts again); it has ended well
     * and commit may use its files; no new name was set. */
    bool iv_fProcessStarted;
    bool iv_fProcessed;
    bool iv_fEmpty;
};

#endif
