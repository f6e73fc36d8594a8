/* hvkCNETgetMessage: the English text of a status record. Engine failures
 * (return codes from 10000) are worded by the engine's own HVKgetMessage;
 * the engine's own codes get "hvkC<retcode>E: Error: " and the text of the
 * table below; anything else the generic line. */
#include <stdio.h>
#include <string.h>

#include "cnet_status.h"
#include "hvkcnetapi.h"

namespace {

// How the text of a return code takes its inserts.
enum Inserts { kNone, kErrcode, kName, kTwoNames, kNameOnly, kReason };

// inserts must match the placeholders of text in number, order and type. appendText passes text as
// a run-time format with the compiler's warning switched off, so a mismatch goes unnoticed until
// it prints garbage or crashes.
struct RetcodeText {
    int32_t retcode;
    Inserts inserts;
    const char* text;
};

constexpr RetcodeText kTexts[] = {
    {501, kErrcode, "Unexpected error.  errcode = %lu"},
    {502, kNone, "The length of filename or directory name is out of range."},
    {503, kErrcode, "Parameter error.  errcode = %lu"},
    {504, kErrcode, "Reserved parameters and reserved fields must be specified as described.  errcode=%lu"},
    {510, kName, "%s Open error.  errcode = %lu"},
    {511, kName, "%s Read error.  errcode = %lu"},
    {512, kName, "%s Write error.  errcode = %lu"},
    {513, kName, "%s Seek errorr.  errcode = %lu"},
    {514, kName, "%s ftell error.  errcode = %lu"},
    {515, kName, "%s Delete error.  errcode = %lu"},
    {516, kTwoNames, "Rename error.  From: %s  To: %s  errcode = %lu"},
    {517, kName, "%s Close error.  errcode = %lu"},
    {519, kNone, "Unexpected end of file."},
    {520, kErrcode, "Memory allocation error.  errcode = %lu"},
    {530, kErrcode, "Locking error.  errcode = %lu"},
    {531, kErrcode, "Locked.  Try again.  errcode = %lu"},
    {540, kNameOnly, "Output file %s exists."},
    {541, kErrcode, "Dictionary file integrity has been lost.  errcode = %lu"},
    {542, kNone, "Dictionary version error."},
    {543, kNone, "Dictionary does not exist."},
    {544, kNone, "Dictionary exists."},
    {550, kNone, "Character normalization error."},
    {551, kNone, "Specified base word is not valid."},
    {552, kNone, "The word was not found."},
    {567, kReason, "Input file error.  REASON: "},
};

// Reasons of return code 567, by errcode 1..10; all but the first name a line.
constexpr const char* kReasons[] = {
    "Empty definition.",
    "line %lu: Syntax of the block head.",
    "line %lu: Syntax of the relation.",
    "line %lu: Syntax at the start of the user definition.",
    "line %lu: Syntax at the end of the user definition.",
    "line %lu: User definition number is out of range.",
    "line %lu: Invalid empty word.",
    "line %lu: Too long word.",
    "line %lu: Syntax of the strength.",
    "line %lu: Strength is out of range.",
};

// Goes through 32 bits so that a negative code prints the same whatever the width of long: -1
// gives 4294967295.
unsigned long ul(int32_t v) { return static_cast<uint32_t>(v); }

// Returns null for a code the table lacks; the caller then prints the generic line with both
// numbers.
const RetcodeText* findText(int32_t retcode) {
    for (const RetcodeText& t : kTexts)
        if (t.retcode == retcode) return &t;
    return nullptr;
}

// Status file names, bounded even when a caller's record lacks a NUL.
struct Names {
    char one[HVK_CNET_FNAME_FIELD];
    char two[HVK_CNET_FNAME_FIELD];
    explicit Names(const HvkCNETStatus* st) {
        // Copies the whole fields and then forces a NUL into the last byte, so a name that fills
        // its field loses its last character.
        memcpy(one, st->errfname1, sizeof one);
        memcpy(two, st->errfname2, sizeof two);
        one[sizeof one - 1] = '\0';
        two[sizeof two - 1] = '\0';
    }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// Writes at buf, the place right after the prefix, with room counting the bytes left from there.
void appendText(char* buf, size_t room, const RetcodeText& t, const HvkCNETStatus* st) {
    const Names n(st);
    const unsigned long ec = ul(st->errcode);
    switch (t.inserts) {
        case kNone:
            snprintf(buf, room, "%s", t.text);
            break;
        case kErrcode:
            snprintf(buf, room, t.text, ec);
            break;
        case kName:
            snprintf(buf, room, t.text, n.one, ec);
            break;
        case kTwoNames:
            snprintf(buf, room, t.text, n.one, n.two, ec);
            break;
        case kNameOnly:
            snprintf(buf, room, t.text, n.one);
            break;
        case kReason: {
            const size_t used = strlen(t.text);
            snprintf(buf, room, "%s", t.text);
            snprintf(buf + used, room - used, kReasons[st->errcode - 1],
                     static_cast<unsigned long>(st->errline));
            break;
        }
    }
}
#pragma GCC diagnostic pop

void engineText(uint8_t cp, const HvkCNETStatus* st, char* buffer) {
    HvkStatus es;
    memset(&es, 0, sizeof es);
    // Engine codes are stored raised by HVK_CNET_RC_ENGINE, so both are lowered again before the
    // engine words them: with 10000 as the offset, 10012 becomes 12.
    es.retcode = st->retcode - HVK_CNET_RC_ENGINE;
    es.errcode = st->errcode - HVK_CNET_RC_ENGINE;
    const Names n(st);
    static_assert(sizeof es.errfname1 == sizeof n.one, "file-name fields");
    memcpy(es.errfname1, n.one, sizeof es.errfname1);
    memcpy(es.errfname2, n.two, sizeof es.errfname2);
    HVKgetMessage(cp, &es, buffer, nullptr);
}

}  // namespace

// Returns 0 on every path, so the outcome shows only in the text. buffer must have room for
// HVK_CNET_MESSAGE_MAX bytes, the limit used for each line written here.
HVK_CNET_CAPI int32_t hvkCNETgetMessage(uint32_t codePage, const HvkCNETStatus* status, char* buffer) {
    if (buffer == nullptr) return 0;
    // Only the low byte counts: 0x0125 is taken as 37 and accepted, while 256 becomes 0 and is
    // refused.
    const uint8_t cp = static_cast<uint8_t>(codePage & 0xff);
    if (cp == 0 || cp > 37) {
        snprintf(buffer, HVK_CNET_MESSAGE_MAX, "%s", "Codepage parameter cannot be interpreted.");
        return 0;
    }
    // Set before the early return, so a null or error-free status yields an empty string and not
    // the buffer's old content.
    buffer[0] = '\0';
    if (status == nullptr || status->retcode == 0) return 0;
    if (status->retcode >= HVK_CNET_RC_ENGINE) {
        engineText(cp, status, buffer);
        return 0;
    }
    const RetcodeText* t = findText(status->retcode);
    // The range test protects the array access in appendText: 567 with errcode 11 gets the generic
    // line instead of reading past the reasons.
    if (t == nullptr || (t->inserts == kReason && (status->errcode < 1 || status->errcode > 10))) {
        snprintf(buffer, HVK_CNET_MESSAGE_MAX, "Error has occurred. (retcode, errcode) = (%lu, %lu)",
                 ul(status->retcode), ul(status->errcode));
        return 0;
    }
    // The prefix for 510 is "hvkC510E: Error: ", 17 characters. The text then starts at offset 17,
    // over the terminating NUL, and the room shrinks by the same 17.
    const int used = snprintf(buffer, HVK_CNET_MESSAGE_MAX, "hvkC%03luE: Error: ", ul(status->retcode));
    appendText(buffer + used, HVK_CNET_MESSAGE_MAX - static_cast<size_t>(used), *t, status);
    return 0;
}
