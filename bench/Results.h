// The lines the bench program hands to the harness, one figure a line,
// tab-separated, in the results file (stdout stays free for what the module
// itself prints there):
//   sample  <measure> <variant> <seconds per call>   one repetition's figure
//   figure  <measure> <variant> <name> <value>       a count or a size
//   skip    <measure> <reason>                        not measurable in this build
#pragma once

#include <string>

namespace bench {

// Where the lines go; stdout when never called.
void OpenResults(const std::string& path);

void PrintSample(const std::string& measure, const std::string& variant, double secondsPerCall);
void PrintFigure(const std::string& measure, const std::string& variant, const std::string& name, double value);
void PrintSkip(const std::string& measure, const std::string& reason);

}  // namespace bench
