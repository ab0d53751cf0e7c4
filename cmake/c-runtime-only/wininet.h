// keyinfo/ uses the C runtime only, so that it also builds natively for the
// sanitizers and the fuzzers: a Windows header there is a build error.
#error "keyinfo/ includes no Windows header"
