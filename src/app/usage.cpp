#include "app/usage.h"

#include <string>

#include "system/environment.h"
#include "system/file_io.h"
#include "system/printer.h"
#include "system/whole_write.h"

#ifndef TAVROK_VERSION
#error "TAVROK_VERSION is defined by the build, from the project's version"
#endif

namespace tavrok {
namespace {

// The switches, the environment and the exit statuses are those of the manual page, name for name:
// the doc.usage test compares the two texts. {printer} stands for the system's own printer, and
// the other marks for what differs on Windows (system_pieces).
constexpr std::string_view usage = R"(Usage: tavrok [/P] [/O [results-file]] [/I input-file]
       tavrok --help | --version

Converts latitude and longitude on OSGB36 (the Airy ellipsoid) into the OS
National Grid and into a flight simulator's grid, fitted through the three
control points of FS-OS.DAT, which is read from the current folder. GPS
positions: set TAVROK_DATUM=WGS84 (or ETRS89), and PROJ shifts each to OSGB36.

Without /I, positions are typed into a full-screen 80 x 25 panel.
  /I input-file  batch mode: positions come from the file (a pipe, a FIFO or
                 /dev/stdin will do); without /O or /P they go to TAVROK.RES
  /O [file]      list every position in the results file (TAVROK.RES when no
                 name follows); a file of that name is replaced
  /P             list every position on the line printer too
  --help         this text (as the whole command line)
  --version      the name and the version (as the whole command line)
Switches are found anywhere on the command line, in either case, even inside
a file name (/I data/points.txt turns the printer on); only the first of each
counts. The command line is upper-cased, file names included, and a name ends
at its first blank, quoted or not. Standard input and output are used as the
shell hands them over: /O /dev/stdout writes where standard output stands
(>> appends, > log 2>&1 keeps the order), /I /dev/stdin reads from where
standard input stands.

A batch record is N5130.25,W00007.50: degrees x 100 plus minutes, so 51.5 is
0 degrees 51.5 minutes, not decimal degrees. Lines must end with CR LF: with
LF alone they run together, and the run usually ends with "Input past end of
file". {add_crs}

Files: FS-OS.DAT (control points), TAVROK.RES (the default results file:
code page 437, CR LF line ends).

Environment:
  TAVROK_DATUM               the datum of the positions: OSGB36 (the default),
                             WGS84 or ETRS89
  TAVROK_NETWORK_TIMEOUT     seconds a GPS run waits for a grid from PROJ's
                             network (5)
  TAVROK_PRINTER             the printer: a device, or a file to append to
                             (default {printer})
  TAVROK_PRINTER_TIMEOUT_MS  how long the printer may take no byte (30000)
  TAVROK_PROJ_LIBRARY        the PROJ library to load for GPS positions
  TAVROK_THREADS             threads of a batch run (default: every CPU)
  NO_COLOR                   set: the screen is drawn without colours
{terminal}
Exit status:
  0       the run ended as planned
  1       the run ended through a message or the fatal error report
{stopped}
Example: {example}

See {manual}.
)";

// The pieces of the text that differ from one system to the other: {mark}, then its POSIX text and
// its Windows text.
struct SystemPiece {
    std::string_view mark;
    std::string_view posix;
    std::string_view windows;
};
constexpr SystemPiece system_pieces[] = {
    {"{add_crs}", "To add the CRs: sed 's/$/\\r/' unix.txt > dos.txt",
     "To add the CRs in PowerShell:\n  (Get-Content unix.txt) | Set-Content dos.txt"},
    {"{terminal}",
     "  TERM                       the terminal's type\n"
     "  LANG, LC_ALL, LC_CTYPE     the terminal's character set\n",
     ""},
    {"{stopped}", "  128+N   the run was ended by signal N (141: the reader of the output went)\n",
     "          (also when the reader of the output went away)\n"
     "  0xC000013A  the run was ended by Ctrl+C, Ctrl+Break or closing the console\n"},
    {"{example}", "tavrok /I points.txt /O /dev/stdout | iconv -f CP437 -t UTF-8",
     "type points.txt | tavrok /I /dev/stdin /O /dev/stdout | more"},
    {"{manual}", "tavrok(1)", "tavrok.txt"},
};

void replace_mark(std::string& text, std::string_view mark, std::string_view by) {
    text.replace(text.find(mark), mark.size(), by);
}

}  // namespace

std::string_view version_text() {
    static const std::string text = std::string("tavrok ") + TAVROK_VERSION + "\n";
    return text;
}

std::string_view help_text() {
    static const std::string text = [] {
        std::string made(usage);
        replace_mark(made, "{printer}", default_printer_device());
        const bool windows = this_system() == SystemKind::windows;
        for (const SystemPiece& piece : system_pieces)
            replace_mark(made, piece.mark, windows ? piece.windows : piece.posix);
        return made;
    }();
    return text;
}

std::optional<std::string_view> text_asked_for(std::string_view tail) {
    if (tail == "--version") return version_text();
    if (tail == "--help") return help_text();
    return std::nullopt;
}

int print_text(std::string_view text) {
    return write_whole(standard_output, text).error == 0 ? 0 : 1;
}

}  // namespace tavrok
