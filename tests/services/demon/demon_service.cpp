// The fake instance service of the daemon channel tests: the other process,
// one role per command line, its findings printed as lines.
//
//   serve CHANNEL ANSWER  creates the channel's block and request event as the
//                         service does ("ready"); for every request prints
//                         "request N COMMAND" and the fields it reads; with
//                         ANSWER "ok" or "fail" exports an empty or a scripted
//                         error and posts the reply ("replied"); with "silent"
//                         answers nothing
//   hold CHANNEL          creates the block and holds it until a line arrives
//   answer CHANNEL        answers a start handshake: the scripted error
//                         exported and the request event posted
#include <string.h>

#include <iostream>
#include <string>

#include "tvxdblock.h"
#include "tvxdimpl.h"

namespace {

void say(const std::string& text) { std::cout << text << std::endl; }

TvxError scriptedError() {
    TvxError error;
    error.setTvxError(112, 0x1B00FF01, 3);
    error.addMsgParameter("scheduler file");
    error.setTvxError(221, 0x1B00FF02, 1);
    error.addMsgParameter("D(9)");
    return error;
}

int serve(const std::string& channelName, const std::string& answer) {
    TvxDemonResource channel(channelName);
    TvxError error;
    DemonCommandBlock* block = nullptr;
    if (channel.createMemory(kDemonBlockSize, error) != 0 || channel.getBuffer(block) != 0 ||
        channel.createRequestEvent(error) != 0) {
        say("failed " + std::to_string(error.currentEntry().errorCode));
        return 1;
    }
    strncpy(block->command, "notset", sizeof block->command);
    say("ready");
    for (int n = 1;; ++n) {
        uint32_t code = 0;
        if (channel.waitRequest(0, code) != 0) {
            say("wait failed " + std::to_string(code));
            return 1;
        }
        // Reset before the report: a post that follows it is seen.
        channel.resetRequest(error);
        say("request " + std::to_string(n) + " " + demonText(block->command));
        say("channel " + demonText(block->channelName));
        say("database " + demonText(block->databaseName));
        say("index " + demonText(block->indexIdentifier));
        say("frequency " + demonText(block->updateFrequency));
        say("commandline " + demonText(block->commandLine));
        if (answer == "silent") continue;
        const TvxError reply = answer == "fail" ? scriptedError() : TvxError();
        TvxErrorExport(&reply.ivErrorInfo, sizeof block->errorArea, block->errorArea);
        if (channel.openReplyEvent(error) == 0) {
            channel.postReply(error);
            channel.closeReplyEvent(error);
        }
        say("replied");
    }
}

int hold(const std::string& channelName) {
    TvxDemonResource channel(channelName);
    TvxError error;
    DemonCommandBlock* block = nullptr;
    if (channel.createMemory(kDemonBlockSize, error) != 0 || channel.getBuffer(block) != 0) {
        say("failed");
        return 1;
    }
    strncpy(block->command, "notset", sizeof block->command);
    say("holding");
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

int answerStart(const std::string& channelName) {
    const unsigned exported = TvxDemonResource::exportDemonError(channelName, scriptedError());
    const unsigned posted = exported == 0 ? TvxDemonResource::postDemonRequest(channelName) : 1;
    say("answered " + std::to_string(exported) + " " + std::to_string(posted));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string role = argv[1];
    if (role == "serve" && argc > 3) return serve(argv[2], argv[3]);
    if (role == "hold") return hold(argv[2]);
    if (role == "answer") return answerStart(argv[2]);
    return 2;
}
