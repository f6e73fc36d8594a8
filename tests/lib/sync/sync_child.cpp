// The other process of the synchronization tests. Each role prints its
// findings as lines on standard output and takes orders from standard input.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>

#include "tvxsync.h"

namespace {
// Makes setIdString callable from outside, so that shm() can open a memory by its key.
class KeyedMemory : public TvxSharedMemory {
public:
    // The base class wants a name at construction. It is a filler that shm() replaces before the
    // open.
    KeyedMemory() : TvxSharedMemory("placeholder", TVX_SHM_PLAIN) {}
    using TvxSharedMemory::setIdString;
};

// std::endl flushes. Output to a pipe is otherwise buffered, and the parent would wait for a line
// that is still in this process.
void say(const std::string& text) { std::cout << text << std::endl; }

// Also returns, with an empty line, when the input ends, so a role does not hang once the parent
// has closed its pipe.
std::string waitLine() {
    std::string l;
    std::getline(std::cin, l);
    return l;
}

// Opens a memory by name, memory key or id string, prints its state and
// text, and replaces the text.
int shm(const std::string& how, const char* value) {
    KeyedMemory m;
    if (how == "name") {
        m.setName(value);
    } else if (how == "key") {
        m.setIdString(value);
    } else {
        // The identifier works on m, so a successful setIdString here prepares m for the open
        // below.
        TvxShmIdentifier id(&m);
        if (id.setIdString(value) != 0) {
            say("ident " + std::to_string(id.ivError));
            return 1;
        }
    }
    m.open();
    if (m.ivErrorState != 0) {
        say("state " + std::to_string(m.ivErrorState));
        return 1;
    }
    auto* text = static_cast<char*>(m.ivStartAddress);
    // Read before the text is replaced; the parent can then find "child" as proof that both
    // processes share the memory.
    say("read " + std::string(text));
    strcpy(text, "child");
    m.close();
    return 0;
}

// Opens the block by its key, prints the parts that hold something, then stores a reply in the
// character and error parts. A failed open prints its step code, such as "open 5", and ends with
// 1.
int procedure(const char* key) {
    TvxError error;
    TvxProcedureMemory pm(key, error);
    if (pm.ivStepCode != 0) {
        say("open " + std::to_string(pm.ivStepCode));
        return 1;
    }
    uint32_t length = 0;
    const unsigned char* data = nullptr;
    // An empty part prints no line, so the parent may see "done" first. The text is built from its
    // length, as no terminator is stored with it.
    if (pm.getCharacterData(length, data, error) == 0)
        say("chars " + std::string(reinterpret_cast<const char*>(data), length));
    TvxError stored;
    if (pm.getErrorInformation(stored) == 0) {
        const TvxErrorEntry& e = stored.currentEntry();
        say("error " + std::to_string(e.kind) + "/" + std::to_string(e.errorCode) + " " +
            std::string(e.insertTexts[0], static_cast<size_t>(e.insertLengths[0])));
    }
    const char reply[] = "child reply";
    // sizeof reply - 1 is 11, the text without its terminator.
    uint32_t rc = pm.setCharacterData(sizeof reply - 1, reinterpret_cast<const unsigned char*>(reply), error);
    TvxError mine;
    mine.setTvxError(151, 0x1B0003FF, 88);
    mine.addMsgParameter("token");
    mine.addMsgParameter(42);
    // The results are combined, so "done 0" means that both parts were stored.
    rc |= pm.setErrorInformation(mine);
    say("done " + std::to_string(rc));
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string role = argv[1];
    const char* name = argv[2];
    if (role == "shm" && argc == 4) return shm(name, argv[3]);
    // Prints the state after the create, so the parent can tell whether a name could be created.
    if (role == "shm-create") {
        TvxSharedMemory m(name, TVX_SHM_PLAIN);
        m.create(4096);
        say("state " + std::to_string(m.ivErrorState));
        return 0;
    }
    if (role == "mutex-hold") {
        TvxSemaphoreMutex mutex(name);
        mutex.open();
        mutex.request(0);
        // The line comes after the request has returned, so the parent can rely on it; "held 0"
        // means that the request succeeded.
        say("held " + std::to_string(mutex.ivErrorState));
        waitLine();
        return 0;
    }
    if (role == "event-post") {
        TvxSemaphoreEvent event(name);
        event.open();
        event.post();
        say("posted " + std::to_string(event.ivErrorState));
        return 0;
    }
    if (role == "latch-hold") {
        TvxSharedMemory m(name, TVX_SHM_PLAIN);
        m.open();
        TvxLatch latch(static_cast<TvxLatchMem*>(m.ivStartAddress));
        latch.requestExclusive();
        say("held");
        waitLine();
        latch.releaseExclusive();
        say("released");
        return 0;
    }
    if (role == "latch-request") {
        TvxSharedMemory m(name, TVX_SHM_PLAIN);
        m.open();
        auto* record = static_cast<TvxLatchMem*>(m.ivStartAddress);
        // The flag is the word right behind the latch record. It is volatile because another
        // process changes it.
        auto* flag = reinterpret_cast<volatile uint32_t*>(record + 1);
        // Printed before the request, since this process may block in it and could not report
        // then.
        say("waiting");
        TvxLatch latch(record);
        const bool got = latch.requestExclusive(1);
        // The holder's release wrote the flag before letting go.
        say(std::string(got ? "got " : "lost ") + std::to_string(*flag));
        latch.releaseExclusive();
        return 0;
    }
    if (role == "procedure") return procedure(name);
    return 2;
}
