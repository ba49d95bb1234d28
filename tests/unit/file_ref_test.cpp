// How the program names an open file: none by default, one value per number, and the owner that
// hands out the file it holds.
#include "system/file_ref.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "system/descriptor.h"
#include "system/file_io.h"

namespace tavrok {
namespace {

TEST(FileRef, NoneByDefaultAndForEveryNegativeNumber) {
    EXPECT_TRUE(FileRef().is_none());
    EXPECT_EQ(FileRef().system_number(), -1);
    for (const int number : {-1, -2, -4096}) {
        const FileRef file = FileRef::from_system(number);
        EXPECT_TRUE(file.is_none()) << number;
        EXPECT_EQ(file, FileRef()) << number;
        EXPECT_EQ(file.system_number(), -1) << number;
    }
}

TEST(FileRef, EachNumberIsOneFileAndComesBackAsGiven) {
    for (const int number : {0, 1, 2, 3, 1023}) {
        const FileRef file = FileRef::from_system(number);
        EXPECT_FALSE(file.is_none()) << number;
        EXPECT_EQ(file.system_number(), number);
        EXPECT_EQ(file, FileRef::from_system(number));
        EXPECT_NE(file, FileRef::from_system(number + 1));
        EXPECT_NE(file, FileRef());
    }
}

TEST(FileRef, TheStandardStreamsAreTheirNumbers) {
    EXPECT_EQ(standard_input.system_number(), STDIN_FILENO);
    EXPECT_EQ(standard_output.system_number(), STDOUT_FILENO);
    EXPECT_EQ(standard_error.system_number(), STDERR_FILENO);
    static_assert(standard_input != standard_output && standard_output != standard_error);
}

TEST(FileRef, AnOwnerHoldsNoneUntilGivenOneAndHandsItOn) {
    Descriptor empty;
    EXPECT_FALSE(empty.is_open());
    EXPECT_TRUE(empty.get().is_none());
    Descriptor failed(FileRef::from_system(-1));  // an open that failed
    EXPECT_FALSE(failed.is_open());
    EXPECT_EQ(failed.close(), 0);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[1]);
    Descriptor owner(FileRef::from_system(ends[0]));
    EXPECT_TRUE(owner.is_open());
    EXPECT_EQ(owner.get(), FileRef::from_system(ends[0]));
    const FileRef handed = owner.release();
    EXPECT_EQ(handed.system_number(), ends[0]);
    EXPECT_TRUE(owner.get().is_none());
    EXPECT_EQ(::close(ends[0]), 0);  // handed on: its old owner closed nothing
}

}  // namespace
}  // namespace tavrok
