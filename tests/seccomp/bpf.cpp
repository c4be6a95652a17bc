/*
 * Interprets a classic BPF seccomp filter in user space, so that its verdict on a given call can
 * be read without installing it. Raw bytes become instructions, run steps through them for one
 * seccomp_data, and named turns the outcome into words. Just the few instruction forms in run's
 * switch are executed; anything else ends the run with a refusal that says where and why, and no
 * verdict.
 */
#include "bpf.h"

#include <array>
#include <cstring>
#include <sstream>

namespace bpf {
namespace {

// An instruction's code as BPF's macros spell it, as "BPF_ALU|BPF_ADD|BPF_K".
std::string spelt(std::uint16_t code) {
    // Each table follows the order of the encoded values, so the shifted bits serve as its index:
    // BPF_JEQ is 0x10, and 0x10 >> 4 picks entry 1. The class is three bits wide, so its eight
    // names cover every code.
    static constexpr std::array classes{"BPF_LD",  "BPF_LDX", "BPF_ST",  "BPF_STX",
                                        "BPF_ALU", "BPF_JMP", "BPF_RET", "BPF_MISC"};
    static constexpr std::array operations{"BPF_ADD", "BPF_SUB", "BPF_MUL", "BPF_DIV", "BPF_OR", "BPF_AND",
                                           "BPF_LSH", "BPF_RSH", "BPF_NEG", "BPF_MOD", "BPF_XOR"};
    static constexpr std::array jumps{"BPF_JA", "BPF_JEQ", "BPF_JGT", "BPF_JGE", "BPF_JSET"};
    static constexpr std::array modes{"BPF_IMM", "BPF_ABS", "BPF_IND", "BPF_MEM", "BPF_LEN", "BPF_MSH"};
    std::string name = classes.at(BPF_CLASS(code));
    const auto part = [&](const auto &names, std::size_t index) {
        name += "|";
        name += index < names.size() ? names.at(index) : "0x" + std::to_string(index);
    };
    switch (BPF_CLASS(code)) {
    case BPF_LD:
    case BPF_LDX:
        part(modes, BPF_MODE(code) >> 5);
        break;
    case BPF_ALU:
        part(operations, BPF_OP(code) >> 4);
        name += BPF_SRC(code) == BPF_X ? "|BPF_X" : "|BPF_K";
        break;
    case BPF_JMP:
        part(jumps, BPF_OP(code) >> 4);
        name += BPF_SRC(code) == BPF_X ? "|BPF_X" : "|BPF_K";
        break;
    case BPF_RET:
        name += BPF_RVAL(code) == BPF_A ? "|BPF_A" : BPF_RVAL(code) == BPF_X ? "|BPF_X" : "|BPF_K";
        break;
    default:
        break;
    }
    return name;
}

// Works on a copy that keeps the steps and jumps so far; the verdict stays empty, which is how
// named tells a refusal.
Run refused(Run run, std::size_t pc, const std::string &why) {
    run.refusal = "instruction " + std::to_string(pc) + " " + why;
    return run;
}

} // namespace

std::vector<sock_filter> instructions(const std::string &bytes) {
    // Division rounds down, so a tail shorter than one instruction is left out: 20 bytes give two
    // instructions of 8.
    std::vector<sock_filter> program(bytes.size() / sizeof(sock_filter));
    std::memcpy(program.data(), bytes.data(), program.size() * sizeof(sock_filter));
    return program;
}

Run run(const std::vector<sock_filter> &program, const seccomp_data &call) {
    std::array<unsigned char, sizeof call> data{};
    std::memcpy(data.data(), &call, sizeof call);
    Run result;
    std::uint32_t a = 0;
    for (std::size_t pc = 0; pc < program.size(); ++pc) {
        const sock_filter &op = program[pc];
        ++result.steps;
        switch (op.code) {
        case BPF_LD | BPF_W | BPF_ABS:
            // A load takes four aligned bytes; with 64 bytes of call data the last offset allowed
            // is 60.
            if (op.k % 4 != 0 || op.k > data.size() - 4)
                return refused(result, pc, "loads from outside the call's data, at " + std::to_string(op.k));
            // The call number and architecture lie at offsets 0 and 4; a load from 8 on, the
            // instruction pointer included, sets the flag, and it stays set.
            result.readArguments |= op.k >= offsetof(seccomp_data, instruction_pointer);
            std::memcpy(&a, data.data() + op.k, sizeof a);
            break;
        case BPF_ALU | BPF_AND | BPF_K:
            a &= op.k;
            break;
        case BPF_JMP | BPF_JEQ | BPF_K:
        case BPF_JMP | BPF_JGE | BPF_K:
        case BPF_JMP | BPF_JGT | BPF_K:
        case BPF_JMP | BPF_JSET | BPF_K: {
            const bool taken = BPF_OP(op.code) == BPF_JEQ   ? a == op.k
                               : BPF_OP(op.code) == BPF_JGT ? a > op.k
                               : BPF_OP(op.code) == BPF_JGE ? a >= op.k
                                                            : (a & op.k) != 0;
            result.jumps.push_back({.pc = pc, .taken = taken, .word = a});
            const std::size_t skip = taken ? op.jt : op.jf;
            // Offsets count from the next instruction, and the loop's own ++pc adds that one. At
            // pc 2 of 5 instructions, skips 0 and 1 land on 3 and 4, while 2 would land past the
            // end. Jumps only go forward, so every run ends.
            if (skip >= program.size() - pc - 1)
                return refused(result, pc, "jumps past the end");
            pc += skip;
            break;
        }
        case BPF_RET | BPF_K:
            result.verdict = op.k;
            return result;
        default:
            return refused(result, pc, spelt(op.code) + " is not an instruction this reader runs");
        }
    }
    return refused(result, program.size(), "is past the end: the program does not return");
}

std::string named(std::uint32_t verdict) {
    const std::uint32_t action = verdict & SECCOMP_RET_ACTION_FULL;
    const std::uint32_t data = verdict & SECCOMP_RET_DATA;
    // The whole word is compared, so an allow action with data bits set is not called allowed but
    // printed in hexadecimal below.
    if (verdict == SECCOMP_RET_ALLOW)
        return "allowed";
    if (action == SECCOMP_RET_ERRNO) {
        // The low 16 bits carry the error number, so 1 reads as EPERM; a number the C library has
        // no name for gives null and is printed as digits.
        const char *name = strerrorname_np(static_cast<int>(data));
        return name != nullptr ? name : "errno " + std::to_string(data);
    }
    if (verdict == SECCOMP_RET_KILL_PROCESS)
        return "the process killed";
    if (verdict == SECCOMP_RET_KILL_THREAD)
        return "the thread killed";
    std::ostringstream out;
    out << "action 0x" << std::hex << verdict;
    return out.str();
}

std::string named(const Run &run) {
    return run.verdict ? named(*run.verdict) : "no verdict (" + run.refusal + ")";
}

} // namespace bpf
