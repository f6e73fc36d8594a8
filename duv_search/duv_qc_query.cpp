// The condition under construction of a query and its expression text.
#define DUV_SOURCE "duv_search/duv_qc_query"

#include "duv_qc_query.h"

#include <string.h>

#include "duv_context.h"
#include "duv_exception.h"
#include "duv_memory.h"
#include "duv_trace.h"

namespace {

// An array of llCount entries set up by memset and not by constructors, so all-zero bytes must be
// a usable T. A count of 0 still allocates one byte.
template <class T>
T* zeroedArray(int64_t llCount) {
    const size_t ulBytes = static_cast<size_t>(llCount) * sizeof(T);
    void* pv = duvAllocate(ulBytes == 0 ? 1 : ulBytes);
    memset(pv, 0, ulBytes == 0 ? 1 : ulBytes);
    return static_cast<T*>(pv);
}

// A new zeroed array of the new capacity holding the first llUsed entries.
template <class T>
T* grown(T* pOld, int64_t llUsed, int64_t llCapacity) {
    T* pNew = zeroedArray<T>(llCapacity);
    if (llUsed > 0) memcpy(static_cast<void*>(pNew), pOld, static_cast<size_t>(llUsed) * sizeof(T));
    return pNew;
}

// For 0 bytes the result is still an allocated byte and pv is not read, so pv may be null.
// Otherwise no zero byte is added: the length has to travel with the copy.
char* copyBytes(const void* pv, size_t ulBytes) {
    char* pch = zeroedArray<char>(static_cast<int64_t>(ulBytes));
    if (ulBytes > 0) memcpy(pch, pv, ulBytes);
    return pch;
}

[[noreturn]] void refuse(DuvEnReasonCode enReason, const char* pszText, const char* pszOrigin) {
    DuvClException clException(enReason, pszText);
    duvThrow(clException, pszOrigin);
}

// For NOT and proximity, where every mode other than 1 is written S; the P of mode 2 exists only
// in writeOperator.
char modeLetter(DuvEnOperatorMode enMode) { return enMode == 1 ? 'F' : 'S'; }

// The longest texts of an operand reference and of one node.
const int64_t s_llOperandRoom = 3 + 10;      // "!S " and a number
// The longest operator text is a proximity one, 9 characters against 4 for a Boolean one, so a
// node adds at most 3 + 2 + 9 + 2 = 16.
const int64_t s_llNodeRoom = 3 + 2 + 9 + 2;  // "!S ", "( ", " *65535S ", " )"

}  // namespace

