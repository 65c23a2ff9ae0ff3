#pragma once
// MG3_VECTOR_CLONES marks a function whose loops the compiler also builds for AVX2, beside the
// baseline build; the loader picks the build the processor runs. Both builds do the same integer
// operations in the same order, so their results are identical. Empty where the compiler or the
// target has no such clones.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define MG3_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MG3_VECTOR_CLONES
#endif
