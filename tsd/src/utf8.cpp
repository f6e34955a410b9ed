/*
 * Checks and repairs UTF-8 one sequence at a time: sequence_at measures how far a sequence from
 * one lead byte stays well-formed. Both entry points advance by that length; one rejects at the
 * first ill-formed part, the other puts one replacement character in its place.
 */
#include "utf8.hpp"

namespace tsd {
namespace {

// How far the sequence starting at `position` reaches: `length` bytes, and
// whether they form one well-formed character or an ill-formed subpart.
struct Sequence {
  std::size_t length;
  bool valid;
};

// Needs position below bytes.size(). Only the second byte's range depends on the lead; later bytes
// must lie in 0x80 to 0xBF.
Sequence sequence_at(std::string_view bytes, std::size_t position) {
  const auto lead = static_cast<unsigned char>(bytes[position]);
  if (lead < 0x80) return {1, true};

  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    // Continuation bytes and leads C0, C1 and F5 to FF cannot start a character, so each is a
    // one-byte ill-formed part.
    return {1, false};
  }

  for (std::size_t offset = 1; offset < length; ++offset) {
    // A sequence cut off by the input's end is ill-formed: E2 82 at the end gives {2, false}, one
    // replacement for both bytes.
    if (position + offset >= bytes.size()) return {offset, false};
    const auto byte = static_cast<unsigned char>(bytes[position + offset]);
    const bool fits = offset == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
    if (!fits) return {offset, false};
  }
  return {length, true};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t position = 0; position < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, position);
    if (!sequence.valid) return false;
    position += sequence.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t position = 0; position < bytes.size();) {
    const Sequence sequence = sequence_at(bytes, position);
    if (sequence.valid) {
      text.append(bytes.substr(position, sequence.length));
    } else {
      text.append("\xEF\xBF\xBD");
    }
    position += sequence.length;
  }
  return text;
}

}  // namespace tsd
