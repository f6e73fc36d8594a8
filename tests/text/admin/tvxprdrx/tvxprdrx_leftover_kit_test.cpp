// What killed runs of an index's commands leave, removed by the create and
// drop workers (label "admin", the recovery of the administration
// commands), on the host tests' kit instance.
#include "tests/text/admin/tvxprdrx/drop_kit.h"
#include "tvxformats.h"
#include "tvxftidx.h"

namespace {

using namespace dropkit;

// What killed runs of an index's commands leave under its identifier goes
// before the index is made and once it is dropped: the create's temporary
// configuration, a file written beside its target, a copy cut short, the
// work folder, and an engine run's temporary index with its work files as
// its marker names them. Another index's files stay.
TEST_F(DropIndex, TheLeftoversOfKilledRunsGoBeforeACreateAndAfterADrop) {
    const std::string id = settings_.identifier;
    const std::string folder = node(settings_.indexDirectory, 0);
    const std::string work = node(settings_.workDirectory, 0);
    const std::string temporary = id.substr(0, id.size() - 4) + "!k1l";
    const auto leave = [&] {
        std::error_code ignored;
        std::filesystem::create_directories(folder + "/" + temporary, ignored);
        std::filesystem::create_directories(work + "/TMP_" + id, ignored);
        for (const std::string& file :
             {folder + "/" + id + ".TMP", folder + "/" + id + ".mdx.tmp",
              folder + "/.zolcopy." + id + ".ini.Ab12Cd", folder + "/" + temporary + "/x",
              work + "/TMP_" + id + "/.zolcopy.x.Ef34Gh", work + "/" + temporary + ".key",
              folder + "/OTHERIX1.ini", folder + "/.zolcopy.OTHERIX1.ini.Ij56Kl"})
            std::ofstream(file) << "left";
        std::ofstream(folder + "/" + id + "%run") << temporary << "\n" << work << "\n";
    };
    const std::vector<std::string> others = {".zolcopy.OTHERIX1.ini.Ij56Kl", "OTHERIX1.ini"};
    std::error_code ignored;
    // The partition folders as the workers make them: the owner's alone.
    for (const std::string& made : {folder, work}) {
        std::filesystem::create_directories(made, ignored);
        std::filesystem::permissions(made, std::filesystem::perms::owner_all, ignored);
    }
    leave();
    created();
    for (const std::string& name : engineFiles())
        EXPECT_TRUE(name.rfind(id + ".", 0) == 0 || name == id || name == "OTHERIX1.ini" || name[0] == '.')
            << name;
    EXPECT_FALSE(exists(folder + "/" + temporary));
    EXPECT_FALSE(exists(folder + "/" + id + ".TMP"));
    leave();
    const Outcome o = drop({});
    EXPECT_EQ(o.rating, 0u) << o.code << " " << o.insert;
    EXPECT_EQ(engineFiles(), others);
    EXPECT_FALSE(exists(work + "/TMP_" + id));
    EXPECT_FALSE(exists(work + "/" + temporary + ".key"));
}

// The work files of a run that a kill cut short go when the next update
// holds the update lock, and only then: no one else writes them.
TEST_F(DropIndex, TheHolderOfTheUpdateLockClearsTheWorkFilesOfAKilledRun) {
    created();
    const std::string folder = node(settings_.workDirectory, 0) + "/TMP_" + settings_.identifier;
    std::error_code ignored;
    std::filesystem::create_directories(folder + "/run", ignored);
    for (const char* name : {"/.zolcopy.x.Ab12Cd", "/run/sorted"}) std::ofstream(folder + name) << "left";
    TvxError error;
    TvxFormatTable formats(*conn_, error);
    TvxFullTextIndex index(*conn_, *definition_, formats, false, error);
    ASSERT_TRUE(holdsNoError(error)) << describe(error);
    EXPECT_EQ(index.clearWorkFiles(error), 0u);
    EXPECT_EQ(names(folder).size(), 2u) << "without the update lock nothing goes";
    ASSERT_EQ(index.requestUpdateLock(error), 0u) << describe(error);
    EXPECT_EQ(index.clearWorkFiles(error), 0u) << describe(error);
    EXPECT_EQ(names(folder), std::vector<std::string>{});
    EXPECT_EQ(index.releaseUpdateLock(error), 0u) << describe(error);
}

}  // namespace
