// Thesaurus expansion: the dictionary, relation and depth a search argument
// names, the lookup of a term through the thesaurus engine and the term
// written with its related terms as one alternative.
//
// The dictionary's directory is outside input when the argument names it:
// the engine opens files and takes lock files there, so only a directory
// inside the instance directory is accepted.
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "host/host.h"
#include "hvkcnetapi.h"
#include "tvxsa_build.h"
#include "tvxsa_compile.h"

namespace {

// These ids go with the errors set here; the depth setter reports under kFnRelation too.
constexpr uint64_t kFnName = 0x1B000000 | 430;
constexpr uint64_t kFnExpand = 0x1B000000 | 431;
constexpr uint64_t kFnRelation = 0x1B000000 | 432;

// Checked on the UTF-16 term before it is converted. The byte limit below is checked again after
// conversion, because one unit can become several bytes: 40 units of two bytes each pass here but
// make 80 bytes.
constexpr size_t kMaxTermUnits = 64;
constexpr size_t kMaxTermBytes = sizeof(HvkCNETWord::word);
// Applies to the name after its directory has been split off, so a long directory does not count.
constexpr size_t kMaxNameBytes = 255;
constexpr uint8_t kAllRelations = 0xFF;
constexpr char kDefaultName[] = "thessamp";
// Appended directly to the instance directory, so it brings both slashes: "/inst" becomes
// "/inst/xdqext/thes/".
constexpr char kDefaultDirectory[] = "/xdqext/thes/";

// Ties a hostMemAlloc block to hostMemFree, so each return after the allocation gives the block
// back.
struct HostFree {
    void operator()(void* block) const { hostMemFree(block); }
};
using HostBlock = std::unique_ptr<void, HostFree>;

std::u16string copyUnits(const char16_t* text, size_t length) {
    return text == nullptr ? std::u16string() : std::u16string(text, length);
}

// The number text of a numbered relation into userRelation; 164 with the
// reason and the relation text as insert when it is not a number.
uint32_t readRelationNumber(const std::u16string& number, const std::u16string& whole, uint32_t reason,
                            _TVXTLSData* state) {
    // The text is checked before utoi reads it, because utoi takes leading digits and gives 0 for
    // a text without any. The empty text is caught first and gets the same error.
    if (number.empty() || checkNumberValue(number.c_str(), state) != 0) {
        TvxErrorSetTvxError(164, kFnRelation, reason, state->error);
        addUString2MsgString(whole.c_str(), state);
        return 1;
    }
    int failed = 0;
    const int32_t value = utoi(number.c_str(), &failed, kFnRelation, state);
    // utoi fails only when the conversion to UTF-8 fails, and that has already set its error.
    if (failed) return 1;
    state->userRelation = value;
    // The flag makes HVKDS_expandAndWritePhrase ask for this number instead of thesaurusRelations,
    // which keeps its old value meanwhile.
    state->userRelationGiven = 1;
    return 0;
}

// One message serves a name that is too long, a directory that is not accepted, and the engine's
// NAME and OPEN codes. It only sets the error; the caller still has to return failure.
void refuseName(const char* name, _TVXTLSData* state) {
    TvxErrorSetTvxError(179, kFnExpand, 7, state->error);
    TvxErrorAddMsgString(name, state->error);
    TvxErrorAddMsgLong(256, state->error);
}

// The directory a name gives, made absolute (relative to the instance
// directory) and canonical, with a trailing '/'; empty when it lies outside
// the instance directory or holds a control character (a TAB would name a
// second directory to the engine).
std::string directoryInsideInstance(const std::string& given, const char* instance) {
    namespace fs = std::filesystem;
    // An empty result is the refusal here; dictionary() turns it into the message.
    if (instance == nullptr || *instance == '\0') return {};
    for (const char c : given)
        if (static_cast<unsigned char>(c) < 0x20) return {};
    std::error_code ec;
    // Links and ".." are resolved on both sides before comparing. The weak form also accepts a
    // path whose last parts do not exist, and the error_code form reports a failure instead of
    // throwing it.
    const fs::path root = fs::weakly_canonical(fs::path(instance), ec);
    if (ec || !root.is_absolute()) return {};
    fs::path path(given);
    if (path.is_relative()) path = root / path;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (ec) return {};
    // Compared element by element, not as a text prefix: with the root "/home/inst", the path
    // "/home/inst2/x" differs at its third element and is refused, while "/home/inst/x" passes.
    // The root itself passes too.
    auto r = root.begin();
    auto p = resolved.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty last element of a root ending in '/'
        if (p == resolved.end() || *p != *r) return {};
    }
    std::string out = resolved.string();
    // The canonical form usually has no trailing slash, so it is added to give the same shape as
    // the default directory.
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

// The dictionary's name and directory for the compile's thesaurus name.
uint32_t dictionary(std::string* name, std::string* directory, _TVXTLSData* state) {
    // Without a name the default is stored in the state as if it had been set, so later expansions
    // of the compile find it there.
    if (state->thesaurusName == nullptr) {
        char* copy = static_cast<char*>(tvxsaAllocate(sizeof kDefaultName, state));
        if (copy == nullptr) {
            TvxErrorSetTvxError(105, kFnExpand, 3, state->error);
            return 1;
        }
        std::memcpy(copy, kDefaultName, sizeof kDefaultName);
        state->thesaurusName = copy;
    }
    // The split works on a copy. The state keeps the name with its directory, so the next
    // expansion can split it again.
    std::string path(state->thesaurusName);
    // findPathExpression can write the whole path plus a NUL here, which happens when the path
    // ends in a slash.
    std::string dir(path.size() + 1, '\0');
    size_t dirLength = 0;
    findPathExpression(path.data(), dir.data(), &dirLength);
    // The split shortens the text inside the buffer but not the string's own size: "a/b" leaves
    // "b" and a NUL in a string of size 3, which is cut to 1 here.
    path.resize(std::strlen(path.c_str()));
    if (path.size() > kMaxNameBytes) {
        refuseName(path.c_str(), state);
        return 1;
    }
    *name = path;
    if (dirLength == 0) {
        // Tested before the std::string is built from it, which must not be given a null pointer.
        if (state->thesaurusDirectory == nullptr) {
            refuseName(path.c_str(), state);
            return 1;
        }
        *directory = std::string(state->thesaurusDirectory) + kDefaultDirectory;
        return 0;
    }
    *directory = directoryInsideInstance(dir.substr(0, dirLength), state->thesaurusDirectory);
    if (directory->empty()) {
        refuseName(path.c_str(), state);
        return 1;
    }
    return 0;
}

// The term in the database code page into the term record; 248/2 when it
// exceeds the record's 64 bytes.
uint32_t fillTerm(const char16_t* term, size_t units, int masked, HvkCNETWord* word, _TVXTLSData* state) {
    TvxError local;
    std::unique_ptr<TvxDataConverter> converter(
        new (std::nothrow) TvxDataConverter(state->unicodeCcsid, state->databaseCcsid, local));
    if (converter == nullptr) {
        TvxErrorSetTvxError(105, kFnExpand, 1, state->error);
        return 1;
    }
    // The constructor reports through local, so its status is looked at first and a converter that
    // failed to set up is not used.
    if (local.status() != TVX_ERROR_NONE ||
        converter->convertData(units * sizeof(char16_t), reinterpret_cast<const char*>(term), local) != 0) {
        tvxsaCopyError(local, state);
        return 1;
    }
    const size_t bytes = converter->getTargetSize();
    if (bytes > kMaxTermBytes) {
        TvxErrorSetTvxError(248, kFnExpand, 2, state->error);
        TvxErrorAddMsgLong(static_cast<int32_t>(kMaxTermBytes), state->error);
        return 1;
    }
    // No NUL is added: a term of exactly 64 bytes fills the field, and wordLength alone tells
    // where it ends.
    std::memcpy(word->word, converter->getTargetData(), bytes);
    word->wordLength = static_cast<uint16_t>(bytes);
    word->precision = 100;
    // Without masking the two bytes stay zero from the caller's initialization. The single mask
    // character comes first here, while writeMaskInformation writes the multiple one first.
    if (masked && state->mask != nullptr) {
        word->charMask[0] = static_cast<uint8_t>(state->mask->singleMaskChar & 0xFF);
        word->charMask[1] = static_cast<uint8_t>(state->mask->multiMaskChar & 0xFF);
    }
    return 0;
}

// The length of the text picks the writer: " +  " has four bytes, " ( " and " ) " have three.
// Changing the blanks in one of them would send it to the other writer.
uint32_t writeBytes(const char* bytes, int inSections, _TVXTLSData* state) {
    // The operator writer takes four bytes; parentheses go through their own.
    return std::strlen(bytes) == 4 ? HVKDS_writeBooleanOperator(bytes, inSections, state)
                                   : HVKDS_writeParen(bytes, inSections, state);
}

// " ( " term " +  " related ... " ) " into the target streams.
uint32_t writeExpansion(const char16_t* term, size_t units, const HvkCNETReferResult& result, int inSections,
                        _TVXTLSData* state) {
    // The parentheses keep the alternatives together as one operand. With no related terms the
    // result is just the term in parentheses, which is what a lookup that finds nothing gives.
    if (writeBytes(" ( ", inSections, state) != 0) return 1;
    // Masking applies to the term the argument gave; the related terms below are written with 0.
    if (chooseTargetStream(term, units, state->expandMasked, inSections, state) != 0) return 1;
    for (uint32_t i = 0; i < result.count && i < kTvxsaThesaurusTerms; ++i) {
        const HvkCNETReferItem& item = result.items[i];
        if (writeBytes(" +  ", inSections, state) != 0) return 1;
        // Checked inside the loop, so a term without related terms needs no converter.
        if (state->toUnicode == nullptr) {
            TvxErrorSetTvxError(103, kFnExpand, 5, state->error);
            return 1;
        }
        TvxError local;
        // The engine's length is cut to the size of the field it describes, so the conversion
        // never reads past item.term.
        const size_t length = item.termLength < sizeof item.term ? item.termLength : sizeof item.term;
        if (state->toUnicode->convertData(length, item.term, local) != 0) {
            tvxsaCopyError(local, state);
            return 1;
        }
        // The converter's area ends in zero units, so it reads as a text.
        const auto* related = reinterpret_cast<const char16_t*>(state->toUnicode->getTargetData());
        // The target size is in bytes, hence the division to get units.
        const std::u16string copy(related, state->toUnicode->getTargetSize() / sizeof(char16_t));
        if (chooseTargetStream(copy.c_str(), copy.size(), 0, inSections, state) != 0) return 1;
    }
    return writeBytes(" ) ", inSections, state);
}

}  // namespace

