// Without libFuzzer (a compiler other than clang) the harnesses run as plain programs with the same command
// line: "-runs=N" and files or folders of inputs. Every input runs once, then N inputs made from them by
// fixed-seed mutations (flipped, inserted, dropped and repeated bytes, cut ends), so the seed corpus is a
// quick regression test in every build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run(const Bytes& b)
{
    LLVMFuzzerTestOneInput(b.data(), b.size());
}

Bytes mutate(Bytes b, std::mt19937& rng)
{
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = b.empty() ? 0 : rng() % b.size();
        switch (rng() % 5) {
        case 0:
            if (!b.empty())
                b[at] ^= std::uint8_t(1u << (rng() % 8));
            break;
        case 1:
            b.insert(b.begin() + std::ptrdiff_t(at), std::uint8_t(rng()));
            break;
        case 2:
            if (!b.empty())
                b.erase(b.begin() + std::ptrdiff_t(at));
            break;
        case 3:
            if (!b.empty())
                b[at] = std::uint8_t(rng() % 2 ? 0xFF : rng() % 24); // stream tags and extreme counts
            break;
        default:
            b.resize(at);
            break;
        }
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    long runs = 0;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("-runs=", 0) == 0) {
            runs = std::strtol(arg.c_str() + 6, nullptr, 10);
            continue;
        }
        if (arg[0] == '-')
            continue; // libFuzzer options that mean nothing here
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(readFile(entry.path()));
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            seeds.push_back(readFile(arg));
        }
    }
    if (seeds.empty())
        seeds.emplace_back();
    for (const Bytes& s : seeds)
        run(s);
    std::mt19937 rng(1);
    for (long i = 0; i < runs; ++i)
        run(mutate(seeds[std::size_t(i) % seeds.size()], rng));
    std::printf("replayed %zu inputs and %ld mutations\n", seeds.size(), runs);
    return 0;
}
