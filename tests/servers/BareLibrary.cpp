// A shared library without the server exports, for the test that a library lacking
// DllGetClassObject is refused.
#include "platform/Types.h"

extern "C" TV_EXPORT LONG TvBareLibraryAnswer() { return 42; }
