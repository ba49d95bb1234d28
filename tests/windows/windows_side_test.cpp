// The Windows side of the system room, under Wine: Windows' error codes as the program's messages,
// names between UTF-8 and UTF-16, the program's numbers for handles, and a file's identity, which
// is what keeps a results file from being one of the inputs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "system/file_system.h"
#include "system/windows/handles.h"

namespace tavrok {
namespace {

// Each Windows error a file's open, read or write gives, as the message the run ends with.
TEST(WindowsSide, ErrorsGiveTheMessagesOfTheirFaults) {
    struct Row {
        DWORD error;
        int errno_value;
        const char* message;
    };
    const Row rows[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT, "Path not found"},
        {ERROR_PATH_NOT_FOUND, ENOENT, "Path not found"},
        {ERROR_BAD_NETPATH, ENOENT, "Path not found"},
        {ERROR_ACCESS_DENIED, EACCES, "Permission denied"},
        {ERROR_SHARING_VIOLATION, EACCES, "Permission denied"},
        {ERROR_INVALID_NAME, ENAMETOOLONG, "Bad file name"},
        {ERROR_DISK_FULL, ENOSPC, "Disk full"},
        {ERROR_HANDLE_DISK_FULL, ENOSPC, "Disk full"},
        {ERROR_BROKEN_PIPE, EPIPE, nullptr},
        {ERROR_NO_DATA, EPIPE, nullptr},
        {ERROR_PIPE_NOT_CONNECTED, EPIPE, nullptr},
        {ERROR_OPERATION_ABORTED, EINTR, nullptr},
        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM, nullptr},
        {ERROR_CRC, EIO, "Device I/O error"},  // one the program has no word of its own for
    };
    for (const Row& row : rows) {
        EXPECT_EQ(errno_of_windows_error(row.error), row.errno_value) << row.error;
        if (row.message != nullptr) {
            EXPECT_EQ(file_fault_message(row.errno_value), row.message) << row.error;
        }
    }
}

TEST(WindowsSide, NamesGoBetweenUtf8AndUtf16) {
    const std::string name =
        "\xC5\x81\xC3\xB3"
        "d\xC5\xBA.txt";  // Łódź.txt
    const std::wstring wide = wide_from_utf8(name);
    EXPECT_EQ(wide, std::wstring(L"\u0141\u00F3d\u017A.txt"));
    EXPECT_EQ(utf8_from_wide(wide), name);
    // A letter beyond the first 65,536 takes two UTF-16 units and comes back whole.
    EXPECT_EQ(wide_from_utf8("\xF0\x9F\x98\x80").size(), 2u);
    EXPECT_EQ(utf8_from_wide(wide_from_utf8("\xF0\x9F\x98\x80")), "\xF0\x9F\x98\x80");
    // A byte that is not well-formed UTF-8 is U+FFFD, never dropped nor taken for another letter.
    EXPECT_EQ(wide_from_utf8("a\xFF"
                             "b"),
              std::wstring(L"a\uFFFDb"));
}

// A handle given to the program gets a number of its own, which names it until it is closed.
TEST(WindowsSide, AHandleHasANumberUntilItIsClosed) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
    const int number = number_for(read_end);
    ASSERT_GT(number, 2);
    EXPECT_EQ(handle_of(number), read_end);
    EXPECT_EQ(handle_of(file_of(number)), read_end);
    EXPECT_EQ(close_number(number), 0);
    EXPECT_EQ(handle_of(number), INVALID_HANDLE_VALUE);
    ::CloseHandle(write_end);
}

// A file is the same file by whatever name it is opened, a hard link's included, and another file
// is another, whatever their names share.
TEST(WindowsSide, AFilesIdentityIsTheSameByEveryName) {
    wchar_t folder[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, folder), 0u);
    const std::wstring base =
        std::wstring(folder) + L"tavrok_identity_" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring one = base + L"_one.txt";
    const std::wstring link = base + L"_link.txt";
    const std::wstring other = base + L"_other.txt";
    for (const std::wstring& name : {one, other}) {
        const HANDLE made = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        ::CloseHandle(made);
    }
    ASSERT_TRUE(::CreateHardLinkW(link.c_str(), one.c_str(), nullptr));
    const auto identity = [](const std::wstring& name) {
        const HANDLE opened =
            ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const int number = number_for(opened);
        const FileIdentity id = identity_of(file_of(number), site::results_write);
        (void)close_number(number);
        return id;
    };
    EXPECT_EQ(identity(one), identity(link));
    EXPECT_NE(identity(one), identity(other));
    EXPECT_NE(identity(one).inode, 0u);
    for (const std::wstring& name : {link, one, other})
        ::DeleteFileW(name.c_str());
}

}  // namespace
}  // namespace tavrok
