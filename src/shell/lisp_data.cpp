/*
 * Reads and prints a restricted subset of Lisp data: symbols, integers, strings, pathnames and
 * proper lists. A recursive-descent Reader walks the text with one cursor, builds LispData values
 * and throws LispReadError with a position for what it refuses, so nothing in the text is
 * evaluated. Limits on text size, nesting and object count bound the work. The three entry points
 * differ in what may follow a datum: read_lisp_data wants nothing more, read_first_lisp_datum
 * ignores the rest, and read_lisp_data_forms reads on and recovers after a bad form.
 */
#include "shell/lisp_data.h"

#include <algorithm>

#include <QString>

#include <cctype>
#include <charconv>
#include <limits>
#include <optional>

namespace shell {

// Makes different spellings of one object equal: CL:NIL, COMMON-LISP:NIL and plain NIL all become
// the empty list, and CL:T loses its package. NIL in some other package stays an ordinary symbol.
LispData LispData::symbol(std::string name, std::string package) {
  // NIL and T are the same objects whichever package prefix names them.
  if (package == "COMMON-LISP" || package == "CL") {
    if (name == "NIL") return nil();
    if (name == "T") package.clear();
  }
  if (package.empty() && name == "NIL") return nil();
  LispData d;
  d.kind_ = Kind::Symbol;
  d.text_ = std::move(name);
  d.package_ = std::move(package);
  return d;
}

LispData LispData::integer(long long n) {
  LispData d;
  d.kind_ = Kind::Integer;
  d.integer_ = n;
  return d;
}

LispData LispData::string(std::string utf8) {
  LispData d;
  d.kind_ = Kind::String;
  d.text_ = std::move(utf8);
  return d;
}

LispData LispData::pathname(std::string namestring) {
  LispData d;
  d.kind_ = Kind::Pathname;
  d.text_ = std::move(namestring);
  return d;
}

// Sets no kind, so it relies on a default-constructed LispData being a list already. With no items
// the result prints as NIL.
LispData LispData::list(std::vector<LispData> items) {
  LispData d;
  d.items_ = std::move(items);
  return d;
}

namespace {

// The characters that end a token. '|', '\', ':' and '#' are not among them: read_token handles
// the first three itself, and '#' inside a name is an ordinary character.
bool is_terminator(char c) {
  return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '"' || c == '\'' ||
         c == ';' || c == '`' || c == ',';
}

// Characters a symbol name may show unescaped (the standard readtable's constituents, upper case).
bool plain_symbol_char(char c) {
  // Lower case is left out on purpose: the reader upcases unescaped letters, so the name foo has
  // to be printed as |foo| to keep its case.
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view("!$%&*+-./<=>?@[]^_{}~").find(c) != std::string_view::npos;
}

// True when a digit follows an optional sign and dots, so 12, -3 and .5 match, and so does the
// symbol name 1+, which is therefore printed as |1+|. A lone + or - does not match.
bool looks_like_number(std::string_view s) {
  // A name that the standard reader might take for a number is printed escaped.
  std::size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  while (i < s.size() && s[i] == '.') ++i;
  return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]));
}

std::string print_symbol_name(const std::string& name) {
  // Empty names, number-like names and names made only of dots need bars whatever their characters
  // are; unescaped, the reader would refuse them or might take them for numbers.
  bool plain = !name.empty() && !looks_like_number(name) && name.find_first_not_of('.') != std::string::npos;
  bool non_ascii = false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) non_ascii = true;
    else if (!plain_symbol_char(c)) plain = false;
  }
  if (plain && non_ascii) {
    // Letters beyond ASCII stand unescaped when they are upper case already, as Lisp prints them.
    QString text = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // The same toUpper() is applied when a token is read, so a name it leaves unchanged keeps its
    // letters without bars: É stands bare, é gets bars.
    plain = text.toUpper() == text;
  }
  if (plain) return name;
  std::string out = "|";
  for (char c : name) {
    if (c == '|' || c == '\\') out += '\\';
    out += c;
  }
  return out + "|";
}

