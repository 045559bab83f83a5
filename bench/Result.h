#pragma once

#include <cstdio>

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

} // namespace lumaro::bench
