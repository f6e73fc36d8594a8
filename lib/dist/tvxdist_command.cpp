// The distributed command: the parameter file, the threads of the target
// partitions in start order, their return codes and error objects.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tvxdist.h"
#include "tvxdist_internal.h"

TvxDistributedCommand::TvxDistributedCommand(const std::string& command, const TvxArguments& arguments,
                                             TvxError&)
    : ivExecuted(false),
      ivCommand(command),
      ivTargets(TvxXDQNodesCfg::getAllNodesList()),
      ivArguments(&arguments) {}

TvxDistributedCommand::TvxDistributedCommand(const std::string& command, const TvxArguments& arguments,
                                             const TvxNodeList& targets, TvxError&)
    : ivExecuted(false), ivCommand(command), ivTargets(targets), ivArguments(&arguments) {}

TvxDistributedCommand::TvxDistributedCommand(const std::string& command, TvxError&)
    : ivExecuted(false),
      ivCommand(command),
      ivTargets(TvxXDQNodesCfg::getAllNodesList()),
      ivArguments(nullptr) {}

TvxDistributedCommand::TvxDistributedCommand(const std::string& command, const TvxNodeList& targets,
                                             TvxError&)
    : ivExecuted(false), ivCommand(command), ivTargets(targets), ivArguments(nullptr) {}

TvxDistributedCommand::~TvxDistributedCommand() { clearThreads(); }

std::string TvxDistributedCommand::getCommand() const { return ivCommand; }

void TvxDistributedCommand::clearThreads() {
    for (TvxDistributeThread* thread : ivThreads) delete thread;
    ivThreads.clear();
}

uint32_t TvxDistributedCommand::reset(TvxError&) {
    clearThreads();
    ivExecuted = false;
    return 0;
}

bool TvxDistributedCommand::oneAfterAnother() const {
    if (ivArguments == nullptr || ivArguments->ivStringParameters.empty()) return false;
    const DCStrParm& last = ivArguments->ivStringParameters.back();
    return last.value == "start" || last.value == "stop" || last.name == "-fo";
}

// The base name of this run's files in the instance's work folder; the
// process and thread identifiers keep concurrent commands apart.
uint32_t TvxDistributedCommand::placeFiles(TvxError& error) {
    std::string folder, failed;
    if (!tvxdist::workFolder(folder, failed)) {
        error.setTvxError(112, tvxdist::kExecute, 2);
        error.addMsgParameter(failed);
        error.trace(false);
        return 1;
    }
    // What killed runs left goes first; this run's files can be judged by
    // this process's record should it be killed too.
    TvxWorkFolder::removeLeftovers();
    TvxWorkFolder::recordHolder();
    ivBaseName = folder + "/" + std::to_string(tvxdist::ownPartition()) + "." + std::to_string(::getpid()) +
                 "." + std::to_string(::syscall(SYS_gettid));
    return 0;
}

uint32_t TvxDistributedCommand::execute(TvxError& error) {
    if (ivExecuted) {
        error.setTvxError(103, tvxdist::kExecute, 1);
        error.trace(false);
        return 1;
    }
    ivExecuted = true;
    TvxXDQNodesCfg::isAvailable();  // the threads find the list read

    std::string parameterFile;
    if (ivArguments != nullptr) {
        if (placeFiles(error) != 0) return 1;
        parameterFile = ivBaseName + ".par";
        ::unlink(parameterFile.c_str());  // a dead process's leftover of the same ids
        const uint32_t code = ivArguments->exportArgs(parameterFile, error);
        if (code != 0) return code;
    }

    uint32_t result = 0;
    const bool inTurn = !ivTargets.empty() && oneAfterAnother();
    if (!ivTargets.empty()) {
        TvxNodeList run;
        for (int32_t partition : ivTargets) {
            if (TvxXDQNodesCfg::getNodeInfo(partition) == nullptr) continue;
            // Two threads of one partition would meet in its work.
            if (std::find(run.begin(), run.end(), partition) != run.end()) continue;
            run.push_back(partition);
            auto* thread = new TvxDistributeThread(*this, partition, error);
            ivThreads.push_back(thread);
            if (!thread->started()) {
                result = 1;
                break;
            }
            if (inTurn) {
                thread->finish();
                if (thread->ivReturnCode != 0) result = 2;
            }
        }
        if (run.empty()) {
            error.setTvxError(103, tvxdist::kExecute, 9);
            error.trace(false);
            result = 1;
        }
    } else {
        auto* thread = new TvxDistributeThread(*this, tvxdist::ownPartition(), error);
        ivThreads.push_back(thread);
        result = thread->started() ? 0 : 1;
    }
    if (!inTurn) {
        for (TvxDistributeThread* thread : ivThreads) {
            thread->finish();
            if (thread->ivReturnCode != 0) result = 2;
        }
    }
    if (!parameterFile.empty()) ::unlink(parameterFile.c_str());
    return result;
}

uint32_t TvxDistributedCommand::getReturnCode(const int32_t& partition, TvxError*& error) {
    error = nullptr;
    if (ivTargets.empty()) return 1;
    for (TvxDistributeThread* thread : ivThreads) {
        if (thread->ivPartition != partition) continue;
        error = &thread->ivError;
        return static_cast<uint32_t>(thread->ivReturnCode);
    }
    return 1;
}

uint32_t TvxDistributedCommand::getReturnCode(TvxError*& error) {
    error = nullptr;
    if (!ivTargets.empty() || ivThreads.empty()) return 1;
    error = &ivThreads.front()->ivError;
    return static_cast<uint32_t>(ivThreads.front()->ivReturnCode);
}
