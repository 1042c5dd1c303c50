#pragma once
// The only way into ECL's headers; nothing outside the embedding layer includes them.
#include <ecl/ecl.h>
