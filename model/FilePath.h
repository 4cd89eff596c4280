// The file names that the file methods (load, save, import, export) are given: UTF-16 from the
// caller, UTF-8 on this system whatever the ANSI code page, and the error texts that name them.
#pragma once

#include <string>

#include "platform/Bstr.h"

// The UTF-8 name of the path; false for a name no file can have (a NUL or a lone surrogate in
// it), which would otherwise reach another file than the one named.
bool FileNameFromPath(BSTR path, std::string& name);

// The text with %s replaced by the path as the caller gave it.
std::u16string FileErrorText(const char* format, BSTR path);
// The same followed by ": " and the system's text for the error.
std::u16string FileErrorText(const char* format, BSTR path, DWORD error);

// The system's text for a failed result ("No space left on device"), for error texts.
std::u16string ResultText(HRESULT hr);

// Error texts of the file and stream methods; %s stands for the path.
inline constexpr const char* kWriteFileError = "Cannot write file \"%s\"";
inline constexpr const char* kReadFileError = "Cannot read file \"%s\"";
inline constexpr const char* kNotAStreamError = "The object given is not a stream";
inline constexpr const char* kNoContentError = "The body part has no content";
inline constexpr const char* kUnknownEncodingError = "The content's transfer encoding is not known";
inline constexpr const char* kNoPartError = "The view is bound to no body part";
inline constexpr const char16_t* kWriteFailedError = u"Writing failed: ";

// Installs the text as the thread's error information.
void SetFileErrorInfo(const std::u16string& text);
// Clears the thread's error information, so that what a host reads after a call is its own.
void ClearFileErrorInfo();