// Only the quote and the backslash are escaped; a newline is written as it is, and read_string
// takes it back the same way.
std::string print_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A cursor over text it does not own: both the text and the limits are held by reference and must
// outlive the reader. The object count runs on across read_next calls, so max_objects applies to
// the whole text and not to each form.
class Reader {
 public:
  Reader(std::string_view text, const ReadLimits& limits) : s_(text), limits_(limits) {}

  // The next datum, or nothing at the end of the text; `pos_` is then just after it.
  std::optional<LispData> read_next() {
    // Does not check the text's size, unlike read_top and read_first; read_lisp_data_forms does so
    // before it makes the reader.
    skip_blanks();
    if (pos_ >= s_.size()) return std::nullopt;
    return read(0);
  }
  std::size_t position() const { return pos_; }
  // Where the next datum begins (after blanks and comments).
  std::size_t datum_start() {
    skip_blanks();
    return pos_;
  }
  void set_position(std::size_t pos) { pos_ = pos; }

  LispData read_top() {
    if (s_.size() > limits_.max_text_bytes) fail("The data is too long.");
    skip_blanks();
    if (pos_ >= s_.size()) fail("No data.");
    LispData d = read(0);
    skip_blanks();
    if (pos_ < s_.size()) fail("Extra text after the data.");
    return d;
  }

  // The first datum of the text; what follows it is left unread.
  LispData read_first() {
    if (s_.size() > limits_.max_text_bytes) fail("The data is too long.");
    skip_blanks();
    if (pos_ >= s_.size()) fail("No data.");
    return read(0);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw LispReadError(what + " (position " + std::to_string(pos_) + ")", pos_);
  }

  void count_object() {
    if (++objects_ > limits_.max_objects) fail("The data has too many elements.");
  }

