// The fold of repeated operands: the condition text read back into its
// levels (operands joined by operators), each level written again with its
// repeats left out where its operators allow it.
#include "tvxsa_fold.h"

#include <string.h>

#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr std::string_view kOr = " +  ";
constexpr std::string_view kAnd = " *  ";
constexpr std::string_view kNot = " !  ";
constexpr std::string_view kOpen = " ( ";
constexpr std::string_view kClose = " ) ";

// A reader of one condition text. Every reader returns false for what it
// does not know; the fold then leaves the whole text as it was.
class Reader {
public:
    explicit Reader(std::string_view text) : t_(text) {}

    bool whole(std::string* out) { return sequence(out) && at_ == t_.size(); }

private:
    bool startsWith(std::string_view s) const { return t_.substr(at_, s.size()) == s; }

    // A binary operator as the builders write it: a blank, the operator
    // character, a suffix or a blank, a blank.
    bool binaryOperator() const {
        if (t_.size() - at_ < 4 || t_[at_] != ' ' || t_[at_ + 3] != ' ') return false;
        const char c = t_[at_ + 1];
        return c == '+' || c == '*' || c == '-' || c == '#';
    }

    // A term: its text in double quotes (a doubled quote stands for a
    // quote), then its options up to the next blank.
    bool term(std::string* out) {
        const size_t from = at_;
        size_t i = at_ + 1;
        for (;;) {
            if (i >= t_.size()) return false;
            if (t_[i] != '"') {
                ++i;
            } else if (i + 1 < t_.size() && t_[i + 1] == '"') {
                i += 2;
            } else {
                ++i;
                break;
            }
        }
        while (i < t_.size() && t_[i] != ' ') ++i;
        at_ = i;
        out->assign(t_.substr(from, i - from));
        return true;
    }

    // An item condition between grave accents.
    bool item(std::string* out) {
        const size_t end = t_.find('`', at_ + 1);
        if (end == std::string_view::npos) return false;
        out->assign(t_.substr(at_, end + 1 - at_));
        at_ = end + 1;
        return true;
    }

    bool operand(std::string* out, bool* negated) {
        if (at_ >= t_.size()) return false;
        if (startsWith(kOpen)) {
            at_ += kOpen.size();
            std::string inner;
            if (!sequence(&inner) || !startsWith(kClose)) return false;
            at_ += kClose.size();
            out->assign(kOpen);
            *out += inner;
            *out += kClose;
            return true;
        }
        if (startsWith(kNot)) {
            at_ += kNot.size();
            bool inner = false;
            std::string rest;
            if (!operand(&rest, &inner)) return false;
            *negated = true;
            out->assign(kNot);
            *out += rest;
            return true;
        }
        if (t_[at_] == '"') return term(out);
        if (t_[at_] == '`') return item(out);
        return false;
    }

    // Operands and the operators between them up to the end or a closing
    // parenthesis, written again into out.
    bool sequence(std::string* out) {
        std::vector<std::string> operands(1);
        std::vector<std::string_view> operators;
        bool negated = false;
        if (!operand(&operands[0], &negated)) return false;
        while (at_ < t_.size() && !startsWith(kClose)) {
            if (!binaryOperator()) return false;
            operators.push_back(t_.substr(at_, 4));
            at_ += 4;
            operands.emplace_back();
            if (!operand(&operands.back(), &negated)) return false;
        }
        bool uniform = !operators.empty() && !negated && (operators[0] == kOr || operators[0] == kAnd);
        for (std::string_view op : operators) uniform = uniform && op == operators[0];
        out->assign(operands[0]);
        std::unordered_set<std::string_view> kept{operands[0]};
        for (size_t i = 1; i < operands.size(); ++i) {
            if (uniform && !kept.insert(operands[i]).second) continue;
            *out += operators[i - 1];
            *out += operands[i];
        }
        return true;
    }

    std::string_view t_;
    size_t at_ = 0;
};

}  // namespace

size_t tvxsaFoldRepeatedOperands(char* text, size_t length) {
    if (text == nullptr || length == 0) return length;
    try {
        std::string folded;
        Reader reader(std::string_view(text, length));
        if (!reader.whole(&folded) || folded.size() >= length) return length;
        memcpy(text, folded.data(), folded.size());
        text[folded.size()] = '\0';
        return folded.size();
    } catch (const std::bad_alloc&) {
        return length;
    }
}
