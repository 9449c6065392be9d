// Compiled only so that each test folder has one target that builds the shared precompiled
// headers; the folder's test programs reuse them instead of parsing the same headers again.
