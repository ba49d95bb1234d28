#include "app/command_line.h"

#include <gtest/gtest.h>

namespace tavrok {
namespace {

struct Row {
    const char* tail;
    bool batch, to_printer, to_results_file;
    const char* results_file_name;
    const char* input_file_name;
};

// The parse alone: the batch input file is tested afterwards, so "/I points.txt" gives batch mode
// here with the results file still off.
const Row rows[] = {
    {"", false, false, false, "TAVROK.RES", ""},
    {"/P", false, true, false, "TAVROK.RES", ""},
    {"/o", false, false, true, "TAVROK.RES", ""},
    {"/O   survey.res  /P", false, true, true, "SURVEY.RES", ""},
    {"/O/P", false, true, true, "TAVROK.RES", ""},
    {"/Osurvey.res", false, false, true, "SURVEY.RES", ""},
    {"/I points.txt", true, false, false, "TAVROK.RES", "POINTS.TXT"},
    {"/i points.txt /p", true, true, false, "TAVROK.RES", "POINTS.TXT"},
    {"/I points.txt /O", true, false, true, "TAVROK.RES", "POINTS.TXT"},
    {"/I points.txt /O out.res /P", true, true, true, "OUT.RES", "POINTS.TXT"},
    {"/I /O out.res", false, false, true, "OUT.RES", ""},
    {"/I", false, false, false, "TAVROK.RES", ""},
    {"/O a/plan.res", false, true, true, "A/PLAN.RES", ""},
    {"/I missing.txt", true, false, false, "TAVROK.RES", "MISSING.TXT"},
    // Text without switches, switches without a name or given twice, names that run on or hold
    // bytes beyond letters.
    {"hello world", false, false, false, "TAVROK.RES", ""},
    {"/O   ", false, false, true, "TAVROK.RES", ""},
    {"/O /I", false, false, true, "TAVROK.RES", ""},
    {"/O /PX", false, true, true, "/PX", ""},
    {"/I /P", false, true, false, "TAVROK.RES", ""},
    {"/I   in.txt   rest", true, false, false, "TAVROK.RES", "IN.TXT"},
    {"/O first.res /O second.res", false, false, true, "FIRST.RES", ""},
    {"/I a\tb.txt", true, false, false, "TAVROK.RES", "A\tB.TXT"},
    {"/iÄ.txt", true, false, false, "TAVROK.RES", "Ä.TXT"},
    {"x/Iy.txt", true, false, false, "TAVROK.RES", "Y.TXT"},
};

TEST(CommandLine, Table) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tail);
        const RunOptions o = parse_command_line(row.tail);
        EXPECT_EQ(o.batch, row.batch);
        EXPECT_EQ(o.to_printer, row.to_printer);
        EXPECT_EQ(o.to_results_file, row.to_results_file);
        EXPECT_EQ(o.results_file_name, row.results_file_name);
        EXPECT_EQ(o.input_file_name, row.input_file_name);
    }
}

TEST(CommandLine, TailJoinsArgumentsWithSingleBlanks) {
    const char* argv[] = {"tavrok", "/O", "out.res", "/i", "in.txt"};
    EXPECT_EQ(command_tail(5, argv), "/O out.res /i in.txt");
    EXPECT_EQ(command_tail(1, argv), "");
}

}  // namespace
}  // namespace tavrok
