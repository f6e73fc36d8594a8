// The name-map utility exports: the field and attribute name maps printed
// and written in the wide layout byte for byte.
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "duv_namemap.h"
#include "tests/duv_api/duv_maps_fixture.h"

namespace {

using duvtest::exists;
using duvtest::readBytes;
using duvtest::writeBytes;

std::string be64(uint64_t v) {
    std::string s;
    for (int i = 7; i >= 0; --i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A wide element record of a name given as a C string (its zero byte kept).
std::string wide(const std::string& name, uint64_t number) {
    const std::string bytes = name.empty() ? "" : name + '\0';
    const uint32_t hash =
        DuvClMapHashIndex::hashName(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return be64(bytes.size()) + bytes + be64(number) + be64(hash);
}

// The empty element 1: a length field of 8 zero bytes and no name bytes.
const std::string kEmpty = std::string(8, '\0') + be64(1) + std::string(8, '\0');
const std::string kMagic = "DUV-MAPFILE-1.00";

class NameMapApiTest : public duvtest::MapsTest {
protected:
    void SetUp() override {
        makeIndex(8, false);
        const DuvEnReturnCode rc = duvHandleNewIndexSearch(index.get(), &hSearch);
        ASSERT_TRUE(rc == DuvEnReturnCode_Success || rc == DuvEnReturnCode_Warning) << rc;
        // Names as an update enters them.
        DuvTyFieldNumber field = 0;
        uint16_t attribute = 0;
        bool added = false;
        index->getFieldNameMap()->obtainOrAddNumber("title", field, added);
        index->getFieldNameMap()->obtainOrAddNumber("body", field, added);
        index->getAttributeNameMaps()->obtainOrAddNumber("price", DuvEnAttributeType_Number, attribute,
                                                         added);
        index->getAttributeNameMaps()->obtainOrAddNumber("author", DuvEnAttributeType_String, attribute,
                                                         added);
    }
    void TearDown() override {
        if (hSearch != nullptr) {
            EXPECT_EQ(DuvEnReturnCode_Success, duvHandleDeleteIndexSearch(&hSearch));
        }
    }
    template <class Call>
    std::string printed(Call call) {
        char* text = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&text, &size);
        rc = call(out);
        fclose(out);
        std::string s(text, size);
        free(text);
        return s;
    }
    std::string work(const char* ext) const {
        return std::string(index->getWorkingDirectory()) + "/docs." + ext;
    }

    DuvTyIndexSearchHandle hSearch = nullptr;
    DuvEnReturnCode rc = DuvEnReturnCode_Error;
};

TEST_F(NameMapApiTest, DisplaysPrintTheFieldMapAndTheNumericAttributeMap) {
    EXPECT_EQ("elementNumber elementName\n\n            2  title \n            3  body \n",
              printed([&](FILE* f) { return duvDisplayFieldNameMap(hSearch, f); }));
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
    // "author" of the string map is not printed.
    EXPECT_EQ("elementNumber elementName\n\n            2  price \n",
              printed([&](FILE* f) { return duvDisplayAttributeNameMap(hSearch, f); }));
    EXPECT_EQ(DuvEnReturnCode_Success, rc);
    EXPECT_EQ(DuvEnReturnCode_Error, duvDisplayFieldNameMap(hSearch, nullptr));
    EXPECT_EQ(DuvEnReasonCode_Invalid_argument, reason());
    EXPECT_EQ(DuvEnReturnCode_Error, duvDisplayAttributeNameMap(hSearch, nullptr));
}

TEST_F(NameMapApiTest, WideCopiesByteForByteReplacingEarlierOnes) {
    // A longer file of that name is replaced whole.
    writeBytes(work("an$.64"), std::string(400, 'x'));
    ASSERT_EQ(DuvEnReturnCode_Success, duv32To64FieldNameMap(hSearch));
    EXPECT_EQ(kMagic + be64(3) + kEmpty + wide("title", 2) + wide("body", 3), readBytes(work("tf$.64")));
    ASSERT_EQ(DuvEnReturnCode_Success, duv32To64AttributeNameMap(hSearch));
    EXPECT_EQ(kMagic + be64(2) + kEmpty + wide("price", 2), readBytes(work("an$.64")));
    EXPECT_EQ(kMagic + be64(2) + kEmpty + wide("author", 2), readBytes(work("as$.64")));
    // The map files beside the index stay as they are (none yet).
    EXPECT_FALSE(exists(file("tf")));

    // A second run writes what the maps hold now.
    uint16_t attribute = 0;
    bool added = false;
    index->getAttributeNameMaps()->obtainOrAddNumber("year", DuvEnAttributeType_Date, attribute, added);
    ASSERT_EQ(DuvEnReturnCode_Success, duv32To64AttributeNameMap(hSearch));
    EXPECT_EQ(kMagic + be64(3) + kEmpty + wide("price", 2) + wide("year", 3), readBytes(work("an$.64")));
    EXPECT_EQ(kMagic + be64(2) + kEmpty + wide("author", 2), readBytes(work("as$.64")));
}

TEST_F(NameMapApiTest, AWideCopyThatCannotBeWrittenIs18ThenASuccessIs0) {
    std::filesystem::create_directory(work("tf$.64"));
    EXPECT_EQ(DuvEnReturnCode_Error, duv32To64FieldNameMap(hSearch));
    EXPECT_EQ(DuvEnReasonCode_Io_write_error, reason());
    EXPECT_NE(std::string::npos, contextText().find("docs.tf$.64"));
    std::filesystem::remove(work("tf$.64"));
    EXPECT_EQ(DuvEnReturnCode_Success, duv32To64FieldNameMap(hSearch));
    EXPECT_TRUE(exists(work("tf$.64")));
}

}  // namespace
