// TvxCommandInput: construction, copy, reset, the text handed to the
// scanners, syntax errors, the expression lists and the configuration pair
// the scanners collect, and the password.
#include "tvxcmdin.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "tvxcmdin_internal.h"
#include "yyinput.h"

namespace tvxcmdin {

// The wipe covers the whole capacity, not just the current size: a string that held 100 bytes and
// now holds 5 may still carry the other 95 behind its end.
void wipe(std::string& text) {
    // Growing to the capacity zero-fills the tail that earlier, longer
    // contents may have left; explicit_bzero is never optimised away.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// The constant 1 lets a setter record its error and leave in a single return statement.
uint32_t fail(TvxError& error, int32_t errorCode, uint32_t function, uint64_t reason,
              std::initializer_list<std::string> inserts) {
    error.setTvxError(errorCode, probe(function), reason);
    for (const std::string& insert : inserts) error.addMsgParameter(insert);
    error.trace(false);
    return 1;
}

}  // namespace tvxcmdin

using tvxcmdin::wipe;

// Options that start at -1 can be told apart from an explicit 0, because the range checks of the
// bounded setters refuse any number that would be stored as a negative value.
TvxCommandInput::TvxCommandInput(uint32_t commandCcsid, const std::string& command)
    : ivAutogrant(0),
      ivCommandCcsid(commandCcsid),
      ivCommandString(command),
      ivCommandIdentifier(TVX_CMD_NONE),
      ivModelCcsid(0),
      ivDocumentCcsid(0),
      ivUpdateMinimum(-1),
      ivForce(0),
      ivReorganize(0),
      ivCommitCount(-1),
      ivCommandKey(0),
      ivReasonCode(-1),
      ivAttributeCount(0),
      ivReorganizationMode(-1),
      ivRecreate(0),
      ivUsingUpdateMinimum(0),
      ivCacheTableCount(0),
      ivCacheLocation(-1),
      ivCacheMaximumSize(-1),
      ivCachePercentageFree(-1),
      ivResultOrderCount(0),
      ivKeyColumnCount(0),
      ivCacheOptions(0),
      ivUserClauseOffset(0) {
    // The counters, schedule arrays and expression pointers are not in the initializer list; they
    // get their first values here, before anything reads them.
    startWorkingState();
}

// Delegating first means the object counts as constructed before copyFrom runs. If a copy in there
// throws, the destructor still runs and wipes a password that was already taken over.
TvxCommandInput::TvxCommandInput(const TvxCommandInput& other)
    : TvxCommandInput(other.ivCommandCcsid, std::string()) {
    copyFrom(other);
}

TvxCommandInput& TvxCommandInput::operator=(const TvxCommandInput& other) {
    // Without this check, assigning an object to itself would wipe its own password and command
    // before copying them.
    if (this == &other) return *this;
    // Both texts are wiped before the assignment, which could otherwise leave the tail of a longer
    // old value in the buffer or free the old buffer with its contents intact.
    wipe(ivPassword);
    wipe(ivCommandString);
    copyFrom(other);
    return *this;
}

TvxCommandInput::~TvxCommandInput() {
    wipe(ivPassword);
    wipe(ivCommandString);
}

// Takes over the parsed results and the recorded error, but not the state of a parse in progress.
// A new member that holds a result must be added here, or copies silently lose it.
void TvxCommandInput::copyFrom(const TvxCommandInput& other) {
    ivAutogrant = other.ivAutogrant;
    ivCommandCcsid = other.ivCommandCcsid;
    ivCommandString = other.ivCommandString;
    ivCommandIdentifier = other.ivCommandIdentifier;
    ivUserIdentifier = other.ivUserIdentifier;
    ivPassword = other.ivPassword;
    ivDatabaseName = other.ivDatabaseName;
    ivTablespaceName = other.ivTablespaceName;
    ivIndexSchema = other.ivIndexSchema;
    ivIndexName = other.ivIndexName;
    ivTableSchema = other.ivTableSchema;
    ivTableName = other.ivTableName;
    ivColumnName = other.ivColumnName;
    ivIndexDirectory = other.ivIndexDirectory;
    ivWorkDirectory = other.ivWorkDirectory;
    ivFunctionSchema = other.ivFunctionSchema;
    ivFunctionName = other.ivFunctionName;
    ivModelFile = other.ivModelFile;
    ivModelName = other.ivModelName;
    ivModelCcsid = other.ivModelCcsid;
    ivDocumentCcsid = other.ivDocumentCcsid;
    ivLanguage = other.ivLanguage;
    ivFormat = other.ivFormat;
    ivUpdateFrequency = other.ivUpdateFrequency;
    ivDayList = other.ivDayList;
    ivHourList = other.ivHourList;
    ivMinuteList = other.ivMinuteList;
    ivUpdateMinimum = other.ivUpdateMinimum;
    ivForce = other.ivForce;
    ivReorganize = other.ivReorganize;
    ivCommitCount = other.ivCommitCount;
    ivCommandKey = other.ivCommandKey;
    ivReasonCode = other.ivReasonCode;
    ivAttributeCount = other.ivAttributeCount;
    ivAttributes = other.ivAttributes;
    ivReorganizationMode = other.ivReorganizationMode;
    ivRecreate = other.ivRecreate;
    ivUsingUpdateMinimum = other.ivUsingUpdateMinimum;
    ivConfiguration = other.ivConfiguration;
    ivCacheTableCount = other.ivCacheTableCount;
    ivCacheTable = other.ivCacheTable;
    ivCacheLocation = other.ivCacheLocation;
    ivCacheDirectory = other.ivCacheDirectory;
    ivCacheMaximumSize = other.ivCacheMaximumSize;
    ivCachePercentageFree = other.ivCachePercentageFree;
    ivResultOrderCount = other.ivResultOrderCount;
    ivResultOrder = other.ivResultOrder;
    ivKeyColumnCount = other.ivKeyColumnCount;
    ivKeyColumns = other.ivKeyColumns;
    ivCacheOptions = other.ivCacheOptions;
    ivCaptureTableSchema = other.ivCaptureTableSchema;
    ivCaptureTableName = other.ivCaptureTableName;
    ivCaptureControlSchema = other.ivCaptureControlSchema;
    ivError = other.ivError;
    ivUserClauseOffset = other.ivUserClauseOffset;
    // The copy starts at the beginning of the command with no list selected. Copying the two
    // expression pointers instead would let this object write through pointers set up for the
    // other one.
    startWorkingState();
}

void TvxCommandInput::startWorkingState() {
    ivReadPosition = 0;
    ivNamePartCount = 0;
    ivControlCount = 0;
    clearSchedule();
    ivParenthesisDepth = -1;
    ivExpression.clear();
    ivComma.clear();
    ivExpressionCount = nullptr;
    ivExpressionList = nullptr;
    ivConfigurationName.clear();
    ivConfigurationValue.clear();
    ivPasswordToken = 0;
}

// Counts and counters belong together: a counter left over would make the first use of a value
// look like a duplicate, and a count left over would reach the limit too early in
// setScheduleValue.
void TvxCommandInput::clearSchedule() {
    ivDayCount = 0;
    ivHourCount = 0;
    ivMinuteCount = 0;
    for (uint32_t& n : ivDays) n = 0;
    for (uint32_t& n : ivHours) n = 0;
    for (uint32_t& n : ivMinutes) n = 0;
}

// Prepares the same command for another scan. The command text, the password and the names parsed
// so far stay in place; options return to their initial values.
void TvxCommandInput::reset() {
    ivReadPosition = 0;
    // A leftover error would make setSyntaxError return early and hide the next parse's own syntax
    // error.
    ivError.reset();
    ivReorganizationMode = -1;
    ivCacheLocation = -1;
    ivUpdateMinimum = -1;
    ivCommitCount = -1;
    ivCacheMaximumSize = -1;
    ivCachePercentageFree = -1;
    ivParenthesisDepth = -1;
    ivCacheOptions = 0;
    ivAutogrant = 0;
    ivForce = 0;
    ivRecreate = 0;
    ivReorganize = 0;
    ivUsingUpdateMinimum = 0;
    ivNamePartCount = 0;
    ivControlCount = 0;
    resetExpression();
    ivConfiguration.clear();
    // The lists must be emptied because setDayList and setHourList append, and setUpdateFrequency
    // builds a list from the counters only when it is empty.
    ivDayList.clear();
    ivHourList.clear();
    ivMinuteList.clear();
    clearSchedule();
    ivPasswordToken = 0;
}

// Hands out the command piece by piece and remembers the position. A 10-byte command read with a
// maximum of 8 gives 8, then 2, then 0 for the end. The buffer gets no terminating NUL, so the
// caller must use the returned count.
uint64_t TvxCommandInput::getCommand(uint64_t maximum, char* buffer) {
    if (buffer == nullptr || ivReadPosition >= ivCommandString.size()) return 0;
    const uint64_t count = std::min<uint64_t>(maximum, ivCommandString.size() - ivReadPosition);
    ivCommandString.copy(buffer, count, ivReadPosition);
    ivReadPosition += count;
    return count;
}

// The error travels through its exported text form, so this object's own error stays unchanged.
// The target is reset before the import, and the import's result is what the caller gets.
uint32_t TvxCommandInput::getErrorInformation(TvxError& error) const {
    std::array<char, 4097> form{};
    TvxErrorExport(&ivError.ivErrorInfo, form.size(), form.data());
    TvxErrorReset(&error.ivErrorInfo);
    return TvxErrorImport(form.data(), &error.ivErrorInfo);
}

void TvxCommandInput::setSyntaxError(const std::string& token) {
    // A scanner that failed has recorded why; that error is the parse's.
    if (ivError.status() != TVX_ERROR_NONE) return;
    // An empty token gives error 150 without an insert; otherwise error 151 names the token at
    // which the parse failed.
    if (token.empty()) {
        ivError.setTvxError(150, tvxcmdin::probe(tvxcmdin::kSetSyntaxError), 99);
    } else {
        ivError.setTvxError(151, tvxcmdin::probe(tvxcmdin::kSetSyntaxError), 88);
        // The mask has a fixed length, so the message does not even show how long the password is.
        ivError.addMsgParameter(ivPasswordToken ? std::string("********") : token);
    }
    ivError.trace(false);
}

// setString recognises the password by the address of its target: it wipes the old value first and
// leaves the text out of the error for more than 128 bytes. The case is kept, unlike that of
// unquoted names.
uint32_t TvxCommandInput::setPassword(uint64_t length, const char* text) {
    return setString(length, text, 128, ivPassword);
}

void TvxCommandInput::appendFragment(const std::string& fragment) { ivExpression += fragment; }

void TvxCommandInput::setComma(const std::string& comma) { ivComma = comma; }

// The separator goes straight to the selected list, not into the expression being collected; with
// no list selected it is dropped.
uint32_t TvxCommandInput::appendComma() {
    if (ivExpressionList != nullptr) *ivExpressionList += ivComma;
    return 0;
}

// Closes one expression: the fragments "a" and "+b" reach the list as "a+b" and raise the count by
// one. The collected text is cleared even when no list is selected, so it cannot run into the next
// expression.
uint32_t TvxCommandInput::appendExpression() {
    if (ivExpressionCount != nullptr) ++*ivExpressionCount;
    if (ivExpressionList != nullptr) *ivExpressionList += ivExpression;
    resetExpression();
    return 0;
}

void TvxCommandInput::resetExpression() { ivExpression.clear(); }

// The name is upper-cased in place after the copy, so spellings that differ only in case normally
// end up under one key in setConfiguration. If the mapping fails, the name stays as typed.
void TvxCommandInput::setConfigurationName(const std::string& name) {
    ivConfigurationName = name;
    mapString(ivConfigurationName);
}

void TvxCommandInput::setConfigurationValue(const std::string& value) {
    ivConfigurationValue = value;
    mapString(ivConfigurationValue);
}

extern "C" int _yyinput(int maximum, char* buffer, TvxCommandInput* input) {
    // A maximum of zero or less must stop here: -1 converted to an unsigned 64-bit number would
    // allow a copy far beyond the buffer. The result is at most maximum, so the cast back to int
    // loses nothing.
    if (input == nullptr || maximum <= 0) return 0;
    return static_cast<int>(input->getCommand(static_cast<uint64_t>(maximum), buffer));
}
