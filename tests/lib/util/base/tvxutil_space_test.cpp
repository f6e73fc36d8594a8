// The disk space of an index on partition 3: a real engine index, and
// files of known sizes under each of the 21 names.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_paths.h"
#include "tests/engine/small_index.h"
#include "tests/lib/util/base/tvxutil_test.h"
#include "tests/support/scratch_dir.h"
#include "tvxutil.h"

namespace {

namespace fs = std::filesystem;

const char* const kPlainEndings[] = {".an", ".as", ".ded", ".dei", ".did", ".dii", ".ini", ".mdx", ".mox"};
const char* const kPartFiles[] = {
    "Fullmain/hvk.KEY", "Fullmain/hvk.LEY", "Fullmain/hvk.POS", "Fullmain/hvk.QOS",
    "Fullsupp/hvk.KEY", "Fullsupp/hvk.LEY", "Fullsupp/hvk.POS", "Fullsupp/hvk.QOS",
    "Itemmain/hvk.MEY", "Itemmain/hvk.ROS", "Itemsupp/hvk.MEY", "Itemsupp/hvk.ROS",
};

void writeBytes(const std::string& path, size_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

class IndexSpace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.made());
        ASSERT_EQ(hostSetPartitionNumber(3), 0);
        node_ = root_.file("NODE0003");
        fs::create_directories(node_);
    }
    void TearDown() override { hostSetPartitionNumber(0); }

    // The total after adding the index's files to `start`; the directory
    // argument names partition 0, as callers pass it.
    int64_t total(const std::string& index, int64_t start = 0) {
        TvxError error;
        int64_t kilobytes = start;
        EXPECT_EQ(TvxUtilities::getTotalIndexSpace(index, root_.file("NODE0000"), &kilobytes, error), 0u);
        EXPECT_TRUE(utiltest::holdsNoError(error));
        return kilobytes;
    }

    tvxtest::ScratchDir root_{"tvxutil-space"};
    std::string node_;
};

// A part file as the engine writes it: a directory of its chunks.
TEST_F(IndexSpace, TheFilesOfARealEngineIndexAreCounted) {
    std::vector<std::string> docs;
    for (int i = 0; i < 400; ++i)
        docs.push_back("document " + std::to_string(i) + " holds words like apple" + std::to_string(i % 37) +
                       " banana" + std::to_string(i * 7919 % 1009) + " cherry");
    std::vector<const char*> texts;
    for (const std::string& d : docs) texts.push_back(d.c_str());
    const HvkStatus st = buildSmallIndex(node_, root_.file("work"), "IX123456", smallIndexParm(), texts);
    ASSERT_EQ(st.retcode, 0) << st.errcode;

    // What the engine left, each part file a directory of chunks.
    int64_t expected = 0;
    int partFiles = 0;
    for (const char* name : kPartFiles) {
        const fs::path part = fs::path(node_) / "IX123456" / name;
        if (!fs::exists(part)) continue;
        ASSERT_TRUE(fs::is_directory(part)) << part;
        ++partFiles;
        uintmax_t bytes = 0;
        for (const auto& chunk : fs::directory_iterator(part)) bytes += fs::file_size(chunk.path());
        expected += static_cast<int64_t>(bytes / 1024);
    }
    ASSERT_GE(partFiles, 4);
    ASSERT_GT(expected, 0) << "an index too small to show its kilobytes";
    EXPECT_EQ(total("IX123456", 5), 5 + expected);
    EXPECT_EQ(total("IX654321", 5), 5);  // none of its files exists
}

TEST_F(IndexSpace, EachFileAddsItsWholeKilobytes) {
    const std::string index = node_ + "/IX000001";
    // 1023 bytes add nothing, 1024 one, 2047 one.
    for (const char* ending : kPlainEndings) writeBytes(index + ending, 1023);
    EXPECT_EQ(total("IX000001"), 0);
    for (const char* ending : kPlainEndings) writeBytes(index + ending, 1024);
    EXPECT_EQ(total("IX000001"), 9);
    writeBytes(index + ".mox", 2047);
    EXPECT_EQ(total("IX000001", 100), 109);

    // A chunked part file of two chunks counts their sum; a plain file at a
    // part file's path counts itself; other files of the index count not.
    writeBytes(index + "/Fullmain/hvk.KEY/0000", 1536);
    writeBytes(index + "/Fullmain/hvk.KEY/0001", 512);
    writeBytes(index + "/Itemsupp/hvk.ROS", 3072);
    writeBytes(index + "/Fullmain/hvk.PSC/0000", 4096);
    writeBytes(index + ".tmp", 4096);
    EXPECT_EQ(total("IX000001"), 9 + 2 + 3);
    // Every part file present: 12 names, 1 KB each in one chunk.
    for (const char* name : kPartFiles) fs::remove_all(index + "/" + name);
    for (const char* name : kPartFiles) writeBytes(index + "/" + name + "/0000", 1024);
    EXPECT_EQ(total("IX000001"), 9 + 12);
}

TEST_F(IndexSpace, APartitionBelowOneIsZeroAndAShortDirectoryAddsNothing) {
    writeBytes(root_.file("NODE0000") + "/IX000002.an", 2048);
    writeBytes(root_.file("IX000002.an"), 4096);
    EXPECT_EQ(total("IX000002"), 0);  // partition 3 holds none
    ASSERT_EQ(hostSetPartitionNumber(0), 0);
    EXPECT_EQ(total("IX000002"), 2);
    TvxError error;
    int64_t kilobytes = 1;
    EXPECT_EQ(TvxUtilities::getTotalIndexSpace("IX000002", "abc", &kilobytes, error), 0u);
    EXPECT_EQ(kilobytes, 1);
}

}  // namespace
