// What the registry of the local machine says about the key drivers.
#pragma once

namespace tessary {

// Which of the two key drivers' descriptions occur among the instances of
// the USB device class: bit 1 and bit 2 of the description table, or 0.
// Reports "\nDRIVER REGISTERED : Not Registerd" when there are instances
// and neither occurs; nothing when the class key cannot be opened or has
// no subkeys.
int GetUSBDriverRegistration();

// Reports the system driver's "CurrentVersion" and returns 0; returns -1,
// reporting nothing, when its key cannot be opened.
int GetSystemDriverVersion();

}  // namespace tessary
