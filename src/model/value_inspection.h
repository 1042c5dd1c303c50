#pragma once
// The value inspector's model: an inspected object (or the top level, the course's variables),
// its views and the rows (name, printed value, value) of a view.
#include <string>
#include <vector>

#include "model/handle.h"

namespace model {

struct InspectorView {
  Handle view;
  std::string text;  // as the view choice shows it ("Listener Variables", "Plist", "CIRCLE")
};

struct InspectorRow {
  std::string name;
  std::string value_text;
  Handle value;
};

struct InspectorViews {
  bool top_level = false;
  std::vector<InspectorView> views;  // the default first
};

// The object that stands for the course's listener, global and constant variables.
Handle inspector_top_level();
InspectorViews inspector_views(const Handle& object);
std::vector<InspectorRow> inspector_rows(const Handle& object, const Handle& view);
// Makes the value the listener's last value (*, **, *** shift) and returns its printed text.
std::string put_value_to_listener(const Handle& value);

}  // namespace model
