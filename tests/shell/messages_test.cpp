// The help switches, the help itself and the wrapping of message box texts.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/screen_null.h"
#include "shell/messages.h"

namespace {

// Splits on newlines with std::getline, so a trailing newline adds no empty last line and an empty
// text gives no lines; the tests count lines and read the first one through this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Each case goes in as the second of two arguments, after "window", so a help form is found in any
// position, not only the first. The table pins the match as exact and case-blind: "helpme",
// "---help" and "--h" are refused.
TEST(HelpAsked, TheFormsPeopleTypeAndNothingElse) {
    const struct {
        const char* argument;
        bool help;
    } cases[] = {
        {"?", true},        {"/?", true},     {"-?", true},      {"h", true},
        {"-h", true},       {"/H", true},     {"help", true},    {"-HELP", true},
        {"/help", true},    {"--help", true}, {"--HELP", true},  {"helpme", false},
        {"---help", false}, {"--h", false},   {"window", false}, {"nosound", false},
    };
    for (const auto& c : cases) {
        const char* arguments[] = {"window", c.argument};
        SetArguments(2, arguments);
        EXPECT_EQ(HelpAsked(), c.help) << c.argument;
    }
    // A count of zero with a null array must give false; this also leaves no arguments behind for
    // the tests that follow.
    SetArguments(0, nullptr);
    EXPECT_FALSE(HelpAsked());
}

// Arguments that are no switch are named in one line with the switches; switches in any of
// their forms are not.
TEST(ReportUnknownArguments, NamesEachUnknownArgumentInOneLine) {
    // The tail every report ends with, newline included; each expected line is the quoted list of
    // unknown arguments followed by this.
    const std::string switches =
        "; the switches are window, nosound and help (also ?, h, --help), bare or after / or -\n";
    // 100 characters, longer than the 64 a shown name is cut to in the last case.
    const std::string longArgument(100, 'x');
    const struct {
        std::vector<const char*> arguments;
        std::string line;  // empty: nothing printed
    } cases[] = {
        {{}, ""},
        {{"window", "-NOSOUND", "/Window", "--help", "/?", "-h"}, ""},
        {{"windw"}, "unknown argument ignored: \"windw\"" + switches},
        {{"nosound", "--window", "", "windows"},
         "unknown arguments ignored: \"--window\", \"\", \"windows\"" + switches},
        {{longArgument.c_str()}, "unknown argument ignored: \"" + std::string(64, 'x') + "\"" + switches},
    };
    // In order: nothing given prints nothing; all switches in mixed forms print nothing; one
    // unknown takes the singular wording; several are joined with ", " in argument order, an empty
    // argument shown as a pair of quotes, and "--window" counts as unknown.
    for (const auto& c : cases) {
        SetArguments(static_cast<int>(c.arguments.size()), c.arguments.data());
        // Stderr is captured around the report alone, so the comparison sees exactly what it
        // printed and nothing else.
        testing::internal::CaptureStderr();
        ReportUnknownArguments();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
    // More unknown arguments than the line holds: still one line, each shown one cut short.
    std::vector<const char*> many(40, longArgument.c_str());
    // Forty copies of the 100-character argument; only the single line and the presence of the
    // switch tail are checked, not which names fit.
    SetArguments(static_cast<int>(many.size()), many.data());
    testing::internal::CaptureStderr();
    ReportUnknownArguments();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(printed).size(), 1u) << printed;
    EXPECT_NE(printed.find(switches), std::string::npos) << printed;
    // Clears the forty arguments so later tests start with none.
    SetArguments(0, nullptr);
}

TEST(ShowHelp, ListsEverySwitchOnStandardOutputAndInTheBox) {
    // Empties the test double's message list, so the single message checked below is the help box.
    ResetNullScreen();
    testing::internal::CaptureStdout();
    ShowHelp();
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = Lines(printed);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "window : RUN IN WINDOW");
    for (const char* word : {"nosound :", "help :", "--help"}) {
        EXPECT_NE(printed.find(word), std::string::npos) << word;
    }
    ASSERT_EQ(NullScreen.messages.size(), 1u);
    // The box text is the printed help without its final newline.
    EXPECT_EQ(NullScreen.messages[0] + "\n", printed);
}

// The text mixes a quoted path that contains a blank, a newline of its own, and a 100-character
// word wider than the box.
TEST(WrapMessage, BreaksAtBlanksWithinTheWidthAndKeepsEveryWord) {
    const std::string text =
        "Midas Sound Error: the music module \"/home/someone/a folder/system.xm\" is damaged "
        "and cannot be loaded; replace it with an intact copy\nsecond paragraph " +
        std::string(100, 'x') + " end";
    char out[512];
    WrapMessage(text.c_str(), out, sizeof out);
    // Every line fits within MessageBoxColumns, the long word included, which shows it was cut.
    for (const std::string& line : Lines(out)) {
        EXPECT_LE(line.size(), static_cast<size_t>(MessageBoxColumns)) << line;
    }
    // Every word is kept in order; only blanks turned into breaks, and the long word was cut.
    std::string joined;
    // Both sides are compared with newlines turned into blanks and all blanks then dropped, so
    // where the breaks fall does not matter, yet any non-blank character lost, added or moved
    // fails.
    for (const char* p = out; *p != '\0'; ++p) joined += *p == '\n' ? ' ' : *p;
    std::string expected = text;
    for (char& c : expected) c = c == '\n' ? ' ' : c;
    std::string squeezed;
    for (char c : joined) squeezed += c == ' ' ? "" : std::string(1, c);
    std::string want;
    for (char c : expected) want += c == ' ' ? "" : std::string(1, c);
    EXPECT_EQ(squeezed, want);
    // rfind from position 0 tests a prefix: the first line starts with the whole error heading, so
    // no break falls inside it.
    EXPECT_EQ(Lines(out)[0].rfind("Midas Sound Error: the music module", 0), 0u);
    // Short texts and their own line breaks stay as they are.
    WrapMessage("average:59.87 fps", out, sizeof out);
    // A text within the width comes back unchanged.
    EXPECT_STREQ(out, "average:59.87 fps");
    WrapMessage("a\nb", out, sizeof out);
    EXPECT_STREQ(out, "a\nb");
    // A small capacity cuts and terminates.
    WrapMessage(text.c_str(), out, 10);
    // With capacity 10 the result holds 9 characters and the terminator, since the text is far
    // longer.
    EXPECT_EQ(std::strlen(out), 9u);
}
