// Files: existence, information, copy, delete, disk information.
#include "tests/host/host_test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using hosttest::readFile;
using hosttest::writeFile;

TEST(HostFile, InfoCopyAndDelete) {
    hosttest::TempInstance inst;
    std::string a = inst.dir() + "/a.txt", b = inst.dir() + "/b.txt";
    // Seven bytes, with a carriage return that must survive the copy: files are handled as bytes,
    // without line-end conversion. Mode 0440 has no write bit, which makes the file read-only
    // below and gives the copy a mode to take over.
    writeFile(a, "hello\r\n");
    ::chmod(a.c_str(), 0440);
    EXPECT_EQ(hostPathExists(a.c_str()), 1);
    EXPECT_EQ(hostPathExists(inst.dir().c_str()), 1);
    EXPECT_EQ(hostPathExists(b.c_str()), 0);
    EXPECT_EQ(hostPathExists(""), 0);

    HostFileInfoRequest req{HOST_INTERFACE_VERSION, 0, a.c_str()};
    HostFileInfo info;
    ASSERT_EQ(hostFileInfo(&req, &info), 0);
    EXPECT_EQ(info.size, 7u);
    EXPECT_EQ(info.type, static_cast<uint32_t>(HOST_FILE_REGULAR));
    EXPECT_EQ(info.readOnly, 1u);
    // The request holds just the pointer, so the string behind it must outlive the call.
    req.pszPath = b.c_str();
    EXPECT_EQ(hostFileInfo(&req, &info), HOST_RC_NOT_FOUND);

    writeFile(b, "old contents");
    ASSERT_EQ(hostFileCopy(a.c_str(), b.c_str()), 0);  // a copy replaces
    EXPECT_EQ(readFile(b), "hello\r\n");
    struct stat st;
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0440u);
    EXPECT_NE(hostFileCopy((inst.dir() + "/missing").c_str(), b.c_str()), 0);
    EXPECT_EQ(readFile(b), "hello\r\n");  // a failed copy keeps the old target

    EXPECT_EQ(hostFileDelete(b.c_str()), 0);
    // Deleting what is already gone is reported, not passed over as success.
    EXPECT_EQ(hostFileDelete(b.c_str()), HOST_RC_NOT_FOUND);
    EXPECT_NE(hostFileDelete(inst.dir().c_str()), 0);  // not a directory
}

TEST(HostFile, DiskInformationGivesTheFreeSpace) {
    hosttest::TempInstance inst;
    HostDiskInfoRequest req{HOST_INTERFACE_VERSION, 0, inst.dir().c_str(), 1, -1};
    HostDiskInformation info;
    ASSERT_EQ(hostDiskInfo(&req, &info), 0);
    EXPECT_EQ(info.version, HOST_INTERFACE_VERSION);
    EXPECT_EQ(info.values[1].status, 0u);
    EXPECT_GT(info.values[0].value, 0u);
    // The second value may equal the first, as on an empty disk, but never exceed it.
    EXPECT_LE(info.values[1].value, info.values[0].value);
    // The path needs a named string, because the pointer in the request would dangle once a
    // temporary was destroyed.
    std::string missing = inst.dir() + "/nope";
    req.pszPath = missing.c_str();
    EXPECT_EQ(hostDiskInfo(&req, &info), HOST_RC_NOT_FOUND);
}
