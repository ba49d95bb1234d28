// Runs a fuzz target over every file of its corpus folders, without libFuzzer, so that the saved
// inputs replay under any compiler as an ordinary test. A folder that is missing or holds no input
// fails the run: a replay of nothing would pass while testing nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER...\n", argv[0]);
        return 2;
    }
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path root(argv[i]);
        std::error_code error;
        if (!std::filesystem::is_directory(root, error)) {
            std::fprintf(stderr, "replay: no corpus folder %s\n", argv[i]);
            return 1;
        }
        std::size_t here = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            if (!in.is_open()) {
                std::fprintf(stderr, "replay: cannot read %s\n", entry.path().string().c_str());
                return 1;
            }
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++here;
        }
        if (here == 0) {
            std::fprintf(stderr, "replay: no input in corpus folder %s\n", argv[i]);
            return 1;
        }
        count += here;
    }
    std::printf("replayed %zu inputs\n", count);
    return 0;
}
