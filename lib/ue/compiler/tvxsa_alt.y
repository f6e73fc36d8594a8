/* The alternate, older search-argument grammar (ccparse): a pure LALR(1)
 * parser over the compile state, fed by the same scanner (yylex) as the
 * main grammar, with the same abort rules and the same 200-entry stack
 * that never grows.
 *
 * It has no WEIGHT, STOP SEARCH, ATTRIBUTE, MASK EXPANSION LIMIT, ACCUM or
 * MINUS; FUZZY FORM OF needs a match level; the thesaurus is named once in
 * front and invoked per term. A free-text clause may follow a boolean part
 * after AND, and nothing after it.
 *
 * Rule 10 (boolean_argument boolean boolean_argument) is ambiguous; its
 * conflicts resolve by shifting (declared by the precedences below), so AND
 * and OR have equal rank and group from the right. The actions write in input order, so the
 * text is the same whatever the grouping. The reduce/reduce conflict of a
 * single term in parentheses is resolved by rule order; both readings
 * write the same text. */
%code top {
#include "tvxsa_build.h"
#include "tvxsa_compile.h"

typedef union YYSTYPE TvxsaValue;

static int cclex(YYSTYPE* value, _TVXTLSData* state) { return yylex(value, state); }
static void ccerror(_TVXTLSData* state, const char* message) { tvxyyerror(message, state); }
}

%code {
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
#define RUN(call) do { if ((call) != 0) YYABORT; } while (0)
#define S state
}

%define api.prefix {cc}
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
%token T_SEARCH 305 T_AFTER 306 T_DOCUMENTS 307 T_WORDS 308 T_COUNT 309

/* Rule 10 and NOT followed by an operator shift: equal rank, grouping to the right. */
%precedence T_NOT
%right T_BOOLEAN_AND T_BOOLEAN_OR

%start search_condition

%%

search_condition
    : search_term
    | thesaurus_def search_term
    | result_limit search_term
    | thesaurus_def result_limit search_term
    | error { YYABORT; }
    ;

search_term
    : freetext
    | boolean_argument
    ;

boolean_argument
    : search_factor
    | leftParen boolean_argument rightParen
    | boolean_argument boolean boolean_argument %prec T_BOOLEAN_AND
    | T_NOT { RUN(HVKDS_writeBooleanNot(S->inSections, S)); } boolean_argument
    | boolean_argument T_BOOLEAN_AND T_IS T_ABOUT language_spec word_or_phrase
        {
            RUN(HVKDS_writeBooleanOperator(" *  ", S->inSections, S));
            RUN(HVKDS_mapAndSetFreetext(S->token, S->tokenLength, S));
            RUN(HVKDS_signalEndOfSearchArgument('Y', S));
        }
    ;

boolean
    : T_BOOLEAN_AND { RUN(HVKDS_writeBooleanOperator(" *  ", S->inSections, S)); }
    | T_BOOLEAN_OR { RUN(HVKDS_writeBooleanOperator(" +  ", S->inSections, S)); }
    ;

search_factor
    : search_element
    | T_SECTIONS T_VARIABLE_LIST
        {
            RUN(HVKDS_mapSectionNameToNumber(S->sectionList, S->indexName, S->indexDirectory, S));
            S->inSections = 1;
        }
      search_element
        {
            RUN(HVKDS_combineAndWriteSearchPrimary(S->sectionQuery, S));
            RUN(HVKDS_releaseQueryStructure(S->sectionQuery, S));
            S->inSections = 0;
        }
    ;

search_element
    : search_primary
    | search_primary search_adjacent search_primary_list
    ;

search_adjacent
    : T_IN T_SAME T_PARAGRAPH T_AS { RUN(HVKDS_writeAdjacent(" *1 ", S->inSections, S)); }
    | T_IN T_SAME T_SENTENCE T_AS { RUN(HVKDS_writeAdjacent(" *0 ", S->inSections, S)); }
    ;

search_primary_list
    : search_primary search_primary_list1
    ;

