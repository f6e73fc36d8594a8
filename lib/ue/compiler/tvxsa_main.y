/* The main search-argument grammar (yyparse): a pure LALR(1) parser over
 * the compile state, fed by yylex. Every action calls its builders in
 * order and aborts the parse as soon as one fails (the builder has written
 * the error); a syntax error unwinds to the start state, whose only error
 * rule aborts, so no argument with a syntax error is partly accepted.
 *
 * The parse stack holds 200 entries and never grows: 196 nested pairs of
 * parentheses compile, 197 exhaust it ("memory exhausted", result 2). A
 * list in parentheses grows to the left, as an OR chain does, so its
 * length takes no stack.
 *
 * A term of a thesaurus invocation is written by its text literal's action
 * only as a pending term; the invocation's action expands and writes it.
 * The one reduce/reduce conflict, a single literal in parentheses read as
 * a list or as an expression, is resolved by rule order for the
 * expression; both write the same text. No shift/reduce conflict. */
%code top {
#include "tvxsa_build.h"
#include "tvxsa_compile.h"

typedef union YYSTYPE TvxsaValue;

static void yyerror(_TVXTLSData* state, const char* message) { tvxyyerror(message, state); }
}

%code {
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
#define RUN(call) do { if ((call) != 0) YYABORT; } while (0)
#define S state
}

%define api.pure full
%define api.value.type {TvxsaValue}
%define api.token.prefix {TOK_}
%define parse.trace
%parse-param {_TVXTLSData* state}
%lex-param {_TVXTLSData* state}


%token T_WORD_OR_PHRASE_MASKING 258 T_WORD_OR_PHRASE 259 T_NUMBER 260 T_VARIABLE_LIST 261
%token T_BOOLEAN_AND 262 T_BOOLEAN_OR 263 T_BOOLEAN_MINUS 264 T_BOOLEAN_ACCUM 265 T_NOT 266
%token T_FORM 267 T_OF 268 T_PRECISE 269 T_STEMMED 270 T_COMMA 271 T_IN 272 T_SAME 273
%token T_PARAGRAPH 274 T_AS 275 T_SENTENCE 276 T_LEFT_PAREN 277 T_RIGHT_PAREN 278 T_FUZZY 279
%token T_IS 280 T_ABOUT 281 T_SECTIONS 282 T_THESAURUS 283 T_EXPAND 284 T_SYNONYM 285
%token T_RELATED 286 T_RELATION 287 T_BROADER 288 T_NARROWER 289 T_FOR 290 T_LEVELS 291
%token T_RESULT 292 T_WEIGHT 293 T_LIMIT 294 T_TERM 295 T_AND 296 T_ESCAPE 297 T_ESCAPE_CHAR 298
%token T_LANGUAGE 299 T_ATTRIBUTE 300 T_BETWEEN 301 T_HIGHER 302 T_SMALLER 303 T_STOP 304
%token T_SEARCH 305 T_AFTER 306 T_DOCUMENTS 307 T_WORDS 308 T_COUNT 309 T_MASK_EXPANSION 310

%start search_condition

%%

search_condition
    : search_expression
    | limits search_expression
    | stop_search search_expression
    | limits stop_search search_expression
    | error { YYABORT; }
    ;

limits
    : result_limit
    | expansion_limit
    | result_limit expansion_limit
    ;

search_expression
    : freetext
    | boolean_search_expression
    ;

boolean_search_expression
    : search_term
    | boolean_search_expression operator_or search_term
    ;

search_term
    : search_factor
    | search_term operator_and search_factor
    | search_term operator_accum search_factor
    | search_term operator_minus positive_search_factor
    ;

search_factor
    : positive_search_factor
    | T_NOT { RUN(HVKDS_writeBooleanNot(S->inSections, S)); } positive_search_factor
    ;

positive_search_factor
    : search_primary
    | T_SECTIONS T_VARIABLE_LIST
        {
            RUN(HVKDS_mapSectionNameToNumber(S->sectionList, S->indexName, S->indexDirectory, S));
            S->inSections = 1;
        }
      search_primary
        {
            RUN(HVKDS_combineAndWriteSearchPrimary(S->sectionQuery, S));
            RUN(HVKDS_releaseQueryStructure(S->sectionQuery, S));
            S->inSections = 0;
        }
    | attribute_factor
    ;

