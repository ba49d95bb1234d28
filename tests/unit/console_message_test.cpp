// Where a message that ends the run is told besides the screen: standard error gets one plain line
// when the screen may not be seen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "console/console.h"
#include "raw_files.h"
#include "scratch_folder.h"

namespace tavrok {
namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Arrangement {
    const char* name;
    bool output_redirected;  // standard output is not a terminal
    bool same_file;          // standard error is the same file as standard output
    bool output_is_results;  // standard output carries the listing
    bool told;               // the message goes to standard error
};

TEST(ConsoleMessage, StandardErrorGetsOneLineWhereTheScreenMayNotBeSeen) {
    const Arrangement arrangements[] = {
        {"terminal", false, false, false, false},
        {"files", true, false, false, true},
        {"joined", true, true, false, false},
        {"results on a joined standard output", true, true, true, true},
        {"results on standard output", true, false, true, true},
    };
    for (const Arrangement& a : arrangements) {
        SCOPED_TRACE(a.name);
        ScratchFolder folder;
        const std::string out_path = folder / "out", err_path = folder / "err";
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err =
            a.same_file ? ::dup(out)
                        : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        {
            ConsoleSetup setup;
            setup.out_fd = raw_file(out);
            setup.message_fd = raw_file(err);
            setup.output_redirected = a.output_redirected;
            Console console(setup);
            console.output_is_results = a.output_is_results;
            // A file name in code page 437 (0x82 is e acute) comes out in UTF-8.
            tell_message(console, "Input File CAF\x82.TXT not found");
            const std::string told = file_text(a.same_file ? out_path : err_path);
            EXPECT_EQ(told, a.told ? "tavrok: Input File CAFé.TXT not found\n" : "");
            console.output_is_results = true;  // nothing more is written to the file at the end
        }
        ::close(out);
        ::close(err);
    }
}

TEST(ConsoleMessage, AScriptConsoleTellsNothing) {
    Console console = make_script_console("");
    EXPECT_TRUE(console.setup.message_fd.is_none());
    tell_message(console, "FS-OS.DAT not found.");  // nowhere to write: no fault either
}

}  // namespace
}  // namespace tavrok
