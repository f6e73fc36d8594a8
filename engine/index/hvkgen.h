/* The generation words of index directories: how a held search learns,
 * without a system call, that no change of its index has begun.
 *
 * One table of words in shared memory that every process of the machine
 * maps; an index directory's word is the slot its device and inode number
 * hash to, so every path to the directory names the same word. A word's
 * upper 40 bits count the announcements made in it, its lower 24 bits the
 * writers in the midst of a change.
 *
 * Writers. Every step of the engine that changes a live index announces
 * the change (HvkIndexChange) in the word of each live index directory it
 * may change, before its first change and again after its last: the
 * commit of a creation, merge or deletion run, the settling of what killed
 * runs left (a move's source removed, an index put back from aside), the
 * deletion of the index or of a kind, a rename (of the whole index, or of a
 * kind from one index into another), a move. In between the word shows a
 * writer in its midst. A new index needs no word: nothing holds an absent
 * index; nor does a copy, which changes only its new target.
 *
 * Readers. A held open (hvkopen.h) reads its directory's word once it has
 * watched and before it tests its stamps once more, and trusts the word
 * only when no writer was in its midst then, and when every process that
 * may change the index may also write the table: the index directory and
 * the directory it lies in belong to the table's owner, and no one else
 * may write them but their group, which is the table's (the table is made
 * by the first writer, or by the first reader that owns both directories,
 * for its owner and group). From then on a word as
 * read means that no writer has begun a change of the directory since; a
 * change committed before that read shows in the stamps' test. So a change
 * committed before a search began (its writer's last announcement made
 * before the export returned, and so before the search's load of the word)
 * is seen by the search: by the word, or by the stamps.
 *
 * Lifetime. The table lives while a process holds it: the name is made by
 * the first writer, or reader of an index it owns, that finds none, and
 * removed by the last process that
 * gives its table up. A process holds its table by a shared lock (flock)
 * on the descriptor it keeps for its life, taken after it opened the name
 * and before anything of the table is read; once locked, the name must
 * still name the file it locked (device and inode), else the process
 * starts again. Whoever gets the exclusive lock without waiting holds the
 * table alone: at its making the table is then new, or left by processes
 * that ended without giving it up (killed), and is taken over fresh (sized,
 * and every word zero where the taker may write) before the shared lock;
 * at its giving up (the process's exit or the library's unload, where code
 * runs) the giver was the last holder, and removes the name.
 *
 * The invariant: the name is removed, and words are zeroed, only under the
 * exclusive lock, which no one has while any process holds the table; so
 * the table a process holds is the one the name names, and all holders,
 * writers and readers, hold one table. The races: a process that opened
 * the name just before the last holder removed it locks a removed file,
 * sees the name gone or naming a new table, and starts again; of two first
 * makers one makes the name (the other finds it made), whoever locks it
 * first alone sizes it, and the other waits for the shared lock; a writer's
 * table is never removed or replaced while the writer holds it, and a
 * process gives it up only while no change of its own is in flight (one
 * that is keeps the table held until the process is gone, as a killed
 * writer does) and takes the table the name has then when it announces
 * again. A process's held words of a table it gave up read as moved from
 * then on, so none of its readers trusts a word of a table it no longer
 * holds; a forked child gives up what it inherited (its lock is its
 * parent's) and takes its own at its next use.
 *
 * A table taken over fresh starts with every word zero, which is safe: no
 * reader trusts a word of a table it does not hold, and a reader's first
 * look at the index's state is its stamps' test after it read the word, so
 * no word as it was before the hold tells any reader anything. The word of
 * a writer killed in its midst goes with the takeover; the killed writer
 * changes nothing more, and what it left shows in the stamps.
 *
 * Crashes. A writer killed in its midst leaves the word showing a writer
 * while the table lives: no reader trusts it, and every held search of the
 * index reads the kernel's events as where no word can be had, until the
 * next commit gives the index a new directory and with it another word, or
 * the table is taken over fresh. Two
 * directories whose words share a slot cost each other's readers an open
 * now and then, never a change unseen.
 *
 * What the words do not cover: where no word is trusted (no shared memory,
 * no table when the hold began and the reader may not make one, directories
 * others may write) a held
 * search reads the kernel's events at every search, as before the words;
 * and no word tells of a change the engine does not make (a file removed
 * by hand, a directory moved, the table's name removed by hand). A reader trusting its word still
 * reads the kernel's events every few milliseconds (hvkwatch.h), which
 * show those. Write rights granted beyond the mode bits (access lists) are
 * not looked at. */
#ifndef HVKGEN_H
#define HVKGEN_H

#include <stdint.h>

#include <atomic>

#define HVK_GEN_WRITERS ((UINT64_C(1) << 24) - 1) /* the writers' bits of a word */

struct HvkGenTable;

/* The change of index name in dir (and, when given, of index name2 in
 * dir2) announced for as long as the object lives. A directory that does
 * not exist, or a table that cannot be had, announces nothing. */
class HvkIndexChange {
public:
    HvkIndexChange(const char* dir, const char* name, const char* dir2 = nullptr,
                   const char* name2 = nullptr);
    ~HvkIndexChange();
    HvkIndexChange(const HvkIndexChange&) = delete;
    HvkIndexChange& operator=(const HvkIndexChange&) = delete;

private:
    std::atomic<uint64_t>* m_words[2] = {nullptr, nullptr};
    HvkGenTable* m_tables[2] = {nullptr, nullptr}; /* the table of each word */
};

/* The word a reader of index name in dir may trust, the index directory
 * being the one of that device and inode number its stamps saw; null when
 * no table can be had, the directory is another now, or not every process
 * that may change it may announce in the table. */
const std::atomic<uint64_t>* hvk_GenWordOf(const char* dir, const char* name, uint64_t dev, uint64_t ino);

/* Whether no writer was in its midst when the word read w. */
inline bool hvk_GenSettled(uint64_t w) { return (w & HVK_GEN_WRITERS) == 0; }

/* Test seams. hvk_GenUsePrivateWords, before the table's first use: the
 * words of this process and those it forks, not the machine's, so that no
 * other process's change meets a test's index; hvk_GenClearPrivateWords
 * settles them all again. hvk_GenBeginOnly: a change of dir/name begun and
 * never ended, as a writer killed in its midst leaves it. */
void hvk_GenUsePrivateWords();
void hvk_GenClearPrivateWords();
/* The owner, group and mode the private words are taken to have, for the
 * rule of who may announce (anyone: no owner, every writer may). */
void hvk_GenPrivateOwner(bool anyone, uint32_t uid, uint32_t gid, uint32_t mode);
void hvk_GenBeginOnly(const char* dir, const char* name);
/* The machine's table under name instead, a test's own, which no other
 * test meets: in a process that has not had its table yet, or a forked
 * child, which gives up the table it had. hvk_GenSetOpenedHook: opened
 * runs at each making of the machine's table once the name is opened and
 * before its lock is asked, where the table may change hands. */
void hvk_GenUseTableName(const char* name);
void hvk_GenSetOpenedHook(void (*opened)());

#endif
