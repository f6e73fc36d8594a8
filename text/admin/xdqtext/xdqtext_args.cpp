// The front end's arguments and standard input before its command runs.
#include "xdqtext_args.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Matches the word in either case at the given position, which must be the text's start or follow
// a blank. What comes after the five letters is not checked: the caller passes a position whose
// word ends at a blank or at the opening quote.
bool isUsing(const std::string& text, size_t at) {
    static const char kWord[] = "USING";
    if (at + 5 > text.size() || (at > 0 && !blank(text[at - 1]))) return false;
    for (size_t i = 0; i < 5; ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != kWord[i]) return false;
    return true;
}

// The password's bytes in the command text as the connection clause reads
// it at the text's end: [from, to), empty when the text ends otherwise.
std::pair<size_t, size_t> passwordSpan(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && blank(text[end - 1])) --end;
    if (end == 0) return {0, 0};
    size_t from = 0, before = 0;
    if (text[end - 1] == '"') {
        // The search starts left of the closing quote, so a lone quote is not paired with itself.
        // In USING "a b" the quotes stand at 6 and 10, which gives the span [7, 10).
        const size_t open = end >= 2 ? text.rfind('"', end - 2) : std::string::npos;
        if (open == std::string::npos) return {0, 0};
        from = open + 1;
        before = open;
        while (before > 0 && blank(text[before - 1])) --before;
        return before >= 5 && isUsing(text, before - 5) ? std::make_pair(from, end - 1)
                                                        : std::make_pair(size_t{0}, size_t{0});
    }
    // Unquoted, the last word is the candidate. A text that ends in USING itself gives an empty
    // span, because the word before it is not USING.
    from = end;
    while (from > 0 && !blank(text[from - 1])) --from;
    before = from;
    if (before == 0 || !blank(text[before - 1])) return {0, 0};
    while (before > 0 && blank(text[before - 1])) --before;
    return before >= 5 && isUsing(text, before - 5) ? std::make_pair(from, end)
                                                    : std::make_pair(size_t{0}, size_t{0});
}

// Standard input as a stream that knows how much of it has been read.
class PipeInput : public std::streambuf {
public:
    explicit PipeInput(int fd) : fd_(fd) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        // Adds the used-up buffer before it is replaced. The first call adds 0, and so does a call
        // after end of input, which left the buffer empty.
        consumed_ += egptr() - eback();
        ssize_t n;
        do n = ::read(fd_, buffer_, sizeof buffer_);
        while (n < 0 && errno == EINTR);
        // A read error ends the input just as its real end does.
        if (n <= 0) {
            setg(buffer_, buffer_, buffer_);
            return traits_type::eof();
        }
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }
    pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override {
        // Only the question for the current read position is answered; a real move fails, since a
        // pipe cannot go back.
        if (offset != 0 || way != std::ios_base::cur || (which & std::ios_base::in) == 0)
            return pos_type(off_type(-1));
        // Counts the bytes handed out, not those fetched: 10 taken from a first block of 4096 give
        // 10.
        return pos_type(consumed_ + (gptr() - eback()));
    }

private:
    int fd_;
    off_type consumed_ = 0;
    char buffer_[4096];
};

}  // namespace

std::string xdqtextCommandText(int argc, char** argv) {
    std::string command;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command += ' ';
        command += argv[i];
    }
    return command;
}

// Finds the span in a rebuilt text and maps it back to the words by offset, so a quoted password
// may spread over several words. For the words USING, "a and b", which start at 0, 6 and 9, the
// span [7, 10) overwrites a and b and the result is 2.
size_t xdqtextHidePassword(int argc, char** argv) {
    std::string text = xdqtextCommandText(argc, argv);
    const auto [from, to] = passwordSpan(text);
    size_t hidden = 0;
    size_t at = 0;  // where argv[i] starts in the text
    // An empty span has an end of 0, so the loop does not run.
    for (int i = 1; i < argc && at < to; ++i) {
        const size_t length = std::strlen(argv[i]);
        for (size_t k = 0; k < length; ++k)
            if (at + k >= from && at + k < to) {
                argv[i][k] = '*';
                ++hidden;
            }
        // The extra 1 is the joining blank, which belongs to no word.
        at += length + 1;
    }
    // The copy holds the password too: wiped, as the caller wipes its own.
    explicit_bzero(text.data(), text.size());
    return hidden;
}

std::unique_ptr<std::streambuf> xdqtextPipeInput(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return nullptr;
    return std::make_unique<PipeInput>(fd);
}
