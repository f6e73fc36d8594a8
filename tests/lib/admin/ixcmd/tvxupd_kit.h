// What the UPDATE INDEX tests share: the server command with its protected
// state in reach and a hook before every worker run, CREATE INDEX's object
// steps for the index, and the fixture of an index made through them whose
// update worker is the recording program.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crtcmd_kit.h"
#include "ixcmd_installed.h"
#include "tvxevtbl.h"
#include "tvxixex.h"
#include "tvxlgtbl.h"

namespace upd {

using namespace ixcmdtest;

struct Update : TvxUpdateCommand {
    Update(const TvxCommandInput& in, const std::string& user, TvxError& error)
        : TvxUpdateCommand(in, hosttest::kAlias, user, error) {}
    explicit Update(const TvxCreateCommand& create) : TvxUpdateCommand(create) {}
    // Runs before every start of the worker, with the run's parameters.
    uint32_t distributeCommand(const std::string& program, const TvxArguments& arguments,
                               const std::vector<int32_t>& partitions, TvxError& error) const override {
        if (beforeRun) beforeRun(arguments);
        return TvxUpdateCommand::distributeCommand(program, arguments, partitions, error);
    }
    using TvxUpdateCommand::createIndexObject;
    using TvxUpdateCommand::execute;
    using TvxUpdateCommand::getIndexInformation;
    using TvxUpdateCommand::ivCommitCount;
    using TvxUpdateCommand::ivIndexSchema;
    using TvxUpdateCommand::ivNodeList;
    using TvxUpdateCommand::ivUpdateMinimum;
    using TvxUpdateCommand::setConnection;

    std::function<void(const TvxArguments&)> beforeRun;
};

// CREATE INDEX's object steps without its run, for the command built from
// it.
struct Creator : Create {
    using Create::Create;
    using Create::getIndexInformation;
    using Create::getNodeList;
};

// IDXC on {S}.DOCS as CREATE INDEX's object steps leave it; the update
// worker the recording program, run from the test's installation, on the
// partitions of its xdqnodes.cfg (0 and 1).
class UpdateIndex : public Installed {
protected:
    UpdateIndex() : Installed({{"tvxprupx", TVX_TEST_UPD_RECORDER}}) {}

