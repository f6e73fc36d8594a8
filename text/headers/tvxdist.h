/* The distribution library (libTVXDIST.so): one program run on partitions of
 * the instance. C++ only.
 *
 * The calling side fills a TvxArguments list and hands it to a
 * TvxDistributedCommand, which writes it once into a parameter file in the
 * instance's "tmp" folder, starts one thread a partition and runs the program
 * there with the command line "-n N -p <parameter file> -e <error file>"
 * (through the host's xdq_all on a partitioned instance). The program rebuilds
 * the list from that command line, looks its parameters up and hands its final
 * error object back through the error file in the flat form; the thread reads
 * it back into the partition's error object. TvxXDQNodesCfg is the instance's
 * partition list ("xdqnodes.cfg").
 *
 * Operations that can fail return 0 for success and 1 for failure after
 * placing an entry into the caller's error object. */
#ifndef TEXT_HEADERS_TVXDIST_H
#define TEXT_HEADERS_TVXDIST_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/host_process.h"
#include "tvxerror.h"

#define TVXDIST_EXPORT __attribute__((visibility("default")))

/* ---- Argument list and parameter file ------------------------------------- */

/* A string parameter; the value may be empty and may hold blanks. */
struct DCStrParm {
    std::string name;
    std::string value;
};

/* An unsigned 32-bit parameter. */
struct DCW32Parm {
    std::string name;
    uint32_t value;
};

class TvxDistributedCommand;

/* The argument list of a program run on partitions. The calling side makes it
 * empty and adds parameters; the partition side makes it from its command line
 * and only looks parameters up. Names need not be unique and are compared
 * exactly. A lookup searches its list as a ring from the element of its last
 * hit, so parameters asked for in the order of the file are found at the
 * first element tested.
 *
 * The parameter file, lines ending in CR LF (a reader takes LF alone too):
 *   "STRING", then "<name> <value>" per string parameter   (when any)
 *   "WORD32", then "<name> <decimal>" per unsigned one     (when any)
 *   "NODE", then the partition-specific parameter's name    (when set)
 *   "END"
 * Read on partition N, the NODE name becomes an unsigned parameter of value N.
 * Names and values never hold a carriage return or line feed. */
class TVXDIST_EXPORT TvxArguments {
public:
    /* An empty list of the calling side. */
    explicit TvxArguments(TvxError& error);
    /* The list of a partition program: argc must be 7 (the program, then the
     * values at positions 2, 4 and 6 are the partition number, the parameter
     * file and the error file); the parameter file is read. Failures stand in
     * the error object only. */
    TvxArguments(int argc, char* argv[], TvxError& error);
    ~TvxArguments();
    TvxArguments(const TvxArguments&) = default;
    TvxArguments& operator=(const TvxArguments&) = default;

    /* A string parameter with an empty value (a flag). */
    uint32_t addParameter(const std::string& name, TvxError& error);
    /* A string parameter; a value longer than 1024 characters is refused. */
    uint32_t addParameter(const std::string& name, const std::string& value, TvxError& error);
    uint32_t addParameter(const std::string& name, uint32_t value, TvxError& error);
    /* Sets the one partition-specific parameter, replacing an earlier one. */
    uint32_t addNodeParameter(const std::string& name, TvxError& error);

    /* The value of a parameter of that name; 1 (product error 252) leaves the
     * output unchanged. The unsigned form also finds partition-specific
     * parameters read from a file. */
    uint32_t getParameter(const std::string& name, std::string& value, TvxError& error);
    uint32_t getParameter(const std::string& name, uint32_t& value, TvxError& error);

    /* Empties a calling-side list; refused (1) on the partition side. */
    uint32_t reset(TvxError& error);

    /* Writes the error object into the error file named on the command line,
     * which must exist (it is never created). */
    uint32_t setErrorInformation(TvxError& error) const;

protected:
    friend class TvxDistributedCommand;

    uint32_t exportArgs(std::string fileName, TvxError& error) const;
    /* Appends the file's parameters to the lists; positions stay. */
    uint32_t importArgs(uint32_t partition, std::string fileName, TvxError& error);

