// fontconfig keeps its configuration and font lists for the life of the process in a form the
// leak checker cannot follow; they are not leaks of ours.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
