// Text in double quotes, safe on a terminal, as the example's messages and the trial's reports
// show what they were given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// text in double quotes: every byte outside printable ASCII, and the quote and backslash, as an
// escape (\0 as \x00 before a digit, which would read as octal); cut short after limit bytes.
inline std::string quoted(std::string_view text, std::size_t limit) {
    std::string out = "\"";
    const std::string_view shown = text.substr(0, limit);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool digitNext = i + 1 < shown.size() && shown[i + 1] >= '0' && shown[i + 1] <= '9';
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\0' && !digitNext) {
            out += "\\0";
        } else if (byte < 0x20 || byte > 0x7e) {
            std::array<char, 5> hex{};
            (void)std::snprintf(hex.data(), hex.size(), "\\x%02x", byte);
            out += hex.data();
        } else {
            out += c;
        }
    }
    return out + (text.size() > limit ? "\"..." : "\"");
}
