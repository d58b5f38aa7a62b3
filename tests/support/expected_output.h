// What the tool prints, piece by piece, for checking its standard output
// exactly. `line_end` is the line end its standard output carries: "\n" on
// POSIX, "\r\n" on Windows (a text stream there).
#ifndef DORVANEL_TESTS_SUPPORT_EXPECTED_OUTPUT_H_
#define DORVANEL_TESTS_SUPPORT_EXPECTED_OUTPUT_H_

#include <string>

// Printed first by every run.
inline std::string banner(const std::string& line_end) {
  return line_end + "Unix-to-OS/2 File Conversion" + line_end;
}

// Printed after the banner when the argument count is neither 0 nor 2; no line end follows.
inline std::string usage(const std::string& line_end) {
  return "Invalid parameter list. Your command line should be:" + line_end +
         "\tDorvanel <Input file path/name> <Output file path/name>";
}

// The byte counts of a finished run, as they follow the banner or the last answer.
inline std::string report(const std::string& input, unsigned long long read,
                          const std::string& output, unsigned long long written,
                          const std::string& line_end) {
  return line_end + "No. of bytes read from " + input + " was: " + std::to_string(read) +
         line_end + "No. of bytes written to " + output + " was: " + std::to_string(written) +
         line_end;
}

// A path given as an argument that cannot be opened: the run ends.
inline std::string open_failure(const std::string& path, const std::string& line_end) {
  return "Unable to open file " + path + "." + line_end;
}

// An answer that cannot be opened: the question is asked again, right after it.
inline std::string open_retry(const std::string& path) {
  return "Unable to open file " + path + ". Please try again.";
}

inline std::string read_failure(const std::string& path, const std::string& line_end) {
  return "Unable to read file " + path + "." + line_end;
}

inline std::string write_failure(const std::string& path, const std::string& line_end) {
  return "Unable to write file " + path + "." + line_end;
}

inline std::string input_prompt(const std::string& line_end) {
  return line_end + "Enter path/name of input file: ";
}

inline std::string output_prompt(const std::string& line_end) {
  return line_end + "Enter path/name of output file: ";
}

#endif  // DORVANEL_TESTS_SUPPORT_EXPECTED_OUTPUT_H_
