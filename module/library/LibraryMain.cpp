// Process attach and detach of the component's shared library (the entry point's job).
// Only the shared library carries this file; tests that link the code statically start the
// module themselves.
namespace {
struct LibraryMain {
  LibraryMain() {}
  ~LibraryMain() {}
} g_libraryMain;
}  // namespace