    static constexpr size_t kUnset = static_cast<size_t>(-1);

    std::string ivNodeParameter; /* empty: none */
    std::vector<DCStrParm> ivStringParameters;
    std::vector<DCW32Parm> ivWord32Parameters;
    size_t ivStringPosition; /* element of the last hit, kUnset */
    size_t ivWord32Position;
    uint32_t ivPartition;
    std::string ivParameterFile;
    std::string ivErrorFile;
    bool ivCallerSide;

private:
    uint32_t addChecked(const std::string& name, const std::string& value, TvxError& error);
};

/* ---- Partition list ------------------------------------------------------- */

/* One partition of the list; the host name is stored in lower case. */
class TVXDIST_EXPORT TvxNodeInfo {
public:
    TvxNodeInfo(int32_t partition, const std::string& hostname);
    ~TvxNodeInfo();
    std::string getHostname() const;

private:
    friend class TvxXDQNodesCfg;
    int32_t ivPartition;
    std::string ivHostname;
};

/* Partition numbers. */
typedef std::vector<int32_t> TvxNodeList;

/* The instance's partition list, read once per process from
 * "<instance directory>/xdqnodes.cfg": lines "number host ..." of at most 79
 * characters (a longer line ends the reading). Without the file the instance
 * has partition 0 on "localhost". Every operation reads the file first when it
 * has not been read; the first reading is serialized, later ones only read. */
class TVXDIST_EXPORT TvxXDQNodesCfg {
public:
    TvxXDQNodesCfg() = delete;

    static bool isAvailable() {
        CheckForXDQNodesCfg();
        return cvIsAvailable;
    }
    /* The numbers in file order (a number on two lines twice). */
    static const TvxNodeList getAllNodesList();
    /* The numbers whose host name equals the given one byte for byte. */
    static const TvxNodeList getAllNodesOnHostList(const std::string& hostname);
    /* The lowest number of every host, ascending. */
    static const TvxNodeList getPrimaryNodesList();
    /* The lowest number of the file (1000 when it has no usable line), 0
     * without the file. */
    static const TvxNodeList getSchedulerNodeList();
    /* The first entry of that number, or null. */
    static const TvxNodeInfo* getNodeInfo(int32_t partition);

    static bool cvChecked;
    static bool cvIsAvailable;
    static bool cvIsLocal; /* cleared when the file gave more than one entry */
    static std::vector<TvxNodeInfo*> cvNodeList;
    static int32_t cvSchedulerNode;

    /* Test seam: forgets what was read, so that the next operation reads the
     * file again. Not to be called while other threads use the list. */
    static void testForget();

protected:
    /* Reads the file when it has not been read in this process. */
    static void CheckForXDQNodesCfg();
};

/* ---- What processes leave in the work folder -------------------------------- */

/* The instance's work folder "<instance directory>/tmp" holds files named
 * after the partition and process that made them: a distributed command's
 * parameter and error files (below) and a holder record
 * "<partition>.<pid>.holder" with the process's start time
 * (platform/win/win_process.h), which a process writes before it leaves
 * files or rows that others must judge and which goes at its normal end.
 * Whether such a process has ended is told only on its own machine (its
 * partition's host is this process's): by its record when there is one,
 * else by the id alone, so that a running process never counts as ended. */
class TVXDIST_EXPORT TvxWorkFolder {
public:
    TvxWorkFolder() = delete;

    enum Fate { runs, ended, unknown /* another machine's, or not ours to look at */ };

    /* Writes this process's holder record, once a process; false when the
     * work folder or the record cannot be made. */
    static bool recordHolder();
    /* What became of process `pid` of partition `partition`. */
    static Fate fateOf(int32_t partition, uint32_t pid);
    /* Removes the parameter files, error files and holder records of
     * processes of this machine that have ended (what killed runs left). */
    static void removeLeftovers();
};

/* ---- Distributed command -------------------------------------------------- */

/* The thread body of one partition; its argument is the
 * TvxDistributedCommand::TvxDistributeThread. */
extern "C" TVXDIST_EXPORT uint32_t distribute(void* thread);

