#include "app/usage.h"

#include "system/environment.h"
#include "system/printer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace tavrok {
namespace {

// Only the whole command line "--help" or "--version" asks for a text; anything else is a run.
TEST(Usage, OnlyTheExactWordsAskForAText) {
    EXPECT_EQ(text_asked_for("--version"), version_text());
    EXPECT_EQ(text_asked_for("--help"), help_text());
    for (const char* tail : {"", "--HELP", "--Version", "-h", "-V", "--help ", " --help",
                             "--help --version", "--versions", "/I --help", "help"}) {
        EXPECT_FALSE(text_asked_for(tail).has_value()) << tail;
    }
}

TEST(Usage, VersionIsTheNameAndTheProjectVersion) {
    EXPECT_TRUE(std::regex_match(std::string(version_text()),
                                 std::regex("tavrok [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << version_text();
}

// The usage fits a terminal of 80 columns and names what the manual page tells in full.
TEST(Usage, HelpFitsEightyColumnsAndNamesTheManualPage) {
    const std::string help(help_text());
    std::size_t start = 0;
    while (start < help.size()) {
        const std::size_t end = help.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "the text ends with a line end";
        EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
        start = end + 1;
    }
    for (const char* word : {"/P", "/O", "/I", "FS-OS.DAT", "TAVROK.RES", "TAVROK_PRINTER",
                             "TAVROK_PRINTER_TIMEOUT_MS", "TAVROK_THREADS", "TAVROK_DATUM",
                             "TAVROK_PROJ_LIBRARY", "NO_COLOR", "Exit status:", "Example:"}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// The usage names the printer the program uses when TAVROK_PRINTER names none, the system's own
// (/dev/lp0, or PRN on Windows), and no other system's.
TEST(Usage, HelpNamesThisSystemsPrinter) {
    const std::string help(help_text());
    const std::string printer = default_printer_device();
    EXPECT_NE(help.find("(default " + printer + ")"), std::string::npos) << help;
    for (const char* other : {"/dev/lp0", "PRN"}) {
        if (other != printer) {
            EXPECT_EQ(help.find(other), std::string::npos) << other;
        }
    }
    EXPECT_EQ(help.find('{'), std::string::npos) << "a mark left in the text";
}

// The usage speaks of this system's ways and of no other's: how a stopped run ends, the variables
// that describe the terminal, the tools of the examples and where the manual stands.
TEST(Usage, HelpSpeaksOfThisSystemsWays) {
    const std::string help(help_text());
    const std::vector<std::string> posix = {"See tavrok(1).", "128+N", "signal N", "TERM ",
                                            "LC_CTYPE",       "iconv", "sed '"};
    const std::vector<std::string> windows = {"See tavrok.txt.", "0xC000013A", "Ctrl+Break",
                                              "Set-Content", "| more"};
    const bool on_windows = this_system() == SystemKind::windows;
    for (const std::string& word : on_windows ? windows : posix)
        EXPECT_NE(help.find(word), std::string::npos) << word;
    for (const std::string& word : on_windows ? posix : windows)
        EXPECT_EQ(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tavrok
