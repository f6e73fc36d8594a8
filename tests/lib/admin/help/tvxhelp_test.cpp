// The HELP and LEVEL command over the message file: the texts by command
// key, the explanation of a reason number and the level report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "base/zol_include/zol_utils.h"
#include "lib/admin/help/tvxhelp.h"
#include "tvxcmdin.h"

namespace {

class Help : public TvxHelpCommand {
public:
    using TvxHelpCommand::execute;
    using TvxHelpCommand::TvxHelpCommand;
    std::vector<std::string> lines() const { return {ivMessageList.begin(), ivMessageList.end()}; }
};

// The message text of number n, as the help command fetches it.
std::string text(int number) {
    TvxError error;
    error.setTvxError(number, 0x1B000000, number);
    char buffer[2049] = {};
    const uint32_t length = TvxErrorGenerateMessage("tvxadm.mo", &error.ivErrorInfo, 2048, buffer, false);
    return std::string(buffer, length);
}

std::vector<std::string> texts(std::initializer_list<int> numbers) {
    std::vector<std::string> result;
    for (int number : numbers) result.push_back(text(number));
    return result;
}

std::vector<std::string> run(const std::string& command, TvxError& error) {
    TvxCommandInput input(0, command);
    EXPECT_EQ(yyparse(&input), 0) << command;
    Help help(input);
    EXPECT_EQ(help.execute(error), 0u) << command;
    return help.lines();
}

std::vector<std::string> run(const std::string& command) {
    TvxError error;
    return run(command, error);
}

}  // namespace

TEST(HelpCommand, TextsByCommandKey) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"HELP", texts({511})},
        {"?", texts({511})},
        {"HELP CREATE", texts({551, 651, 661, 671, 681, 691, 701, 711, 761, 751, 741})},
        {"HELP ALTER", texts({581, 721, 701, 731, 741})},
        {"HELP RESET", texts({771, 781, 741})},
        {"HELP START", texts({611})},
        {"HELP STOP", texts({621})},
        {"HELP CONTROL", texts({601})},
        {"HELP HELP", texts({521})},
    };
    for (const auto& [command, expected] : cases) {
        // The texts are printed one after the other with nothing between
        // them, so each must end with its own line feed.
        for (const std::string& line : expected) ASSERT_EQ(line.back(), '\n') << command << ": " << line;
        EXPECT_EQ(run(command), expected) << command;
    }
}

// The cache clause as HELP CREATE and HELP ALTER show it is the order the
// grammar takes: location, PCTFREE, then the size, which CREATE requires.
TEST(HelpCommand, TheCacheClauseAsTheGrammarTakesIt) {
    EXPECT_EQ(
        text(681),
        "  [CACHE TABLE (expression, ...) [PERSISTENT [IN directory] | TEMPORARY] [PCTFREE n] MAXIMUM CACHE "
        "SIZE n\n    [INITIAL SEARCH RESULT ORDER (expression, ...)]]\n");
    EXPECT_EQ(text(721),
              "  [CACHE TABLE [PERSISTENT [IN directory] | TEMPORARY]] [PCTFREE n] [MAXIMUM CACHE SIZE n]\n");
    const std::string create = "CREATE INDEX I FOR TEXT ON T (C) CACHE TABLE (c1) ";
    const std::string alter = "ALTER INDEX I FOR TEXT ";
    const std::pair<std::string, int> cases[] = {
        {create + "PERSISTENT IN /c PCTFREE 5 MAXIMUM CACHE SIZE 10 INITIAL SEARCH RESULT ORDER (c1)", 0},
        {create + "TEMPORARY MAXIMUM CACHE SIZE 10", 0},
        {create + "PERSISTENT PCTFREE 5", 1},                       // no size
        {create + "MAXIMUM CACHE SIZE 10 PCTFREE 5 TEMPORARY", 1},  // size before PCTFREE and location
        {alter + "CACHE TABLE TEMPORARY PCTFREE 5 MAXIMUM CACHE SIZE 10", 0},
        {alter + "PCTFREE 5", 0},
        {alter + "MAXIMUM CACHE SIZE 10 PCTFREE 5", 1},
    };
    for (const auto& [command, expected] : cases) {
        TvxCommandInput input(0, command);
        EXPECT_EQ(yyparse(&input), expected) << command;
    }
}

TEST(HelpCommand, ReasonNumberGivesItsExplanation) {
    for (const char* command : {"HELP TVX0017 ", "HELP 17 ", "HELP TVX0017 CREATE"})
        EXPECT_EQ(run(command), (std::vector<std::string>{text(1017), "\n"})) << command;
    // Digits that no blank follows, at the very end of the text as
    // anywhere, name no message: the help for HELP.
    for (const char* command : {"HELP TVX0017", "HELP 17"}) EXPECT_EQ(run(command), texts({521})) << command;
}

TEST(HelpCommand, LevelReport) {
    const char* saved = std::getenv("XDQINSTANCE");
    const std::string keep = saved ? saved : "";
    for (const char* instance : {"INSTHELP", ""}) {
        if (*instance)
            setenv("XDQINSTANCE", instance, 1);
        else
            unsetenv("XDQINSTANCE");
        const std::vector<std::string> level = run("LEVEL");
        ASSERT_EQ(level.size(), 4u);
        EXPECT_EQ(level[0], text(380));
        EXPECT_EQ(level[1], "\n");
        EXPECT_EQ(level[3], "\n");
        EXPECT_EQ(level[2].find("TVX0350I"), 0u) << level[2];
        EXPECT_NE(level[2].find(std::string("instance \"") + instance), std::string::npos) << level[2];
        EXPECT_EQ(level[2].find("INSTHELP") == std::string::npos, *instance == '\0') << level[2];
        EXPECT_NE(level[2].find(std::string(" duvR3-89 ") + zolLibraryGetLevel()), std::string::npos)
            << level[2];
        EXPECT_EQ(run("HELP LEVEL"), level);
        EXPECT_EQ(run("COPYRIGHT"), level);
    }
    if (saved) setenv("XDQINSTANCE", keep.c_str(), 1);
}

TEST(HelpCommand, CallersErrorObjectIsReset) {
    TvxError error;
    error.setTvxError(142, 0x1B000001, 1);
    run("HELP DROP", error);
    EXPECT_EQ(error.status(), TVX_ERROR_NONE);
}
