// Build switches of the per-row pixel kernels, and the table of a kernel's
// builds for each vector unit.
#pragma once

#include <atomic>
#include <initializer_list>
#include <vector>

// Whether kernels get builds for x86-64 vector units beyond the baseline
// (target attributes and the processor test are GCC's).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEZ_X86_BUILDS 1
#else
#define VEZ_X86_BUILDS 0
#endif

// A row kernel is built for the baseline vector unit and for AVX2; the loader
// picks the one the processor runs.
#if VEZ_X86_BUILDS
#define VEZ_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define VEZ_ROW_KERNEL
#endif

// The pieces of a row kernel: always inlined, so each build of the kernel
// gets its own vector code for them.
#define VEZ_KERNEL_INLINE __attribute__((always_inline)) inline

// The same for a lambda inside a kernel: written after its parameter list.
#define VEZ_LAMBDA_INLINE __attribute__((always_inline))

// The vector unit a build of a kernel needs.
enum class VectorUnit { kAvx512, kAvx2, kBaseline };

inline bool ProcessorRuns(VectorUnit unit) {
#if VEZ_X86_BUILDS
    __builtin_cpu_init();
    switch (unit) {
        case VectorUnit::kAvx512:
            return __builtin_cpu_supports("avx512f");
        case VectorUnit::kAvx2:
            return __builtin_cpu_supports("avx2");
        case VectorUnit::kBaseline:
            break;
    }
    return true;
#else
    return unit == VectorUnit::kBaseline;
#endif
}

// The builds of a kernel (function type Fn) that this processor runs, the
// best first, and the one in use: the best unless another is chosen, so that
// tests and benchmarks reach each of them. An index out of range means the
// first build.
template <class Fn>
class KernelBuilds {
public:
    struct Build {
        Fn fn;
        const char* name;
        VectorUnit unit;
    };

    // All builds of the kernel, the best first; the baseline one is always run.
    KernelBuilds(std::initializer_list<Build> all) {
        for (const Build& b : all)
            if (ProcessorRuns(b.unit)) m_builds.push_back(b);
    }

    Fn Current() const { return m_builds[m_current.load()].fn; }
    int Count() const { return static_cast<int>(m_builds.size()); }
    void Use(int index) { m_current = Valid(index); }
    const char* Name(int index) const { return m_builds[Valid(index)].name; }

private:
    int Valid(int index) const { return index >= 0 && index < Count() ? index : 0; }

    std::vector<Build> m_builds;
    std::atomic<int> m_current{0};
};

// Vectors pass only between always-inlined functions, never across a call,
// so the calling convention of wide vectors never applies.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vez {

// Vector loads and stores at any element address. Read through a type that
// may alias its elements, they stay plain vector moves; a copy through
// memcpy sometimes went through the stack.
template <class V, class T>
VEZ_KERNEL_INLINE V Load(const T* p) {
    typedef V Unaligned __attribute__((aligned(alignof(T)), may_alias));
    return *reinterpret_cast<const Unaligned*>(p);
}

// The same at an address aligned to the vector's size, so that the load can
// be an operand of the instruction using it.
template <class V, class T>
VEZ_KERNEL_INLINE V LoadAligned(const T* p) {
    typedef V Aligned __attribute__((aligned(sizeof(V)), may_alias));
    return *reinterpret_cast<const Aligned*>(p);
}

template <class T, class V>
VEZ_KERNEL_INLINE void Store(T* p, const V& v) {
    typedef V Unaligned __attribute__((aligned(alignof(T)), may_alias));
    *reinterpret_cast<Unaligned*>(p) = v;
}

}  // namespace vez

#pragma GCC diagnostic pop
