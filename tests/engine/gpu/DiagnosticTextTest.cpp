// Quoting outside text in one-line diagnostics: control bytes and broken
// UTF-8 escaped, well-formed UTF-8 kept, long texts cut where no escape or
// character is split, and quoting twice changes nothing. Shortening a
// compiler's log: the first messages with a few of their continuation lines
// (Mesa's list of overload candidates), then how much was left out.
#include "engine/gpu/DiagnosticText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using nolvar::oneLine;
using nolvar::shortLog;

TEST(OneLine, EscapesControlBytesAndBrokenUtf8AndKeepsTheRest)
{
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"plain text, with 'quotes' and \\backslashes\\", "plain text, with 'quotes' and \\backslashes\\"},
        {"unexpected type code: \n", "unexpected type code: \\x0a"},
        {"a\r\nb\tc\x1b[31md\x7f", "a\\x0d\\x0ab\\x09c\\x1b[31md\\x7f"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"lone \xc3 lead, stray \x80 byte", "lone \\xc3 lead, stray \\x80 byte"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80", "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oneLine(c.text), c.expected) << c.text;
        EXPECT_EQ(oneLine(oneLine(c.text)), oneLine(c.text)) << "quoted twice: " << c.text;
    }
}

TEST(OneLine, CutsLongTextsWithinTheLimitNeverInsideAnEscapeOrACharacter)
{
    EXPECT_EQ(oneLine(std::string(10, 'x'), 10), std::string(10, 'x'));
    EXPECT_EQ(oneLine(std::string(11, 'x'), 10), "xxxxxxx...");
    EXPECT_EQ(oneLine("abcdef\n\n\n", 10), "abcdef...") << "an escape is kept whole or left out";
    EXPECT_EQ(oneLine("abcde\xc3\xa9\xc3\xa9xx", 10), "abcde\xc3\xa9...") << "a character is kept whole or left out";
    const std::string huge(1 << 20, '\n');
    const std::string cut = oneLine(huge);
    EXPECT_LE(cut.size(), nolvar::longestQuote);
    EXPECT_TRUE(cut.ends_with("\\x0a..."));
    EXPECT_EQ(oneLine(cut), cut);
}

// What Mesa writes for one call that matches no overload: the error, then
// each candidate as an "error:" line indented after its location.
std::string overloadError(int line, int candidates)
{
    const std::string at = "0:" + std::to_string(line) + "(13): error: ";
    std::string text = at + "no matching function for call to `texture(sampler2D, float)'; candidates are:\n";
    for (int i = 0; i < candidates; ++i)
        text += at + "   vec4 texture(sampler" + std::to_string(i) + "D, float)\n";
    return text;
}

TEST(ShortLog, KeepsTheFirstMessagesAndSaysHowMuchIsLeftOut)
{
    std::string log;
    for (int line = 1; line <= 6; ++line)
        log += overloadError(line, 40);
    const std::string shown = shortLog(log);
    const std::size_t lines = std::count(shown.begin(), shown.end(), '\n') + 1;
    EXPECT_EQ(lines, 4u * (1 + 3) + 1);
    EXPECT_TRUE(shown.starts_with("0:1(13): error: no matching function")) << shown;
    EXPECT_NE(shown.find("0:4(13): error:    vec4 texture(sampler2D, float)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("sampler3D"), std::string::npos) << "only three candidates of each";
    EXPECT_EQ(shown.find("0:5(13)"), std::string::npos) << "only four messages";
    EXPECT_TRUE(shown.ends_with("\n... 2 more messages and " + std::to_string(6 * 41 - 16) +
                                " more lines of the log not shown"))
        << shown;
}

TEST(ShortLog, ShortLogsOnlyLoseBlankLinesAndControlBytes)
{
    EXPECT_EQ(shortLog("0:3(1): error: syntax error\r\n\n0:4(2): warning: unused\n"),
              "0:3(1): error: syntax error\n0:4(2): warning: unused");
    EXPECT_EQ(shortLog("error: linking with uncompiled shader\n"), "error: linking with uncompiled shader");
    EXPECT_EQ(shortLog("0:1(1): error: unexpected \x01\n  indented detail\n"),
              "0:1(1): error: unexpected \\x01\n  indented detail");
    EXPECT_EQ(shortLog(""), "");
}

} // namespace
