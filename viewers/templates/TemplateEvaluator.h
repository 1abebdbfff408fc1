#pragma once
// Runs a template's Tcl script against an evaluation context. The script
// runs in a safe interpreter (no files, sockets, programs, loading or
// sourcing, no event loop) whose only data commands are the context's
// operations, and under a command and a time limit, so that a runaway or
// hostile template ends with an error; so does one that grows the heap by
// more than kMemoryLimit.
#include <QString>

#include <cstddef>

class HFTemplateController;

namespace TemplateEvaluator {
inline constexpr int kTimeLimitMs = 1000;
inline constexpr int kCommandLimit = 2'000'000;
// Growth of the heap that ends a run.
inline constexpr size_t kMemoryLimit = size_t(256) << 20;
// The error text, or a null string when the script ran to its end.
QString Evaluate(const QString& script, HFTemplateController& context);
} // namespace TemplateEvaluator
