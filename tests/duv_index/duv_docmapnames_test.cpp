// The names of the document-map files: which directory, which extension.
#include "duv_docmapnames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NameCase {
    DuvEnDocMapFile enFile;
    // Indexed by the DuvEnDocMapCopy value, so the order of the three names must match that
    // enumeration.
    const char* apszNames[3];  // live, work, backup
    // Null for a file that has no signature, which is the deletion list here.
    const char* pszSignature;
};

// The copies differ in the first letter of the extension: "ded" becomes "xed" for the work copy
// and "!ed" for the backup. Only the work copy leaves the index directory.
const NameCase s_astNames[] = {
    {DUV_DOCMAP_DEX_DATA, {"/ix/dir/books.ded", "/wk/books.xed", "/ix/dir/books.!ed"}, "DOCMAP DED"},
    {DUV_DOCMAP_DEX_INDEX, {"/ix/dir/books.dei", "/wk/books.xei", "/ix/dir/books.!ei"}, "DOCMAP DEI"},
    {DUV_DOCMAP_DIX_DATA, {"/ix/dir/books.did", "/wk/books.xid", "/ix/dir/books.!id"}, "DOCMAP DID"},
    {DUV_DOCMAP_DIX_INDEX, {"/ix/dir/books.dii", "/wk/books.xii", "/ix/dir/books.!ii"}, "DOCMAP DII"},
    {DUV_DOCMAP_DEL_LIST, {"/ix/dir/books.del", "/wk/books.xel", "/ix/dir/books.!el"}, nullptr},
};

TEST(DuvDocMapNames, LiveAndBackupInIndexDirectoryWorkInWorkingDirectory) {
    const DuvClIndexIdentity identity("books", "/ix/dir", "/wk");
    for (const NameCase& c : s_astNames) {
        // Each of the five files is checked in all three copies, 15 names in all.
        for (DuvEnDocMapCopy enCopy : {DUV_DOCMAP_LIVE, DUV_DOCMAP_WORK, DUV_DOCMAP_BACKUP})
            EXPECT_STREQ(duvDocMapFileName(identity, c.enFile, enCopy).getAsCString(), c.apszNames[enCopy]);
        if (c.pszSignature == nullptr)
            EXPECT_EQ(duvDocMapSignature(c.enFile), nullptr);
        else
            EXPECT_STREQ(duvDocMapSignature(c.enFile), c.pszSignature);
    }
}

TEST(DuvDocMapNames, UpdateFilesInWorkingDirectory) {
    // A working directory below another one is used as given, and the index directory plays no
    // part in these names.
    const DuvClIndexIdentity identity("books", "/ix/dir", "/wk/TMP_7");
    EXPECT_STREQ(duvDocMapWorkingFileName(identity, DUV_EXT_NEW_ENTRIES).getAsCString(),
                 "/wk/TMP_7/books.tdm");
    EXPECT_STREQ(duvDocMapWorkingFileName(identity, DUV_EXT_SORTED_ENTRIES).getAsCString(),
                 "/wk/TMP_7/books.sdm");
    EXPECT_STREQ(duvDocMapWorkingFileName(identity, DUV_EXT_MERGE_TEMP).getAsCString(),
                 "/wk/TMP_7/books.ted");
}

}  // namespace
