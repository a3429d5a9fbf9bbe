// One-line quoting of outside text and short compiler logs.
#include "engine/gpu/DiagnosticText.h"

#include <cstdio>
#include <vector>

namespace nolvar {
namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes that
// starts at `at`, or 0 (overlong forms, surrogates and values above
// U+10FFFF are not well formed).
std::size_t utf8SequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

std::string escaped(unsigned char byte)
{
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// The lines of `text`, without their line breaks ("\n", "\r\n" or "\r");
// blank lines are left out.
std::vector<std::string_view> nonBlankLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(begin, end - begin);
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            lines.push_back(line);
        begin = end + 1;
    }
    return lines;
}

// A line that carries on the message before it: indented, or indented after
// its "error:" or "warning:" (Mesa's "0:3(12): error:    vec4 texture(...)"
// lists the candidates of a call that matches no overload so).
bool continuesMessage(std::string_view line)
{
    if (line.front() == ' ' || line.front() == '\t')
        return true;
    for (const std::string_view severity : {"error:", "warning:"}) {
        const std::size_t at = line.find(severity);
        if (at != std::string_view::npos)
            return line.substr(at + severity.size()).starts_with("  ");
    }
    return false;
}

} // namespace

std::string oneLine(std::string_view text, std::size_t longest)
{
    std::string line;
    std::vector<std::size_t> pieceEnds; // where the line may be cut
    for (std::size_t at = 0; at < text.size() && line.size() <= longest;) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const std::size_t sequence = byte >= 0x80 ? utf8SequenceLength(text, at) : 0;
        std::string piece;
        if (sequence > 0)
            piece = text.substr(at, sequence);
        else if (byte >= 0x20 && byte < 0x7f)
            piece = static_cast<char>(byte);
        else
            piece = escaped(byte);
        line += piece;
        at += sequence > 0 ? sequence : 1;
        pieceEnds.push_back(line.size());
    }
    if (line.size() <= longest)
        return line;
    const std::string_view cut = "...";
    std::size_t keep = 0;
    for (const std::size_t end : pieceEnds)
        if (end + cut.size() <= longest)
            keep = end;
    return line.substr(0, keep) + std::string(cut);
}

std::string mebibytes(std::uintmax_t bytes)
{
    constexpr std::uintmax_t mebibyte = 1 << 20;
    return std::to_string(bytes / mebibyte + (bytes % mebibyte != 0 ? 1 : 0)) + " MiB";
}

std::string shortLog(std::string_view log, const LogSummary& summary)
{
    std::string shown;
    std::size_t messages = 0, continuations = 0, hiddenMessages = 0, hiddenLines = 0;
    for (const std::string_view line : nonBlankLines(log)) {
        const bool continuation = messages > 0 && continuesMessage(line);
        if (!continuation) {
            ++messages;
            continuations = 0;
        } else {
            ++continuations;
        }
        const bool keep = messages <= summary.shownMessages && continuations <= summary.shownContinuations;
        if (keep) {
            shown += (shown.empty() ? "" : "\n") + oneLine(line);
            continue;
        }
        ++hiddenLines;
        hiddenMessages += continuation ? 0 : 1;
    }
    if (hiddenLines > 0)
        shown += "\n... " + std::to_string(hiddenMessages) + " more messages and " + std::to_string(hiddenLines) +
                 " more lines of the log not shown";
    return shown;
}

} // namespace nolvar
