// Files as the program sees them: names found whatever their case, the same-file test, the test
// for an input file that deletes an empty one, and the messages of file faults.
#include "system/file_system.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "expect_fault.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "raw_files.h"
#include "scratch_folder.h"

namespace tavrok {
namespace {

// Every file case has a folder of its own.
class Files : public testing::Test {
  protected:
    ScratchFolder folder;
};

// Makes `folder` the working folder for as long as it lives.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(before_); }

  private:
    std::filesystem::path before_;
};

TEST_F(Files, ResolvePath) {
    struct Row {
        const char* what;
        std::vector<const char*> entries;  // made in the case's folder; "name/" is a folder
        const char* name;                  // resolved inside that folder
        const char* expected;
    };
    const Row rows[] = {
        {"an exact name wins", {"abc", "ABC", "Abc"}, "ABC", "ABC"},
        {"an exact name wins in lower case too", {"abc", "ABC"}, "abc", "abc"},
        {"else the first in byte order: upper case before lower case",
         {"abc", "aBC", "Abc"},
         "ABC",
         "Abc"},
        {"byte order decides at the first byte that differs", {"abC", "aBc"}, "ABC", "aBc"},
        {"a single match whatever its case", {"points.txt"}, "POINTS.TXT", "points.txt"},
        {"a longer name is no match", {"abcd"}, "ABC", "ABC"},
        {"folder by folder", {"Data/", "Data/Points.txt"}, "DATA/POINTS.TXT", "Data/Points.txt"},
        {"the folder found is the one searched: data/X is never looked at",
         {"data/", "DATA/", "DATA/x", "data/X"},
         "DATA/X",
         "DATA/x"},
        {"a new name keeps its given form in the folder found",
         {"Data/"},
         "DATA/NEW.RES",
         "Data/NEW.RES"},
        {"a folder that does not exist keeps its name and so does the rest",
         {},
         "NOPE/FILE.TXT",
         "NOPE/FILE.TXT"},
        {"\".\" and \"..\" stay as they are",
         {"Data/", "points.txt"},
         "DATA/./../POINTS.TXT",
         "Data/./../points.txt"},
        {"only the letters a to z match whatever their case",
         {"\xC3\xA9t\xC3\xA9"},
         "\xC3\x89T\xC3\x89",
         "\xC3\x89T\xC3\x89"},
        {"bytes beyond the letters must be equal",
         {"\xC3\xA9t\xC3\xA9"},
         "\xC3\xA9T\xC3\xA9",
         "\xC3\xA9t\xC3\xA9"},
        {"repeated and trailing slashes are kept", {"Data/"}, "DATA//", "Data//"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder here;
        for (const char* entry : row.entries)
            here.make(entry);
        EXPECT_EQ(resolve_path(here / row.name), here / row.expected);
    }
}

TEST_F(Files, ResolvePathFromTheWorkingFolderAndTheRoot) {
    folder.make("fs-os.dat", "x");
    folder.make("Out/");
    const WorkingFolder inside(folder.path());
    EXPECT_EQ(resolve_path("FS-OS.DAT"), "fs-os.dat");
    EXPECT_EQ(resolve_path("OUT/TAVROK.RES"), "Out/TAVROK.RES");
    EXPECT_EQ(resolve_path("TAVROK.RES"), "TAVROK.RES");
    // An upper-cased device name still names the device.
    EXPECT_EQ(resolve_path("/DEV/NULL"), "/dev/null");
    EXPECT_EQ(resolve_path("/"), "/");
}

TEST_F(Files, SameFile) {
    folder.make("points.txt", "N5130,W00007\r\n");
    folder.make("copy.txt", "N5130,W00007\r\n");
    ASSERT_EQ(::link((folder / "points.txt").c_str(), (folder / "hard.txt").c_str()), 0);
    ASSERT_EQ(::symlink("points.txt", (folder / "soft.txt").c_str()), 0);
    struct Row {
        const char* what;
        std::string a, b;
        bool same;
    };
    const Row rows[] = {
        {"one name twice", folder / "points.txt", folder / "points.txt", true},
        {"a hard link", folder / "points.txt", folder / "hard.txt", true},
        {"a symbolic link", folder / "soft.txt", folder / "points.txt", true},
        {"a name through \"..\"", folder / "points.txt",
         folder / "../" + std::filesystem::path(folder.path()).filename().string() + "/points.txt",
         true},
        {"another file with the same bytes", folder / "points.txt", folder / "copy.txt", false},
        {"another case, as resolved", resolve_path(folder / "POINTS.TXT"), folder / "points.txt",
         true},
        {"another case, not resolved: no such file", folder / "POINTS.TXT", folder / "points.txt",
         false},
        {"a file that does not exist", folder / "absent.txt", folder / "absent.txt", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(same_file(row.a, row.b).same, row.same);
        EXPECT_EQ(same_file(row.b, row.a).same, row.same);
        EXPECT_EQ(same_file(row.a, row.b).error, 0);
    }
}

// A name whose state cannot be read is no answer: the guard hears the fault, not "another file".
TEST_F(Files, SameFileTellsWhenItCannotTell) {
    folder.make("points.txt", "N5130.25,W00007.50\r\n");
    ASSERT_EQ(::symlink("loop", (folder / "loop").c_str()), 0);
    const SameFile answer = same_file(folder / "loop", folder / "points.txt");
    EXPECT_FALSE(answer.same);
    EXPECT_EQ(answer.error, ELOOP);
    EXPECT_EQ(same_file(folder / "points.txt", folder / "loop").error, ELOOP);
}

// A file whose state cannot be read is neither found nor "not found": the run ends with its fault.
TEST_F(Files, FileFoundEndsTheRunWhenTheStateCannotBeRead) {
    ASSERT_EQ(::symlink("FS-OS.DAT", (folder / "FS-OS.DAT").c_str()), 0);
    expect_fault([&] { (void)file_found(folder / "FS-OS.DAT", site::control_points_open); },
                 messages::bad_file_name, site::control_points_open);
    expect_fault([&] { (void)open_input_file(folder / "FS-OS.DAT", site::input_open); },
                 messages::bad_file_name, site::input_open);
}

// The open results file is compared with the run's open inputs before anything is emptied.
TEST_F(Files, OutputThatIsAnOpenInputIsLeftAsItWas) {
    folder.make("points.txt", "N5130.25,W00007.50\r\n");
    ASSERT_EQ(::link((folder / "points.txt").c_str(), (folder / "other-name.txt").c_str()), 0);
    const Descriptor input(raw_file(::open((folder / "points.txt").c_str(), O_RDONLY)));
    ASSERT_TRUE(input.is_open());
    const FileIdentity inputs[] = {FileIdentity{}, identity_of(input.get(), site::input_open)};
    CreatedOutput created = create_output_file(folder / "other-name.txt", site::results_create,
                                               site::results_write, inputs);
    EXPECT_EQ(created.outcome, CreatedOutput::Outcome::an_input);
    EXPECT_EQ(created.input, 1u);
    EXPECT_FALSE(created.file.fd.is_open());
    EXPECT_EQ(folder.read("points.txt"), "N5130.25,W00007.50\r\n");
    created =
        create_output_file(folder / "new.res", site::results_create, site::results_write, inputs);
    EXPECT_EQ(created.outcome, CreatedOutput::Outcome::created);
}

// A file counts as found when it is a regular file with bytes in it. A regular file of length zero
// is deleted on the way, unless its name is a link; nothing else is ever deleted or created.
TEST_F(Files, FileFound) {
    folder.make("points.txt", "N5130,W00007\r\n");
    folder.make("empty.txt");
    folder.make("Folder/");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", (folder / "device").c_str()), 0);
    folder.make("empty-target.txt");
    ASSERT_EQ(::symlink((folder / "empty-target.txt").c_str(), (folder / "link").c_str()), 0);
    struct Row {
        const char* name;
        bool found;
        bool still_there;
    };
    const Row rows[] = {
        {"points.txt", true, true},    // a file with bytes in it
        {"empty.txt", false, false},   // a file of length zero is deleted
        {"absent.txt", false, false},  // and an absent one is not created
        {"Folder", false, true},
        {"fifo", false, true},
        {"device", false, true},  // a link to a character device
        // A link to a file of length zero: not found, and the link is not deleted (/dev/stdin of
        // an empty file is such a link).
        {"link", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(file_found(folder / row.name, site::control_points_open), row.found);
        EXPECT_EQ(folder.holds(row.name), row.still_there);
    }
    EXPECT_EQ(folder.read("points.txt"), "N5130,W00007\r\n");
    EXPECT_TRUE(folder.holds("empty-target.txt"));
    struct stat st;
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(FileFaults, MessageOfEachErrno) {
    struct Row {
        int error_number;
        std::string_view message;
    };
    const Row rows[] = {
        {ENOSPC, messages::disk_full},          {EDQUOT, messages::disk_full},
        {EFBIG, messages::disk_full},           {ENOENT, messages::path_not_found},
        {ENOTDIR, messages::path_not_found},    {EACCES, messages::permission_denied},
        {EPERM, messages::permission_denied},   {EROFS, messages::permission_denied},
        {ETXTBSY, messages::permission_denied}, {ENAMETOOLONG, messages::bad_file_name},
        {EISDIR, messages::bad_file_name},      {EINVAL, messages::bad_file_name},
        {ELOOP, messages::bad_file_name},       {EIO, messages::device_io_error},
        {ENXIO, messages::device_unavailable},  {ENODEV, messages::device_unavailable},
        {EBADF, messages::device_io_error},     {0, messages::device_io_error},
        {EMFILE, messages::too_many_files},     {ENFILE, messages::too_many_files},
        {ENOMEM, messages::out_of_memory},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.error_number));
        EXPECT_EQ(file_fault_message(row.error_number), row.message);
    }
}

// The messages as the program meets them: opening a file that is not there, creating one in a
// folder that is not there or in place of a folder, and writing to a full device.
TEST_F(Files, FaultsEndTheRunWithTheirMessages) {
    folder.make("Folder/");
    expect_fault([&] { (void)open_for_reading(folder / "absent.txt", site::input_open); },
                 messages::path_not_found, site::input_open);
    expect_fault(
        [&] {
            (void)create_output_file(folder / "NOPE/TAVROK.RES", site::results_create,
                                     site::results_write);
        },
        messages::path_not_found, site::results_create);
    expect_fault(
        [&] {
            (void)create_output_file(folder / "Folder", site::results_create, site::results_write);
        },
        messages::bad_file_name, site::results_create);
    expect_fault(
        [&] {
            CreatedOutput full =
                create_output_file("/dev/full", site::results_create, site::results_write);
            ASSERT_EQ(full.outcome, CreatedOutput::Outcome::created);
            write_output(full.file, "line\r\n");
            flush_output(full.file);
        },
        messages::disk_full, site::results_write);
}

}  // namespace
}  // namespace tavrok