  void skip_blanks() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == ';') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '#' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '|') {
        skip_block_comment();
      } else {
        break;
      }
    }
  }

  // After "#|": to the matching "|#", nested comments included.
  void skip_block_comment() {
    const std::size_t start = pos_;
    pos_ += 2;
    for (int depth = 1; depth > 0;) {
      if (pos_ + 1 >= s_.size()) {
        // Goes back to the opening "#|" so that the error's position shows where the unfinished
        // comment begins, not the end of the text.
        pos_ = start;
        fail("Unfinished comment.");
      }
      if (s_[pos_] == '|' && s_[pos_ + 1] == '#') {
        --depth;
        pos_ += 2;
      } else if (s_[pos_] == '#' && s_[pos_ + 1] == '|') {
        ++depth;
        pos_ += 2;
      } else {
        ++pos_;
      }
    }
  }

  LispData read(std::size_t depth) {
    // The outermost datum has depth 0, and list elements and quoted data are one deeper. The limit
    // also bounds this function's recursion, so deeply nested text gives an error instead of
    // exhausting the stack.
    if (depth > limits_.max_depth) fail("The data is nested too deeply.");
    count_object();
    skip_blanks();
    if (pos_ >= s_.size()) fail("Unexpected end of data.");
    char c = s_[pos_];
    switch (c) {
      case '(': return read_list(depth);
      case ')': fail("Unmatched close parenthesis.");
      case '"': return LispData::string(read_string());
      case '\'': {
        ++pos_;
        // 'x becomes the same list as (QUOTE x), so it is printed in the long form. Each quote
        // sign adds a level of depth.
        return LispData::list({LispData::symbol("QUOTE"), read(depth + 1)});
      }
      case '`':
      case ',': fail("Backquote and comma are not allowed in data.");
      case '#': return read_dispatch();
      default: return read_token();
    }
  }

  LispData read_list(std::size_t depth) {
    ++pos_;  // (
    std::vector<LispData> items;
    for (;;) {
      skip_blanks();
      if (pos_ >= s_.size()) fail("Unexpected end of data inside a list.");
      if (s_[pos_] == ')') {
        ++pos_;
        return LispData::list(std::move(items));
      }
      // A dot is refused only when it stands alone: (a . b) is an error, while (a .b) holds the
      // symbol .B.
      if (s_[pos_] == '.' && pos_ + 1 < s_.size() && is_terminator(s_[pos_ + 1])) fail("Dotted lists are not allowed in data.");
      items.push_back(read(depth + 1));
    }
  }

  std::string read_string() {
    ++pos_;  // "
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) fail("Unexpected end of data inside a string.");
      char c = s_[pos_++];
      if (c == '"') return out;
      if (c == '\\') {
        if (pos_ >= s_.size()) fail("Unexpected end of data inside a string.");
        // The character after a backslash is taken literally, so \n in a string gives the letter
        // n, not a line break.
        c = s_[pos_++];
      }
      out += c;
    }
  }

  LispData read_dispatch() {
    if (pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'P' || s_[pos_ + 1] == 'p') && pos_ + 2 < s_.size() &&
        s_[pos_ + 2] == '"') {
      // Moves onto the quote itself, since read_string begins by stepping over it.
      pos_ += 2;
      return LispData::pathname(read_string());
    }
    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '.') fail("Read-time evaluation (#.) is not allowed in data.");
    fail("Only #P\"...\" may follow # in data.");
  }

  // Collects one symbol or integer. Unescaped letters are upcased and escaped ones kept, so
  // foo:|Bar|x gives package FOO and name BarX. Number syntax is tried only when the token has no
  // escape and no colon, which makes |12| a symbol and 12 an integer.
  LispData read_token() {
    std::string name;        // upcased, escapes applied
    std::string raw;         // as written, for number syntax
    std::string package;
    bool escaped = false;    // any | or \ seen: never a number
    int colons = 0;
    bool has_package = false;
    bool non_ascii = false;
    std::string pending;     // unescaped run, upcased at the end of each run
    // Has to run before an escape or a colon is handled, so that the parts join in order and
    // escaped characters are not upcased. A run with non-ASCII bytes is converted as a whole,
    // since upcasing single bytes would miss letters that take several.
    auto flush = [&] {
      if (pending.empty()) return;
      if (non_ascii) name += QString::fromUtf8(pending.data(), qsizetype(pending.size())).toUpper().toStdString();
      else
        for (char ch : pending) name += char(std::toupper(static_cast<unsigned char>(ch)));
      pending.clear();
      non_ascii = false;
    };
    std::size_t start = pos_;
    while (pos_ < s_.size() && !is_terminator(s_[pos_])) {
      char c = s_[pos_];
      if (c == '|') {
        flush();
        escaped = true;
        ++pos_;
        for (;;) {
          if (pos_ >= s_.size()) fail("Unexpected end of data inside |...|.");
          char e = s_[pos_++];
          if (e == '|') break;
          if (e == '\\') {
            if (pos_ >= s_.size()) fail("Unexpected end of data after \\.");
            e = s_[pos_++];
          }
          name += e;
        }
        continue;
      }
      if (c == '\\') {
        flush();
        escaped = true;
        if (pos_ + 1 >= s_.size()) fail("Unexpected end of data after \\.");
        name += s_[pos_ + 1];
        pos_ += 2;
        continue;
      }
      if (c == ':') {
        flush();
        // In a:b:c the second colon arrives after the name B and is refused here. In a::b the name
        // is still empty at that point, so the double colon passes.
        if (has_package && name.size() > 0) fail("Too many colons in a symbol.");
        // What was read before the first colon was the package, so the name starts over. A colon
        // at the very start leaves the package empty, which marks a keyword.
        if (colons == 0 && pos_ != start) {
          package = name;
          name.clear();
        }
        ++colons;
        if (colons > 2) fail("Too many colons in a symbol.");
        has_package = true;
        ++pos_;
        continue;
      }
      if (static_cast<unsigned char>(c) >= 0x80) non_ascii = true;
      pending += c;
      raw += c;
      ++pos_;
    }
    flush();
    if (pos_ == start) fail("Unexpected character.");
    if (!escaped && !has_package) {
      if (auto n = number(raw)) return *n;
      if (name.find_first_not_of('.') == std::string::npos) fail("A symbol made only of dots is not allowed.");
    }
    if (has_package) {
      bool keyword = s_[start] == ':';
      if (keyword) {
        if (colons != 1) fail("Too many colons in a keyword.");
        package = "KEYWORD";
      }
      // "foo:" alone is refused, but "foo:||" spells an empty name explicitly and is accepted.
      if (name.empty() && !escaped) fail("A symbol needs a name after its package.");
    }
    return LispData::symbol(std::move(name), std::move(package));
  }

  // An empty result means the token is no number and is to be read as a symbol; a number that
  // cannot be kept throws instead.
  std::optional<LispData> number(const std::string& raw) const {
    std::string_view t(raw);
    if (!t.empty() && t.back() == '.') t.remove_suffix(1);  // "12." is decimal 12
    std::string_view digits = t;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    bool all_digits = !digits.empty();
    for (char c : digits)
      if (!std::isdigit(static_cast<unsigned char>(c))) all_digits = false;
    if (all_digits) {
      long long v = 0;
      // std::from_chars accepts a minus sign but no plus, so +12 is passed as 12 and -12
      // unchanged.
      std::string_view parse = t[0] == '+' ? t.substr(1) : t;
      auto [p, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), v);
      // Reached when the value does not fit a long long: 9223372036854775807 is accepted and one
      // more is refused, not wrapped.
      if (ec != std::errc() || p != parse.data() + parse.size()) fail("The integer is too large.");
      return LispData::integer(v);
    }
    // Ratios and floats are not kept in our data; refuse rather than read them as symbols.
    bool numeric = false;
    for (char c : digits) {
      if (std::isdigit(static_cast<unsigned char>(c))) numeric = true;
      else if (std::string_view("./eEdDfFsSlL+-").find(c) == std::string_view::npos) return std::nullopt;
    }
    // 1/2 and 2.5 are refused here, while 1+ has a digit but none of these characters and goes on
    // as a symbol.
    if (numeric && digits.find_first_of("./eEdDfFsSlL") != std::string_view::npos)
      fail("Only integers are allowed as numbers in data.");
    return std::nullopt;
  }

  std::string_view s_;
  const ReadLimits& limits_;
  std::size_t pos_ = 0;
  std::size_t objects_ = 0;
};

}  // namespace

