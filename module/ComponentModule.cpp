// The component's one module object. It stands alone in this file so that a test program that
// defines a module object of its own does not pull in a second one with the component's code.
#include "platform/ComModule.h"

TV_DEFINE_COMPONENT_MODULE()
