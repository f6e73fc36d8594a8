// The property string of a registered text index, decoded as the search
// functions decode it.
#include <gtest/gtest.h>

#include <string>

#include "host/host.h"
#include "tests/host/hosttextindex_test.h"
#include "tests/lib/ue/ue_test_util.h"
#include "tvxudf_props.h"

namespace hosttest {
namespace {

class TextProps : public HostDb {
protected:
    void SetUp() override {
        HostDb::SetUp();
        name_ = "IXD" + std::to_string(::getpid());
    }
    void TearDown() override {
        admin("DELETE FROM xdqhost.text_indexes WHERE name = '" + name_ + "';");
        HostDb::TearDown();
    }
    std::string name_;
};

TEST_F(TextProps, DecodeWithTheSearchFunctionsDecoder) {
    const KitRun reg =
        kitSql("CALL XDQHOST.REGISTER_TEXT_INDEX('" + name_ + "', '/var/tvx/idx', '/var/tvx/work', 20);\n");
    ASSERT_EQ(reg.exitCode, 0) << reg.errors;
    const std::string bytes = textProps(dbc_, name_);
    ASSERT_FALSE(bytes.empty());

    ASSERT_EQ(hostSetPartitionNumber(0), 0);
    TvxError err;
    TvxIndexProps props{};
    ASSERT_EQ(TvxDecodeProps(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &props,
                             &err.ivErrorInfo),
              0u)
        << uetest::outcome(err.ivErrorInfo);
    EXPECT_EQ(props.version, 1);
    EXPECT_EQ(props.localFlag, 1);
    EXPECT_NE(props.nicknameFlag, 'N');
    EXPECT_EQ(std::string(props.partitionText, 4), "0000");
    EXPECT_EQ(props.partitionCount, 1);
    EXPECT_EQ(props.keyLength, 20);
    EXPECT_STREQ(props.indexDirectory, "/var/tvx/idx/NODE0000");
    EXPECT_STREQ(props.workDirectory, "/var/tvx/work/NODE0000");
    EXPECT_EQ(std::string(props.instancePath), kitRoot() + "/" + kInstance);
    EXPECT_STREQ(props.instanceName, kInstance);
}

}  // namespace
}  // namespace hosttest
