/* The condition under construction of a query: the engine's mixed search
 * condition with its operand array, and the operator tree that the
 * caller's postfix sequence of operands and operators builds.
 *
 * Operands are numbered from 1 in the order they were added; each holds
 * the query's own copies of the word, field ranges, field weights or
 * character value it points to. Operators pop the two top entries of the
 * operand stack and push their node; NOT marks the item added last. One
 * slot of every array always stays free: the arrays grow by 10 when the
 * last but one is taken. All arrays come from the library's memory,
 * zero-filled.
 *
 * prepareForSearch writes the expression text from the tree: a group is
 * "( left op right )", an operator " *S " (AND), " +S " (OR), " -S " (AND
 * NOT) or " *5S " (proximity 5), with F for mode 1, P for an AND of mode
 * 2 and S otherwise; a NOT is "!S " (or "!F ") in front of its item, except
 * behind an AND, whose "*" then becomes "-". A tree that does not join
 * every operand into one group is refused (371). */
#ifndef DUV_QC_QUERY_H
#define DUV_QC_QUERY_H

#include <stdint.h>

#include "duvapi.h"

class DuvClContext;
class DuvClFunctionTrace;

class DuvClQcQuery {
public:
    enum : int32_t { INITIAL_CAPACITY = 20, CAPACITY_STEP = 10 };
    enum : uint8_t { KIND_NODE = 0, KIND_OPERAND = 1 };
    enum : uint8_t { NODE_PROXIMITY = 0, NODE_BOOLEAN = 1 };

    struct Item {
        uint8_t ucKind; /* KIND_OPERAND or KIND_NODE */
        int32_t lIndex; /* operand number from 1, node index from 0 */
    };
    struct Node {
        bool fNegated;
        DuvEnOperatorMode enNegationMode;
        uint8_t ucKind; /* NODE_BOOLEAN or NODE_PROXIMITY */
        DuvEnOperator enOperator;
        DuvTySegmentIndicator usDistance;
        DuvEnOperatorMode enMode;
        Item stLeft;
        Item stRight;
    };
    struct NegationMark {
        DuvEnOperatorMode enMode;
        bool fSet;
    };

    /* Code page 34, a mixed condition, no operands. */
    DuvClQcQuery();
    ~DuvClQcQuery();
    DuvClQcQuery(const DuvClQcQuery&) = delete;
    DuvClQcQuery& operator=(const DuvClQcQuery&) = delete;

    /* Grows the operand and node arrays when their last free slot but one
     * is about to be taken. */
    void ensureCapacity();
    /* Copies the condition and what it points to into the next operand. */
    void addWordOperand(const HvkWordCond& stWord);
    void addItemOperand(const HvkItemCond& stItem);
    /* Raises 363 and changes nothing for AND, OR, AND NOT with fewer than
     * two items on the stack and for NOT before any item. Operator codes
     * other than 0 to 3 are taken (and refused by prepareForSearch). */
    void addBooleanOperator(DuvEnOperator enOperator, DuvEnOperatorMode enMode);
    /* Raises 363 and changes nothing with fewer than two items on the stack. */
    void addProximityOperator(DuvTySegmentIndicator usDistance, DuvEnOperatorMode enMode);
    /* Operands, operators, expression text and skip request gone; scope,
     * threshold, mask resolution limit and capacities stay. */
    void empty();

    /* The expression text and, when the context has a skip callback, a new
     * skip request; the operand trace when tracing is on. Raises 371 (no
     * operand, or operands not joined into one group), 363 (an operator
     * code above 2) and 375 (an AND of mode 2 whose right item is negated
     * other than with mode 1); the earlier text then stays. */
    void prepareForSearch(const DuvClContext* pclContext);

    HvkSearchCond& getCondition() { return iv_stCondition; }
    const HvkSearchCond& getCondition() const { return iv_stCondition; }
    const char* getExpression() const { return iv_stCondition.mix_order; }
    int32_t getOperandCount() const { return iv_stCondition.mix_num; }
    int32_t getOperandCapacity() const { return iv_lOperandCapacity; }
    int32_t getNodeCount() const { return iv_lNodeCount; }
    int32_t getNodeCapacity() const { return iv_lNodeCapacity; }
    int32_t getStackDepth() const { return iv_lStackDepth; }
    const Node& getNode(int32_t lIndex) const { return iv_pstNodes[lIndex]; }
    const NegationMark& getNegationMark(int32_t lOperand) const { return iv_pstMarks[lOperand - 1]; }
    const Item& getStackEntry(int32_t lIndex) const { return iv_pstStack[lIndex]; }
    bool isLastOperand() const { return iv_fLastWasOperand; }

private:
    class Writer;

    HvkMixCond& nextOperand(uint8_t ucType);
    void pushOperand();
    void makeNode(uint8_t ucKind, DuvEnOperator enOperator, DuvTySegmentIndicator usDistance,
                  DuvEnOperatorMode enMode);
    void checkTwoItems() const;
    static void releaseOperand(HvkMixCond& stOperand) noexcept;
    void releaseOperands() noexcept;
    void writeNode(Writer& clCursor, int32_t lNode) const;
    void writeOperator(Writer& clCursor, const Node& stNode) const;
    void writeItem(Writer& clCursor, const Item& stItem) const;
    bool isNegated(const Item& stItem, DuvEnOperatorMode& enMode) const;
    void traceOperands(DuvClFunctionTrace& clTrace) const;

    HvkSearchCond iv_stCondition;
    int32_t iv_lOperandCapacity;
    int32_t iv_lStackDepth;
    Node* iv_pstNodes;
    int32_t iv_lNodeCapacity;
    int32_t iv_lNodeCount;
    NegationMark* iv_pstMarks;
    Item* iv_pstStack;
    bool iv_fLastWasOperand;
};

#endif
