/* TvxCommandInput: the parsed form of one administration command
 * (libTVXADMCI.so, C++ only).
 *
 * The parse driver builds one object per command text; the scanners read
 * the text out of it (getCommand), the grammar actions fill the parse result
 * through the setters, and the command classes read the data members
 * directly. A plain value class: no base class, nothing virtual, no lock
 * (one command is parsed at a time in a process).
 *
 * Members, in their order: the parse result (ivAutogrant to
 * ivCaptureControlSchema), the errors of parsing (ivError), then the working
 * state of the scanners and grammar actions. "Not given" is -1 for the
 * optional numbers and 0 for the two CCSIDs.
 *
 * Setters take a token as a length and a pointer to its first byte (the
 * text need not be terminated) and copy exactly that many bytes. Those that
 * can fail return 0 or 1; on 1 the error is in ivError and has been traced.
 *
 * The password never becomes a message insert or a trace text; it and the
 * command text are overwritten with zeros before this object lets go of
 * them (assignment, destruction, a new password). */
#ifndef TVXCMDIN_H
#define TVXCMDIN_H

#include <stdint.h>

#include <map>
#include <string>

#include "tvxadmci_export.h"
#include "tvxerror.h"

/* The three parsers of the command language: the main syntax, the older
 * syntax and the connection clause pass. Each takes a TvxCommandInput and
 * returns 0 (accepted), 1 (refused; the input's error says why) or 2 (the
 * parser's stack ran full). */
TVXADMCI_CAPI int yyparse(void* input);
TVXADMCI_CAPI int ccparse(void* input);
TVXADMCI_CAPI int xxparse(void* input);

namespace tvxadm {
struct ParserAccess;
}

/* The values of ivCommandIdentifier. */
enum TvxCommandIdentifier : int32_t {
    TVX_CMD_NONE = 0,
    TVX_CMD_ENABLE_DATABASE = 1,
    TVX_CMD_DISABLE_DATABASE = 2,
    TVX_CMD_CREATE_INDEX = 7,
    TVX_CMD_DROP_INDEX = 8,
    TVX_CMD_UPDATE_INDEX = 9,
    TVX_CMD_ALTER_INDEX = 11,
    TVX_CMD_CLEAR_EVENTS = 12,
    TVX_CMD_RESET_PENDING = 13,
    TVX_CMD_ACTIVATE_CACHE = 17,
    TVX_CMD_DEACTIVATE_CACHE = 18,
    TVX_CMD_START = 21,
    TVX_CMD_STOP = 22,
    TVX_CMD_CONTROL = 23,
    TVX_CMD_HELP = 30 /* also LEVEL */
};

class TVXADMCI_EXPORT TvxCommandInput {
public:
    /* The empty parse result of the text in that code page. */
    TvxCommandInput(uint32_t commandCcsid, const std::string& command);
    /* Copies the parse result, the user clause offset and the error; the
     * working state starts afresh (reading from the first character). */
    TvxCommandInput(const TvxCommandInput& other);
    TvxCommandInput& operator=(const TvxCommandInput& other);
    ~TvxCommandInput();

    /* Prepares a second parse of the same text: read position 0, no error,
     * options and schedule back to "not given"; names, identifiers, CCSIDs,
     * language, format, frequency and expression lists stay. */
    void reset();
    /* Copies up to maximum characters from the read position into the
     * buffer (no terminator) and advances; 0 at the end or without buffer. */
    uint64_t getCommand(uint64_t maximum, char* buffer);
    /* The caller's error object receives a copy of ivError. */
    uint32_t getErrorInformation(TvxError& error) const;
    /* 151 reason 88 with the token as insert ("********" for a password
     * token), 150 reason 99 for an empty token; an error already recorded
     * (a scanner failure) stays instead. */
    void setSyntaxError(const std::string& token);
    /* Set by a scanner for every token it returns: whether it was read as a
     * password. */
    void markPasswordToken(bool isPassword) { ivPasswordToken = isPassword ? 1 : 0; }

    /* Names: setString into the member, then upper-casing; bound 128 (18 for
     * the tablespace, 5 for format and language); 152 reason 44. */
    uint32_t mapUserIdentifier(uint64_t length, const char* text);
    uint32_t mapDatabaseName(uint64_t length, const char* text);
    uint32_t mapTablespaceName(uint64_t length, const char* text);
    uint32_t mapIndexSchema(uint64_t length, const char* text);
    uint32_t mapIndexName(uint64_t length, const char* text);
    uint32_t mapTableSchema(uint64_t length, const char* text);
    uint32_t mapTableName(uint64_t length, const char* text);
    uint32_t mapColumnName(uint64_t length, const char* text);
    uint32_t mapFunctionSchema(uint64_t length, const char* text);
    uint32_t mapFunctionName(uint64_t length, const char* text);
    uint32_t mapCaptureTableSchema(uint64_t length, const char* text);
    uint32_t mapCaptureTableName(uint64_t length, const char* text);
    uint32_t mapCaptureControlSchema(uint64_t length, const char* text);
    uint32_t setFormat(uint64_t length, const char* text);
    uint32_t setLanguage(uint64_t length, const char* text);
    /* The password as typed, bound 128; an over-long one gives 152 without
     * an insert. */
    uint32_t setPassword(uint64_t length, const char* text);

