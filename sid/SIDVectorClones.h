#pragma once
// SID_VECTOR_CLONES marks a function whose loops the compiler also builds for AVX2, beside the
// baseline build; the loader picks the build the processor runs. Both builds do the same
// operations in the same order (floats without contraction, each rounded as before), so their
// results are identical. Empty where the compiler or the target has no such clones.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define SID_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SID_VECTOR_CLONES
#endif
