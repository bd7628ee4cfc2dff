#pragma once

// The benchmarks watch the UI thread with the program's own watch (`tovira --measure-start` uses it
// too), so both report gaps the same way.

#include "domain/system/UiStallWatch.h"

namespace tovira::bench {
using system::UiStallWatch;
} // namespace tovira::bench