    /* Schedule values: range (154), count (149), repetition (153). */
    uint32_t setDay(uint64_t length, const char* text);
    uint32_t setHour(uint64_t length, const char* text);
    uint32_t setMinute(uint64_t length, const char* text);
    /* Append the masking symbol to the day or hour list. */
    void setDayList(uint64_t length, const char* text);
    void setHourList(uint64_t length, const char* text);
    /* "NONE" (always 0), or D(days)H(hours)M(minutes) from the lists and
     * counters (1 when a list is too long). */
    uint32_t setUpdateFrequency(const std::string& frequency);
    uint32_t setUpdateFrequency();
    /* Numbers with a range check (154). */
    uint32_t setUpdateMinimum(uint64_t length, const char* text);
    uint32_t setCommitCount(uint64_t length, const char* text);
    uint32_t setCachePercentageFree(uint64_t length, const char* text);
    uint32_t setCacheMaximumSize(uint64_t length, const char* text);
    /* At most five characters (152 reason 333), no range check. */
    uint32_t setReasonCode(uint64_t length, const char* text);

    /* The pending configuration pair into ivConfiguration (the later value
     * of a name wins). Name and value are stored upper-cased, as mapString
     * does. */
    uint32_t setConfiguration();
    void setConfigurationName(const std::string& name);
    void setConfigurationValue(const std::string& value);

    /* Expression lists: fragments of the expression under construction, the
     * separator, and the finished expression into the selected list. */
    void appendFragment(const std::string& fragment);
    void setComma(const std::string& comma);
    uint32_t appendComma();
    uint32_t appendExpression();
    void resetExpression();

protected:
    /* The grammars' actions (lib/admin/cmdinput/parseraccess.h). */
    friend struct tvxadm::ParserAccess;

    /* length bytes into target; 1 (152 reason 44) when longer than bound,
     * the target then holding the whole token. A null text stores nothing. */
    uint32_t setString(uint64_t length, const char* text, uint64_t bound, std::string& target);
    /* Upper-cases the member in the command's code page (by the host for a
     * CCSID, by the thread's locale for CCSID 0); unchanged when that fails
     * or the member has 2048 bytes or more. */
    void mapString(std::string& member);
    /* At most ten digits (152 reason 33); above 4294967295 gives 4294967295.
     * A null text leaves the target unchanged. */
    uint32_t setWord32(uint64_t length, const char* text, uint32_t& target);
    /* Appends the values lowest..highest whose counter is set, ascending,
     * comma-separated; 1 (152 reason 55) when longer than maxLength. */
    uint32_t setList(uint32_t lowest, uint32_t highest, uint32_t** counters, uint32_t maxLength,
                     std::string& list);

public:
    int32_t ivAutogrant;
    uint32_t ivCommandCcsid;
    std::string ivCommandString;
    int32_t ivCommandIdentifier; /* a TvxCommandIdentifier */
    std::string ivUserIdentifier;
    std::string ivPassword;
    std::string ivDatabaseName;
    std::string ivTablespaceName;
    std::string ivIndexSchema;
    std::string ivIndexName;
    std::string ivTableSchema;
    std::string ivTableName;
    std::string ivColumnName;
    std::string ivIndexDirectory;
    std::string ivWorkDirectory;
    std::string ivFunctionSchema;
    std::string ivFunctionName;
    std::string ivModelFile;
    std::string ivModelName;
    uint32_t ivModelCcsid;
    uint32_t ivDocumentCcsid;
    std::string ivLanguage;
    std::string ivFormat;
    std::string ivUpdateFrequency;
    std::string ivDayList;
    std::string ivHourList;
    std::string ivMinuteList;
    int32_t ivUpdateMinimum;
    int32_t ivForce;
    int32_t ivReorganize;
    int32_t ivCommitCount;
    int32_t ivCommandKey;
    int32_t ivReasonCode;
    uint32_t ivAttributeCount;
    std::string ivAttributes;
    int32_t ivReorganizationMode;
    int32_t ivRecreate;
    int32_t ivUsingUpdateMinimum;
    std::map<std::string, std::string> ivConfiguration;
    uint32_t ivCacheTableCount;
    std::string ivCacheTable;
    int32_t ivCacheLocation;
    std::string ivCacheDirectory;
    int32_t ivCacheMaximumSize;
    int32_t ivCachePercentageFree;
    uint32_t ivResultOrderCount;
    std::string ivResultOrder;
    uint32_t ivKeyColumnCount;
    std::string ivKeyColumns;
    int32_t ivCacheOptions;
    std::string ivCaptureTableSchema;
    std::string ivCaptureTableName;
    std::string ivCaptureControlSchema;

    TvxError ivError;

    uint64_t ivUserClauseOffset;
    uint64_t ivReadPosition;
    uint32_t ivNamePartCount;
    uint32_t ivControlCount;
    uint32_t ivDayCount;
    uint32_t ivDays[7];
    uint32_t ivHourCount;
    uint32_t ivHours[24];
    uint32_t ivMinuteCount;
    uint32_t ivMinutes[60];
    int32_t ivParenthesisDepth;
    std::string ivExpression;
    std::string ivComma;
    uint32_t* ivExpressionCount;   /* a count member of this object, or null */
    std::string* ivExpressionList; /* the matching list text, or null */
    std::string ivConfigurationName;
    std::string ivConfigurationValue;
    /* 1 while the token a scanner returned last was read as a password. */
    int32_t ivPasswordToken;

private:
    void copyFrom(const TvxCommandInput& other);
    void startWorkingState();
    void clearSchedule();
    uint32_t setScheduleValue(uint64_t length, const char* text, uint32_t highest, const char* word,
                              uint32_t function, uint64_t reasonBase, uint32_t& count, uint32_t* counters);
    uint32_t setBoundedOption(uint64_t length, const char* text, int32_t& member, uint32_t lowest,
                              uint32_t highest, const char* word, uint32_t function, uint64_t reason);
    uint32_t mapName(uint64_t length, const char* text, uint64_t bound, std::string& member);
};

#endif
