// A folder of a test's own, made fresh under the test's temporary folder and removed with all it
// holds when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tavrok {

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = testing::TempDir() + "tavrok-scratch-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

    // The path of `name` (which may hold folders) inside the folder.
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Creates (or replaces) the file `name` with these bytes; a name ending in "/" is a folder.
    void make(std::string_view name, std::string_view bytes = {}) const {
        if (!name.empty() && name.back() == '/') {
            std::filesystem::create_directories(*this / name);
            return;
        }
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + (*this / name));
    }

    // The bytes of the file `name`.
    std::string read(std::string_view name) const {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // True when an entry of that name exists (a link counts as itself, not as its target).
    bool holds(std::string_view name) const {
        struct stat st;
        return ::lstat((*this / name).c_str(), &st) == 0;
    }

  private:
    std::string path_;
};

}  // namespace tavrok
