// Writes a placement file of made-up boards for benchmarks: two side
// sections, each with a starred heading, CR LF line ends, records like
// "C123 -4520 81233 90 100nF 0603", about a tenth of them with references
// beginning with "U". The same record count and seed give the same bytes.
//
//   zirk_gen_placement RECORDS [SEED] > FILE.ins

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t state;

// splitmix64: small, fast and the same everywhere.
std::uint64_t next_random()
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
}

long pick(long low, long high)
{
    return low + static_cast<long>(next_random() % static_cast<std::uint64_t>(high - low + 1));
}

void write_section(const char *marker, long records, std::string &out)
{
    static const char *const prefixes = "CCCRRRLDQU";  // one in ten a "U"
    static const char *const values[] = {"100nF", "10k", "4.7uF", "1M", "22pF", "BAV99", "LM358"};
    static const char *const packages[] = {"0603", "0805", "1206", "SOT23", "SOIC8", "QFN32"};
    char line[128];
    out += marker;
    out += "\r\n*REF X Y ROT VALUE PACKAGE*\r\n";
    for (long i = 0; i < records; ++i) {
        int n = std::snprintf(line, sizeof line, "%c%ld %ld %ld %ld %s %s\r\n",
                              prefixes[next_random() % 10], pick(1, 99999), pick(-99999, 99999),
                              pick(0, 199999), pick(0, 3) * 90, values[next_random() % 7],
                              packages[next_random() % 6]);
        out.append(line, static_cast<std::size_t>(n));
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zirk_gen_placement RECORDS [SEED] > FILE.ins\n");
        return 2;
    }
    long records = std::atol(argv[1]);
    state = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 1;
    std::string out = "PLACEMENT LIST\r\n";
    write_section("$SMD-TOP", records / 2, out);
    write_section("$SMD-BOTTOM", records - records / 2, out);
    out += "$END\r\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
