// Prints the form of the conversion that this processor runs, as the tool
// chooses it.
#include <cstdio>

#include "span/span_conversion.h"

int main() { return std::printf("%s\n", span_form_name(best_span_form())) < 0 ? 8 : 0; }