search_primary_list1
    : %empty
    | T_AND { RUN(HVKDS_writeAdjacent("LAST_ADJACENT_OP", S->inSections, S)); } search_primary_list
    ;

search_primary
    : search_atom
    | leftParen search_atom_list rightParen
    ;

leftParen: T_LEFT_PAREN { RUN(HVKDS_writeParen(" ( ", S->inSections, S)); };
rightParen: T_RIGHT_PAREN { RUN(HVKDS_writeParen(" ) ", S->inSections, S)); };

search_atom_list
    : search_atom_list comma search_atom
    | search_atom
    ;

comma: T_COMMA { RUN(HVKDS_writeBooleanOperator(" +  ", S->inSections, S)); };

search_atom
    : T_WORD_OR_PHRASE_MASKING escape
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S)); }
    | T_WORD_OR_PHRASE
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S)); }
    | T_STEMMED T_FORM T_OF T_WORD_OR_PHRASE_MASKING escape
        {
            RUN(HVKDS_setStemmedForm(u"STEM", S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S));
        }
    | T_STEMMED T_FORM T_OF T_WORD_OR_PHRASE
        {
            RUN(HVKDS_setStemmedForm(u"STEM", S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S));
        }
    | T_PRECISE T_FORM T_OF T_WORD_OR_PHRASE_MASKING escape
        {
            RUN(HVKDS_setPreciseForm('C', S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S));
        }
    | T_PRECISE T_FORM T_OF T_WORD_OR_PHRASE
        {
            RUN(HVKDS_setPreciseForm('C', S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S));
        }
    | T_FUZZY T_FORM T_OF matchlevel T_WORD_OR_PHRASE_MASKING escape
        {
            RUN(HVKDS_checkForMasking(S->mask, S));
            RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 1, S->inSections, S));
        }
    | T_FUZZY T_FORM T_OF matchlevel T_WORD_OR_PHRASE
        { RUN(HVKDS_writePhraseToTargetStream(S->token, S->tokenLength, 0, S->inSections, S)); }
    | thesaurus T_WORD_OR_PHRASE_MASKING escape
        { RUN(HVKDS_expandAndWritePhrase(S->token, S->tokenLength, 1, S->inSections, S)); }
    | thesaurus T_WORD_OR_PHRASE
        { RUN(HVKDS_expandAndWritePhrase(S->token, S->tokenLength, 0, S->inSections, S)); }
    ;

thesaurus_def: T_THESAURUS word_or_phrase count { RUN(HVKDS_setThesaurusName(S->token, S->tokenLength, S)); };

thesaurus
    : T_EXPAND word_or_phrase T_TERM T_OF { RUN(HVKDS_setThesaurusRelation72(S->token, S->tokenLength, S)); }
    | T_TERM T_OF { RUN(HVKDS_setThesaurusRelation_All(S)); }
    ;

matchlevel: T_NUMBER { RUN(HVKDS_checkAndSetMatchlevel($1.text, S)); };

freetext: T_IS T_ABOUT language_spec word_or_phrase { RUN(HVKDS_mapAndSetFreetext(S->token, S->tokenLength, S)); };

language_spec: T_LANGUAGE;

result_limit: T_RESULT T_LIMIT T_NUMBER { RUN(HVKDS_setResultLimit($3.text, S)); };

count
    : %empty
    | T_COUNT T_NUMBER { RUN(HVKDS_setThesaurusDepth($2.text, S)); }
    ;

escape
    : %empty
    | T_ESCAPE T_ESCAPE_CHAR { RUN(HVKDS_setMasking(S->mask, S)); }
    ;

word_or_phrase
    : T_WORD_OR_PHRASE
    | T_WORD_OR_PHRASE_MASKING
    ;

%%

/* The token codes are the scanner's (tvxsa_state.h): every one but MASK
 * EXPANSION, and no other. */
TVXSA_TOKENS_BOTH(TVXSA_GRAMMAR_CODE)
static_assert(YYMAXUTOK == kTvxsaEndBoth,
              "the grammar declares a token or a code that tvxsa_state.h does not list");
