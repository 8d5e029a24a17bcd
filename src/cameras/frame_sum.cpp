/*
 * Stacks a run of bytes onto 16-bit pixels with saturation and totals the bytes in the same pass.
 * Three stages share one index, so each starts where the last stopped: 32-pixel blocks if the
 * processor reports AVX2, 16-pixel SSE2 blocks, then single pixels for the tail. Other processors
 * than x86-64 get the single-pixel loop alone, with the same result.
 */
#include "cameras/frame_sum.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#if defined(__x86_64__)
namespace {

// 32 pixels at a time where the processor has the wide registers.
__attribute__((target("avx2"))) int AddWide(const unsigned char* src, unsigned short* dst, int count, uint64_t* sum) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i sums = zero;
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // Each 64-bit lane grows by at most 8 x 255 = 2040 per block, so the lanes cannot overflow
        // for an int count.
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, zero));
        // Widening each 128-bit half separately keeps pixel order; a 256-bit unpack would
        // interleave within halves and misplace the pixels.
        const __m256i lo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(bytes));
        const __m256i hi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(bytes, 1));
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(d, _mm256_adds_epu16(_mm256_loadu_si256(d), lo));
        _mm256_storeu_si256(d + 1, _mm256_adds_epu16(_mm256_loadu_si256(d + 1), hi));
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
    *sum += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    return i;
}

const bool s_hasWide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

}  // namespace
#endif

uint64_t AddBytesSaturating(const unsigned char* src, unsigned short* dst, int count) {
    uint64_t sum = 0;
    int i = 0;
#if defined(__x86_64__)
    if (s_hasWide) i = AddWide(src, dst, count, &sum);
    // 16 pixels at a time: the byte sums by absolute difference from zero,
    // the bytes widened against zero and added with saturation.
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    // With count 50 and AVX2, the wide loop covers 0..31, this one 32..47 and the last loop 48 and
    // 49.
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        _mm_storeu_si128(d, _mm_adds_epu16(_mm_loadu_si128(d), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(d + 1, _mm_adds_epu16(_mm_loadu_si128(d + 1), _mm_unpackhi_epi8(bytes, zero)));
    }
    sum += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; i++) {
        sum += src[i];
        // The addition is done in 32 bits so the overflow is visible: 65500 + 100 gives 65600,
        // stored as 65535, while the returned sum still gains the full 100.
        const unsigned total = dst[i] + src[i];
        dst[i] = static_cast<unsigned short>(total > 0xFFFF ? 0xFFFF : total);
    }
    return sum;
}
