/*
 * Tests HasSwitch through WithArguments, which installs an argument list for one question only,
 * and checks that UpperCase changes only ASCII letters and stops at the output's capacity.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/text.h"

namespace {

// Clears the list again after asking, so no case's arguments are seen by the next case or test;
// the pointer array must stay alive until then.
bool WithArguments(std::vector<const char*> arguments, const char* word) {
    SetArguments(static_cast<int>(arguments.size()), arguments.data());
    const bool answer = HasSwitch(word);
    SetArguments(0, nullptr);
    return answer;
}

}  // namespace

TEST(HasSwitch, MatchesWholeArgumentsInThreeFormsIgnoringCase) {
    const struct {
        std::vector<const char*> arguments;
        const char* word;
        bool want;
    } cases[] = {
        {{"-HELP"}, "help", true},
        {{"/h"}, "h", true},
        {{"?"}, "?", true},
        {{"--help"}, "help", false},
        {{"helpme"}, "help", false},
        {{"/WINDOW"}, "window", true},
        {{"Window"}, "window", true},
        {{"windowed"}, "window", false},
        {{"x", "y", "-window"}, "window", true},
        {{"/-window"}, "window", false},
        {{""}, "window", false},
        {{}, "window", false},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Quotes each argument so that an empty one still shows in the failure message.
        for (const char* a : c.arguments) shown += std::string("'") + a + "' ";
        EXPECT_EQ(WithArguments(c.arguments, c.word), c.want) << shown << "for " << c.word;
    }
}

// A 300-letter argument must not match a 255-letter word of the same letter, with or without a
// leading dash.
TEST(HasSwitch, LongArgumentsNeverMatchAShorterWord) {
    const std::string longArgument(300, 'a');
    EXPECT_FALSE(WithArguments({longArgument.c_str()}, std::string(255, 'a').c_str()));
    EXPECT_FALSE(WithArguments({("-" + longArgument).c_str()}, std::string(255, 'a').c_str()));
}

TEST(UpperCase, TurnsOnlyAsciiLettersAndCutsAtCapacity) {
    char out[16];
    UpperCase("pilz_01.3ds \xe4z", out, sizeof out);
    EXPECT_STREQ(out, "PILZ_01.3DS \xe4Z");
    char small[4];
    UpperCase("abcdef", small, sizeof small);
    // A capacity of 4 leaves room for three letters and the terminator.
    EXPECT_STREQ(small, "ABC");
}
