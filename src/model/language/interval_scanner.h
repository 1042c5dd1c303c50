#pragma once
// Where a read of the taught language's minimal syntax stops, from any start position of a text,
// found in one memoised pass: each position is examined once however many starts lead through
// it. Positions are character positions. Anything the scanner does not model exactly (numbers
// with an exponent, most "#" forms, control characters) is marked uncertain, and the caller asks
// the reader itself about that entry. Blanks, comments and strings end where the shared scanner of
// the taught syntax (syntax_scanner.h) says.
#include <cstdint>
#include <string>
#include <vector>

namespace language {

enum class ScanStep { Line = 0, Character = 1, Expression = 2 };

struct ScanEntry {
  enum class Kind { Valid = 0, EndOfText = 1, InTheMiddle = 2, Error = 3 };
  int left = 0;
  Kind kind = Kind::Valid;
  int right = -1;      // first character after the expression, when Valid
  int datum = -1;      // where the expression itself starts, when Valid
  bool uncertain = false;
};

class IntervalScanner {
 public:
  explicit IntervalScanner(std::u32string text);

  // The entry for a read that starts at START.
  ScanEntry entry_at(int start);

  // Entries for every start position of the step, from FROM on. With Expression steps the list
  // stops after an invalid or uncertain entry (the next start depends on the reader's answer).
  std::vector<ScanEntry> entries(ScanStep step, int from = 0);

  int length() const { return static_cast<int>(text_.size()); }

 private:
  struct Datum {
    ScanEntry::Kind kind = ScanEntry::Kind::Valid;  // Valid, InTheMiddle or Error
    int end = -1;
    bool uncertain = false;
    bool known = false;
  };
  static constexpr int kMiddle = -2;
  static constexpr int kUnknown = -1;

  int skip(int start);               // datum start, length(), or kMiddle
  Datum datum(int start);            // memoised
  Datum scan_datum(int start);
  Datum scan_list(int start, bool allow_dot);
  int token_end(int start) const;
  int block_comment_end(int start) const;  // after the closing |#, or -1
  int next_line_start(int start) const;

  std::u32string text_;
  std::vector<int> skips_;
  std::vector<Datum> datums_;
  std::vector<int> visited_;  // scratch of skip()
};

// UTF-8 to code points; invalid sequences become U+FFFD, one per byte.
std::u32string decode_utf8(const std::string& utf8);

}  // namespace language
