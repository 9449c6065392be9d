// Compiled only so that one target builds the precompiled header every library reuses.
