// Sets (or removes) an environment variable for the lifetime of the object,
// in both copies a Windows process has: the system's (read by
// ExpandEnvironmentStrings) and the C runtime's (read by getenv).
#pragma once

#include <optional>
#include <string>

namespace testing_support {

class ScopedEnvironment {
public:
    // nullopt removes the variable.
    ScopedEnvironment(std::string name, std::optional<std::string> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    static void Set(const std::string& name, const std::optional<std::string>& value);
    static std::optional<std::string> Get(const std::string& name);

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace testing_support
