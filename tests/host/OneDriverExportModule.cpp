// A Tessary.dll with one of the three driver exports (and the variable's),
// to show that the host does not judge the drivers by what one of them found.
extern "C" __declspec(dllexport) int __cdecl GetEnvironmentVar(char*) { return -1; }
// Its USB driver file present (TESSARY_DRIVER_FILE_FOUND).
extern "C" __declspec(dllexport) int __cdecl GetUSBDriverStatus(void) { return 0x01; }