std::string LispData::print() const {
  switch (kind_) {
    case Kind::Integer: return std::to_string(integer_);
    case Kind::String: return print_string(text_);
    case Kind::Pathname: return "#P" + print_string(text_);
    case Kind::Symbol:
      if (package_ == "KEYWORD") return ":" + print_symbol_name(text_);
      if (package_.empty()) return print_symbol_name(text_);
      // The double colon is used whether or not the package exports the symbol, as LispData does
      // not record which it is. The reader accepts both forms.
      return print_symbol_name(package_) + "::" + print_symbol_name(text_);
    case Kind::List: {
      if (items_.empty()) return "NIL";
      std::string out = "(";
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) out += ' ';
        out += items_[i].print();
      }
      return out + ")";
    }
  }
  return "NIL";
}

LispData read_lisp_data(std::string_view text, const ReadLimits& limits) {
  return Reader(text, limits).read_top();
}

std::vector<DataForm> read_lisp_data_forms(std::string_view text, const ReadLimits& limits) {
  std::vector<DataForm> forms;
  if (text.size() > limits.max_text_bytes) {
    forms.push_back({std::nullopt, "The data is too long.", 1});
    return forms;
  }
  Reader reader(text, limits);
  auto line_of = [&](std::size_t pos) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + std::min(pos, text.size()), '\n'));
  };
  for (;;) {
    // Noted before reading, because after an error the cursor stands somewhere inside the bad
    // form.
    const std::size_t start = reader.datum_start();
    try {
      std::optional<LispData> d = reader.read_next();
      if (!d) break;
      forms.push_back({std::move(d), {}, line_of(start)});
    } catch (const LispReadError& e) {
      forms.push_back({std::nullopt, e.what(), line_of(start)});
      // Go on at the next line that starts a list after the start of the bad form.
      const std::size_t next = text.find("\n(", start);
      if (next == std::string_view::npos) break;
      // Goes to the parenthesis just after the line break. That is always beyond the start of the
      // bad form, so the loop moves forward; a bad form with an open parenthesis at the start of
      // one of its own later lines is resumed there.
      reader.set_position(next + 1);
    }
  }
  return forms;
}

LispData read_first_lisp_datum(std::string_view text, const ReadLimits& limits) {
  return Reader(text, limits).read_first();
}

}  // namespace shell
