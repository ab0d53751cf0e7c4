// What the server inquiry's result codes mean.
#pragma once

namespace diag {

struct ServerResultMeaning {
    int code;
    const char* name;
    const char* meaning;
};

// Null for a code the module does not define.
const ServerResultMeaning* FindServerResult(int code);

}  // namespace diag
