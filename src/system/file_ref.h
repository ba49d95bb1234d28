// How the program names an open file: a FileRef, a small value that refers to a file some owner
// holds open (a Descriptor, or the shell for the standard streams) and closes nothing itself.
//
// It holds what the system's side knows the file by: on POSIX the descriptor, on Windows the C
// runtime's number for the handle (system/windows/handles.h). The rooms above the system room never
// see that number: they get a FileRef from the system room (an owner, a standard stream) and hand
// it back to it. Only the sides convert, at their edge, with from_system and system_number (and
// tests, for files they make themselves: a pipe, a file in memory).
#pragma once

namespace tavrok {

class FileRef {
  public:
    // No file.
    constexpr FileRef() noexcept = default;

    // The side's number for an open file; a negative number (a failed open) is no file.
    static constexpr FileRef from_system(int number) noexcept {
        return FileRef(number < 0 ? -1 : number);
    }
    // The side's number for the file; negative for no file.
    constexpr int system_number() const noexcept { return number_; }

    constexpr bool is_none() const noexcept { return number_ < 0; }

    friend constexpr bool operator==(FileRef, FileRef) noexcept = default;

  private:
    constexpr explicit FileRef(int number) noexcept : number_(number) {}
    int number_ = -1;
};

}  // namespace tavrok
