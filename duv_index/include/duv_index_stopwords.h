/* The stop words of one index: the stop-word file ("<index name>.stw" in
 * the index directory, UTF-8 without mark, one entry a line, each ended by
 * CR LF) that an index whose configuration deletes stop words hands to the
 * engine, and the word-list reader that makes it once, at create.
 *
 * Word lists ("<ll>-<tt>.tsw", "<ll>_<tt>.tsw", "<ll>.tsw" and, with
 * alternate territories, the first "<ll>*.tsw" in byte order of the names,
 * in the configuration's resource location) are UTF-16: little-endian
 * after FF FE or without a mark, big-endian after FE FF. Their entries are
 * the maximal runs of code units that are no control characters in ICU's
 * sense (u_iscntrl), each unit tested on its own; an entry is written
 * unchanged, in list order, at most 256 bytes of UTF-8. */
#ifndef DUV_INDEX_STOPWORDS_H
#define DUV_INDEX_STOPWORDS_H

#include <stdint.h>

#include "duv_indexfile.h"
#include "zol_filename.h"
#include "zol_lang.h"

class DuvClIndexConfig;

/* Reads one word list into a stop-word file; lives for one create. */
class DUV_EXPORT DuvClStopwordWordList {
public:
    enum { ENTRY_MAX_BYTES = 256 };

    explicit DuvClStopwordWordList(const ZolClLocation& location);

    /* Finds the word list of the language and writes the stop-word file
     * from it; false when no list was found or it could not be opened.
     * Throws reason 8 for a language outside the tables (or unspecified),
     * reason 344 when the list's only run of text is not followed by a
     * control character, and the converter's error for an entry longer
     * than 256 bytes of UTF-8 (the entries before it stay written). */
    bool load(const ZolClLanguage& language, bool fUseAlternateTerritories,
              const ZolClFilenameABase& stopwordFileName);

    /* Empty until a word list was found. */
    const ZolClFilename& getWordListName() const { return iv_clWordListName; }
    uint64_t getEntryCount() const { return iv_ullEntryCount; }

private:
    bool find(const ZolClLanguage& language, bool fUseAlternateTerritories);
    bool findAlternate(const char* pszLanguageCode);
    bool write(const ZolClFilenameABase& stopwordFileName);

    ZolClLocation iv_clLocation;
    ZolClFilename iv_clWordListName;
    uint64_t iv_ullEntryCount;
};

class DUV_EXPORT DuvClIndexStopwords : public DuvClIndexFileBase {
public:
    /* The stop words of the configuration's index; warnings go to the
     * configuration's error information. */
    explicit DuvClIndexStopwords(DuvClIndexConfig& config);
    ~DuvClIndexStopwords() override;

    /* Builds the stop-word file when the configuration (read again first)
     * deletes stop words; answers the entries written. No list found:
     * warning 48; a list without entries: warning 49. */
    uint64_t createStopwordFile();

    void create() override;
    void clear() override;
    /* Without a stop-word file these do nothing. */
    void destroy() override;
    void rename(const char* pszNewIndexName) override;
    void copy(const char* pszTargetDirectory) override;
    void move(const char* pszTargetDirectory) override;
    /* The present flag follows the file's existence. */
    void open() override;

    bool isPresent() const { return iv_fPresent; }
    const ZolClFilename& getFileName() const { return iv_clFileName; }

private:
    DuvClIndexConfig& iv_rclConfig;
    ZolClFilename iv_clFileName;
    bool iv_fPresent;
};

#endif
