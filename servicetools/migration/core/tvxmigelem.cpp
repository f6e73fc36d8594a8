// TvxMigrationElement: constructors, the chain walk, the forwarding
// accessors with their fallbacks, the shared constants and the catch-all
// rule.
#include "tvxmigelem.h"

#include "tvxadmin.h"
#include "tvxmigfail.h"
#include "tvxmigmsg.h"
#include "tvxmigrec.h"

namespace {

constexpr uint32_t kFindResponsible = 0x430;

}  // namespace

TvxMigrationElement::TvxMigrationElement(TvxMigrationRecord* record)
    : ivRecord(record), ivSuccessor(nullptr) {}

TvxMigrationElement::TvxMigrationElement(TvxMigrationRecord* record, TvxMigrationElement* successor)
    : ivRecord(record), ivSuccessor(successor) {}

TvxMigrationElement::~TvxMigrationElement() = default;

TvxMigrationElement* TvxMigrationElement::findResponsible() {
    TvxMigrationElement* answer = nullptr;
    try {
        if (ivRecord == nullptr) {
            TvxError error;
            error.setTvxError(103, tvxmig::probe(kFindResponsible), 55);
            error.trace(true);
            error.reset();
            return answer;
        }
        if (getStatus() != 0) return answer;
        if (isResponsible())
            answer = this;
        else if (getStatus() == 0 && ivSuccessor != nullptr && ivSuccessor != this)
            answer = ivSuccessor->findResponsible();
    } catch (...) {
        recordException(kFindResponsible, 11);
    }
    return answer;
}

void TvxMigrationElement::recordException(uint32_t functionNumber, uint64_t reason) {
    if (ivRecord == nullptr) return;
    setStatus(1);
    TvxError error;
    tvxmig::recordCaught(error, functionNumber, reason);
    setError(error);
    setMessage(&getError());
}

TvxMigrationRecord* TvxMigrationElement::getRecord() { return ivRecord; }

TvxMigrationElement* TvxMigrationElement::getSuccessor() { return ivSuccessor; }

const std::string& TvxMigrationElement::getDatabaseName() {
    return ivRecord != nullptr ? ivRecord->getDatabaseName() : getEmptyText();
}

uint32_t TvxMigrationElement::getStatus() { return ivRecord != nullptr ? ivRecord->getStatus() : 1; }

const TvxError& TvxMigrationElement::getError() {
    return ivRecord != nullptr ? ivRecord->getError() : getDefaultError();
}

std::string& TvxMigrationElement::getMessage(const TvxError& error, std::string& text) {
    TvxAdministration::getMessage(error, text);
    return text;
}

const std::string& TvxMigrationElement::getMessage() {
    return ivRecord != nullptr ? ivRecord->getMessage() : getEmptyText();
}

void TvxMigrationElement::printMessage(const std::string& text) {
    if (ivRecord != nullptr) ivRecord->printMessage(text);
}

const std::string& TvxMigrationElement::getLogFileName() {
    return ivRecord != nullptr ? ivRecord->getLogFileName() : getEmptyText();
}

uint32_t TvxMigrationElement::writeLog(const std::string& text, TvxError& error) {
    return ivRecord != nullptr ? ivRecord->writeLog(text, error) : 1;
}

const std::string& TvxMigrationElement::getNewline() { return cvNewline(); }

std::string TvxMigrationElement::getStartBanner() { return cvStartBanner(); }

std::string TvxMigrationElement::getEndBanner() { return cvEndBanner(); }

std::string TvxMigrationElement::composeMessage(uint32_t number, const std::string* insert1,
                                                const std::string* insert2, const std::string* insert3) {
    return TvxMigrationMessage(number, insert1, insert2, insert3).getText();
}

TvxCLIConnection* TvxMigrationElement::getConnection() {
    return ivRecord != nullptr ? &ivRecord->getConnection() : nullptr;
}

void TvxMigrationElement::setStatus(uint32_t status) {
    if (ivRecord != nullptr) ivRecord->setStatus(status);
}

void TvxMigrationElement::setMessage(const std::string& text) {
    if (ivRecord != nullptr) ivRecord->setMessage(&text);
}

void TvxMigrationElement::setMessage(const TvxError* error) {
    if (ivRecord != nullptr) ivRecord->setMessage(error);
}

void TvxMigrationElement::appendMessage(const std::string& text) {
    if (ivRecord != nullptr) ivRecord->appendMessage(text);
}

void TvxMigrationElement::setError(const TvxError& error) {
    if (ivRecord != nullptr) ivRecord->setError(error);
}

const std::string& TvxMigrationElement::getLabel() { return getTargetLabel(); }

const std::string& TvxMigrationElement::getTargetLabel() { return cvTargetLabel(); }

const std::string& TvxMigrationElement::getEmptyText() { return cvEmptyText(); }

const std::string& TvxMigrationElement::getProductSchema() { return cvProductSchema(); }

const std::string& TvxMigrationElement::getSchema() { return getProductSchema(); }

const std::string& TvxMigrationElement::getPredecessorLabel() { return cvPredecessorLabel(); }

const TvxError& TvxMigrationElement::getDefaultError() { return cvDefaultError(); }
