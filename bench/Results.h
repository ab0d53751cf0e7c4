// The lines the bench programs hand to the harness (bench/harness/results.py
// reads them), one a line, each field named, tab between fields:
//   measure=M  variant=V  seconds=S          one repetition's time per call
//   measure=M  variant=V  figure=N  value=X  a count or a size
//   measure=M  variant=V  about=TEXT         what the variant does
//   measure=M  skip=REASON                   not measurable in this build
// Plain C++: the native pugixml reader prints through it too.
#pragma once

#include <string>

namespace bench {

// Where the lines go; stdout when never called.
void OpenResults(const std::string& path);

void PrintSample(const std::string& measure, const std::string& variant, double secondsPerCall);
void PrintFigure(const std::string& measure, const std::string& variant, const std::string& name, double value);
void PrintAbout(const std::string& measure, const std::string& variant, const std::string& text);
void PrintSkip(const std::string& measure, const std::string& reason);

}  // namespace bench
