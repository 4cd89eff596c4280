// Runs a reference implementation that no one here wrote: a python3 script (the interpreter
// the build found, TV_PYTHON) with given bytes on its stdin, returning its stdout bytes.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Throws std::runtime_error when python3 cannot be run or the script exits with an error.
std::string RunPython(const std::string& script, const std::string& stdinBytes = {});

// Runs `def f(data: bytes) -> bytes` (the given Python source, which must define f) once per
// input in one interpreter, and returns the outputs in order.
std::vector<std::string> RunPythonEach(const std::string& defineF, const std::vector<std::string>& inputs);

// A Python bytes literal of the given bytes (b'\x..'), for embedding data in a script.
std::string PythonBytesLiteral(const std::string& bytes);

}  // namespace testsupport