    void SetUp() override {
        Installed::SetUp();
        if (HasFatalFailure()) return;
        run("CREATE TABLE {S}.DOCS (K INTEGER NOT NULL PRIMARY KEY, D VARCHAR(100))" +
            (tablespace_.empty() ? std::string() : " IN " + tablespace_));
        run("CREATE VIEW {S}.DOCSV AS SELECT K, D FROM {S}.DOCS");
        for (const char* table : {"DOCS", "DOCSV"})
            run("GRANT CONTROL ON TABLE {S}." + std::string(table) + " TO USER " + std::string(kUser));
        insert("TFORMATS", {{"SOURCENAME", "'TEXT'"}, {"SOURCEIDENTIFIER", "100000"}});
    }
    void TearDown() override {
        if (made_ != nullptr) {
            TvxError error;
            if (!made_->recreateOnUpdate()) {
                std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*made_, 0, *conn_, error));
                if (log) log->dropTable(error);
            }
            TvxEventTable::dropTable(*made_, *conn_, error);
            conn_->commit(error);
        }
        creator_.reset();
        Installed::TearDown();
    }

    // The index IDXC as CREATE INDEX leaves it before its first update, on
    // `table` with `edit` applied to the request.
    void makeIndex(const std::string& table = "DOCS",
                   const std::function<void(TvxCommandInput&)>& edit = {}) {
        TvxCommandInput in(1208, "COMMAND");
        in.ivCommandIdentifier = TVX_CMD_CREATE_INDEX;
        in.ivIndexSchema = schema_;
        in.ivIndexName = "IDXC";
        in.ivTableSchema = schema_;
        in.ivTableName = table;
        in.ivColumnName = "D";
        if (edit) edit(in);
        creator_ = command<Creator>(in);
        TvxError error;
        ASSERT_EQ(creator_->checkIndex(error), 0u) << describe(error);
        ASSERT_EQ(creator_->createIndexObject(error), 0u) << describe(error);
        ASSERT_EQ(creator_->getNodeInformation(error), 0u) << describe(error);
        made_ = creator_->getIndexInformation();
        ASSERT_EQ(made_->insertEntries(*conn_, error), 0u) << describe(error);
        ASSERT_EQ(TvxEventTable::createTable(*made_, tablespace_, *conn_, error), 0u) << describe(error);
        if (!made_->recreateOnUpdate()) {
            std::unique_ptr<TvxLogTable> log(TvxLogTable::newTvxLogTable(*made_, 0, *conn_, error));
            ASSERT_TRUE(log != nullptr);
            ASSERT_EQ(log->createTable("", error), 0u) << describe(error);
        }
        ASSERT_EQ(conn_->commit(error), 0u) << describe(error);
        id_ = made_->getIndexIdentifier();
    }

    // UPDATE INDEX {S}.IDXC FOR TEXT by `user`, on the partitions of
    // partitions_ (those of the event table when empty).
    std::unique_ptr<Update> update(const std::function<void(TvxCommandInput&)>& edit = {},
                                   const std::string& user = kUser) {
        TvxCommandInput in = input(TVX_CMD_UPDATE_INDEX, schema_, "IDXC");
        in.ivReorganize = 0;
        in.ivCommitCount = -1;
        in.ivUsingUpdateMinimum = 0;
        if (edit) edit(in);
        auto made = command<Update>(in, user);
        made->ivNodeList = partitions_;
        return made;
    }
    // The index information is read with the kit's instance in place (the
    // database's code page is looked up there), the rest with the test's.
    uint32_t execute(Update& command, TvxError& error) {
        if (const uint32_t result = command.createIndexObject(error); result != 0) return result;
        return installed([&] { return command.execute(error); });
    }

    // `execute` with the index information read and every log-table object
    // refused from then on.
    uint32_t executeWithoutLogTables(Update& command, TvxError& error) {
        if (const uint32_t result = command.createIndexObject(error); result != 0) return result;
        TvxLogTable::setAllocationRefusal([](std::size_t) { return true; });
        const uint32_t result = execute(command, error);
        TvxLogTable::setAllocationRefusal(nullptr);
        return result;
    }

    // What another session sees.
    std::vector<std::vector<std::string>> seen(const std::string& text) {
        std::string errors;
        auto rows = hosttest::psqlRows(hosttest::compose(text, pg_), &errors);
        EXPECT_EQ(errors, "") << text;
        return rows;
    }
    std::string one(const std::string& text) {
        const auto rows = seen(text);
        return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0] : "?";
    }
    int triggers() {
        return std::stoi(
            one("SELECT count(DISTINCT trigger_name) FROM information_schema.triggers WHERE "
                "event_object_schema = "
                "'{S}' AND event_object_table = 'docs'"));
    }
    std::string lower(std::string s) const {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    int logRows() { return std::stoi(one("SELECT count(*) FROM xdqext.tlog" + lower(id_))); }
    int eventRows() { return std::stoi(one("SELECT count(*) FROM xdqext.tevent" + lower(id_))); }
    std::string eventReasons() {
        std::string out;
        for (const auto& row : seen("SELECT reason FROM xdqext.tevent" + lower(id_) + " ORDER BY 1"))
            out += row.at(0) + " ";
        return out;
    }
    // UPDATEMODE and whether UPDATETIME is set, as "<mode> <time>".
    std::string updateState() {
        const auto rows = seen(
            "SELECT updatemode, updatetime FROM xdqext.ttextindexes WHERE indexidentifier = '" + id_ + "'");
        return rows.size() == 1 ? rows[0].at(0) + " " + rows[0].at(1) : "?";
    }
    // The runs in order, the partitions of one run (started in parallel) in
    // ascending order.
    std::string calls() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(scratch_.file("calls")));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
            return (a.find("check") != std::string::npos) > (b.find("check") != std::string::npos);
        });
        std::string out;
        for (size_t i = 0; i < lines.size();) {
            size_t j = i;
            while (j < lines.size() &&
                   lines[j].substr(lines[j].rfind(' ')) == lines[i].substr(lines[i].rfind(' ')))
                ++j;
            std::sort(lines.begin() + i, lines.begin() + j);
            for (; i < j; ++i) out += lines[i] + "\n";
        }
        return out;
    }
    // The parameter file of a run: the strings with `flags` ("-mx \r\n" and
    // the like) after the index identifier, the numbers, the partition.
    std::string workerFile(const std::string& flags, uint32_t updateMinimum, uint32_t commitCount) {
        return "STRING\r\n-i " + conn_->getInstanceName() + "\r\n-d TVXDB\r\n-x " + id_ + "\r\n" + flags +
               "WORD32\r\n-c 1208\r\n-um " + std::to_string(updateMinimum) + "\r\n-cc " +
               std::to_string(commitCount) + "\r\nNODE\r\n-n\r\nEND\r\n";
    }
    std::string parameters(int partition, const std::string& run) {
        return readFile(scratch_.file("tvxprupx." + std::to_string(partition) + "." + run + ".par"));
    }
    void script(int partition, const std::string& run, const std::string& outcome) {
        std::ofstream(scratch_.file("tvxprupx." + std::to_string(partition) + "." + run + ".do")) << outcome;
    }
    void forgetCalls() { std::remove(scratch_.file("calls").c_str()); }
    void docs(int from, int to) {
        for (int k = from; k < to; ++k)
            run("INSERT INTO {S}.DOCS (K, D) VALUES (" + std::to_string(k) + ", 'text')");
    }
    // The first update, successful, then `pending` logged changes.
    void firstUpdateThen(int pending) {
        TvxError error;
        auto first = update();
        ASSERT_EQ(execute(*first, error), 0u) << describe(error);
        docs(0, pending);
        forgetCalls();
    }

    // The table space of DOCS and of the event table ("" the default), and
    // the partition list the commands start with.
    std::string tablespace_;
    std::vector<int32_t> partitions_ = {0, 1};
    std::unique_ptr<Creator> creator_;
    TvxTextIndexExtendedInformation* made_ = nullptr;
    std::string id_;
};

}  // namespace upd
