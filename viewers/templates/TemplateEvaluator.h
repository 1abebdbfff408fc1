#pragma once
// Runs a template's Tcl script against an evaluation context. The script
// runs in a safe interpreter (no files, sockets, programs, loading or
// sourcing, no event loop) whose only data commands are the context's
// operations, and under a command and a time limit, so that a runaway or
// hostile template ends with an error.
#include <QString>

class HFTemplateController;

namespace TemplateEvaluator {
inline constexpr int kTimeLimitMs = 1000;
inline constexpr int kCommandLimit = 2'000'000;
// The error text, or a null string when the script ran to its end.
QString Evaluate(const QString& script, HFTemplateController& context);
} // namespace TemplateEvaluator
