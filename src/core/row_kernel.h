// Build switches of the per-row pixel kernels.
#pragma once

// A row kernel is built for the baseline vector unit and for AVX2; the loader
// picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEZ_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define VEZ_ROW_KERNEL
#endif

// The pieces of a row kernel: always inlined, so each build of the kernel
// gets its own vector code for them.
#define VEZ_KERNEL_INLINE __attribute__((always_inline)) inline

// The same for a lambda inside a kernel: written after its parameter list.
#define VEZ_LAMBDA_INLINE __attribute__((always_inline))