search_primary
    : text_literal
    | context_condition
    | thesaurus_invocation
    | leftParen boolean_search_expression rightParen
    | leftParen text_literal_list rightParen
    ;

operator_or: T_BOOLEAN_OR { RUN(HVKDS_writeBooleanOperator(" +  ", S->inSections, S)); };
operator_and: T_BOOLEAN_AND { RUN(HVKDS_writeBooleanOperator(" *  ", S->inSections, S)); };
operator_accum: T_BOOLEAN_ACCUM { RUN(HVKDS_writeBooleanOperator(" *F ", S->inSections, S)); };
operator_minus: T_BOOLEAN_MINUS { RUN(HVKDS_writeBooleanOperator(" -F ", S->inSections, S)); };
leftParen: T_LEFT_PAREN { RUN(HVKDS_writeParen(" ( ", S->inSections, S)); };
rightParen: T_RIGHT_PAREN { RUN(HVKDS_writeParen(" ) ", S->inSections, S)); };
comma: T_COMMA { RUN(HVKDS_writeBooleanOperator(" +  ", S->inSections, S)); };

context_condition
    : context_argument T_IN T_SAME context_unit T_AS context_argument_list
    ;

context_argument_list
    : context_argument context_argument_list1
    ;

context_argument_list1
    : %empty
    | T_AND { RUN(HVKDS_writeAdjacent("LAST_ADJACENT_OP", S->inSections, S)); } context_argument_list
    ;

context_argument
    : text_literal
    | leftParen text_literal_list rightParen
    | thesaurus_invocation
    ;

text_literal_list
    : text_literal
    | text_literal_list comma text_literal
    ;

context_unit
    : T_PARAGRAPH { RUN(HVKDS_writeAdjacent(" *1 ", S->inSections, S)); }
    | T_SENTENCE { RUN(HVKDS_writeAdjacent(" *0 ", S->inSections, S)); }
    ;

text_literal
    : weight T_WORD_OR_PHRASE_MASKING escape
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S)); }
    | weight T_WORD_OR_PHRASE
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S)); }
    | T_STEMMED T_FORM T_OF weight T_WORD_OR_PHRASE_MASKING escape
        {
            RUN(HVKDS_setStemmedForm(u"STEM", S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S));
        }
    | T_STEMMED T_FORM T_OF weight T_WORD_OR_PHRASE
        {
            RUN(HVKDS_setStemmedForm(u"STEM", S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S));
        }
    | T_PRECISE T_FORM T_OF weight T_WORD_OR_PHRASE_MASKING escape
        {
            RUN(HVKDS_setPreciseForm('C', S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S));
        }
    | T_PRECISE T_FORM T_OF weight T_WORD_OR_PHRASE
        {
            RUN(HVKDS_setPreciseForm('C', S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S));
        }
    | T_FUZZY T_FORM T_OF matchlevel weight T_WORD_OR_PHRASE_MASKING escape
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S)); }
    | T_FUZZY T_FORM T_OF matchlevel weight T_WORD_OR_PHRASE
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S)); }
    ;

matchlevel
    : %empty { RUN(HVKDS_checkAndSetMatchlevel(u"70", S)); }
    | T_NUMBER { RUN(HVKDS_checkAndSetMatchlevel($1.text, S)); }
    ;

escape
    : %empty
    | T_ESCAPE T_ESCAPE_CHAR { RUN(HVKDS_setMasking(S->mask, S)); }
    ;

weight
    : %empty
    | T_WEIGHT T_NUMBER { RUN(HVKDS_checkAndSetWeight($2.text, S)); }
    ;

freetext
    : T_IS T_ABOUT T_WORD_OR_PHRASE_MASKING escape { RUN(HVKDS_mapAndSetFreetext(S->token, S->tokenLength, S)); }
    | T_IS T_ABOUT T_WORD_OR_PHRASE { RUN(HVKDS_mapAndSetFreetext(S->token, S->tokenLength, S)); }
    | T_IS T_ABOUT language_spec T_WORD_OR_PHRASE_MASKING escape
        { RUN(HVKDS_mapAndSetFreetext(S->token, S->tokenLength, S)); }
    | T_IS T_ABOUT language_spec T_WORD_OR_PHRASE { RUN(HVKDS_mapAndSetFreetext(S->token, S->tokenLength, S)); }
    ;