// The expression being written: a buffer sized for the whole text.
class DuvClQcQuery::Writer {
public:
    // put() checks no bounds, so llRoom must cover the whole text and a zero byte. As the buffer
    // starts zeroed, the text stays terminated while it grows.
    explicit Writer(int64_t llRoom) : iv_pchText(zeroedArray<char>(llRoom)), iv_llLength(0) {}
    ~Writer() { ZolClMemoryManager::free(iv_pchText); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void put(const char* psz) {
        const size_t ul = strlen(psz);
        memcpy(iv_pchText + iv_llLength, psz, ul);
        iv_llLength += static_cast<int64_t>(ul);
    }
    void put(char ch) { iv_pchText[iv_llLength++] = ch; }
    // Takes digits from the low end and then turns them round: 120 gives 0, 2, 1 in rev and "120"
    // in sz. The loop runs once for 0, giving "0"; ll must not be negative.
    void number(int64_t ll) {
        char sz[24];
        int i = 0;
        char rev[24];
        do {
            rev[i++] = static_cast<char>('0' + ll % 10);
            ll /= 10;
        } while (ll > 0);
        for (int j = 0; j < i; ++j) sz[j] = rev[i - 1 - j];
        sz[i] = 0;
        put(sz);
    }
    /* The NOT text in front of an item; behind an AND its "*" turns into
     * the AND NOT "-" instead. */
    void negation(DuvEnOperatorMode enMode) {
        // Behind an AND the text ends in " *S ", so its star is 3 from the end: "( 1 *S " becomes
        // "( 1 -F " for mode 1 and "( 1 -S " for another mode, which keeps the AND's letter. A
        // proximity text such as " *5S " has a digit at that place and takes the "!" form. The
        // length test keeps the index inside the text near its start.
        if (iv_llLength > 4 && iv_pchText[iv_llLength - 3] == '*') {
            iv_pchText[iv_llLength - 3] = '-';
            if (enMode == 1) iv_pchText[iv_llLength - 2] = 'F';
            return;
        }
        put('!');
        put(modeLetter(enMode));
        put(' ');
    }
    // The caller owns the text from here on; the null keeps the destructor from freeing it.
    char* release() {
        char* pch = iv_pchText;
        iv_pchText = nullptr;
        return pch;
    }
    const char* text() const { return iv_pchText; }

private:
    char* iv_pchText;
    int64_t iv_llLength;
};

DuvClQcQuery::DuvClQcQuery()
    : iv_stCondition{},
      iv_lOperandCapacity(INITIAL_CAPACITY),
      iv_lStackDepth(0),
      iv_pstNodes(nullptr),
      iv_lNodeCapacity(INITIAL_CAPACITY),
      iv_lNodeCount(0),
      iv_pstMarks(nullptr),
      iv_pstStack(nullptr),
      iv_fLastWasOperand(false) {
    // A throwing constructor runs no destructor, so the first three arrays have owners until the
    // last allocation has succeeded.
    DuvTyOwned<HvkMixCond> operands(zeroedArray<HvkMixCond>(INITIAL_CAPACITY));
    DuvTyOwned<Node> nodes(zeroedArray<Node>(INITIAL_CAPACITY));
    DuvTyOwned<NegationMark> marks(zeroedArray<NegationMark>(INITIAL_CAPACITY));
    iv_pstStack = zeroedArray<Item>(INITIAL_CAPACITY);
    iv_stCondition.mix = operands.release();
    iv_pstNodes = nodes.release();
    iv_pstMarks = marks.release();
    iv_stCondition.codepage = 34;
    iv_stCondition.kind = HVK_COND_MIXED;
}

DuvClQcQuery::~DuvClQcQuery() {
    // Comes first, as it reaches the operands' own copies through the mix array freed next.
    releaseOperands();
    ZolClMemoryManager::free(iv_stCondition.mix);
    ZolClMemoryManager::free(const_cast<char*>(iv_stCondition.mix_order));
    ZolClMemoryManager::free(iv_stCondition.skip_callback);
    ZolClMemoryManager::free(iv_pstNodes);
    ZolClMemoryManager::free(iv_pstMarks);
    ZolClMemoryManager::free(iv_pstStack);
}

// Makes room for one more operand and one more node. Callers add at most one of them per call,
// which is why comparing for equality is enough. The stack shares the operand capacity, since it
// never holds more items than there are operands.
void DuvClQcQuery::ensureCapacity() {
    if (iv_lOperandCapacity - 1 == iv_stCondition.mix_num) {
        const int32_t lCapacity = iv_lOperandCapacity + CAPACITY_STEP;
        const int32_t lUsed = iv_stCondition.mix_num;
        DuvTyOwned<HvkMixCond> operands(grown(iv_stCondition.mix, lUsed, lCapacity));
        DuvTyOwned<NegationMark> marks(grown(iv_pstMarks, lUsed, lCapacity));
        // The last allocation, so it needs no owner; the operand members are replaced only after
        // it, and a failure leaves them as they were.
        Item* pstStack = grown(iv_pstStack, iv_lStackDepth, lCapacity);
        // Only the old array goes: its entries were copied byte for byte, so the new ones now own
        // the words and values they point to.
        ZolClMemoryManager::free(iv_stCondition.mix);
        ZolClMemoryManager::free(iv_pstMarks);
        ZolClMemoryManager::free(iv_pstStack);
        iv_stCondition.mix = operands.release();
        iv_pstMarks = marks.release();
        iv_pstStack = pstStack;
        iv_lOperandCapacity = lCapacity;
    }
    if (iv_lNodeCapacity - 1 == iv_lNodeCount) {
        const int32_t lCapacity = iv_lNodeCapacity + CAPACITY_STEP;
        Node* pstNodes = grown(iv_pstNodes, iv_lNodeCount, lCapacity);
        ZolClMemoryManager::free(iv_pstNodes);
        iv_pstNodes = pstNodes;
        iv_lNodeCapacity = lCapacity;
    }
}

// Clears the next free slot but does not count it; pushOperand does that once the slot is filled.
HvkMixCond& DuvClQcQuery::nextOperand(uint8_t ucType) {
    HvkMixCond& stOperand = iv_stCondition.mix[iv_stCondition.mix_num];
    memset(static_cast<void*>(&stOperand), 0, sizeof stOperand);
    stOperand.mix_type = ucType;
    return stOperand;
}

void DuvClQcQuery::pushOperand() {
    iv_fLastWasOperand = true;
    // An operand is known by its number from 1, the one the expression text shows, and a node by
    // its index from 0. Hence the - 1 wherever an operand's mark is read.
    iv_pstStack[iv_lStackDepth++] = Item{KIND_OPERAND, iv_stCondition.mix_num + 1};
    ++iv_stCondition.mix_num;
}

void DuvClQcQuery::addWordOperand(const HvkWordCond& stWord) {
    ensureCapacity();
    // The copies are made before the slot is written, so that a failed
    // allocation leaves the query as it was.
    DuvTyOwned<char> word(copyBytes(stWord.wordp, stWord.wordp != nullptr ? stWord.wordlen : 0));
    // With a range array fld_number is the number of its entries; without one it is a plain field
    // number.
    DuvTyOwned<char> ranges;
    if (stWord.pFieldRange != nullptr)
        ranges.reset(copyBytes(stWord.pFieldRange, stWord.fld_number * sizeof(HvkFieldRange)));
    DuvTyOwned<char> weights;
    if (stWord.pFieldWeight != nullptr && stWord.weight > 0)
        weights.reset(
            copyBytes(stWord.pFieldWeight, static_cast<size_t>(stWord.weight) * sizeof(HvkFieldWeight)));
    HvkMixCond& stOperand = nextOperand(1);
    // This copies the caller's pointers too; the next lines replace them with the copies made
    // above, which releaseOperand frees.
    stOperand.elem.word = stWord;
    stOperand.elem.word.wordp = word.release();
    stOperand.elem.word.pFieldRange = reinterpret_cast<HvkFieldRange*>(ranges.release());
    stOperand.elem.word.pFieldWeight = reinterpret_cast<HvkFieldWeight*>(weights.release());
    pushOperand();
}

void DuvClQcQuery::addItemOperand(const HvkItemCond& stItem) {
    ensureCapacity();
    DuvTyOwned<char> value;
    if (stItem.char_ptr != nullptr) value.reset(copyBytes(stItem.char_ptr, stItem.char_len));
    HvkMixCond& stOperand = nextOperand(2);
    stOperand.elem.item = stItem;
    stOperand.elem.item.char_ptr = value.release();
    pushOperand();
}

void DuvClQcQuery::checkTwoItems() const {
    if (iv_lStackDepth < 2)
        refuse(DuvEnReasonCode_Invalid_operator, "An operator needs two items before it", DUV_HERE);
}

void DuvClQcQuery::makeNode(uint8_t ucKind, DuvEnOperator enOperator, DuvTySegmentIndicator usDistance,
                            DuvEnOperatorMode enMode) {
    // May move the node array, so the reference is taken only afterwards.
    ensureCapacity();
    Node& stNode = iv_pstNodes[iv_lNodeCount];
    stNode = Node{};
    stNode.ucKind = ucKind;
    stNode.enOperator = enOperator;
    stNode.usDistance = usDistance;
    stNode.enMode = enMode;
    // Items come before their operator, so the top one is the right side: operands 1 and 2
    // followed by an AND give 1 as left and 2 as right.
    stNode.stRight = iv_pstStack[iv_lStackDepth - 1];
    stNode.stLeft = iv_pstStack[iv_lStackDepth - 2];
    iv_lStackDepth -= 2;
    // The node takes the left item's place and the right one's is cleared: of 3 items the upper 2
    // are joined, the depth falls to 1, and with the node it is 2.
    iv_pstStack[iv_lStackDepth + 1] = Item{};
    iv_pstStack[iv_lStackDepth++] = Item{KIND_NODE, iv_lNodeCount};
    iv_fLastWasOperand = false;
    ++iv_lNodeCount;
}

// NOT makes no node; it marks the item added last, which is on top of the stack. Operand 1,
// operand 2, AND, NOT thus negates the whole AND, "!S ( 1 *S 2 )", while NOT right after operand 2
// negates only that operand. A second NOT on one item replaces the mode and does not undo the
// first.
void DuvClQcQuery::addBooleanOperator(DuvEnOperator enOperator, DuvEnOperatorMode enMode) {
    if (enOperator == DuvEnOperator_Not) {
        if (iv_fLastWasOperand) {
            ensureCapacity();
            iv_pstMarks[iv_stCondition.mix_num - 1] = NegationMark{enMode, true};
        } else if (iv_lNodeCount > 0) {
            ensureCapacity();
            iv_pstNodes[iv_lNodeCount - 1].fNegated = true;
            iv_pstNodes[iv_lNodeCount - 1].enNegationMode = enMode;
        } else {
            refuse(DuvEnReasonCode_Invalid_operator, "NOT needs an item before it", DUV_HERE);
        }
        return;
    }
    checkTwoItems();
    makeNode(NODE_BOOLEAN, enOperator, 0, enMode);
}

void DuvClQcQuery::addProximityOperator(DuvTySegmentIndicator usDistance, DuvEnOperatorMode enMode) {
    checkTwoItems();
    // The AND is only a filler: writeOperator goes by the node's kind and writes the distance
    // instead.
    makeNode(NODE_PROXIMITY, DuvEnOperator_And, usDistance, enMode);
}

void DuvClQcQuery::releaseOperand(HvkMixCond& stOperand) noexcept {
    if (stOperand.mix_type == 1) {
        ZolClMemoryManager::free(const_cast<char*>(stOperand.elem.word.wordp));
        ZolClMemoryManager::free(stOperand.elem.word.pFieldRange);
        ZolClMemoryManager::free(stOperand.elem.word.pFieldWeight);
    } else {
        ZolClMemoryManager::free(const_cast<char*>(stOperand.elem.item.char_ptr));
    }
    memset(static_cast<void*>(&stOperand), 0, sizeof stOperand);
}

void DuvClQcQuery::releaseOperands() noexcept {
    for (int32_t i = 0; i < iv_stCondition.mix_num; ++i) releaseOperand(iv_stCondition.mix[i]);
}

// Makes the query ready for new operands, keeping the arrays at their size. Code page, kind and
// the masked word limit of the condition stay as they are.
void DuvClQcQuery::empty() {
    iv_fLastWasOperand = false;
    const size_t ulUsed = static_cast<size_t>(iv_stCondition.mix_num);
    memset(static_cast<void*>(iv_pstStack), 0, ulUsed * sizeof(Item));
    // Needed because a new operand does not reset its mark: an old one would negate the operand
    // that takes the slot next.
    memset(static_cast<void*>(iv_pstMarks), 0, ulUsed * sizeof(NegationMark));
    // Must run before mix_num is set to 0, which is the count it goes by.
    releaseOperands();
    memset(static_cast<void*>(iv_pstNodes), 0, static_cast<size_t>(iv_lNodeCount) * sizeof(Node));
    iv_stCondition.mix_num = 0;
    iv_lNodeCount = 0;
    iv_lStackDepth = 0;
    ZolClMemoryManager::free(const_cast<char*>(iv_stCondition.mix_order));
    iv_stCondition.mix_order = nullptr;
    ZolClMemoryManager::free(iv_stCondition.skip_callback);
    iv_stCondition.skip_callback = nullptr;
}

bool DuvClQcQuery::isNegated(const Item& stItem, DuvEnOperatorMode& enMode) const {
    if (stItem.ucKind == KIND_OPERAND) {
        const NegationMark& stMark = iv_pstMarks[stItem.lIndex - 1];
        enMode = stMark.enMode;
        return stMark.fSet;
    }
    const Node& stNode = iv_pstNodes[stItem.lIndex];
    enMode = stNode.enNegationMode;
    return stNode.fNegated;
}

void DuvClQcQuery::writeItem(Writer& clCursor, const Item& stItem) const {
    // writeItem and writeNode call each other down the tree. An item hangs on one node only, so
    // its text appears once, as the room reckoned in prepareForSearch assumes.
    if (stItem.ucKind != KIND_OPERAND) {
        writeNode(clCursor, stItem.lIndex);
        return;
    }
    const NegationMark& stMark = iv_pstMarks[stItem.lIndex - 1];
    if (stMark.fSet) clCursor.negation(stMark.enMode);
    clCursor.number(stItem.lIndex);
}

void DuvClQcQuery::writeNode(Writer& clCursor, int32_t lNode) const {
    const Node& stNode = iv_pstNodes[lNode];
    if (stNode.fNegated) clCursor.negation(stNode.enNegationMode);
    clCursor.put("( ");
    writeItem(clCursor, stNode.stLeft);
    writeOperator(clCursor, stNode);
    writeItem(clCursor, stNode.stRight);
    clCursor.put(" )");
}

void DuvClQcQuery::writeOperator(Writer& clCursor, const Node& stNode) const {
    if (stNode.ucKind != NODE_BOOLEAN) {
        clCursor.put(" *");
        clCursor.number(stNode.usDistance);
        clCursor.put(modeLetter(stNode.enMode));
        clCursor.put(' ');
        return;
    }
    static const char s_achOperators[] = {'*', '+', '-'};
    if (stNode.enOperator < 0 || stNode.enOperator > DuvEnOperator_AndNot)
        refuse(DuvEnReasonCode_Invalid_operator, "Invalid Boolean operator code", DUV_HERE);
    // Negation mode 1 is let through because negation() then overwrites the P with F; for other
    // modes the P would stay.
    DuvEnOperatorMode enNegation = 0;
    // The engine refuses " -P ", which a negated right item would make of
    // an AND of mode 2.
    if (stNode.enOperator == DuvEnOperator_And && stNode.enMode == 2 &&
        isNegated(stNode.stRight, enNegation) && enNegation != 1)
        refuse(DuvEnReasonCode_Invalid_usage_of_operator_mode,
               "An AND of mode 2 takes a negated right item only with negation mode 1", DUV_HERE);
    clCursor.put(' ');
    clCursor.put(s_achOperators[stNode.enOperator]);
    clCursor.put(stNode.enMode == 1 ? 'F' : stNode.enMode == 2 ? 'P' : 'S');
    clCursor.put(' ');
}

void DuvClQcQuery::prepareForSearch(const DuvClContext* pclContext) {
    DuvClFunctionTrace clTrace(DUV_HERE, ZOL_TRACE_DETAIL_LOW, DUV_COMP_QUERY);
    const int32_t lOperands = iv_stCondition.mix_num;
    // Each operand adds one item to the stack and each node puts one in place of two, so 3
    // operands and 2 nodes leave depth 1. A deeper stack means unjoined operands.
    if (lOperands == 0 || (lOperands > 1 && (iv_lNodeCount == 0 || iv_lStackDepth != 1))) {
        clTrace.disarm();
        DuvClException clException(DuvEnReasonCode_Empty_query,
                                   lOperands == 0 ? "The query has no operand"
                                                  : "The operators do not join every operand of the query");
        duvThrow(clException, DUV_ORIGIN("duv_search/duv_qc_hvk_wrapper", __LINE__));
    }
    // 2 operands and 1 node give 2 * 13 + 16 + 8 = 50. The 8 holds the zero byte and, for a lone
    // operand, its brackets.
    Writer clCursor(lOperands * s_llOperandRoom + static_cast<int64_t>(iv_lNodeCount) * s_llNodeRoom + 8);
    if (lOperands == 1) {
        clCursor.put("( ");
        writeItem(clCursor, Item{KIND_OPERAND, 1});
        clCursor.put(" )");
    } else {
        // The node made last is the root: at depth 1 nothing lies beside it.
        writeNode(clCursor, iv_lNodeCount - 1);
    }
    // Replaces the text of an earlier call. If the writing above throws, the old text stays and
    // the Writer frees the partial one.
    ZolClMemoryManager::free(const_cast<char*>(iv_stCondition.mix_order));
    iv_stCondition.mix_order = clCursor.release();

    if (pclContext != nullptr && pclContext->getSkipDocumentSetCallback() != nullptr) {
        HvkSkipCallback* pstSkip = zeroedArray<HvkSkipCallback>(1);
        pstSkip->cb_func = pclContext->getSkipDocumentSetCallback();
        pstSkip->cb_flags = 1;
        pstSkip->cb_data = pclContext->getSkipDocumentSetUserData();
        ZolClMemoryManager::free(iv_stCondition.skip_callback);
        iv_stCondition.skip_callback = pstSkip;
    }
    if (clTrace.isOn()) traceOperands(clTrace);
}

void DuvClQcQuery::traceOperands(DuvClFunctionTrace& clTrace) const {
    clTrace.string("Query operand string: ", iv_stCondition.mix_order);
    clTrace.i32("Masked word resolution limit: ", iv_stCondition.retrieve_limit);
    for (int32_t i = 0; i < iv_stCondition.mix_num; ++i) {
        const HvkMixCond& stOperand = iv_stCondition.mix[i];
        clTrace.i32("operand number:", i + 1);
        if (stOperand.mix_type != 1) {
            const HvkItemCond& stItem = stOperand.elem.item;
            clTrace.bytes("query type: ", &stItem.item_type, 1);
            clTrace.i16("field number: ", stItem.item_number);
            if (stItem.item_type == 'N') {
                clTrace.dbl("minimum value: ", stItem.num_min_value);
                clTrace.bytes("minimum comparison: ", &stItem.num_min_equal, 1);
                clTrace.dbl("maximum value: ", stItem.num_max_value);
                clTrace.bytes("maximum comparison: ", &stItem.num_max_equal, 1);
            } else {
                clTrace.i16("string value length: ", static_cast<int16_t>(stItem.char_len));
                clTrace.bytes("string value: ", stItem.char_ptr, stItem.char_len);
                clTrace.bytes("masks: ", stItem.char_mask, 2);
                clTrace.bytes("case sensitive: ", &stItem.char_casesens, 1);
            }
            continue;
        }
        const HvkWordCond& stWord = stOperand.elem.word;
        clTrace.bytes("korean boundary: ", &stWord.start_option, 1);
        clTrace.bytes("case sensitive: ", &stWord.casesens, 1);
        clTrace.data("stemming: ", ZOL_TRACE_W8, &stWord.stemming, 1);
        clTrace.bytes("word string: ", stWord.wordp, stWord.wordlen);
        clTrace.i16("word length: ", static_cast<int16_t>(stWord.wordlen));
        clTrace.i16("precision: ", static_cast<int16_t>(stWord.precision));
        if (stWord.pFieldRange != nullptr) {
            clTrace.w16("field count: ", stWord.fld_number);
            for (uint16_t j = 0; j < stWord.fld_number; ++j) {
                clTrace.w16("start field number: ", stWord.pFieldRange[j].fld_start_num);
                clTrace.w16("end field number: ", stWord.pFieldRange[j].fld_end_num);
            }
        } else {
            clTrace.w16("field number: ", stWord.fld_number);
        }
        clTrace.bytes("masks: ", stWord.mask, 2);
        // With a weight array, weight is the number of its entries; without one it is the term's
        // own weight.
        if (stWord.pFieldWeight != nullptr) {
            clTrace.i16("field weight count: ", stWord.weight);
            for (int16_t j = 0; j < stWord.weight; ++j) {
                clTrace.w16("start field number: ", stWord.pFieldWeight[j].fld_start_num);
                clTrace.w16("end field number: ", stWord.pFieldWeight[j].fld_end_num);
                clTrace.i16("field weight:", stWord.pFieldWeight[j].weight);
            }
        } else {
            clTrace.i16("term weight: ", stWord.weight);
        }
        clTrace.i32("prefer mask: ", static_cast<int32_t>(stWord.search_flag));
    }
}
