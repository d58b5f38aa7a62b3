// The run rule over bytes in memory: every byte is copied unchanged, and
// one CR goes in front of the first LF of every run of consecutive LFs.
// A byte-at-a-time reference form, a portable word-at-a-time form, vector
// forms for some processors, and one choice among them made once per
// process. Pure: no streams, no system.
#ifndef DORVANEL_SPAN_CONVERSION_H_
#define DORVANEL_SPAN_CONVERSION_H_

#include <cstddef>

struct ConvertedSpan {
  std::size_t consumed = 0;  // input bytes converted
  std::size_t written = 0;   // output bytes produced
};

// The forms of the conversion. A build holds the scalar and word forms
// and the vector forms of its processor family.
enum class SpanForm { SCALAR, WORD, SSSE3, AVX2, AVX512, NEON };

// Converts `input` (`size` bytes) into `output` (`room` bytes) until the
// input is used up or the output is full, and says how far it got.
// `cr_due` says whether an LF next in the input gets a CR: true unless the
// byte before it was an LF, or its CR has already been written (a full
// output can part an LF from its CR). It is left as the next call needs
// it. Uses best_span_form().
ConvertedSpan convert_span(const unsigned char* input, std::size_t size, unsigned char* output,
                           std::size_t room, bool& cr_due);

// The fastest form that this build holds and this processor runs.
SpanForm best_span_form();

// True when this build holds `form` and this processor can run it.
bool span_form_available(SpanForm form);

// convert_span in the given form, which must be available.
ConvertedSpan convert_span_with(SpanForm form, const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due);

// "scalar", "word", "ssse3", "avx2", "avx512" or "neon".
const char* span_form_name(SpanForm form);

// The forms, each in its own file; convert_span_with chooses among them.
// Only the scalar and word forms and those of the build's processor
// family exist.
ConvertedSpan convert_span_scalar(const unsigned char* input, std::size_t size,
                                  unsigned char* output, std::size_t room, bool& cr_due);
ConvertedSpan convert_span_word(const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due);
ConvertedSpan convert_span_ssse3(const unsigned char* input, std::size_t size,
                                 unsigned char* output, std::size_t room, bool& cr_due);
ConvertedSpan convert_span_avx2(const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due);
ConvertedSpan convert_span_avx512(const unsigned char* input, std::size_t size,
                                  unsigned char* output, std::size_t room, bool& cr_due);
ConvertedSpan convert_span_neon(const unsigned char* input, std::size_t size,
                                unsigned char* output, std::size_t room, bool& cr_due);

#endif  // DORVANEL_SPAN_CONVERSION_H_
