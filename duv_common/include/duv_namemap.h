/* Name maps: names of fields and attributes turned into numbers, each map
 * kept in a file of its own beside the index.
 *
 * Element n of a map stands at index n - 1 of the element table; element 1
 * is the empty element (length 0), never found by name, and the number a
 * lookup of an unknown name yields. Names are byte strings compared byte
 * for byte; names taken from C strings keep their terminating zero byte.
 * A hash index of fixed bucket count chains element numbers; every element
 * keeps its hash, which the map file stores and a reader takes back as it
 * stands.
 *
 * Map file "DUV-MAPFILE-1.00", all integers unsigned big-endian:
 *   0   16  magic, no terminator
 *   16   4  element count N
 *   20      N records: length L (4), L name bytes, number (4), hash (4)
 * Records stand in number order from 1; a reader numbers them by their
 * order. The wide copy (".64" after the work extension) has the same magic
 * and 8-byte count, length, number and hash.
 *
 * Files: the map file in the index directory (index name, map extension),
 * the work file in the working directory (work extension). An update writes
 * the work file at processUpdate; commitUpdate copies it beside the map
 * file (the commit copy, work extension in the index directory), flushes
 * the copy and renames it over the map file, so a failure at any step
 * leaves the old map or the new one: the map file is the committed map,
 * and a commit copy is never read. open only reads (a search's load writes
 * nothing, and a commit copy there may be an update's at work);
 * beginUpdate, under the update lock, removes a work file or a commit copy
 * left behind. */
#ifndef DUV_NAMEMAP_H
#define DUV_NAMEMAP_H

#include <stdint.h>
#include <stdio.h>

#include "duv_indexfile.h"

class DuvClErrorInfo;

struct DuvStMapElement {
    unsigned char* pbName; /* null when the length is 0 */
    uint64_t ullLength;
    uint32_t ulNumber;
    uint32_t ulHash; /* 0 for an element never entered in the hash index */
};

class DUV_EXPORT DuvClMapElementTable {
public:
    DuvClMapElementTable(uint64_t ullGrowthStep, uint64_t ullMaximum);
    ~DuvClMapElementTable();
    DuvClMapElementTable(const DuvClMapElementTable&) = delete;
    DuvClMapElementTable& operator=(const DuvClMapElementTable&) = delete;

    /* Appends a copy of the name as element next-number; reason 404 when
     * that number would pass the maximum (the table is then unchanged). */
    DuvStMapElement& addElement(const unsigned char* pbName, uint64_t ullLength);
    const DuvStMapElement& getElement(uint32_t ulNumber) const { return iv_pstElements[ulNumber - 1]; }
    DuvStMapElement& getElement(uint32_t ulNumber) { return iv_pstElements[ulNumber - 1]; }
    uint32_t getCount() const { return iv_ulNextNumber - 1; }
    uint64_t getCapacity() const { return iv_ullCapacity; }
    uint64_t getMaximum() const { return iv_ullMaximum; }
    /* Takes the last element back (an add that could not be indexed). */
    void dropLast();
    /* Frees the names; the array stays. */
    void reset();

private:
    DuvStMapElement* iv_pstElements;
    uint64_t iv_ullGrowthStep;
    uint64_t iv_ullCapacity;
    uint64_t iv_ullMaximum;
    uint32_t iv_ulNextNumber;
};

class DUV_EXPORT DuvClMapHashIndex {
public:
    explicit DuvClMapHashIndex(uint64_t ullBuckets) : iv_ullBuckets(ullBuckets), iv_ppstBuckets(nullptr) {}
    ~DuvClMapHashIndex();
    DuvClMapHashIndex(const DuvClMapHashIndex&) = delete;
    DuvClMapHashIndex& operator=(const DuvClMapHashIndex&) = delete;

    /* h += byte << s, s = (s + 1) mod 23, in 32 bits. */
    static uint32_t hashName(const unsigned char* pbName, uint64_t ullLength);

    /* The zeroed bucket array. */
    void allocate();
    /* The number of the element of that name, 0 when there is none. */
    uint32_t findNumber(const DuvClMapElementTable& table, const unsigned char* pbName,
                        uint64_t ullLength) const;
    /* Links the element at the head of its bucket's chain, computing and
     * storing its hash first when asked to. */
    void insertElement(DuvStMapElement& element, bool fComputeHash);
    /* Frees every chain; the bucket array stays. */
    void reset();

private:
    struct Node;
    uint64_t iv_ullBuckets;
    Node** iv_ppstBuckets;
};

class DUV_EXPORT DuvClNameMap : public DuvClIndexFileBase {
public:
    /* A name longer than this is refused when added (reason 402): a map
     * file cannot hold it. */
    enum { MAX_NAME_LENGTH = 0x7fff };

