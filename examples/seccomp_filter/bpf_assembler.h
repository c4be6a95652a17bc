// Classic BPF with jumps to labels, which jump only forward and by at most 255 instructions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <linux/filter.h>

constexpr sock_filter instruction(unsigned code, std::uint32_t k) {
    return {.code = static_cast<std::uint16_t>(code), .jt = 0, .jf = 0, .k = k};
}

class Assembler {
  public:
    using Label = std::size_t;

    Label label() {
        at_.push_back(unplaced);
        return at_.size() - 1;
    }
    void place(Label label) { at_[label] = code_.size(); }
    void load(std::uint32_t offset) { emit(instruction(BPF_LD | BPF_W | BPF_ABS, offset)); }
    void keepBits(std::uint32_t mask) { emit(instruction(BPF_ALU | BPF_AND | BPF_K, mask)); }
    void answer(std::uint32_t action) { emit(instruction(BPF_RET | BPF_K, action)); }
    // A test (BPF_JEQ, BPF_JGT, BPF_JGE, BPF_JSET) of the loaded word against k.
    void jump(unsigned test, std::uint32_t k, Label whenTrue, Label whenFalse) {
        code_.push_back(
            {.op = instruction(BPF_JMP | test | BPF_K, k), .whenTrue = whenTrue, .whenFalse = whenFalse});
    }

    // To the label of the loaded word's value among cases, at least one, sorted by value, else
    // to otherwise: a binary search, so that many cases cost a few tests.
    void branch(std::span<const std::pair<std::uint32_t, Label>> cases, Label otherwise) {
        if (cases.size() <= 2) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                const Label next = i + 1 < cases.size() ? label() : otherwise;
                jump(BPF_JEQ, cases[i].first, cases[i].second, next);
                if (next != otherwise)
                    place(next);
            }
            return;
        }
        const std::size_t half = cases.size() / 2;
        const Label upper = label();
        const Label lower = label();
        jump(BPF_JGE, cases[half].first, upper, lower);
        place(lower);
        branch(cases.first(half), otherwise);
        place(upper);
        branch(cases.subspan(half), otherwise);
    }

    // The instructions, each jump resolved; a jump the kernel could not take is a
    // std::logic_error that says which of the three it is.
    std::vector<sock_filter> program() const {
        std::vector<sock_filter> program;
        for (std::size_t pc = 0; pc < code_.size(); ++pc) {
            sock_filter op = code_[pc].op;
            if (BPF_CLASS(op.code) == BPF_JMP) {
                op.jt = offset(pc, code_[pc].whenTrue);
                op.jf = offset(pc, code_[pc].whenFalse);
            }
            program.push_back(op);
        }
        return program;
    }

  private:
    static constexpr std::size_t unplaced = SIZE_MAX;
    struct Line {
        sock_filter op;
        Label whenTrue = 0;
        Label whenFalse = 0;
    };
    void emit(sock_filter op) { code_.push_back({.op = op}); }
    std::uint8_t offset(std::size_t pc, Label label) const {
        const std::string at =
            "instruction " + std::to_string(pc) + " jumps to label " + std::to_string(label);
        if (at_[label] == unplaced)
            throw std::logic_error(at + ", which is never placed");
        if (at_[label] <= pc)
            throw std::logic_error(at + ", placed before it: classic BPF jumps only forward");
        if (at_[label] - pc - 1 > 0xff)
            throw std::logic_error(at + ", " + std::to_string(at_[label] - pc - 1) +
                                   " instructions ahead: classic BPF jumps at most 255");
        return static_cast<std::uint8_t>(at_[label] - pc - 1);
    }
    std::vector<Line> code_;
    std::vector<std::size_t> at_;
};
