// The highlight function: per row, the occurrences of the row's highlight
// information mapped onto the document by the index library's highlighter,
// rendered as the whole document, windows around the hits, or the hits.
#include "tvxue_highlight.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "duvapi.h"
#include "host/host_trace.h"
#include "tvxerror.h"
#include "tvxudf_authority.h"
#include "tvxudf_cancel.h"
#include "tvxudf_props.h"
#include "tvxudf_px5.h"
#include "tvxudf_records.h"
#include "tvxue_cache.h"

namespace {

// Turns one row's document, highlight information and options into marked-up text, or NULL when
// there are no occurrences or the row fails. TvxHighlight keeps an error object in the scratchpad
// between calls; once it holds an error, later rows are skipped and the final call delivers it.
// For each row, highlightRow asks for search authority, converts and parses the options, decodes
// the information, opens the index and collects the hits as byte ranges of the document. A
// Renderer then writes them through a Writer, which counts against the capacity the host passed in
// the result's length.
constexpr uint64_t kFnHighlight = 0x1B001240;

// Highlight information, by offset into the bytes behind its length word.
constexpr size_t kNameAt = 0;
// The field includes the NUL, so an index name has at most 128 bytes.
constexpr size_t kNameSize = 129;
// This field runs up to the count: 388 - 129 = 259 bytes, NUL included.
constexpr size_t kDirectoryAt = 129;
constexpr size_t kCountAt = 388;
constexpr size_t kEntriesAt = 392;
// Only the first 12 bytes of an entry are read, but the stride is 16: entry 2 starts at 392 + 2 *
// 16 = 424.
constexpr size_t kEntrySize = 16;

// In bytes, measured after the conversion to UTF-8.
constexpr size_t kMaxOptions = 4103;
// In characters, not bytes: leading() cuts message inserts to this many.
constexpr size_t kMaxInsert = 96;
constexpr size_t kMaxFormat = 15;
// In bytes, unlike kMaxInsert and kMaxFormat.
constexpr size_t kMaxModel = 32;
constexpr size_t kMaxSections = 1024;
constexpr int32_t kHitKind = 100000;

// An error not yet in an error object; setError moves it there. Code 0 means no error, which
// OptionParser relies on to tell an absent option from a malformed one. hasInsert is separate
// because an empty text can be an insert too.
struct Fail {
    int32_t code;
    uint64_t reason;
    std::string insert;
    bool hasInsert;
};

// The defaults hold for whatever the options text leaves out. windowNumber 0 gives the whole
// document, a positive number with windowSize 0 the bare hits, both positive gives windows. Once
// readOptions succeeds, tags is empty or holds exactly two texts.
struct Options {
    int64_t windowNumber = 0;
    int64_t windowSize = 0;
    std::string separator = " ... ";
    std::vector<std::string> tags;
    std::string format;
    bool hasModel = false;
    std::string model;
    std::vector<std::string> sections;
};

// The first n characters of a UTF-8 text, never a character cut in two.
std::string leading(std::string_view text, size_t n) {
    size_t at = 0;
    for (size_t chars = 0; at < text.size() && chars < n; ++chars) {
        // One byte starts a character and the inner loop takes its continuation bytes along: with
        // n = 1, the bytes C3 A9 41 give at = 2.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(0, at));
}

// A fixed set, so parsing does not depend on the locale, and bytes above 127 need no cast as they
// would for isspace.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The options text and its upper-cased copy; every option is looked for by
// its first occurrence anywhere in the copy.
class OptionParser {
public:
    // Only a to z change, byte for byte, so an offset found in upper_ is valid in text_ too. Names
    // and punctuation are read from upper_, quoted values from text_, which keeps their case.
    // text_ is a view: the caller's buffer must outlive the parser.
    explicit OptionParser(std::string_view text) : text_(text), upper_(text) {
        for (char& c : upper_)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }

    // false with *fail set; an absent option keeps *value.
    bool number(const char* name, int64_t* value, Fail* fail) {
        size_t at = 0;
        // findEquals returns false for an absent option and for a missing "=", but only the latter
        // sets fail->code. Absence therefore ends here as success, provided the code was 0 on
        // entry.
        if (!findEquals(name, &at, fail)) return fail->code == 0;
        at = skip(at);
        // At least one digit is required, and a sign is none: "WINDOW_SIZE = -5" is refused with
        // reason 3.
        if (at >= upper_.size() || upper_[at] < '0' || upper_[at] > '9') return refuse(name, 3, fail);
        int64_t n = 0;
        // Clamped after every digit, so the 64-bit product cannot overflow however long the number
        // is: 99999999999 ends as 2147483647.
        for (; at < upper_.size() && upper_[at] >= '0' && upper_[at] <= '9'; ++at)
            n = std::min<int64_t>(n * 10 + (upper_[at] - '0'), INT32_MAX);
        *value = n;
        return true;
    }

    // Texts of an option of at most maxValues values (in parentheses when
    // more than one is allowed); *found tells whether the option was given.
    bool texts(const char* name, size_t maxValues, std::vector<std::string>* values, bool* found,
               Fail* fail) {
        // Reads TAGS = ("[", "]") as two values and WINDOW_SEPARATOR = "|" as one. The reasons
        // tell the mistakes apart: 2 no opening parenthesis, 3 no opening quote, 4 no closing
        // quote, 5 too many values, 6 neither comma nor closing parenthesis. *values must come in
        // empty, since its size is checked against maxValues.
        size_t at = 0;
        *found = false;
        if (!findEquals(name, &at, fail)) return fail->code == 0;
        *found = true;
        at = skip(at);
        if (maxValues > 1) {
            if (at >= upper_.size() || upper_[at] != '(') return refuse(name, 2, fail);
            at = skip(at + 1);
        }
        // Each round demands a quoted text, so empty parentheses and a trailing comma both end in
        // reason 3.
        for (;;) {
            if (at >= upper_.size() || upper_[at] != '"') return refuse(name, 3, fail);
            // A quote cannot be escaped: the next one ends the value, and blanks or commas before
            // it belong to the value.
            const size_t close = text_.find('"', at + 1);
            if (close == std::string_view::npos) return refuse(name, 4, fail);
            if (values->size() == maxValues) return refuse(name, 5, fail);
            values->emplace_back(text_.substr(at + 1, close - at - 1));
            at = close + 1;
            if (maxValues == 1) return true;
            at = skip(at);
            if (at < upper_.size() && upper_[at] == ',') {
                at = skip(at + 1);
                continue;
            }
            if (at < upper_.size() && upper_[at] == ')') return true;
            return refuse(name, 6, fail);
        }
    }

private:
    size_t skip(size_t at) const {
        while (at < upper_.size() && isBlank(upper_[at])) ++at;
        return at;
    }
    // Returns false so that callers can refuse in one return statement; the option's name becomes
    // the insert of error 452.
    static bool refuse(const char* name, uint64_t reason, Fail* fail) {
        *fail = {452, reason, name, true};
        return false;
    }
    // true with *at behind the "="; false for an absent option (fail
    // untouched) or a missing "=".
    bool findEquals(const char* name, size_t* at, Fail* fail) const {
        const size_t found = upper_.find(name);
        if (found == std::string::npos) return false;
        // Only blanks may stand between the name and its "="; anything else is reason 1, and no
        // later occurrence of the name is tried.
        const size_t eq = skip(found + strlen(name));
        if (eq >= upper_.size() || upper_[eq] != '=') return refuse(name, 1, fail);
        *at = eq + 1;
        return true;
    }

    std::string_view text_;
    std::string upper_;
};

// Options are read in this fixed order, whatever their order in the text, so of several mistakes
// the first in this order is reported. On failure, *o may already be partly filled.
bool readOptions(std::string_view text, Options* o, Fail* fail) {
    OptionParser p(text);
    *fail = {0, 0, {}, false};
    if (!p.number("WINDOW_NUMBER", &o->windowNumber, fail)) return false;
    if (!p.number("WINDOW_SIZE", &o->windowSize, fail)) return false;
    std::vector<std::string> one;
    bool found = false;
    if (!p.texts("WINDOW_SEPARATOR", 1, &one, &found, fail)) return false;
    if (found) o->separator = one[0];
    if (!p.texts("TAGS", 2, &o->tags, &found, fail)) return false;
    // Tags come as a pair or not at all, because Renderer reads tags[1] whenever tags is not
    // empty.
    if (o->tags.size() == 1) {
        *fail = {452, 1, "TAGS", true};
        return false;
    }
    // texts() counts what the vector already holds: without this, a separator read before would
    // make FORMAT fail with reason 5.
    one.clear();
    if (!p.texts("FORMAT", 1, &one, &found, fail)) return false;
    // An empty value counts as no format, which highlightRow takes as plain text.
    if (found && !one[0].empty()) {
        std::string value = leading(one[0], kMaxFormat);
        for (char& c : value)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Any beginning of TEXT or XML will do: "xm" has become "XM" and equals the first two
        // characters of "XML". "TEXTS" fails, since substr yields at most the whole word.
        const bool prefix = value.size() <= 5 && (std::string_view("TEXT").substr(0, value.size()) == value ||
                                                  std::string_view("XML").substr(0, value.size()) == value);
        if (!prefix) {
            *fail = {451, 2, value, true};
            return false;
        }
        // May be a mere "T" or "X"; later code looks at the first letter only.
        o->format = value;
    }
    one.clear();
    if (!p.texts("MODEL_NAME", 1, &one, &o->hasModel, fail)) return false;
    if (o->hasModel) {
        o->model = one[0];
        if (o->model.size() > kMaxModel) {
            *fail = {262, 3, leading(o->model, kMaxInsert), true};
            return false;
        }
    }
    return p.texts("SECTIONS", kMaxSections, &o->sections, &found, fail);
}

// The index the information names, or the empty name, which no index has,
// when it holds none.
std::string informationIndexName(const HostLob* info) {
    // Runs before the information as a whole is checked, so it tests just what it needs: the
    // length covers the name field and a NUL ends the name inside it. Without the NUL, building
    // the string would read on past the field.
    if (info == nullptr || info->length < kNameAt + kNameSize) return {};
    const char* name = info->data + kNameAt;
    return memchr(name, '\0', kNameSize) != nullptr ? std::string(name) : std::string();
}

// The information's names and usable occurrences, when its length covers
// what its count says and both names end inside their fields.
bool readInformation(const HostLob* info, std::string* name, std::string* directory,
                     std::vector<DuvStHighlightOccurrence>* occurrences) {
    // The subtraction below needs at least 392 bytes to stay out of the negative.
    if (info == nullptr || info->length < kEntriesAt) return false;
    const char* d = info->data;
    int32_t count = 0;
    memcpy(&count, d + kCountAt, sizeof count);
    // Dividing the room, rather than multiplying the count, avoids an overflow. A count of 3 needs
    // 392 + 48 = 440 bytes; with 439, 47 / 16 = 2 is less than 3 and the information is refused.
    if (count < 0 || (info->length - kEntriesAt) / kEntrySize < static_cast<uint32_t>(count)) return false;
    const void* nameEnd = memchr(d + kNameAt, '\0', kNameSize);
    const void* dirEnd = memchr(d + kDirectoryAt, '\0', kCountAt - kDirectoryAt);
    if (nameEnd == nullptr || dirEnd == nullptr) return false;
    name->assign(d + kNameAt);
    directory->assign(d + kDirectoryAt);
    // The directory arrives as data with the row and is later opened, so it has to pass
    // TvxPlainAbsolute first.
    if (name->empty() || !TvxPlainAbsolute(directory->data(), directory->size())) return false;
    for (int32_t i = 0; i < count; ++i) {
        const char* e = d + kEntriesAt + kEntrySize * static_cast<size_t>(i);
        DuvStHighlightOccurrence o;
        memcpy(&o.lGroup, e, 4);
        memcpy(&o.lWordNumber, e + 4, 4);
        memcpy(&o.usWordCount, e + 8, 2);
        o.bLevel = static_cast<uint8_t>(e[10]);
        o.bScanRule = static_cast<uint8_t>(e[11]);
        // An occurrence of no words marks nothing. If all are dropped, the row ends as NULL.
        if (o.usWordCount != 0) occurrences->push_back(o);
    }
    return true;
}

// Byte offsets into the document, with exclusive ends: the hit itself and the window around it.
struct Element {
    uint64_t begin, end, windowBegin, windowEnd;
};

// The result text, within the capacity and room for its NUL.
class Writer {
public:
    Writer(HostLob* result, uint64_t capacity) : result_(result), capacity_(capacity) {}
    // Strictly less, since finish() adds a NUL: a capacity of 10 takes 9 bytes of text. put() does
    // not check, so callers ask here first.
    bool fits(uint64_t more) const { return length_ + more < capacity_; }
    void put(const char* p, uint64_t n) {
        memcpy(result_->data + length_, p, n);
        length_ += n;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void finish() {
        result_->data[length_] = '\0';
        result_->length = static_cast<uint32_t>(length_);
    }
    uint64_t length() const { return length_; }

private:
    HostLob* result_;
    uint64_t capacity_;
    uint64_t length_ = 0;
};

// Keeps references to the options and the writer and a pointer to the document, so all three must
// outlive it. Offsets must lie within the document, which highlightRow checks beforehand; whole()
// and windows() merge neighbours in one pass and count on ascending begins.
class Renderer {
public:
    Renderer(const char* doc, uint64_t docLength, const Options& o, Writer& w)
        : doc_(doc), docLength_(docLength), o_(o), w_(w) {}

    // 0, or the reason of a 453.
    uint64_t whole(const std::vector<Element>& hits, uint64_t listCount) {
        const uint64_t tags = tagLength();
        // One check for the worst case, in which no hits merge: 1000 bytes of document, 3 elements
        // and 7 bytes of tags make 1021, so the capacity must be at least 1022. The puts below
        // then need no checks of their own.
        if (!w_.fits(listCount * tags + docLength_)) return 1;
        uint64_t written = 0, pendBegin = 0, pendEnd = 0;
        bool pending = false;
        // The current run waits in pendBegin and pendEnd until a hit starts behind it, so
        // overlapping or touching hits share one pair of tags: 10-15 and 15-20 become 10-20.
        for (const Element& e : hits) {
            if (!pending) {
                w_.put(doc_, e.begin);
                pendBegin = e.begin;
                pendEnd = e.end;
                pending = true;
            } else if (e.begin > pendEnd) {
                tagged(pendBegin, pendEnd);
                w_.put(doc_ + pendEnd, e.begin - pendEnd);
                pendBegin = e.begin;
                pendEnd = e.end;
            } else {
                pendEnd = std::max(pendEnd, e.end);
            }
        }
        if (pending) {
            if (pendEnd > pendBegin) tagged(pendBegin, pendEnd);
            written = pendEnd;
        }
        // Without hits, written is 0 and this copies the whole document.
        w_.put(doc_ + written, docLength_ - written);
        return 0;
    }

    uint64_t hitsOnly(const std::vector<Element>& hits) {
        const uint64_t tags = tagLength();
        int64_t done = 0;
        // Hits are not merged here: overlapping ones are written one by one, and each counts
        // towards windowNumber.
        for (const Element& e : hits) {
            if (done == o_.windowNumber) break;
            if (!w_.fits(e.end - e.begin + tags + o_.separator.size())) return 1;
            if (done > 0) w_.put(o_.separator);
            tagged(e.begin, e.end);
            ++done;
        }
        return 0;
    }

    // One window can take in several hits. With hits 10-15 (window 0-40) and 30-35 (window 20-60),
    // the first window runs from 0 to 40 and marks both, so the second hit opens none of its own.
    // The reasons for overflow are 6 for a separator or text before a hit, 7 for a tagged hit, 5
    // or 9 for the text after the last one.
    uint64_t windows(const std::vector<Element>& hits) {
        size_t i = 0;
        int64_t done = 0;
        uint64_t floor = 0;  // the end of the last window written
        while (i < hits.size() && done < o_.windowNumber) {
            const Element& first = hits[i];
            // Raising the begin to floor keeps text from being shown twice: after a window that
            // ended at 40, a hit 50-55 with window 30-70 starts at 40. The hit itself is never cut
            // off.
            uint64_t begin = std::min(std::max(first.windowBegin, floor), first.begin);
            uint64_t end = std::max(first.windowEnd, first.end);
            // Hits at the start of the window come before the one that opens it.
            while (i > 0 && hits[i - 1].begin >= begin && hits[i - 1].begin >= floor) --i;
            if (done > 0) {
                if (!w_.fits(o_.separator.size())) return 6;
                w_.put(o_.separator);
            }
            uint64_t written = begin, pendBegin = 0, pendEnd = 0;
            bool pending = false;
            for (; i < hits.size() && hits[i].begin < end; ++i) {
                const Element& e = hits[i];
                if (e.begin < written && !pending) continue;
                if (pending && e.begin <= pendEnd) {
                    pendEnd = std::max(pendEnd, e.end);
                } else {
                    if (pending) {
                        if (!w_.fits(pendEnd - pendBegin + tagLength())) return 7;
                        tagged(pendBegin, pendEnd);
                        written = pendEnd;
                    }
                    if (!w_.fits(e.begin - written)) return 6;
                    w_.put(doc_ + written, e.begin - written);
                    pendBegin = e.begin;
                    pendEnd = e.end;
                    pending = true;
                }
                // A hit that crosses the window's end stretches it: with end 40, a hit 38-44 moves
                // it to 44, and a hit starting at 42 still belongs to this window.
                end = std::max(end, pendEnd);
            }
            if (pending) {
                if (!w_.fits(pendEnd - pendBegin + tagLength())) return 7;
                tagged(pendBegin, pendEnd);
                written = pendEnd;
            }
            const uint64_t rest = end > written ? end - written : 0;
            // Reason 5 says that more hits were waiting, 9 that this was the last text to write.
            if (!w_.fits(rest)) return i < hits.size() ? 5 : 9;
            w_.put(doc_ + written, rest);
            floor = std::max(end, written);
            ++done;
        }
        return 0;
    }

private:
    uint64_t tagLength() const { return o_.tags.empty() ? 0 : o_.tags[0].size() + o_.tags[1].size(); }
    void tagged(uint64_t begin, uint64_t end) {
        if (!o_.tags.empty()) w_.put(o_.tags[0]);
        w_.put(doc_ + begin, end - begin);
        if (!o_.tags.empty()) w_.put(o_.tags[1]);
    }

    const char* doc_;
    uint64_t docLength_;
    const Options& o_;
    Writer& w_;
};

// A warning counts as well: anything but TVX_ERROR_NONE.
bool holdsError(const TvxErrorInfo* error) { return error->entries[error->current].kind != TVX_ERROR_NONE; }

void copyError(const TvxError& from, TvxErrorInfo* to) {
    TvxErrorReset(to);
    TvxErrorInitialiseFromOther(&from.ivErrorInfo, to);
}

void setError(const Fail& f, TvxErrorInfo* error) {
    TvxErrorSetTvxError(f.code, kFnHighlight, f.reason, error);
    if (f.hasInsert) TvxErrorAddMsgString(f.insert.c_str(), error);
}

// The index-library handles of one row, released in every case.
struct Handles {
    DuvTyErrorInfoHandle info = nullptr;
    DuvTyContextHandle context = nullptr;
    DuvTyIndexHandle index = nullptr;
    DuvTyHighlighterHandle highlighter = nullptr;
    DuvTyListHandle list = nullptr;
    DuvTyIteratorHandle iterator = nullptr;
    // The iterator goes before its list, and info stays until the last call because trace() still
    // reads the library's error from it. A failed deletion is traced and does not change the row's
    // outcome.
    ~Handles() {
        TvxError local;
        if (iterator != nullptr && duvHandleDeleteIterator(&iterator) != DuvEnReturnCode_Success)
            trace(local, 1);
        if (list != nullptr && duvHandleDeleteList(&list) != DuvEnReturnCode_Success) trace(local, 2);
        if (highlighter != nullptr && duvHandleDeleteHighlighter(&highlighter) != DuvEnReturnCode_Success)
            trace(local, 3);
        TvxUdfDeletePX5Handles(&info, &context, &index, nullptr);
    }
    void trace(TvxError& local, uint64_t reason) {
        TvxErrorSetPX5Error(info, kFnHighlight, reason, &local.ivErrorInfo);
        local.trace(false);
        local.reset();
    }
};

// One row: steps that fail leave their error in the statement's object.
void highlightRow(const HostLob* document, const HostLob* information, const char* options, HostLob* result,
                  int16_t* resultNull, const HostDbInfo* dbinfo, TvxErrorInfo* error) {
    // The length is the capacity on entry, so it is saved before being cleared.
    const uint64_t capacity = result->length;
    result->length = 0;

    // Who may search comes first: a caller who may not learns nothing of
    // what its options and information hold, nor costs their reading.
    HostTextIndexAccess answer;
    if (TvxAskSearchAuthority(informationIndexName(information).c_str(), &answer, error) != 0) return;

    TvxError local;
    TvxDataConverter converter(dbinfo->ccsid, 1208, local);
    if (local.status() != TVX_ERROR_NONE || converter.convertData(strlen(options), options, local) != 0) {
        copyError(local, error);
        return;
    }
    // Points into the converter's buffer, so the converter must live as long as text is used;
    // Options holds copies.
    const std::string_view text(reinterpret_cast<const char*>(converter.getTargetData()),
                                converter.getTargetSize());
    if (text.size() > kMaxOptions) {
        setError({262, 4, leading(text, kMaxInsert), true}, error);
        return;
    }
    Options o;
    Fail fail;
    if (!readOptions(text, &o, &fail)) {
        setError(fail, error);
        return;
    }
    const bool plain = o.format.empty() || o.format[0] == 'T';
    if (plain && o.hasModel) {
        setError({148, 2, "TEXT", true}, error);
        return;
    }

    std::string indexName, indexDirectory;
    std::vector<DuvStHighlightOccurrence> occurrences;
    if (!readInformation(information, &indexName, &indexDirectory, &occurrences)) {
        setError({103, 13, {}, false}, error);
        return;
    }
    // The information names the index and its directory, nothing else.
    const TvxNamedIndex named{nullptr, 0, indexDirectory.c_str(), nullptr, nullptr, nullptr};
    // The answer was obtained for the name in the same field, so authority and opened index belong
    // together.
    if (TvxCheckNamedIndex(indexName.c_str(), named, &answer, error) != 0) return;

    // Stands before the first handle is made, so each return below releases whatever exists by
    // then.
    Handles h;
    // Without this handle there is nothing to read a cause from, hence a fixed error; the later
    // steps pass h.info to handlePx5Error.
    if (duvHandleNewErrorInfo(&h.info) != DuvEnReturnCode_Success) {
        setError({104, 3, {}, false}, error);
        return;
    }
    if (handlePx5Error(duvHandleNewContext(&h.context, h.info), h.info, kFnHighlight, 4, error) != 0) return;
    if (handlePx5Error(duvHandleNewIndex(h.context, indexName.c_str(), indexDirectory.c_str(), &h.index),
                       h.info, kFnHighlight, 5, error) != 0)
        return;
    // A window size of 100 passes 50 and 90, and so does 101; without a size it is 0 and 40.
    if (handlePx5Error(
            duvHandleNewHighlighter(h.index, o.windowSize / 2, o.windowSize / 2 + 40, &h.highlighter), h.info,
            kFnHighlight, 6, error) != 0)
        return;
    for (const std::string& section : o.sections) {
        const DuvEnReturnCode rc = duvHighlighterAddField(h.highlighter, section.c_str());
        // Handled apart from other failures so that the message can name the section.
        if (rc == DuvEnReturnCode_Warning) {
            setError({7, 7, section, true}, error);
            return;
        }
        if (handlePx5Error(rc, h.info, kFnHighlight, 8, error) != 0) return;
    }
    // Comes this late so that wrong options or an index that cannot be opened are reported even
    // for a row without occurrences.
    if (occurrences.empty()) return;

    if (TvxStopWhenCancelled(kFnHighlight, 15, error)) return;
    const char* doc = document->data;
    const uint64_t docLength = document->length;
    // An empty text has nothing to mark: it is its own highlighted text.
    if (docLength == 0) {
        if (capacity > 0) result->data[0] = '\0';
        *resultNull = 0;
        return;
    }
    const DuvEnDocumentFormat format = plain ? DuvEnDocumentFormat_Text : DuvEnDocumentFormat_Xml;
    if (handlePx5Error(duvHighlighterProcessDocument(h.highlighter, doc, docLength, format, 1208,
                                                     o.hasModel ? o.model.c_str() : nullptr,
                                                     occurrences.data(), occurrences.size(), &h.list),
                       h.info, kFnHighlight, 10, error) != 0)
        return;
    uint64_t count = 0;
    if (handlePx5Error(duvListObtainNumberOfElements(h.list, &count), h.info, kFnHighlight, 11, error) != 0)
        return;
    if (count == 0) return;
    if (handlePx5Error(duvHandleNewIterator(h.list, &h.iterator), h.info, kFnHighlight, 12, error) != 0)
        return;

    const bool windowMode = o.windowNumber > 0 && o.windowSize > 0;
    // The count is not 0 here, so a missing first element is an error and not an empty result.
    if (!duvListIteratorSetToFirst(h.iterator)) {
        setError({103, o.windowNumber > 0 && !windowMode ? 2u : 1u, {}, false}, error);
        return;
    }
    std::vector<Element> hits;
    hits.reserve(count);
    do {
        int32_t kind = 0;
        Element e{};
        if (handlePx5Error(duvHighlightElementObtainData(h.iterator, windowMode ? 1 : 0, &kind, &e.begin,
                                                         &e.end, &e.windowBegin, &e.windowEnd),
                           h.info, kFnHighlight, 13, error) != 0)
            return;
        if (kind != kHitKind) continue;
        // An end of 0 means no window end was given; the hit's own end takes its place.
        if (e.windowEnd == 0) e.windowEnd = e.end;
        // Renderer subtracts and copies with these offsets unchecked, so one outside the document
        // would read past its buffer.
        if (e.begin > e.end || e.end > docLength ||
            (windowMode && (e.windowBegin > e.windowEnd || e.windowEnd > docLength))) {
            setError({103, 14, {}, false}, error);
            return;
        }
        hits.push_back(e);
    } while (duvListIteratorSetToNext(h.iterator, 1));

    if (TvxStopWhenCancelled(kFnHighlight, 16, error)) return;
    Writer w(result, capacity);
    Renderer r(doc, docLength, o, w);
    const uint64_t overflow = o.windowNumber == 0 ? r.whole(hits, count)
                              : windowMode        ? r.windows(hits)
                                                  : r.hitsOnly(hits);
    // Part of the text may already be in the buffer; length 0 and an indicator still at -1 keep it
    // from counting as a result.
    if (overflow != 0) {
        result->length = 0;
        setError({453, overflow, {}, false}, error);
        return;
    }
    w.finish();
    *resultNull = 0;
}

}  // namespace

TVXUE_CAPI void TvxHighlight(const HostLob* document, const HostLob* information, const char* options,
                             HostLob* result, const int16_t* /*documentNull*/,
                             const int16_t* /*informationNull*/, const int16_t* /*optionsNull*/,
                             int16_t* resultNull, char* sqlstate, const char* /*functionName*/,
                             const char* /*specificName*/, char* message, HostScratchpad* scratchpad,
                             const HostCallType* callType, const HostDbInfo* dbinfo) {
    *resultNull = -1;
    if (scratchpad == nullptr || dbinfo == nullptr) {
        static const char kAssert[] = "(pDBInfo) && (scratchpad) tvxudfhl";
        hostTraceData(kFnHighlight, 1, 1, sizeof kAssert - 1, kAssert, 0, nullptr);
        return;
    }
    TvxScratchpad* pad = tvxScratchpadRecord(scratchpad);
    // Without a call type the row counts as an ordinary one and relies on the error object of an
    // earlier first call.
    const HostCallType type = callType != nullptr ? *callType : HOST_CALL_SCALAR_NORMAL;
    if (type == HOST_CALL_SCALAR_FINAL) {
        if (pad->error != nullptr && holdsError(pad->error)) TvxDeliverError(pad->error, sqlstate, message);
        TvxDeleteErrorObject(&pad->error);
        return;
    }
    // The first call carries a row too, so it goes on below.
    if (type == HOST_CALL_SCALAR_FIRST) {
        pad->error = TvxNewErrorObject();
        if (pad->error == nullptr) return;
    }
    if (pad->error == nullptr || holdsError(pad->error)) return;
    // A missing argument gives NULL without an error.
    if (document == nullptr || information == nullptr || options == nullptr || result == nullptr) return;
    highlightRow(document, information, options, result, resultNull, dbinfo, pad->error);
}
