#pragma once
// Wall-clock timing shared by the benchmark programs' ratio checks.

#include <chrono>

// Seconds that one call of f takes.
template <class F>
double seconds(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
