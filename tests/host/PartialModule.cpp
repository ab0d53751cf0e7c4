// A Tessary.dll with one export only, to show how the host deals with a
// module that lacks the others.
extern "C" __declspec(dllexport) int __cdecl GetEnvironmentVar(char*) { return -1; }
