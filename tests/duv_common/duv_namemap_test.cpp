// Name maps: numbering, lookups, the map file byte for byte, damaged files
// and the update protocol through the index's registry.
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "duv_errinfo.h"
#include "duv_exception.h"
#include "duv_namemap.h"
#include "tests/duv_common/duv_test_dir.h"

namespace {

using duvtest::TempDir;

// Checks the maps that number field and attribute names, both in memory and in their files.
// Expected files are assembled byte by byte with be32 and record, so a change of the format shows
// up as a difference. The fixture registers one field map and the attribute maps with a manager,
// and the update tests drive them in the order begin, process, commit or rollback: process writes
// the work file, commit puts it in the map file's place. The remaining tests cover hashing,
// limits, damaged files and commits interrupted at each step.
const std::string kMagic = "DUV-MAPFILE-1.00";

// Writes a number with its highest byte first. Each cast keeps the low eight bits of the shifted
// value, so 0x2B1 becomes the bytes 00 00 02 B1.
std::string be32(uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// One element as stored: length, name bytes, number, hash. Number and hash come from the caller
// and are not derived from the name, so tests can also build records whose values do not fit.
std::string record(const std::string& name, uint32_t number, uint32_t hash) {
    return be32(static_cast<uint32_t>(name.size())) + name + be32(number) + be32(hash);
}

// A map is never without elements: number 1 is the empty name. The file has 16 bytes of magic, 4
// of count and 12 for the record, 32 in all.
const std::string kEmptyMap = kMagic + be32(1) + record("", 1, 0);
// The explicit length 4 keeps the zero byte, which belongs to the stored name. The hash is 97 +
// 98*2 + 99*4 = 689 = 0x2B1, and the zero byte adds nothing.
const std::string kAbcMap = kMagic + be32(2) + record("", 1, 0) + record(std::string("abc\0", 4), 2, 0x2B1);

class NameMaps : public ::testing::Test {
protected:
    // The maps get pointers to the fixture's identity and error information, so a change to
    // m_identity reaches them all. Registering with the manager lets one call drive the field map
    // and both attribute maps.
    NameMaps()
        : m_identity("ix", m_index.path().c_str(), m_work.path().c_str()),
          m_fields(&m_identity, &m_info),
          m_attributes(&m_identity, &m_info) {
        m_fields.initialize();
        m_attributes.initialize();
        m_manager.registerFile(&m_fields);
        m_attributes.registerFiles(m_manager);
    }
    std::string mapFile(const char* ext) const { return m_index.file(std::string("ix.") + ext); }
    // The work file lies in the working directory. A file of the same name in the index directory
    // is something else, the copy a commit makes beside the map file.
    std::string workFile(const char* ext) const { return m_work.file(std::string("ix.") + ext + "$"); }

    // Members are built in the order of declaration. The directories must come before the identity
    // that takes their paths, and the identity and error information before the maps that point to
    // them.
    TempDir m_index;
    TempDir m_work;
    DuvClErrorInfo m_info;
    DuvClIndexIdentity m_identity;
    DuvClFieldNameMap m_fields;
    DuvClAttributeNameMaps m_attributes;
    DuvClIndexFileManager m_manager;
};

// Each byte is shifted left by its position modulo 23 and added up. 24 bytes of 1 give 2^23 - 1
// for the first 23, and the last, unshifted again, adds 1.
TEST(DuvMapHash, TheHashOfNames) {
    struct Case {
        std::string name;
        uint32_t hash;
    } cases[] = {
        {"", 0},
        {"abc", 0x2B1},
        {std::string("abc\0", 4), 0x2B1},
        // The shift runs 0 to 22 and starts again: 24 bytes of 1.
        {std::string(24, '\x01'), (1u << 23) - 1 + 1},
        // Bytes are unsigned and the sum wraps in 32 bits.
        {std::string(23, '\xff'), static_cast<uint32_t>(0xffull * ((1ull << 23) - 1))},
        {std::string(200, '\xff'),
         [] {
             // Repeats the rule independently of the map's code. 200 bytes are eight rounds of 23
             // and 16 more; one round of 0xff sums to 2139094785, so the third already passes 32
             // bits.
             uint32_t h = 0;
             for (int i = 0; i < 200; ++i) h += 0xffu << (i % 23);
             return h;
         }()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, DuvClMapHashIndex::hashName(reinterpret_cast<const unsigned char*>(c.name.data()),
                                                      c.name.size()))
            << c.name.size();
}

TEST_F(NameMaps, NumbersLookupsAndWarnings) {
    DuvTyFieldNumber number = 0;
    bool added = false;
    m_fields.obtainOrAddNumber("title", number, added);
    // The first name added gets 2, because 1 is taken by the empty element.
    EXPECT_EQ(2, number);
    EXPECT_TRUE(added);
    // Five letters and the terminating zero byte.
    EXPECT_EQ(6u, m_fields.getElement(2).ullLength);
    m_fields.obtainOrAddNumber("title", number, added);
    EXPECT_EQ(2, number);
    EXPECT_FALSE(added);
    // Names are compared with regard to case, so this is a new one.
    m_fields.obtainOrAddNumber("Title", number, added);
    EXPECT_EQ(3, number);
    // The empty C string is one zero byte, not the empty element.
    m_fields.obtainOrAddNumber("", number, added);
    EXPECT_EQ(4, number);
    EXPECT_EQ(1u, m_fields.getElement(4).ullLength);

    // Clears what was recorded before, so that the return codes below come from the lookups.
    m_info.clearForCall();
    m_fields.lookUpNumber("title", number);
    EXPECT_EQ(2, number);
    EXPECT_EQ(DuvEnReturnCode_Success, m_info.getReturnCode());
    m_fields.lookUpNumber("author", number);
    // A name that is not found gives 1, the number of the empty element, together with a warning
    // and no exception. The caller has to look at the error information to notice it.
    EXPECT_EQ(1, number);
    EXPECT_EQ(DuvEnReturnCode_Warning, m_info.getReturnCode());
    EXPECT_EQ(DuvEnReasonCode_Map_name_not_found, m_info.getReasonCode());
    EXPECT_STREQ("Field or attribute name to be mappedauthor", m_info.getContext());
    EXPECT_NE(nullptr, strstr(m_info.getOrigin(), "duv_common/duv_map_abase:"));
    // Looking up "author" did not add it. Only obtainOrAddNumber extends the map.
    EXPECT_EQ(4u, m_fields.getCount());
}

TEST_F(NameMaps, AttributeTypesAndTheirMaps) {
    uint16_t number = 0;
    bool added = false;
    m_attributes.obtainOrAddNumber("price", DuvEnAttributeType_Number, number, added);
    EXPECT_EQ(2, number);
    m_attributes.obtainOrAddNumber("price", DuvEnAttributeType_Date, number, added);
    // Number and date attributes share the numeric map, so the same name gets the same number and
    // is not added again.
    EXPECT_EQ(2, number);
    EXPECT_FALSE(added);
    m_attributes.obtainOrAddNumber("price", DuvEnAttributeType_String, number, added);
    // The string map counts on its own. "price" is new there, and its number 2 is unrelated to the
    // 2 in the numeric map. A number identifies an attribute only together with its type.
    EXPECT_EQ(2, number);
    EXPECT_TRUE(added);
    m_attributes.obtainOrAddNumber("author", DuvEnAttributeType_String, number, added);
    EXPECT_EQ(3, number);
    // The empty element, "price" and "author". The numeric map holds only the empty element and
    // "price".
    EXPECT_EQ(3u, m_attributes.getStringMap().getCount());
    EXPECT_EQ(2u, m_attributes.getNumericMap().getCount());
    // An unknown type: number 0, no map consulted, nothing recorded.
    m_info.clearForCall();
    m_attributes.obtainOrAddNumber("x", static_cast<DuvEnAttributeType>(4711), number, added);
    EXPECT_EQ(0, number);
    EXPECT_FALSE(added);
    m_attributes.lookUpNumber("x", static_cast<DuvEnAttributeType>(4711), number);
    EXPECT_EQ(0, number);
    EXPECT_EQ(DuvEnReturnCode_Success, m_info.getReturnCode());
}

// The limit of 254 includes the empty element, which leaves room for 253 names with the numbers 2
// to 254. Adding another throws and leaves the map as it was.
TEST_F(NameMaps, TheStringMapIsFullAt254) {
    uint16_t number = 0;
    bool added = false;
    for (int i = 0; i < 253; ++i) {
        m_attributes.obtainOrAddNumber(("s" + std::to_string(i)).c_str(), DuvEnAttributeType_String, number,
                                       added);
        ASSERT_EQ(i + 2, number);
    }
    try {
        m_attributes.obtainOrAddNumber("one more", DuvEnAttributeType_String, number, added);
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Map_out_of_range, e.getReasonCode());
        EXPECT_STREQ("", e.getContext());
    }
    EXPECT_EQ(254u, m_attributes.getStringMap().getCount());
    // A name the map holds is still found.
    m_attributes.obtainOrAddNumber("s7", DuvEnAttributeType_String, number, added);
    // Names are numbered in the order they were added from 2 on, so "s7" has 7 + 2 = 9. Finding it
    // shows that the limit is applied to additions only.
    EXPECT_EQ(9, number);
}

TEST_F(NameMaps, ANameTooLongForTheFileIsRefused) {
    const std::string name(32767, 'n');  // 32768 bytes with its zero byte
    DuvTyFieldNumber number = 0;
    bool added = false;
    try {
        m_fields.obtainOrAddNumber(name.c_str(), number, added);
        ADD_FAILURE() << "no exception";
    } catch (DuvClException& e) {
        EXPECT_EQ(DuvEnReasonCode_Map_invalid_name, e.getReasonCode());
    }
    // The name is refused when it is added, not later when the file is written, and only the empty
    // element is left.
    EXPECT_EQ(1u, m_fields.getCount());
    // One letter less makes 32767 bytes with the zero byte, the longest length accepted.
    m_fields.obtainOrAddNumber(name.substr(1).c_str(), number, added);
    EXPECT_EQ(2, number);
}

TEST_F(NameMaps, GoldenMapFiles) {
    // The three calls make one update. Even without any names it creates a file for each of the
    // three maps.
    m_manager.beginUpdateAll();
    m_manager.processUpdateAll();
    m_manager.commitUpdateAll();
    EXPECT_EQ(kEmptyMap, duvtest::readBytes(mapFile("tf")));
    EXPECT_EQ(32u, duvtest::readBytes(mapFile("tf")).size());
    EXPECT_EQ(kEmptyMap, duvtest::readBytes(mapFile("an")));
    EXPECT_EQ(kEmptyMap, duvtest::readBytes(mapFile("as")));
    // The commit leaves no work file behind.
    EXPECT_FALSE(duvtest::exists(workFile("tf")));

    DuvTyFieldNumber number = 0;
    bool added = false;
    m_manager.beginUpdateAll();
    m_fields.obtainOrAddNumber("abc", number, added);
    m_manager.processUpdateAll();
    // After process the new contents exist in the work file. They reach the map file with the
    // commit.
    EXPECT_EQ(kAbcMap, duvtest::readBytes(workFile("tf")));
    m_manager.commitUpdateAll();
    EXPECT_EQ(kAbcMap, duvtest::readBytes(mapFile("tf")));

    // The wide copy.
    m_fields.writeFile();
    // Eight bytes, highest first. The upper four are always zero, which is enough for the small
    // values used here.
    auto be64 = [](uint64_t v) { return std::string(4, '\0') + be32(static_cast<uint32_t>(v)); };
    // The same order of fields as the normal file, with 8 bytes for each number: count, then
    // length, name, number and hash of each element. The magic is unchanged, so it does not tell
    // the two widths apart.
    const std::string wide = kMagic + be64(2) + be64(0) + be64(1) + be64(0) + be64(4) +
                             std::string("abc\0", 4) + be64(2) + be64(0x2B1);
    EXPECT_EQ(wide, duvtest::readBytes(m_work.file("ix.tf$.64")));

    // display
    char* text = nullptr;
    size_t size = 0;
    // open_memstream collects the output in memory. Text and size are valid only after fclose, and
    // the buffer must then be released with free.
    FILE* out = open_memstream(&text, &size);
    m_fields.display(out);
    fclose(out);
    // The empty element is not listed. The number is set right-aligned to 13 characters, the width
    // of its heading.
    EXPECT_EQ(std::string("elementNumber elementName\n\n            2  abc \n"), std::string(text, size));
    free(text);
}

TEST_F(NameMaps, ReadingKeepsStoredHashesAndNumbersByOrder) {
    // Element numbers in the file are ignored; the hash is taken as stored:
    // "abc" stored with a hash of the same bucket but another value is
    // never found.
    duvtest::writeBytes(mapFile("tf"), kMagic + be32(3) + record("", 7, 0) +
                                           record(std::string("xy\0", 3), 9,
                                                  DuvClMapHashIndex::hashName(
                                                      reinterpret_cast<const unsigned char*>("xy\0"), 3)) +
                                           record(std::string("abc\0", 4), 9, 0x2B1 + 255));
    m_fields.open();
    ASSERT_EQ(3u, m_fields.getCount());
    // The file says 9 for this element, but it is the second record and so becomes 2.
    EXPECT_EQ(2u, m_fields.getElement(2).ulNumber);
    EXPECT_EQ(0x2B1u + 255, m_fields.getElement(3).ulHash);
    DuvTyFieldNumber number = 0;
    m_fields.lookUpNumber("xy", number);
    EXPECT_EQ(2, number);
    m_fields.lookUpNumber("abc", number);
    // The name is in the map, yet its hash 0x2B1 differs from the stored 0x2B1 + 255, so the
    // lookup ends with the number for not found. A wrong hash in a file hides the name without any
    // read error.
    EXPECT_EQ(1, number);
}

TEST_F(NameMaps, DamagedMapFilesGive17WithTheFileName) {
    const std::string abc = record(std::string("abc\0", 4), 2, 0x2B1);
    std::string badMagic = kAbcMap;
    // The magic has 16 characters. Changing the last and the first one separately shows that the
    // comparison covers it from end to end.
    badMagic[15] = '1';
    std::string badFirst = kAbcMap;
    badFirst[0] = 'd';
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"magic, last byte", badMagic},
        {"magic, first byte", badFirst},
        {"cut header", kMagic + std::string("\0\0", 2)},
        {"cut record", kAbcMap.substr(0, kAbcMap.size() - 3)},
        {"cut name", kMagic + be32(2) + record("", 1, 0) + be32(4) + "ab"},
        {"more records declared", kMagic + be32(3) + record("", 1, 0) + abc},
        {"length 32768",
         kMagic + be32(2) + record("", 1, 0) + be32(32768) + std::string(32768, 'x') + be32(2) + be32(0)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        duvtest::writeBytes(mapFile("tf"), c.bytes);
        // A fresh map for each case, so isLoaded below speaks about this open alone.
        DuvClFieldNameMap map(&m_identity, &m_info);
        map.initialize();
        try {
            map.open();
            ADD_FAILURE() << c.what;
        } catch (DuvClException& e) {
            EXPECT_EQ(DuvEnReasonCode_Io_read_error, e.getReasonCode()) << c.what;
            // The context is the full name of the map file and a newline, whatever the kind of
            // damage.
            EXPECT_EQ(mapFile("tf") + "\n", e.getContext()) << c.what;
            EXPECT_NE(nullptr, strstr(e.getModule(), "duv_common/duv_map_abase:")) << c.what;
        }
        // A failed open must not leave a partly read map that passes for a loaded one.
        EXPECT_FALSE(map.isLoaded()) << c.what;
    }
    // A length of 32767 bytes is still read.
    const std::string longest(32767, 'y');
    // Matches the limit for adding names. The stored hash 0 is not the real one, which does not
    // matter because only the reading is tested.
    duvtest::writeBytes(mapFile("tf"), kMagic + be32(2) + record("", 1, 0) + record(longest, 2, 0));
    DuvClFieldNameMap map(&m_identity, &m_info);
    map.initialize();
    map.open();
    EXPECT_EQ(2u, map.getCount());
}

TEST_F(NameMaps, UpdateProtocol) {
    DuvTyFieldNumber number = 0;
    bool added = false;
    // Rollback before process keeps the names in memory.
    m_manager.beginUpdateAll();
    m_fields.obtainOrAddNumber("a", number, added);
    // Nothing has been written yet, so there is no file to undo. The name "a" stays in memory and
    // goes out with the next process and commit.
    m_manager.rollbackUpdateAll();
    EXPECT_EQ(2u, m_fields.getCount());
    EXPECT_FALSE(duvtest::exists(mapFile("tf")));

    m_manager.processUpdateAll();
    m_manager.commitUpdateAll();
    EXPECT_TRUE(duvtest::exists(mapFile("tf")));

    // Rollback after process: the work file goes, the next open restores the map.
    m_manager.beginUpdateAll();
    m_fields.obtainOrAddNumber("b", number, added);
    m_manager.processUpdateAll();
    EXPECT_TRUE(duvtest::exists(workFile("tf")));
    m_manager.rollbackUpdateAll();
    EXPECT_FALSE(duvtest::exists(workFile("tf")));
    // Until here "b" is still in memory. Opening reads the committed file again, which holds the
    // empty element and "a", hence the count of 2.
    m_manager.openAll();
    EXPECT_EQ(2u, m_fields.getCount());
    m_fields.lookUpNumber("a", number);
    EXPECT_EQ(2, number);

    // A work file and a commit copy left behind are never read; a load
    // leaves them (the copy may be a running update's), the next update
    // removes them.
    duvtest::writeBytes(workFile("tf"), "junk");
    duvtest::writeBytes(m_index.file("ix.tf$"), "junk");
    // A second map object for the same index, as another user of the files would have.
    DuvClFieldNameMap reader(&m_identity, &m_info);
    reader.initialize();
    reader.open();
    EXPECT_EQ(2u, reader.getCount());
    EXPECT_EQ("junk", duvtest::readBytes(workFile("tf")));
    EXPECT_EQ("junk", duvtest::readBytes(m_index.file("ix.tf$")));
    m_manager.beginUpdateAll();
    EXPECT_FALSE(duvtest::exists(workFile("tf")));
    EXPECT_FALSE(duvtest::exists(m_index.file("ix.tf$")));

    // Clear empties the map and removes its files.
    m_manager.clearAll();
    EXPECT_FALSE(duvtest::exists(mapFile("tf")));
    // The empty element survives a clear, as a map always starts with it.
    EXPECT_EQ(1u, m_fields.getCount());
}

TEST_F(NameMaps, RenameCopyAndMoveOfTheMapFiles) {
    // Without map files: nothing to do, nothing reported.
    TempDir target;
    m_manager.renameAll("other");
    m_manager.copyAll(target.path().c_str());
    m_manager.moveAll(target.path().c_str());

    // Process and commit are enough to create the files here, no beginUpdate is needed.
    m_manager.processUpdateAll();
    m_manager.commitUpdateAll();
    m_manager.copyAll(target.path().c_str());
    // The copy keeps the base name "ix" and only the directory changes.
    EXPECT_EQ(kEmptyMap, duvtest::readBytes(target.file("ix.as")));
    EXPECT_TRUE(duvtest::exists(mapFile("as")));
    m_manager.renameAll("other");
    EXPECT_FALSE(duvtest::exists(mapFile("tf")));
    EXPECT_TRUE(duvtest::exists(m_index.file("other.tf")));
    // renameAll renames the files but leaves the identity alone. Without this line the maps would
    // go on using "ix", and moveAll would not find the files now called "other".
    m_identity.setBaseName("other");
    TempDir moved;
    m_manager.moveAll(moved.path().c_str());
    EXPECT_TRUE(duvtest::exists(moved.file("other.an")));
    EXPECT_FALSE(duvtest::exists(m_index.file("other.an")));
}

// The hook is a plain function and is told nothing but the step number, so the step that is to
// fail is kept here. The cases use 1 to 4, so 0 means none.
int s_failStep = 0;
bool failAt(int step) { return step == s_failStep; }

TEST_F(NameMaps, ACommitThatFailsAtAnyStepLeavesAReadableMap) {
    DuvTyFieldNumber number = 0;
    bool added = false;
    m_manager.beginUpdateAll();
    m_fields.obtainOrAddNumber("old", number, added);
    m_manager.processUpdateAll();
    m_manager.commitUpdateAll();
    const std::string oldMap = duvtest::readBytes(mapFile("tf"));

    // The steps follow the commit's order: the first two fail while writing, the third at the
    // rename, the fourth at removing leftovers. The rename is the turning point, so only step 4
    // reports an error although the new map is already in place.
    struct Case {
        int step;
        DuvEnReasonCode reason;
        bool newMap;
    } cases[] = {
        {1, DuvEnReasonCode_Io_write_error, false},
        {2, DuvEnReasonCode_Io_write_error, false},
        {3, DuvEnReasonCode_Io_rename_error, false},
        {4, DuvEnReasonCode_Io_remove_error, true},
    };
    for (const Case& c : cases) {
        DuvClFieldNameMap map(&m_identity, &m_info);
        map.initialize();
        map.beginUpdate();
        map.obtainOrAddNumber(("new" + std::to_string(c.step)).c_str(), number, added);
        map.processUpdate();
        s_failStep = c.step;
        duvSetNameMapFault(&failAt);
        try {
            map.commitUpdate();
            ADD_FAILURE() << c.step;
        } catch (DuvClException& e) {
            EXPECT_EQ(c.reason, e.getReasonCode()) << c.step;
        }
        // Taken out before the reader opens the file and starts the next update, so that these run
        // undisturbed.
        duvSetNameMapFault(nullptr);
        // The map file is whole: the old one, or the new one once renamed.
        DuvClFieldNameMap reader(&m_identity, &m_info);
        reader.initialize();
        reader.open();
        // Two elements are the empty one and "old". The third appears only after step 4, where the
        // map holds "new4" too.
        EXPECT_EQ(c.newMap ? 3u : 2u, reader.getCount()) << c.step;
        if (!c.newMap) {
            EXPECT_EQ(oldMap, duvtest::readBytes(mapFile("tf"))) << c.step;
        }
        // The next update removes what was left.
        reader.beginUpdate();
        EXPECT_FALSE(duvtest::exists(workFile("tf"))) << c.step;
        EXPECT_FALSE(duvtest::exists(m_index.file("ix.tf$"))) << c.step;
        if (c.newMap) {
            // Puts the old file back after a case that replaced it, so that a following case would
            // again start with two elements.
            duvtest::writeBytes(mapFile("tf"), oldMap);
        }
    }
}

// With the working directory equal to the index directory, the work file and the copy a commit
// makes beside the map have the same name, "ix.tf$". The commit must not destroy the new contents
// by treating them as two files, and must still leave nothing behind.
TEST(NameMapSameDirectory, ACommitWhoseWorkFileLiesBesideTheMap) {
    TempDir dir;
    DuvClErrorInfo info;
    DuvClIndexIdentity identity("ix", dir.path().c_str(), dir.path().c_str());
    DuvClFieldNameMap map(&identity, &info);
    map.initialize();
    DuvTyFieldNumber number = 0;
    bool added = false;
    map.obtainOrAddNumber("abc", number, added);
    map.processUpdate();
    map.commitUpdate();
    EXPECT_EQ(kAbcMap, duvtest::readBytes(dir.file("ix.tf")));
    EXPECT_FALSE(duvtest::exists(dir.file("ix.tf$")));
}

}  // namespace