// Stores the name in UTF-8, with its directory if it has one; the split and the checks on the
// directory wait until dictionary() runs. On failure the earlier name stays.
uint32_t HVKDS_setThesaurusName(const char16_t* name, size_t length, _TVXTLSData* state) {
    bool blank = true;
    // A null name, a length of 0 and a text of blanks alone all leave blank true and get the same
    // error.
    for (size_t i = 0; name != nullptr && i < length; ++i)
        if (name[i] != u' ') blank = false;
    if (blank) {
        TvxErrorSetTvxError(163, kFnName, 1, state->error);
        return 1;
    }
    size_t bytes = 0;
    const char* utf8 = tvxsaUtf8(name, length, &bytes, kFnName, state);
    if (utf8 == nullptr) return 1;
    char* block = static_cast<char*>(tvxsaAllocate(bytes + 1, state));
    if (block == nullptr) {
        TvxErrorSetTvxError(105, kFnName, 2, state->error);
        return 1;
    }
    std::memcpy(block, utf8, bytes);
    block[bytes] = '\0';
    state->thesaurusName = block;
    return 0;
}

// utoi clamps the value to 32 bits and reads a text without leading digits as 0. If the conversion
// to UTF-8 fails, the earlier depth stays.
uint32_t HVKDS_setThesaurusDepth(const char16_t* number, _TVXTLSData* state) {
    int failed = 0;
    const int32_t value = utoi(number, &failed, kFnRelation, state);
    if (failed) return 1;
    state->thesaurusDepth = value;
    return 0;
}

