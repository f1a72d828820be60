#pragma once
// What a fuzz target holds true of every input: a broken promise stops the run at once, with its
// words, so that libFuzzer keeps the input that broke it (and the replay of a corpus fails on it).

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                          \
  do {                                                                                            \
    if (!(cond)) {                                                                                \
      std::fprintf(stderr, "%s:%d: the target's promise broke: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                               \
    }                                                                                             \
  } while (false)