    DuvClNameMap(const DuvClIndexIdentity* pclOwner, const char* pszMapExtension,
                 const char* pszWorkExtension, DuvClErrorInfo* pclErrorInfo, uint64_t ullMaximum,
                 uint64_t ullGrowthStep, uint64_t ullBuckets);
    ~DuvClNameMap() override;

    /* The bucket array and the empty element 1. Once, before use. */
    void initialize();

    /* Number of the name; 1 and warning 403 for a name not in the map. */
    void lookUpNumber(const unsigned char* pbName, size_t ulLength, uint32_t& rulNumber);
    /* Number of the name, added when new (reason 404 when full, 402 when
     * too long). */
    void obtainOrAddNumber(const unsigned char* pbName, size_t ulLength, uint32_t& rulNumber, bool& rfAdded);

    /* Replaces the map by the file's content (reason 17 for any defect). */
    void readFile(const ZolClFilenameABase& file);
    /* Writes the whole map as a map file (reason 18 on failure). */
    void writeWorkFile(const ZolClFilenameABase& file);
    /* Writes the map in the wide layout to its wide copy. */
    void writeFile();
    /* "elementNumber elementName" and one line per element. */
    void display(FILE* pFile) const;
    /* Empties the map (not even the empty element stays). */
    void reset();

    uint32_t getCount() const { return iv_clTable.getCount(); }
    const DuvStMapElement& getElement(uint32_t ulNumber) const { return iv_clTable.getElement(ulNumber); }
    bool isLoaded() const { return iv_fLoaded; }

    ZolClFilenameABase getMapFileName() const;
    ZolClFilenameABase getWorkFileName() const;
    /* The copy of the work file beside the map file during a commit. */
    ZolClFilenameABase getCommitFileName() const;

    void create() override;
    void clear() override;
    void destroy() override;
    void rename(const char* pszNewIndexName) override;
    void copy(const char* pszTargetDirectory) override;
    void move(const char* pszTargetDirectory) override;
    void open() override;
    void beginUpdate() override;
    void processUpdate() override;
    void commitUpdate() override;
    void rollbackUpdate() override;

private:
    void addEmptyElement();
    /* The map file layout with integers of 4 bytes, or the wide one of 8. */
    void writeImage(const ZolClFilenameABase& file, int iWidth) const;
    void removeIfExistent(const ZolClFilenameABase& file);

    DuvClMapElementTable iv_clTable;
    DuvClMapHashIndex iv_clHashIndex;
    const char* iv_pszMapExtension;
    const char* iv_pszWorkExtension;
    DuvClErrorInfo* iv_pclErrorInfo;
    bool iv_fLoaded;
    bool iv_fWorkFileWritten;
};

/* A hook for tests: called before each step of a commit (1 copy, 2 flush,
 * 3 rename over the map file, 4 removal of the work file); answering true
 * makes that step fail. */
typedef bool (*DuvPfuNameMapFault)(int iStep);
void duvSetNameMapFault(DuvPfuNameMapFault pfuFault);

/* The field names of an index ("tf"; numbers up to 32768). */
class DUV_EXPORT DuvClFieldNameMap : public DuvClNameMap {
public:
    DuvClFieldNameMap(const DuvClIndexIdentity* pclOwner, DuvClErrorInfo* pclErrorInfo);
    ~DuvClFieldNameMap() override;

    void lookUpNumber(const char* pszName, DuvTyFieldNumber& rusNumber);
    void obtainOrAddNumber(const char* pszName, DuvTyFieldNumber& rusNumber, bool& rfAdded);
};

/* The two attribute maps of an index: "an" (numbers and dates, which share
 * one numbering; up to 32767) and "as" (strings, up to 254). */
class DUV_EXPORT DuvClAttributeNameMaps {
public:
    DuvClAttributeNameMaps(const DuvClIndexIdentity* pclOwner, DuvClErrorInfo* pclErrorInfo);
    ~DuvClAttributeNameMaps();

    void initialize();
    void registerFiles(DuvClIndexFileManager& manager);

    /* An unknown type gives number 0 and consults no map. */
    void lookUpNumber(const char* pszName, DuvEnAttributeType enType, uint16_t& rusNumber);
    void obtainOrAddNumber(const char* pszName, DuvEnAttributeType enType, uint16_t& rusNumber,
                           bool& rfAdded);

    DuvClNameMap& getNumericMap() { return iv_clNumeric; }
    DuvClNameMap& getStringMap() { return iv_clString; }

private:
    DuvClNameMap* mapOf(DuvEnAttributeType enType);

    DuvClNameMap iv_clNumeric;
    DuvClNameMap iv_clString;
};

#endif
