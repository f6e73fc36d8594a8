// What the CREATE INDEX tests share: the server command with its protected
// state in reach, the parsed command of an index on {S}.DOCS (column D),
// and the formats and defaults rows the tests fill.
#pragma once

#include <functional>

#include "ixcmd_kit.h"
#include "tvxixcfg.h"
#include "tvxixex.h"

namespace ixcmdtest {

struct Create : TvxCreateCommand {
    Create(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxCreateCommand(in, hosttest::kAlias, user, error) {}
    // Running the creation is not this object's: the request checks stand
    // in as its run.
    uint32_t execute(TvxError& error) override { return checkIndex(error); }
    using TvxCreateCommand::checkIndex;
    using TvxCreateCommand::checkPath;
    using TvxCreateCommand::createIndexConfiguration;
    using TvxCreateCommand::createIndexObject;
    using TvxCreateCommand::createIndexTables;
    using TvxCreateCommand::createTextIndex;
    using TvxCreateCommand::deleteIndexObject;
    using TvxCreateCommand::getIndexInformation;
    using TvxCreateCommand::getNodeInformation;
    using TvxCreateCommand::ivAutomaticReorganization;
    using TvxCreateCommand::ivAuxLogGiven;
    using TvxCreateCommand::ivAuxLogOn;
    using TvxCreateCommand::ivCacheDirectory;
    using TvxCreateCommand::ivCaptureSchema;
    using TvxCreateCommand::ivCcsid;
    using TvxCreateCommand::ivCommitCount;
    using TvxCreateCommand::ivFormatGiven;
    using TvxCreateCommand::ivFormatIdentifier;
    using TvxCreateCommand::ivFunctionSchema;
    using TvxCreateCommand::ivIndexConfiguration;
    using TvxCreateCommand::ivIndexDirectory;
    using TvxCreateCommand::ivIndexIdentifier;
    using TvxCreateCommand::ivIndexSchema;
    using TvxCreateCommand::ivLanguage;
    using TvxCreateCommand::ivLockSchedulerFile;
    using TvxCreateCommand::ivNodeList;
    using TvxCreateCommand::ivPercentageFree;
    using TvxCreateCommand::ivPersistentCache;
    using TvxCreateCommand::ivTableSchema;
    using TvxCreateCommand::ivTablespaceName;
    using TvxCreateCommand::ivUpdateMinimum;
    using TvxCreateCommand::ivWorkDirectory;
    using TvxCreateCommand::setConnection;
};

// The tables and format rows of the CREATE INDEX tests over `Base`: the
// catalog alone, or with an installation of the test's own.
template <class Base>
class CreateOn : public Base {
protected:
    using Base::Base;
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        this->run("CREATE TABLE {S}.DOCS (K INTEGER NOT NULL PRIMARY KEY, D VARCHAR(100), N INTEGER)");
        this->run("CREATE TABLE {S}.OTHER (X VARCHAR(10))");
        for (const auto& [name, id] :
             {std::pair<const char*, const char*>{"TEXT", "100000"}, {"HTML", "100001"}})
            this->insert("TFORMATS",
                         {{"SOURCENAME", std::string("'") + name + "'"}, {"SOURCEIDENTIFIER", id}});
    }

    // CREATE INDEX {S}.IDXC FOR TEXT ON {S}.DOCS (D) with `edit` applied.
    TvxCommandInput request(const std::function<void(TvxCommandInput&)>& edit = {}) const {
        TvxCommandInput in(1208, "COMMAND");
        in.ivCommandIdentifier = TVX_CMD_CREATE_INDEX;
        in.ivIndexSchema = this->schema_;
        in.ivIndexName = "IDXC";
        in.ivTableSchema = this->schema_;
        in.ivTableName = "DOCS";
        in.ivColumnName = "D";
        if (edit) edit(in);
        return in;
    }

    // A database default (a text or a number).
    void setDefault(const std::string& name, const std::string& value, int type) {
        this->insert(
            "TDBDEFAULTS",
            {{"NAME", "'" + name + "'"}, {"VALUE", "'" + value + "'"}, {"TYPE", std::to_string(type)}});
    }
};

using CreateDb = CreateOn<IndexDb>;

}  // namespace ixcmdtest
