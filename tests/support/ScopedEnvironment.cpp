#include "ScopedEnvironment.h"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace testing_support {

void ScopedEnvironment::Set(const std::string& name, const std::optional<std::string>& value) {
    ::SetEnvironmentVariableA(name.c_str(), value ? value->c_str() : nullptr);
    // msvcrt's _putenv removes a variable given "NAME=" and cannot set an
    // empty one, which the process may still have inherited: see below.
    const std::string assignment = name + "=" + (value ? *value : std::string());
    ::_putenv(assignment.c_str());
    if (value && value->empty()) {
        // _putenv("NAME= "), then point that entry of the runtime's table at "NAME=".
        static std::vector<std::string> kept;  // the table keeps the pointer
        kept.push_back(name + "=");
        const std::string placeholder = name + "= ";
        ::_putenv(placeholder.c_str());
        for (char** entry = _environ; entry != nullptr && *entry != nullptr; ++entry) {
            if (placeholder == *entry) {
                *entry = &kept.back()[0];
                break;
            }
        }
    }
}

std::optional<std::string> ScopedEnvironment::Get(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(Get(name_)) {
    Set(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { Set(name_, previous_); }

}  // namespace testing_support
