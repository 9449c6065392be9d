// Compiled only so that one target builds the precompiled header every test program reuses.