/* Runs one program on the target partitions, one thread a partition, in
 * parallel, or one after another when the argument list's last string
 * parameter has the value "start" or "stop" or the name "-fo". A target that
 * the partition list lacks is skipped; one named twice runs once, at its first
 * place; an empty target list runs the calling process's own partition.
 *
 * Files, in "<instance directory>/tmp" (owner-only), base name
 * "<caller's partition>.<process id>.<thread id>": the parameter file
 * "<base>.par" and per thread "<base>.<N>.<k>.err", k its place in the thread
 * list from 0. They are created exclusively, never through a link, and gone
 * when execute returns; the files of runs whose process has ended go when
 * the next run places its own (TvxWorkFolder).
 *
 * Return code of a partition: 0 no error, 4 a warning or informational
 * message, 1 an error (also never started, or a flat form that cannot be
 * exported or imported), 3 the error file failed; without an argument list the
 * program's exit code. */
class TVXDIST_EXPORT TvxDistributedCommand {
public:
    class TVXDIST_EXPORT TvxThread {
    public:
        TvxThread(TvxDistributedCommand& owner, int32_t partition, TvxError& error);
        virtual ~TvxThread();
        TvxThread(const TvxThread&) = delete;
        TvxThread& operator=(const TvxThread&) = delete;

        TvxDistributedCommand& ivOwner;
        int32_t ivPartition;
        int32_t ivReturnCode; /* 1 until the partition's outcome is known */
        TvxError ivError;
    };

    class TVXDIST_EXPORT TvxDistributeThread : public TvxThread {
    public:
        /* Starts the host thread; a failure goes into the caller's error
         * object. */
        TvxDistributeThread(TvxDistributedCommand& owner, int32_t partition, TvxError& error);
        ~TvxDistributeThread() override;
        /* Waits for the host thread and closes it; nothing for a thread whose
         * start failed. */
        void finish();
        bool started() const { return ivStarted; }

        HostThread ivThread;
        uint32_t ivThreadId;

    private:
        friend uint32_t distribute(void* thread);
        void run();
        void runCommand(const std::vector<std::string>& args, bool quiet);
        bool presetErrorFile();
        void readErrorFile();
        void fail(uint32_t code, int errNumber, uint64_t reason, int32_t returnCode);

        size_t ivPlace;          /* in the owner's thread list */
        std::string ivErrorFile; /* with an argument list */
        bool ivStarted;
    };

    TvxDistributedCommand(const std::string& command, const TvxArguments& arguments, TvxError& error);
    TvxDistributedCommand(const std::string& command, const TvxArguments& arguments,
                          const TvxNodeList& targets, TvxError& error);
    TvxDistributedCommand(const std::string& command, TvxError& error);
    TvxDistributedCommand(const std::string& command, const TvxNodeList& targets, TvxError& error);
    ~TvxDistributedCommand();
    TvxDistributedCommand(const TvxDistributedCommand&) = delete;
    TvxDistributedCommand& operator=(const TvxDistributedCommand&) = delete;

    /* 0 every started partition returned 0; 1 a second execute without
     * reset, no target partition known, the files cannot be placed, or a
     * thread that cannot start one partition after another; 2 a partition's
     * return code is not 0; else the code of writing the parameter file. */
    uint32_t execute(TvxError& error);
    /* The first thread of that partition: its code, error pointing at its
     * error object; 1 and null when there is none or no target list. */
    uint32_t getReturnCode(const int32_t& partition, TvxError*& error);
    /* A command without target partitions: its one thread's code. */
    uint32_t getReturnCode(TvxError*& error);
    std::string getCommand() const;
    /* Drops the threads and their error objects so that the command can run
     * again. Always 0. */
    uint32_t reset(TvxError& error);

private:
    bool oneAfterAnother() const;
    uint32_t placeFiles(TvxError& error);
    void clearThreads();

    bool ivExecuted;
    std::string ivCommand;
    TvxNodeList ivTargets;
    std::vector<TvxDistributeThread*> ivThreads;
    const TvxArguments* ivArguments; /* the caller's, or null */
    std::string ivBaseName;
};

#endif
