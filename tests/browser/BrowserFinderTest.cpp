// The wildcard matcher of selecting rows by pattern: an anchored glob, "*"
// any run, pieces in order without overlap, case ignored.
#include <gtest/gtest.h>

#include "browser/CBrowserFinder.h"

namespace {
struct Case {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(BrowserFinder, MatchesAnAnchoredGlobWithoutRegardToCase)
{
    const Case cases[] = {
        {"*.jpg", "PHOTO.JPG", true},
        {"*.jpg", "a.jpg", true},
        {"*.jpg", "a.jpg.bak", false},
        {"*.jpg*", "a.jpg.bak", true},
        {"*.jpg", ".jpg", true},
        {"rep*", "Report.txt", true},
        {"rep*", "my-report", false},
        {"*rep*", "my-report", true},
        {"*rep*", "REP", true},
        // Without a star the whole name, nothing more.
        {"rep", "rep", true},
        {"rep", "REP", true},
        {"rep", "repXrep", false},
        {"rep", "report", false},
        {"rep", "prep", false},
        {"*", "anything at all", true},
        {"**", "x", true},
        {"", "any", true},
        {"*", "", false},
        // Pieces may not share characters.
        {"ab*ba", "aba", false},
        {"ab*ba", "abba", true},
        {"ab*ba", "abXba", true},
        {"a*a", "a", false},
        {"a*a", "aa", true},
        {"*ab*ab*", "xaby", false},
        {"*ab*ab*", "xabyab", true},
        // In order, each piece as early as it fits.
        {"a*b*c", "aXcXbXc", true},
        {"a*b*c", "acb", false},
        {"*b*b", "abb", true},
        {"*b*b", "ab", false},
        {"a**b", "ab", true},
        {"*.TXT", "notes.txt", true},
        // Names beyond ASCII fold their case too.
        {"*ÄPFEL*", "grüne äpfel.txt", true},
        {"straße*", "STRASSE.txt", false},
        {"Έγγραφο*", "έγγραφο 1.pdf", true},
        {"*日本*", "日本語.txt", true},
        {"?", "a", false}, // only "*" is special
        {"?", "?", true},
    };
    for (const Case& c : cases) {
        CBrowserFinder finder;
        EXPECT_TRUE(finder.SetPattern(QString::fromUtf8(c.pattern)));
        EXPECT_EQ(finder.MatchesPattern(QString::fromUtf8(c.name)), c.matches)
            << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
    }
}

TEST(BrowserFinder, ANewPatternReplacesTheOldOne)
{
    CBrowserFinder finder;
    finder.SetPattern("*.c");
    EXPECT_TRUE(finder.MatchesPattern("main.c"));
    finder.SetPattern("main");
    EXPECT_FALSE(finder.MatchesPattern("main.c"));
    EXPECT_TRUE(finder.MatchesPattern("MAIN"));
    finder.SetPattern("");
    EXPECT_TRUE(finder.MatchesPattern("main.c"));
}
} // namespace
