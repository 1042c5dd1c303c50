#pragma once
// Lisp data as plain C++ values: symbols, keywords, integers, strings, pathnames and proper lists,
// with a printer and a reader that reads data only. The reader never evaluates anything ("#." and
// every other dispatch but #P are refused; "#|...|#" is a comment), limits depth and size, and
// reports a clear error.
// This is how preferences and other stored Lisp data are kept in files.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class LispData {
 public:
  // NIL is the empty list; T is the symbol T.
  enum class Kind { List, Symbol, Integer, String, Pathname };

  LispData() = default;  // NIL
  static LispData nil() { return {}; }
  static LispData t() { return symbol("T"); }
  static LispData boolean(bool b) { return b ? t() : nil(); }
  // `package` empty: unqualified (read in the reader's current package); "KEYWORD": a keyword.
  static LispData symbol(std::string name, std::string package = {});
  static LispData keyword(std::string name) { return symbol(std::move(name), "KEYWORD"); }
  static LispData integer(long long n);
  static LispData string(std::string utf8);
  static LispData pathname(std::string namestring);
  static LispData list(std::vector<LispData> items);

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::List && items_.empty(); }
  bool is_true() const { return !is_nil(); }  // generalised boolean
  bool is_list() const { return kind_ == Kind::List; }
  bool is_symbol() const { return kind_ == Kind::Symbol; }
  bool is_keyword() const { return kind_ == Kind::Symbol && package_ == "KEYWORD"; }
  bool is_integer() const { return kind_ == Kind::Integer; }
  bool is_string() const { return kind_ == Kind::String; }
  bool is_pathname() const { return kind_ == Kind::Pathname; }
  bool is_symbol_named(std::string_view name) const { return is_symbol() && text_ == name; }

  const std::string& symbol_name() const { return text_; }     // symbols
  const std::string& symbol_package() const { return package_; }
  const std::string& text() const { return text_; }            // strings, pathnames
  long long integer_value() const { return integer_; }
  const std::vector<LispData>& items() const { return items_; }  // lists

  // As PRIN1 writes it with *PACKAGE* the reader's package: "(:ITEMS (EVALUATE \"x\" 12))".
  std::string print() const;
  bool operator==(const LispData&) const = default;

 private:
  Kind kind_ = Kind::List;
  std::string text_;
  std::string package_;
  long long integer_ = 0;
  std::vector<LispData> items_;
};

struct ReadLimits {
  std::size_t max_text_bytes = 1u << 20;
  std::size_t max_depth = 64;
  std::size_t max_objects = 100000;
};

class LispReadError : public std::runtime_error {
 public:
  LispReadError(const std::string& what, std::size_t position)
      : std::runtime_error(what), position(position) {}
  const std::size_t position;  // byte offset in the text
};

// Reads exactly one datum (comments and blanks around it allowed). Throws LispReadError.
LispData read_lisp_data(std::string_view text, const ReadLimits& limits = {});
// Reads the first datum of the text, as READ-FROM-STRING does; what follows is not looked at.
LispData read_first_lisp_datum(std::string_view text, const ReadLimits& limits = {});

// One datum of a text of several, or why it could not be read, with the line it starts on.
struct DataForm {
  std::optional<LispData> data;
  std::string error;
  std::size_t line = 1;
};
// Reads data one after another to the end of the text. After a datum that cannot be read, reading
// goes on at the next line that starts with "(", so one bad form loses only itself.
std::vector<DataForm> read_lisp_data_forms(std::string_view text, const ReadLimits& limits = {});

}  // namespace shell
