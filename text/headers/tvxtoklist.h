/* A command scanner's token list and its grammar's check of it (C++ only).
 *
 * A scanner lists its named tokens once, as an X-macro LIST(X) of X(name),
 * and makes its enum with TVX_TOKEN_ENUM(LIST): the names numbered from 258
 * in the list's order, kTokenEnd one past the last. Its grammar declares
 * them again with their numbers, as its generator needs, and checks after
 * its tables that each has the list's number (TVX_GRAMMAR_CODE, by the
 * generated TOK_ code) and that its highest, YYMAXUTOK less one, is the
 * list's last: a grammar that differs from its scanner does not build. */
#ifndef TVXTOKLIST_H
#define TVXTOKLIST_H

#define TVX_TOKEN_NAME(name) name,
#define TVX_TOKEN_ENUM(LIST) kTokenBase = 257, LIST(TVX_TOKEN_NAME) kTokenEnd

#define TVX_GRAMMAR_CODE(ns, name)                  \
    static_assert(int{TOK_##name} == int{ns::name}, \
                  #name " has another number in the grammar than in its scanner's list");

#endif
