// For the Windows build of listing_table, until the files it takes the listing line and the batch
// record from build for Windows as a whole: the functions that those files call for their other
// work (writing the results file and the printer, reading an input file, asking the locale for its
// character set), which listing_table never does. Each ends the program at once, so that a call can
// never pass unnoticed. A function leaves this file when the file that defines it joins the
// portable list in CMakeLists.txt, and this file goes once tests/windows.cmake needs it no more.
#include <cstdio>
#include <cstdlib>

#include "input/input_file.h"
#include "system/descriptor.h"
#include "system/file_system.h"
#include "system/printer.h"

namespace {

[[noreturn]] void not_here(const char* what) {
    std::fprintf(stderr, "listing_table: %s is not part of the Windows build yet\n", what);
    std::abort();
}

}  // namespace

extern "C" char* nl_langinfo(int) {
    not_here("nl_langinfo");
}

namespace tavrok {

int Descriptor::close() noexcept {
    not_here("Descriptor::close");
}

OutputFile::~OutputFile() {
    not_here("OutputFile");
}

CreatedOutput create_output_file(const std::string&, FaultSite, FaultSite,
                                 std::span<const FileIdentity>) {
    not_here("create_output_file");
}

void write_output(OutputFile&, std::string_view) {
    not_here("write_output");
}

void flush_output(OutputFile&) {
    not_here("flush_output");
}

void printer_write(Printer&, std::string_view) {
    not_here("printer_write");
}

void printer_write_line(Printer&, std::string_view) {
    not_here("printer_write_line");
}

void printer_flush(Printer&) {
    not_here("printer_flush");
}

void read_text_field(InputFile&, std::string&) {
    not_here("read_text_field");
}

}  // namespace tavrok
