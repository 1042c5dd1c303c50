#pragma once
// Where the language elements of a file were defined.
#include <string>

#include "model/evaluation.h"

namespace model {

// A language element of a file as the model names it (an id that stays the same for the same
// element), and its interval in the saved file.
struct DefinitionSite {
  std::string element;
  Interval interval;
};

}  // namespace model
