// The run rule written as plainly as it can be: the reference that the
// conversion forms, whole runs of the tool and the fuzzers are checked
// against. A CR goes before every LF whose previous byte is not an LF.
#ifndef DORVANEL_TESTS_SUPPORT_RUN_RULE_MODEL_H_
#define DORVANEL_TESTS_SUPPORT_RUN_RULE_MODEL_H_

#include <cstddef>

// `Bytes` is any sequence of char or unsigned char with push_back.
template <typename Bytes>
Bytes convert_by_run_rule(const Bytes& input) {
  Bytes output;
  bool after_lf = false;
  for (auto byte : input) {
    if (byte == '\n' && !after_lf) output.push_back('\r');
    output.push_back(byte);
    after_lf = byte == '\n';
  }
  return output;
}

#endif  // DORVANEL_TESTS_SUPPORT_RUN_RULE_MODEL_H_
