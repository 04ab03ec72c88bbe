// Holds the test binaries' shared precompiled header (cmake/quorl.cmake,
// quorl_test_pch); it has no code of its own.
