// Console input against a model of its rules. The fuzz input is the kind
// of source, then raw blocks of random sizes (or read errors); a dialogue
// asks questions until input has ended, and every answer must be the one
// the model predicts.
//
// The model works on the whole stream rather than block by block: each
// delivered character knows the block it was received in (for what
// discarding drops from a terminal or a pipe) and the block that must have
// been read before it can be delivered (a CR or a disk file's Ctrl-Z at a
// block's end waits for the next block, or the end).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console_input.h"

namespace {

constexpr int ERROR_BLOCK = -1;

struct Block {
  bool error = false;
  std::string data;
};

struct Item {
  char c;
  std::size_t received;  // block it arrived in
  std::size_t needed;    // block that must be read to deliver it
};

struct Model {
  std::vector<Item> items;
  std::size_t end_block = 0;  // the read that meets the end of input
};

Model build_model(ConsoleSource source, const std::vector<Block>& blocks) {
  struct Raw {
    char c;
    std::size_t block;
    bool last_in_block;
  };
  std::vector<Raw> raw;
  Model model;
  model.end_block = blocks.size();  // the read after the last block finds no more data
  bool from_disk = source == ConsoleSource::DISK_FILE;
  for (std::size_t k = 0; k < blocks.size() && model.end_block == blocks.size(); ++k) {
    if (blocks[k].error) {
      model.end_block = k;
      break;
    }
    const std::string& data = blocks[k].data;
    for (std::size_t j = 0; j < data.size(); ++j) {
      if (data[j] == 0x1A && !from_disk) {  // Ctrl-Z: the end, the rest ignored
        model.end_block = k;
        break;
      }
      raw.push_back({data[j], k, j + 1 == data.size()});
    }
  }
  // A disk file's last byte Ctrl-Z is its end, not data.
  if (from_disk && !raw.empty() && raw.back().c == 0x1A) raw.pop_back();

  for (std::size_t i = 0; i < raw.size(); ++i) {
    const Raw& r = raw[i];
    std::size_t waits = r.last_in_block ? r.block + 1 : r.block;
    if (r.c == '\r' && i + 1 < raw.size() && raw[i + 1].c == '\n') {
      model.items.push_back({'\n', r.block, raw[i + 1].block});
      ++i;
    } else if (r.c == '\r' || (r.c == 0x1A && from_disk)) {
      model.items.push_back({r.c, r.block, std::min(waits, model.end_block)});
    } else {
      model.items.push_back({r.c, r.block, r.block});
    }
  }
  return model;
}

struct ModelReader {
  const Model& model;
  ConsoleSource source;
  std::size_t position = 0;
  long loaded = -1;  // highest block read so far

  int peek() {
    if (position < model.items.size()) {
      loaded = std::max<long>(loaded, static_cast<long>(model.items[position].needed));
      return static_cast<unsigned char>(model.items[position].c);
    }
    loaded = static_cast<long>(model.end_block);
    return CONSOLE_END;
  }
  bool delivered(std::size_t i) const {
    return static_cast<long>(model.items[i].needed) <= loaded;
  }
  void discard() {
    if (source == ConsoleSource::DISK_FILE) {
      if (position < model.items.size() && delivered(position) &&
          (model.items[position].c == '\r' || model.items[position].c == '\n')) {
        ++position;
      }
      return;
    }
    while (position < model.items.size() &&
           static_cast<long>(model.items[position].received) <= loaded) {
      ++position;
    }
  }
};

// The tool's own reading over the same blocks.
ConsoleInput real_console(ConsoleSource source, const std::vector<Block>& blocks, std::size_t& next) {
  ConsoleInput input;
  input.source = source;
  input.read_block = [&blocks, &next](unsigned char* raw, std::size_t room) -> std::ptrdiff_t {
    if (next == blocks.size()) return 0;
    const Block& block = blocks[next++];
    if (block.error) return ERROR_BLOCK;
    if (block.data.size() > room) std::abort();
    block.data.copy(reinterpret_cast<char*>(raw), block.data.size());
    return static_cast<std::ptrdiff_t>(block.data.size());
  };
  return input;
}

std::string model_answer(ModelReader& reader, bool& ended) {
  std::string text;
  int c;
  while ((c = reader.peek()) != CONSOLE_END && c != '\r' && c != '\n') {
    text += static_cast<char>(c);
    ++reader.position;
  }
  ended = c == CONSOLE_END;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const ConsoleSource sources[] = {ConsoleSource::TERMINAL, ConsoleSource::PIPE,
                                   ConsoleSource::DISK_FILE};
  ConsoleSource source = sources[data[0] % 3];
  std::vector<Block> blocks;
  for (std::size_t i = 1; i < size;) {
    std::uint8_t header = data[i++];
    if (header == 0xFF) {
      blocks.push_back({true, {}});
      continue;
    }
    std::size_t length = std::min<std::size_t>(1 + header % 64, size - i);
    if (length == 0) break;
    blocks.push_back({false, std::string(reinterpret_cast<const char*>(data + i), length)});
    i += length;
  }

  Model model = build_model(source, blocks);
  ModelReader expected{model, source};
  std::size_t next_block = 0;
  ConsoleInput real = real_console(source, blocks, next_block);
  for (int question = 0; question < 1000; ++question) {
    expected.discard();
    discard_pending_console_input(real);
    bool model_ended = false;
    std::string want = model_answer(expected, model_ended);
    PathBuffer got;
    bool usable = read_answer(real, got);
    // An answer is kept whole up to a zero byte or the longest path, and
    // refused when it was cut; a cut never keeps part of a UTF-8 character,
    // so up to 3 bytes more go, from a byte that starts one.
    std::string kept = want.substr(0, std::min(want.find('\0'), PATH_MAX_CHARACTERS));
    std::string_view got_text(got);
    bool same_start = got_text.size() <= kept.size() && kept.compare(0, got_text.size(), got_text) == 0;
    std::size_t dropped = kept.size() - (same_start ? got_text.size() : 0);
    bool whole = dropped == 0 ||
                 (kept.size() < want.size() && dropped <= 3 &&
                  static_cast<unsigned char>(kept[got_text.size()]) >= 0xC2);
    if (!same_start || !whole || usable != (dropped == 0 && kept.size() == want.size())) std::abort();
    bool real_ended = peek_console_char(real) == CONSOLE_END;
    if (model_ended != real_ended) std::abort();
    if (real_ended && want.empty()) break;  // the dialogue would end here
  }
  return 0;
}