uint32_t HVKDS_setThesaurusRelation(int kind, const char16_t* number, _TVXTLSData* state) {
    // Cleared before the switch, so a numbered relation from an earlier call does not outlive a
    // new choice, nor a number that is refused.
    state->userRelationGiven = 0;
    // Kinds 1 to 4 set the bits that HVKDS_setThesaurusRelation72 gives to RELATED_TO, SYNONYM_OF,
    // HIGHER_THAN and LOWER_THAN. Another kind leaves the relations as they were.
    switch (kind) {
        case 1:
            state->thesaurusRelations = 0x40;
            return 0;
        case 2:
            state->thesaurusRelations = 0x80;
            return 0;
        case 3:
            state->thesaurusRelations = 0x20;
            return 0;
        case 4:
            state->thesaurusRelations = 0x10;
            return 0;
        case 5: {
            // A null number becomes the empty text, which readRelationNumber refuses with its own
            // error.
            const std::u16string text = number == nullptr ? std::u16string() : std::u16string(number);
            return readRelationNumber(text, text, 1, state);
        }
        default:
            return 0;
    }
}

uint32_t HVKDS_setThesaurusRelation72(const char16_t* text, size_t length, _TVXTLSData* state) {
    const std::u16string whole = copyUnits(text, length);
    // One byte per unit, so a position in upper is the same position in whole; the number is later
    // cut from whole by that position.
    std::string upper(whole.size(), '\0');
    for (size_t i = 0; i < whole.size(); ++i) {
        const auto c = static_cast<char>(whole[i] & 0xFF);
        upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    // No name is a prefix of another, so the order of the table does not matter.
    static const struct {
        const char* name;
        uint8_t set;
    } kNames[] = {{"SYNONYM_OF", 0x80}, {"RELATED_TO", 0x40}, {"HIGHER_THAN", 0x20}, {"LOWER_THAN", 0x10}};
    for (const auto& n : kNames) {
        // Only the start of the text is compared: what follows the name is ignored, and a text
        // shorter than the name does not match.
        if (upper.compare(0, std::strlen(n.name), n.name) == 0) {
            state->thesaurusRelations = n.set;
            state->userRelationGiven = 0;
            return 0;
        }
    }
    constexpr char kNumbered[] = ":RELATION";
    if (upper.compare(0, sizeof kNumbered - 1, kNumbered) == 0) {
        // For ":RELATION 12" the search starts at 9, skips one blank and takes "12" from 10 on.
        size_t at = sizeof kNumbered - 1;
        while (at < whole.size() && whole[at] == u' ') ++at;
        return readRelationNumber(whole.substr(at), whole, 2, state);
    }
    TvxErrorSetTvxError(164, kFnRelation, 3, state->error);
    addUString2MsgString(whole.c_str(), state);
    return 1;
}

// 0xFF holds the four bits of the named relations and the four below them.
uint32_t HVKDS_setThesaurusRelation_All(_TVXTLSData* state) {
    state->thesaurusRelations = kAllRelations;
    state->userRelationGiven = 0;
    return 0;
}

// Splits at the last slash, in place: "thes/my/cars" leaves "cars" in path and "thes/my/" with
// length 8 in directory. Without a slash the directory buffer is not written, so the caller must
// go by the length. The buffer needs room for the path and a NUL.
uint32_t findPathExpression(char* path, char* directory, size_t* length) {
    *length = 0;
    char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return 0;
    const size_t n = static_cast<size_t>(slash - path) + 1;
    std::memcpy(directory, path, n);
    directory[n] = '\0';
    *length = n;
    const size_t rest = std::strlen(slash + 1);
    // Source and target overlap, hence memmove. It overwrites the directory part, which must have
    // been copied out before.
    std::memmove(path, slash + 1, rest + 1);
    return 0;
}

uint32_t HVKDS_expandAndWritePhrase(const char16_t* term, size_t length, int masked, int inSections,
                                    _TVXTLSData* state) {
    (void)length;  // the term is NUL-terminated; escapes may have shortened it
    if (state->costFunctionCall) {
        TvxErrorSetTvxError(103, kFnExpand, 1, state->error);
        return 1;
    }
    const size_t units = utf16_strlen(term);
    if (units > kMaxTermUnits) {
        TvxErrorSetTvxError(248, kFnExpand, 2, state->error);
        TvxErrorAddMsgLong(static_cast<int32_t>(kMaxTermUnits), state->error);
        return 1;
    }
    // Only ever switched on here, so a mark set earlier for this phrase holds; it is cleared once
    // the expansion is done.
    if (masked == 1) state->expandMasked = 1;
    std::string name;
    std::string directory;
    if (dictionary(&name, &directory, state) != 0) return 1;

    HvkCNETWord word{};
    if (fillTerm(term, units, state->expandMasked, &word, state) != 0) return 1;
    // Declared outside the branch because the request keeps a pointer to it until the engine has
    // been called.
    HvkCNETUserRelation numbered{};
    HvkCNETReferParm request{};
    if (state->userRelationGiven) {
        numbered.relClass = 5;
        numbered.relNumber = static_cast<uint8_t>(state->userRelation & 0xFF);
        request.userRelations = 0xFF;
        request.relationCount = 1;
        request.relationList = &numbered;
    } else {
        request.relations = state->thesaurusRelations;
    }
    // The same constant sizes the item array below, so the engine is not asked for more terms than
    // fit.
    request.maxTerms = static_cast<int32_t>(kTvxsaThesaurusTerms);
    request.maxDepth = state->thesaurusDepth;
    request.minStrength = 100;

    HostBlock items(hostMemAlloc(kTvxsaThesaurusTerms * sizeof(HvkCNETReferItem), __FILE__, __LINE__));
    if (items == nullptr) {
        TvxErrorSetTvxError(105, kFnExpand, 1, state->error);
        return 1;
    }
    std::memset(items.get(), 0, kTvxsaThesaurusTerms * sizeof(HvkCNETReferItem));
    HvkCNETReferResult result{};
    result.items = static_cast<HvkCNETReferItem*>(items.get());
    // The early returns lie above this point, so they have no cursor to release.
    HvkCNETCursor* lookup = nullptr;
    HvkCNETStatus status{};
    hvkCNETrefer(&lookup, name.c_str(), directory.c_str(), &word, &request, 0, &result, &status);

    uint32_t rc = 0;
    switch (status.retcode) {
        case 0:
        // A term the dictionary does not know is no error: the search goes on with the term alone.
        case HVK_CNET_RC_NOT_FOUND:
            rc = writeExpansion(term, units, result, inSections, state);
            break;
        case HVK_CNET_RC_NAME:
        case HVK_CNET_RC_OPEN:
            refuseName(name.c_str(), state);
            rc = 1;
            break;
        case HVK_CNET_RC_NO_DICTIONARY:
            TvxErrorSetTvxError(180, kFnExpand, 6, state->error);
            TvxErrorAddMsgString(name.c_str(), state->error);
            rc = 1;
            break;
        default:
            TvxErrorSetCNETError(&status, kFnExpand, 8, state->error);
            rc = 1;
            break;
    }
    // The marks and options belong to one phrase and are reset whether the expansion succeeded or
    // not, so that they do not reach the next one.
    state->expandPending = 'N';
    initOptions(state);
    state->expandMasked = 0;

    // Released whatever the lookup or the writing did.
    HvkCNETStatus released{};
    hvkCNETrefer_Release(&lookup, &released);
    // An error of the release is reported only when nothing failed before, so the first error is
    // the one the caller sees.
    if (released.retcode != 0 && released.retcode != HVK_CNET_RC_NOT_FOUND && rc == 0) {
        TvxErrorSetCNETError(&released, kFnExpand, 9, state->error);
        rc = 1;
    }
    return rc;
}
