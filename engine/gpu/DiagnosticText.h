// Outside text (a library's error message, a name read from a data file, a
// driver's compile log) made fit for the one-line diagnostics the program
// prints: control bytes and bytes that are not UTF-8 become visible escapes,
// so a quoted newline cannot split a diagnostic and a quoted escape sequence
// cannot reach the terminal, and long texts are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nolvar {

// Texts longer than this many bytes are cut when quoted in a diagnostic.
inline constexpr std::size_t longestQuote = 240;

// `text` on one line: every byte below 0x20, 0x7f and every byte that is not
// part of a well-formed UTF-8 sequence written as "\xNN"; when that is
// longer than `longest` bytes, cut (never inside an escape or a UTF-8
// sequence) and ended with "..." within `longest` bytes. Its result passes
// through it unchanged, so text quoted twice is escaped once.
std::string oneLine(std::string_view text, std::size_t longest = longestQuote);

// `bytes` as a diagnostic gives a size: whole MiB, rounded up, so that a
// file just over a limit never reads as the limit ("257 MiB").
std::string mebibytes(std::uintmax_t bytes);

// How much of a compiler's or linker's log shortLog keeps.
struct LogSummary {
    std::size_t shownMessages = 4;
    std::size_t shownContinuations = 3; // lines of each message after its first
};

// A compiler's or linker's log shortened for the terminal and the HUD: the
// first messages, each a line that does not begin with whitespace after its
// location (Mesa lists overload candidates as such continuation lines) with
// the first of its continuation lines, every line through oneLine; then,
// when anything was left out, one line "... <n> more messages and <m> more
// lines of the log not shown". Blank lines are dropped; no trailing line
// break.
std::string shortLog(std::string_view log, const LogSummary& summary = {});

} // namespace nolvar
