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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(HelpAsked, TheFormsPeopleTypeAndNothingElse) {
    const struct {
        const char* argument;
        bool help;
    } cases[] = {
        {"?", true},      {"/?", true},     {"-?", true},      {"h", true},
        {"-h", true},     {"/H", true},     {"help", true},    {"-HELP", true},
        {"/help", true},  {"--help", true}, {"--HELP", true},  {"helpme", false},
        {"---help", false}, {"--h", false}, {"window", false}, {"nosound", false},
    };
    for (const auto& c : cases) {
        const char* arguments[] = {"window", c.argument};
        SetArguments(2, arguments);
        EXPECT_EQ(HelpAsked(), c.help) << c.argument;
    }
    SetArguments(0, nullptr);
    EXPECT_FALSE(HelpAsked());
}

TEST(ShowHelp, ListsEverySwitchOnStandardOutputAndInTheBox) {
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
    EXPECT_EQ(NullScreen.messages[0] + "\n", printed);
}

TEST(WrapMessage, BreaksAtBlanksWithinTheWidthAndKeepsEveryWord) {
    const std::string text =
        "Midas Sound Error: the music module \"/home/someone/a folder/system.xm\" is damaged "
        "and cannot be loaded; replace it with an intact copy\nsecond paragraph " +
        std::string(100, 'x') + " end";
    char out[512];
    WrapMessage(text.c_str(), out, sizeof out);
    for (const std::string& line : Lines(out)) {
        EXPECT_LE(line.size(), static_cast<size_t>(MessageBoxColumns)) << line;
    }
    // Every word is kept in order; only blanks turned into breaks, and the long word was cut.
    std::string joined;
    for (const char* p = out; *p != '\0'; ++p) joined += *p == '\n' ? ' ' : *p;
    std::string expected = text;
    for (char& c : expected) c = c == '\n' ? ' ' : c;
    std::string squeezed;
    for (char c : joined) squeezed += c == ' ' ? "" : std::string(1, c);
    std::string want;
    for (char c : expected) want += c == ' ' ? "" : std::string(1, c);
    EXPECT_EQ(squeezed, want);
    EXPECT_EQ(Lines(out)[0].rfind("Midas Sound Error: the music module", 0), 0u);
    // Short texts and their own line breaks stay as they are.
    WrapMessage("average:59.87 fps", out, sizeof out);
    EXPECT_STREQ(out, "average:59.87 fps");
    WrapMessage("a\nb", out, sizeof out);
    EXPECT_STREQ(out, "a\nb");
    // A small capacity cuts and terminates.
    WrapMessage(text.c_str(), out, 10);
    EXPECT_EQ(std::strlen(out), 9u);
}
