#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace lumaro::bench {

// One line of the table scripts/bench prints at the end: what was measured, its figure, the
// baseline measured in the same run, the goal and whether the figure meets it.
inline void result(const char* what, const char* figure, const char* baseline, const char* goal, bool met)
{
    std::printf("RESULT\t%s\t%s\t%s\t%s\t%s\n", what, figure, baseline, goal, met ? "sim" : "NÃO");
    std::fflush(stdout);
}

// printf-style text for the figures.
template<typename... Args> const char* text(char (&buffer)[96], const char* format, Args... args)
{
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// How many rows the benchmarks that load a table write into it: LUMARO_BENCH_ROWS (set by
// `scripts/bench --rows N`), or the benchmark's own count.
inline int rows(int byDefault)
{
    const char* set = std::getenv("LUMARO_BENCH_ROWS");
    if (!set || !*set)
        return byDefault;
    char* end = nullptr;
    const long n = std::strtol(set, &end, 10);
    return *end == 0 && n > 0 && n <= 100000000 ? int(n) : byDefault;
}

// A count as the table names it: 100.000, 1.000.000.
inline std::string count(long long n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(std::size_t(at), ".");
    return digits;
}

} // namespace lumaro::bench