language_spec: T_LANGUAGE;

result_limit: T_RESULT T_LIMIT T_NUMBER { RUN(HVKDS_setResultLimit($3.text, S)); };

expansion_limit: T_MASK_EXPANSION T_LIMIT T_NUMBER { RUN(HVKDS_setExpansionLimit($3.text, S)); };

attribute_factor
    : T_ATTRIBUTE word_or_phrase T_BETWEEN valueFrom T_AND valueTo
        {
            RUN(HVKDS_mapAttributeNameToNumber(S->token, S->tokenLength, S->indexName, S->indexDirectory, S));
            RUN(HVKDS_writeAttribute(S->inSections, S));
        }
    | T_ATTRIBUTE word_or_phrase T_HIGHER valueFrom
        {
            RUN(HVKDS_mapAttributeNameToNumber(S->token, S->tokenLength, S->indexName, S->indexDirectory, S));
            RUN(HVKDS_writeAttribute(S->inSections, S));
        }
    | T_ATTRIBUTE word_or_phrase T_SMALLER valueTo
        {
            RUN(HVKDS_mapAttributeNameToNumber(S->token, S->tokenLength, S->indexName, S->indexDirectory, S));
            RUN(HVKDS_writeAttribute(S->inSections, S));
        }
    ;

valueFrom: T_NUMBER { RUN(HVKDS_checkAndSetAttributeValue($1.text, 0, S)); };
valueTo: T_NUMBER { RUN(HVKDS_checkAndSetAttributeValue($1.text, 1, S)); };

stop_search
    : T_STOP T_SEARCH T_AFTER T_NUMBER T_DOCUMENTS { RUN(HVKDS_checkAndSetStopSearch($4.text, 1, S)); }
    | T_STOP T_SEARCH T_AFTER T_NUMBER T_WORDS { RUN(HVKDS_checkAndSetStopSearch($4.text, 2, S)); }
    ;

thesaurus_invocation
    : thesaurus relation text_literal
        { RUN(HVKDS_expandAndWritePhrase(S->token, S->tokenLength, 0, S->inSections, S)); }
    | thesaurus relation2 text_literal levels
        { RUN(HVKDS_expandAndWritePhrase(S->token, S->tokenLength, 0, S->inSections, S)); }
    ;

thesaurus: T_THESAURUS word_or_phrase T_EXPAND { RUN(HVKDS_setThesaurusName(S->token, S->tokenLength, S)); };

relation
    : T_SYNONYM T_TERM T_OF { RUN(HVKDS_setThesaurusRelation(2, nullptr, S)); }
    | T_RELATED T_TERM T_OF { RUN(HVKDS_setThesaurusRelation(1, nullptr, S)); }
    | T_RELATION T_LEFT_PAREN T_NUMBER T_RIGHT_PAREN T_TERM T_OF
        { RUN(HVKDS_setThesaurusRelation(5, $3.text, S)); }
    ;

relation2
    : T_BROADER T_TERM T_OF { RUN(HVKDS_setThesaurusRelation(3, nullptr, S)); }
    | T_NARROWER T_TERM T_OF { RUN(HVKDS_setThesaurusRelation(4, nullptr, S)); }
    ;

levels
    : %empty
    | T_FOR T_NUMBER T_LEVELS { RUN(HVKDS_setThesaurusDepth($2.text, S)); }
    ;

word_or_phrase
    : T_WORD_OR_PHRASE
    | T_WORD_OR_PHRASE_MASKING
    ;

%%

/* The token codes are the scanner's (tvxsa_state.h): every one, and no other. */
TVXSA_TOKENS_BOTH(TVXSA_GRAMMAR_CODE)
TVXSA_TOKENS_MAIN_ONLY(TVXSA_GRAMMAR_CODE)
static_assert(YYMAXUTOK == kTvxsaEndMain,
              "the grammar declares a token or a code that tvxsa_state.h does not list");
