// The test-double version steps of step_doubles.h.
#include "tests/servicetools/migration/handler/step_doubles.h"

#include <cstdio>
#include <fstream>

#include "tvxcli.h"
#include "tvxerror.h"
#include "tvxmigelem.h"

namespace migtest {
namespace {

constexpr uint64_t kDoubleProbe = 0x1B0009FE;

struct Release {
    const char* name;
    const char* label;
};
constexpr Release kReleases[] = {
    {"8.1", "KQV V8.1.0"},   {"8.2", "KQV V8.2"},   {"8.2.2", "KQV V8.2.2"},
    {"8.2.7", "KQV V8.2.7"}, {"9.1", "KQV V9.1.0"}, {"9.5", "KQV V9.5.0"},
};

void note(const std::string& line) {
    if (!stepScript.notes.empty()) std::ofstream(stepScript.notes, std::ios::app) << line << "\n";
}

class StepDouble : public TvxMigrationElement {
public:
    StepDouble(TvxMigrationRecord* record, TvxMigrationElement* successor, const Release& release)
        : TvxMigrationElement(record, successor), release_(release), label_(release.label) {
        note(std::string("create ") + release_.name);
    }
    ~StepDouble() override { note(std::string("delete ") + release_.name); }

    const std::string& getLabel() override { return asking_ != nullptr ? *asking_ : label_; }

    bool isResponsible() override {
        if (checkResponsibility()) return true;
        if (label_ != "KQV V9.5.0" || !stepScript.workLeft || getStatus() != 0) return false;
        asking_ = &getTargetLabel();
        const bool claimed = checkResponsibility();
        asking_ = nullptr;
        return claimed;
    }

    uint32_t migrate() override {
        note(std::string("migrate ") + release_.name);
        if (getRecord() == nullptr || getStatus() != 0) return getStatus();
        std::string text;
        TvxError error;
        uint32_t rc = beginMigration(&text, &error);
        if (rc == 0) {
            printMessage(text);
            rc = stopInstance(&text, &error);
        }
        if (rc == 0) rc = writeInstalledVersion(&text, &error);
        if (rc == 0 && stepScript.failAfterChanges) {
            rc = kOwnFailureStatus;
            error.setTvxError(kOwnFailureError, kDoubleProbe, 15);
            error.addMsgParameter(release_.name);
            setStatus(rc);
            setError(error);
            setMessage(std::string(kOwnFailureText));
        }
        TvxCLIConnection& connection = *getConnection();
        TvxError scratch;
        if (rc != 0)
            connection.rollback(scratch);
        else
            rc = connection.commit(error);
        if (rc == 0)
            text = composeMessage(936, &getDatabaseName(), nullptr, nullptr);
        else
            getMessage(error, text);
        if (getStatus() == 0 || getMessage().empty()) {
            setStatus(rc);
            setError(error);
            setMessage(text);
        }
        return rc;
    }

private:
    const Release& release_;
    std::string label_;
    const std::string* asking_ = nullptr;
};

template <int N>
TvxMigrationElement* makeDouble(TvxMigrationRecord* record, TvxMigrationElement* successor) {
    return new StepDouble(record, successor, kReleases[N]);
}

}  // namespace

const TvxMigrationStepList& stepDoubles() {
    static const TvxMigrationStepList steps = {&makeDouble<0>, &makeDouble<1>, &makeDouble<2>,
                                               &makeDouble<3>, &makeDouble<4>, &makeDouble<5>};
    return steps;
}

std::vector<std::string> takeNotes(const std::string& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::remove(file.c_str());
    return lines;
}

}  // namespace migtest
