// TvxMigrationMessage, stringOfNumber, the shared constants and the ASCII
// case mapping.
#include "tvxmigmsg.h"

#include <cstdio>

#include "tvxadmin.h"
#include "tvxerror.h"

void (*tvxMigrationMessageBuilder)(const TvxError& error, std::string& text) = &TvxAdministration::getMessage;

namespace {

// The constructor's function identifier; the message's entry is
// informational at location 33.
constexpr uint64_t kProbeMessage = (uint64_t{TVX_ERROR_COMPONENT} << 16) | 0x410;
constexpr uint64_t kMessageLocation = 33;

}  // namespace

TvxMigrationMessage::TvxMigrationMessage(uint32_t number, const std::string* insert1,
                                         const std::string* insert2, const std::string* insert3)
    : ivNumber(number), ivRetrieved(false) {
    try {
        TvxError error;
        TvxErrorSetTvxInformational(static_cast<int32_t>(number), kProbeMessage, kMessageLocation,
                                    &error.ivErrorInfo);
        for (const std::string* insert : {insert1, insert2, insert3})
            if (insert != nullptr) TvxErrorAddMsgString(insert->c_str(), &error.ivErrorInfo);
        tvxMigrationMessageBuilder(error, ivText);
        ivRetrieved = !ivText.empty();
        error.reset();
    } catch (...) {
        ivRetrieved = false;
        try {
            ivText = "TVX0800 Message \"" + stringOfNumber(number) + "\" could not be retrieved.";
        } catch (...) {
            ivText.clear();
        }
    }
}

TvxMigrationMessage::~TvxMigrationMessage() = default;

bool TvxMigrationMessage::isRetrieved() const { return ivRetrieved; }

uint32_t TvxMigrationMessage::getNumber() const { return ivNumber; }

const std::string& TvxMigrationMessage::getText() const { return ivText; }

const std::string& TvxMigrationMessage::getEmptyText() const { return cvEmptyText(); }

std::string stringOfNumber(uint32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", number);
    return digits;
}

std::string stringOfNumber(uint64_t number) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    return digits;
}

const std::string& cvEmptyText() {
    static const std::string text;
    return text;
}

const std::string& cvNewline() {
    static const std::string text = "\n";
    return text;
}

const std::string& cvStartBanner() {
    static const std::string text = std::string(9, '>') + std::string(54, '=') + std::string(9, '>');
    return text;
}

const std::string& cvEndBanner() {
    static const std::string text = std::string(9, '<') + std::string(54, '=') + std::string(9, '<');
    return text;
}

const std::string& cvExceptionCaughtText() {
    static const std::string text = "exception has been caught";
    return text;
}

const std::string& cvMissingElementText() {
    static const std::string text = "mandatory parameter missing";
    return text;
}

const std::string& cvNotResponsibleText() {
    static const std::string text = "this object is not responsible";
    return text;
}

const std::string& cvTargetLabel() {
    static const std::string text = "KQV V9.7.0";
    return text;
}

const std::string& cvPredecessorLabel() {
    static const std::string text = "Korvane V7.2.0";
    return text;
}

const std::string& cvProductSchema() {
    static const std::string text = "XDQEXT";
    return text;
}

const TvxError& cvDefaultError() {
    static const TvxError error;
    return error;
}

std::string asciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}
