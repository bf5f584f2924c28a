// Runs a fuzz target over saved inputs without libFuzzer: every file named, and every
// file of every directory named, in name order. Used by the tests to replay the
// committed corpus in every build, with or without a fuzzing compiler.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"

namespace fs = std::filesystem;

namespace {

bool RunFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so reading past it is caught as libFuzzer would.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: %s FILE|DIR...\n", argv[0]);
        return 2;
    }
    int nRun = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::vector<fs::path> files;
        std::error_code error;
        if (fs::is_directory(argv[i], error))
        {
            for (const auto& entry : fs::directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        }
        else
        {
            files.emplace_back(argv[i]);
        }
        for (const auto& path : files)
        {
            if (!RunFile(path))
                return 1;
            ++nRun;
        }
    }
    std::printf("%d inputs replayed\n", nRun);
    // An empty corpus would make the test pass while testing nothing.
    return nRun > 0 ? 0 : 1;
}
