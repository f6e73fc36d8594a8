// The help texts by command key, the level report and the message list
// entries they make.
#include "tvxhelp.h"

#include <initializer_list>

#include "command_fail.h"
#include "duvapi.h"
#include "tvxcmdin.h"
#include "tvxutil.h"
#include "zol_utils.h"

namespace {

using tvxcmd::probeId;

constexpr uint16_t kFunctionHelp = 591;
constexpr uint32_t kMessageSize = 2049;
constexpr int32_t kLevelKey = 40;

struct Topic {
    int32_t key;
    std::initializer_list<int> messages;
};

const Topic kTopics[] = {
    {TVX_CMD_ENABLE_DATABASE, {531, 741}},
    {TVX_CMD_DISABLE_DATABASE, {541, 741}},
    {TVX_CMD_CREATE_INDEX, {551, 651, 661, 671, 681, 691, 701, 711, 761, 751, 741}},
    {TVX_CMD_DROP_INDEX, {561, 741}},
    {TVX_CMD_UPDATE_INDEX, {571, 741}},
    {TVX_CMD_ALTER_INDEX, {581, 721, 701, 731, 741}},
    {TVX_CMD_CLEAR_EVENTS, {591, 741}},
    {TVX_CMD_RESET_PENDING, {771, 781, 741}},
    {TVX_CMD_ACTIVATE_CACHE, {631, 741}},
    {TVX_CMD_DEACTIVATE_CACHE, {641, 741}},
    {TVX_CMD_START, {611}},
    {TVX_CMD_STOP, {621}},
    {TVX_CMD_CONTROL, {601}},
    {TVX_CMD_HELP, {521}},
};

void caught(uint64_t probe) {
    TvxError local;
    local.setTvxError(103, probeId(kFunctionHelp), probe);
    local.addTrace("exception has been caught");
    local.trace(true);
}

}  // namespace

const std::string TvxHelpCommand::cvNewLine = "\n";

TvxHelpCommand::TvxHelpCommand(const TvxCommandInput& input)
    : TvxClientCommand(input), ivCommandKey(input.ivCommandKey), ivReasonCode(input.ivReasonCode) {}

TvxHelpCommand::~TvxHelpCommand() = default;

uint32_t TvxHelpCommand::execute(TvxError& error) {
    if (ivReasonCode != -1) {
        pushLine(ivReasonCode + 1000, error);
    } else if (ivCommandKey == kLevelKey) {
        helpLevel(error);
    } else {
        std::initializer_list<int> messages = {511};
        for (const Topic& topic : kTopics)
            if (topic.key == ivCommandKey) messages = topic.messages;
        for (int number : messages) pushItem(number, error);
    }
    error.reset();
    return 0;
}

void TvxHelpCommand::helpLevel(TvxError& error) {
    pushLine(380, error);
    std::string instance;
    if (TvxUtilities::getDatabaseInstance(instance, error) != 0) error.reset();
    std::string date, time, identifier, level;
    TvxUtilities::getQRNSValues(date, time, identifier, level);
    if (const char* label = duvGetInfo(DuvEnInfoType_BuildLabel); label != nullptr && *label != '\0')
        identifier += std::string(" ") + label;
    if (const char* label = zolLibraryGetLevel(); label != nullptr && *label != '\0')
        identifier += std::string(" ") + label;
    error.reset();
    error.setTvxError(350, probeId(kFunctionHelp), 350);
    for (const std::string& insert : {level, identifier, date, time, instance}) error.addMsgParameter(insert);
    pushMessage(error);
    error.reset();
}

bool TvxHelpCommand::appendText(TvxError& error) {
    char buffer[kMessageSize] = {};
    const uint32_t length =
        TvxErrorGenerateMessage("tvxadm.mo", &error.ivErrorInfo, kMessageSize - 1, buffer, false);
    if (length == 0) return false;
    ivMessageList.emplace_back(buffer, length < kMessageSize - 1 ? length : kMessageSize - 1);
    return true;
}

void TvxHelpCommand::pushText(TvxError& error) {
    try {
        appendText(error);
    } catch (...) {
        caught(33);
    }
}

void TvxHelpCommand::pushMessage(TvxError& error) {
    try {
        if (appendText(error)) ivMessageList.push_back(cvNewLine);
    } catch (...) {
        caught(11);
    }
}

void TvxHelpCommand::pushItem(int number, TvxError& error) {
    error.reset();
    error.setTvxError(number, probeId(kFunctionHelp), number);
    pushText(error);
    error.reset();
}

void TvxHelpCommand::pushLine(int number, TvxError& error) {
    error.reset();
    error.setTvxError(number, probeId(kFunctionHelp), number);
    pushMessage(error);
    error.reset();
}
