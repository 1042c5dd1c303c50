/*
 * Offers the interval scanner to Lisp as one function that answers with a flat list of integers.
 * Each call decodes the text and builds its own scanner, so nothing memoised survives from one
 * call to the next.
 */
#include "model/language/lisp_bindings.h"

#include <stdexcept>
#include <vector>

#include "embedded/boundary.h"
#include "model/language/interval_scanner.h"

namespace language {

void install_lisp_bindings() {
  // (%HOST-SCAN-INTERVALS text step from) -> flat list: left kind right datum uncertain ...
  using embedded::ArgType;
  embedded::define_function("MODEL", "%HOST-SCAN-INTERVALS", {3, 3, {ArgType::String, ArgType::Integer, ArgType::Integer}},
                            [](const std::vector<embedded::Value>& args) {
    language::IntervalScanner scanner(language::decode_utf8(args[0].to_utf8()));
    auto step = static_cast<language::ScanStep>(args[1].to_integer());
    int from = static_cast<int>(args[2].to_integer());
    std::vector<embedded::Value> flat;
    for (const language::ScanEntry& e : scanner.entries(step, from)) {
      // Five integers per entry, always in this order, so three entries make a list of fifteen and
      // Lisp walks it in steps of five.
      flat.push_back(embedded::make_integer(e.left));
      flat.push_back(embedded::make_integer(static_cast<int>(e.kind)));
      flat.push_back(embedded::make_integer(e.right));
      flat.push_back(embedded::make_integer(e.datum));
      flat.push_back(embedded::make_integer(e.uncertain ? 1 : 0));
    }
    return embedded::make_list(flat);
  });
}

}  // namespace language
