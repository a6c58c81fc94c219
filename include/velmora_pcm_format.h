/*
 * Velmora LPCM Parser: the format record of a linear PCM stream, as IPcmFormatSettings takes it.
 *
 *   WAVEFORMATEX format = VelmoraPcmFormat(44100, 16, 2);   44100 Hz, 16 bit, stereo
 *
 * VelmoraPcmFormat fills every field: the PCM tag, the rate, the width and the channels as given,
 * the block alignment channels x bits / 8, the byte rate rate x block alignment and cbSize 0. The
 * parser takes 1 or 2 channels of 8 or 16 bits at any rate whose byte rate fits 32 bits; the byte
 * rate is computed in 32 bits, so a caller that accepts larger rates checks the product first.
 *
 * The header declares no WAVEFORMATEX of its own and includes nothing: it builds whichever is in
 * scope, so include it after one. velmora_lpcm.h includes it after the SDK's <mmreg.h>. It is C89,
 * C99 and C++ alike.
 */
#ifndef VELMORA_PCM_FORMAT_H
#define VELMORA_PCM_FORMAT_H

/* A function of each translation unit that uses it. C89 has no inline: its compilers take their
   own spelling, or a plain static function. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define VELMORA_PCM_FORMAT_INLINE static inline
#elif defined(__GNUC__)
#define VELMORA_PCM_FORMAT_INLINE static __inline__
#elif defined(_MSC_VER)
#define VELMORA_PCM_FORMAT_INLINE static __inline
#else
#define VELMORA_PCM_FORMAT_INLINE static
#endif

VELMORA_PCM_FORMAT_INLINE WAVEFORMATEX VelmoraPcmFormat(DWORD samplesPerSec, WORD bitsPerSample, WORD channels) {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = samplesPerSec;
  format.nBlockAlign = (WORD)(channels * bitsPerSample / 8);
  format.nAvgBytesPerSec = (DWORD)(samplesPerSec * format.nBlockAlign);
  format.wBitsPerSample = bitsPerSample;
  format.cbSize = 0;
  return format;
}

#endif /* VELMORA_PCM_FORMAT_H */
