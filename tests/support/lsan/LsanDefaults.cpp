// Built into every test program: the leak check of the sanitizer build skips what fontconfig and
// the bus library keep for the process's life (the list of tests/lsan.supp), also when ctest is
// started without LSAN_OPTIONS. Drawing text makes fontconfig read its configuration, parts of
// which it never frees.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
