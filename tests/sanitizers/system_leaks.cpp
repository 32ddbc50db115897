// Linked into the program when it is built with AddressSanitizer: leaks inside the system's libraries
// are theirs, not the run's. libsecret (0.20.5, Debian 12) keeps a few small glib strings of every
// search it makes; glib is reached through libsecret alone, and its frames are where the stack ends.
// Matching goes by library, so nothing is symbolized for it, and a suppressed leak prints nothing.
extern "C" const char* __lsan_default_suppressions() { return "leak:libglib-2.0.so\nleak:libsecret-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
extern "C" const char* __asan_default_options() { return "symbolize=0"; }
