// The trial's parts that touch no process: its own filter, the form of a program's filter it
// loads in its place, the names of calls, their arguments and answers, and the report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <linux/filter.h>

namespace trial {

// The data of the trial's own filter's stop, at a load of a filter; no verdict's id is it.
constexpr std::uint32_t loadSeen = 0xffff;

// The trial's own filter: a load of a filter (seccomp, or prctl's PR_SET_SECCOMP) stops the
// caller for the tracer, and every other call goes on, decided by its number alone but prctl.
std::vector<sock_filter> ownFilter();

// Whether the call with these numbers loads a filter.
bool loadsAFilter(std::uint32_t arch, std::uint64_t nr, std::uint64_t first, std::uint64_t second);

// How a verdict's caller fares.
enum class Fate : std::uint8_t {
    refused,     // an errno, or SIGSYS to the caller: the course the trial lets run or enforces
    noTracer,    // SECCOMP_RET_TRACE, which with no tracer of the program's own answers ENOSYS
    threadEnds,  // SECCOMP_RET_KILL_THREAD
    processEnds, // SECCOMP_RET_KILL_PROCESS, or an action the kernel does not know
};
Fate fateOf(std::uint32_t verdict);

// The verdicts of the filters a program loads, each with an id its traced form names.
class Verdicts {
  public:
    struct Traced {
        std::vector<sock_filter> filter;
        bool computed = false; // it returns verdicts it computes, which the trial cannot name
    };
    // filter with each verdict that refuses made SECCOMP_RET_TRACE, naming the verdict's id;
    // allow, log and user notification stay. None where more distinct verdicts were met than
    // ids exist.
    std::optional<Traced> traced(const std::vector<sock_filter> &filter);
    // The verdict a stop's data names, or none.
    std::optional<std::uint32_t> verdictOf(std::uint32_t data) const;

  private:
    std::vector<std::uint32_t> byId_;
    std::unordered_map<std::uint32_t, std::uint32_t> ids_;
};

// A call as a report counts it: by numbers alone, the arguments reduced to what names it.
struct Call {
    std::uint32_t arch;
    std::uint64_t nr;
    std::array<std::uint32_t, 3> key;
    auto operator<=>(const Call &) const = default;
};

Call callOf(std::uint32_t arch, std::uint64_t nr, const std::uint64_t *args);

// "getcwd (79)", "i386 call 20 (getpid)".
std::string callNamed(const Call &call);
// The arguments that tell what the call was for, as "AF_NETLINK NETLINK_SOCK_DIAG"; empty for
// a call whose number says it all.
std::string argumentsNamed(const Call &call);
// The arguments of a call that name paths, in order: rename's two, openat's second.
std::vector<unsigned> pathArguments(const Call &call);
// A verdict in words: "EPERM", "ends the process by SIGSYS".
std::string answerOf(std::uint32_t verdict);

// The course the program takes: every refused call let run, or each answered as the filter
// answers it.
enum class Course : std::uint8_t { letRun, enforced };

// Where a line's call was first made.
struct Sighting {
    std::string who;      // "the program", "a thread of the program", "a child", ...
    std::string argument; // a path the call names, in quotes; or empty
    std::string site;     // "getcwd (libc.so.6) <- main (prog)"; or empty
};

class Report {
  public:
    // The id of a program image: its path, and whether only an execve the filter refuses ran it.
    std::size_t image(const std::string &path, bool pastRefusedExec);
    // Counts one call; true the first time the line is seen, when its sighting is wanted.
    bool count(std::size_t image, const Call &call, std::uint32_t verdict);
    void sighted(std::size_t image, const Call &call, std::uint32_t verdict, Sighting sighting);
    // A line said once, after the refusals.
    void note(const std::string &line) { notes_.insert(line); }
    void filterLoaded() { loaded_ = true; }
    // The image the program ran first, which the report names as the program was named.
    void programRan(std::size_t image) { programImage_ = image; }
    void processEnded() { ended_ = true; }
    // Whether a verdict of the filter ended the program's own process.
    bool endedByTheFilter() const { return ended_; }

    // The report as it stands: final once the program has ended, or so far.
    std::string text(const std::string &program, Course course, bool final) const;

  private:
    struct Line {
        std::size_t image;
        Call call;
        std::uint32_t verdict;
        auto operator<=>(const Line &) const = default;
    };
    struct Seen {
        std::size_t count = 0;
        std::optional<Sighting> first;
    };
    std::vector<std::pair<std::string, bool>> images_;
    std::map<Line, Seen> lines_;
    std::set<std::string> notes_;
    std::optional<std::size_t> programImage_;
    bool loaded_ = false;
    bool ended_ = false;
};

} // namespace trial
