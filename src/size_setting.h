// The sizes from which zirk's side threads pay, each given in the
// environment in bytes or taken by default, and whether the process may
// run on more than one CPU, without which no side thread pays.
#pragma once

#include <cstdint>

// The size the variable gives as decimal digits, or otherwise when it is
// unset or holds anything else.
std::uint64_t size_setting(const char *variable, std::uint64_t otherwise);

// Whether the process may run on more than one CPU (its affinity, asked
// once): on one, a side thread only takes turns with the converting
// thread, which then pays for its start and every hand-over.
bool may_run_on_several_cpus();

// A size no input or script reaches: no side thread.
inline constexpr std::uint64_t NO_THREAD = UINT64_MAX;

// The size from which a side thread is used: the variable's, where it
// gives one (the bench and the tests force a thread or none with it, on
// any machine); else otherwise, where the process may run on several
// CPUs, and NO_THREAD where it may not.
std::uint64_t thread_from(const char *variable, std::uint64_t otherwise);
