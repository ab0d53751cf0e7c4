#include "Results.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

namespace bench {
namespace {

FILE* results = nullptr;  // open until the process ends; each line is flushed

using Field = std::pair<const char*, std::string>;

void Print(std::initializer_list<Field> fields) {
    FILE* out = results != nullptr ? results : stdout;
    const char* separator = "";
    for (Field field : fields) {
        for (char& c : field.second)  // a tab or line end inside a value would start a field or a line
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        std::fprintf(out, "%s%s=%s", separator, field.first, field.second.c_str());
        separator = "\t";
    }
    std::fputc('\n', out);
    std::fflush(out);
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

}  // namespace

void OpenResults(const std::string& path) {
    results = std::fopen(path.c_str(), "a");
    if (results == nullptr) std::fprintf(stderr, "tessary-bench: cannot open %s\n", path.c_str());
}

void PrintSample(const std::string& measure, const std::string& variant, double secondsPerCall) {
    Print({{"measure", measure}, {"variant", variant}, {"seconds", Number(secondsPerCall)}});
}

void PrintFigure(const std::string& measure, const std::string& variant, const std::string& name, double value) {
    Print({{"measure", measure}, {"variant", variant}, {"figure", name}, {"value", Number(value)}});
}

void PrintAbout(const std::string& measure, const std::string& variant, const std::string& text) {
    Print({{"measure", measure}, {"variant", variant}, {"about", text}});
}

void PrintSkip(const std::string& measure, const std::string& reason) {
    Print({{"measure", measure}, {"skip", reason}});
}

}  // namespace bench
