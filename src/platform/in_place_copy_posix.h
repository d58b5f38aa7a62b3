// The final copy of an output written in place, POSIX: the whole
// conversion over the old bytes, with the room for it found first.
#ifndef DORVANEL_PLATFORM_IN_PLACE_COPY_POSIX_H_
#define DORVANEL_PLATFORM_IN_PLACE_COPY_POSIX_H_

// Copies the whole file open on `conversion` over the output open on
// `output` and cuts the output to its size. Nothing of the output changes
// until the room for the whole conversion is known to be there (reserved,
// or the part beyond the old size written), so a full disk leaves it whole.
// False when any step fails.
[[nodiscard]] bool copy_conversion_in_place(int conversion, int output);

#endif  // DORVANEL_PLATFORM_IN_PLACE_COPY_POSIX_H_
