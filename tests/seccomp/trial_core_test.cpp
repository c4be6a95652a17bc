// The trial's parts that touch no process, taken alone: its own filter, the traced form of a
// program's, and the names a report gives the doors of policy.h.
#include "bpf.h"
#include "policy.h"
#include "trial_core.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <asm/unistd.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t loadStop = SECCOMP_RET_TRACE | trial::loadSeen;

seccomp_data callOf(std::uint32_t arch, std::uint32_t nr, std::uint64_t first = 0, std::uint64_t second = 0) {
    return {.nr = static_cast<int>(nr), .arch = arch, .instruction_pointer = 0, .args = {first, second}};
}

// The trial's own filter stops a load of a filter, by either call, and lets every other call go
// on, decided by its number alone, so that the kernel's cache holds it, but prctl's.
TEST(TrialOwnFilter, StopsEveryLoadAndNoOtherCall) {
    const std::vector<sock_filter> own = trial::ownFilter();
    std::string wrong;
    for (std::uint32_t nr = 0; nr < 1024; ++nr)
        for (const std::uint32_t arch : {std::uint32_t{AUDIT_ARCH_X86_64}, std::uint32_t{AUDIT_ARCH_I386}}) {
            const bpf::Run run =
                bpf::run(own, nr == __NR_prctl ? callOf(arch, nr, PR_SET_SECCOMP, SECCOMP_MODE_FILTER)
                                               : callOf(arch, nr, SECCOMP_SET_MODE_FILTER));
            const bool load = arch == AUDIT_ARCH_X86_64 && (nr == __NR_seccomp || nr == __NR_prctl);
            if (run.verdict != (load ? loadStop : SECCOMP_RET_ALLOW))
                wrong += "  call " + std::to_string(nr) + " of arch " + std::to_string(arch) + ": " +
                         bpf::named(run) + "\n";
            else if (run.readArguments && (arch != AUDIT_ARCH_X86_64 || nr != __NR_prctl))
                wrong +=
                    "  call " + std::to_string(nr) + ": its arguments read, so no cache holds its verdict\n";
        }
    const bpf::Run otherPrctl = bpf::run(own, callOf(AUDIT_ARCH_X86_64, __NR_prctl, PR_SET_NAME));
    if (otherPrctl.verdict != SECCOMP_RET_ALLOW)
        wrong += "  prctl PR_SET_NAME: " + bpf::named(otherPrctl) + "\n";
    EXPECT_EQ(wrong, "") << "calls the trial's own filter judges wrongly";
}

// A refusal of a program's filter becomes a stop for the trial that names its verdict, the same
// for the same verdict however often it is loaded; what does not refuse stays as it was.
TEST(TrialVerdicts, NameEachRefusalAndLeaveTheRest) {
    const std::vector<sock_filter> filter{BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
                                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
                                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
                                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_LOG),
                                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
                                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE | 7),
                                          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
                                          BPF_STMT(BPF_RET | BPF_A, 0)};
    trial::Verdicts verdicts;
    const trial::Verdicts::Traced first = verdicts.traced(filter).value_or(trial::Verdicts::Traced{});
    const trial::Verdicts::Traced again = verdicts.traced(filter).value_or(trial::Verdicts::Traced{});
    ASSERT_EQ(again.filter.size(), filter.size());
    EXPECT_TRUE(first.computed) << "a return of the accumulator, which the trial cannot name";
    EXPECT_EQ(first.filter.size(), filter.size());
    for (std::size_t pc = 0; pc < filter.size(); ++pc) {
        const std::uint32_t action = filter[pc].k & SECCOMP_RET_ACTION_FULL;
        const bool stays = BPF_RVAL(filter[pc].code) != BPF_K || action == SECCOMP_RET_ALLOW ||
                           action == SECCOMP_RET_LOG || action == SECCOMP_RET_USER_NOTIF;
        const sock_filter &traced = first.filter[pc];
        EXPECT_EQ(traced.k, again.filter[pc].k) << "instruction " << pc << " loaded again";
        if (stays) {
            EXPECT_EQ(traced.k, filter[pc].k) << "instruction " << pc;
            continue;
        }
        EXPECT_EQ(traced.k & SECCOMP_RET_ACTION_FULL, SECCOMP_RET_TRACE) << "instruction " << pc;
        EXPECT_EQ(verdicts.verdictOf(traced.k & SECCOMP_RET_DATA), filter[pc].k) << "instruction " << pc;
    }
    EXPECT_EQ(first.filter[0].k, first.filter[6].k) << "one verdict, two ids";
}

// More distinct verdicts than ids is said, not wrapped onto another's id.
TEST(TrialVerdicts, RunOutOfIdsOnlyPastAllOfThem) {
    trial::Verdicts verdicts;
    std::vector<sock_filter> filter;
    filter.reserve(trial::loadSeen);
    for (std::uint32_t i = 0; i < trial::loadSeen; ++i)
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP | i));
    ASSERT_TRUE(verdicts.traced(filter)) << trial::loadSeen << " verdicts, one an id";
    EXPECT_FALSE(verdicts.traced({BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM)}));
    EXPECT_TRUE(verdicts.traced({BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP | 5)}))
        << "a verdict named already";
}

// Every value and bit a door of policy.h tests is named in the report's words, so that a door
// added there is never told as a bare number.
TEST(TrialNames, NameEveryValueOfEveryDoor) {
    std::string unnamed;
    for (const Door &door : doors)
        for (const ::Test &test : door.when) {
            std::vector<std::uint32_t> values = test.values;
            if (test.kind == ::Test::anyBitOf)
                for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
                    if ((test.mask & bit) != 0)
                        values.push_back(bit);
            for (const std::uint32_t value : values) {
                std::array<std::uint64_t, 6> args{};
                // The door's other tests held, so the name is the door's own.
                for (const ::Test &other : door.when)
                    if (&other != &test && other.kind == ::Test::oneOf)
                        args.at(other.argument) = other.values.front();
                args.at(test.argument) = value;
                const trial::Call call =
                    trial::callOf(AUDIT_ARCH_X86_64, static_cast<std::uint64_t>(door.call), args.data());
                const std::string named = trial::argumentsNamed(call);
                std::string bare = " "; // the value as a number, at the end of the words
                bare += std::to_string(value);
                const bool clock = door.call == __NR_clock_gettime || door.call == __NR_clock_nanosleep;
                const bool robust = door.call == __NR_get_robust_list;
                if (named.empty() ||
                    (!clock && !robust && (named.find("0x") != std::string::npos || named.ends_with(bare))))
                    unnamed += "  call " + std::to_string(door.call) + " argument " +
                               std::to_string(test.argument) + " value " + std::to_string(value) + ": \"" +
                               named + "\"\n";
            }
        }
    EXPECT_EQ(unnamed, "") << "values of policy.h's doors the report does not name";
}

// Another process's clock, or thread, is named by what it is, never by the pid its id encodes,
// so that two runs' reports compare.
TEST(TrialNames, NameNoPid) {
    for (const std::int32_t pid : {1, 4242}) {
        const std::array<std::uint64_t, 6> args{static_cast<std::uint32_t>(~pid * 8 + 2)};
        EXPECT_EQ(trial::argumentsNamed(trial::callOf(AUDIT_ARCH_X86_64, __NR_clock_gettime, args.data())),
                  "another process's CPU clock");
        const std::array<std::uint64_t, 6> robust{static_cast<std::uint64_t>(pid)};
        EXPECT_EQ(
            trial::argumentsNamed(trial::callOf(AUDIT_ARCH_X86_64, __NR_get_robust_list, robust.data())),
            "of another thread");
    }
}

} // namespace
