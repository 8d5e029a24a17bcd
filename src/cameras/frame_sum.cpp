#include "cameras/frame_sum.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

void AddBytesSaturating(const unsigned char* src, unsigned short* dst, int count) {
    int i = 0;
#if defined(__x86_64__)
    // 16 bytes at a time: widened against zero, then added with unsigned saturation.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i* lo = reinterpret_cast<__m128i*>(dst + i);
        __m128i* hi = reinterpret_cast<__m128i*>(dst + i + 8);
        _mm_storeu_si128(lo, _mm_adds_epu16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(bytes, zero)));
        _mm_storeu_si128(hi, _mm_adds_epu16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(bytes, zero)));
    }
#endif
    for (; i < count; i++) {
        const unsigned sum = static_cast<unsigned>(dst[i]) + src[i];
        dst[i] = static_cast<unsigned short>(sum > 0xFFFF ? 0xFFFF : sum);
    }
}
