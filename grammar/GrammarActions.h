// Value builders shared by the grammar's actions, kept out of the grammar file so that each
// action stays one or two lines, and the syntax-error text the parser reports.
#pragma once

#include <string>

#include "model/CHeaderValue.h"

class ParserInstance;

CHeaderValue MakeText(const char* text);
CHeaderValue MakeNumber(LONG number);
// List [first, second].
CHeaderValue MakeList(const CHeaderValue& first, const CHeaderValue& second);
// The moving forms, which the actions' moved values choose: a whole header or body tree is
// handed on, never copied.
CHeaderValue MakeList(CHeaderValue&& first, CHeaderValue&& second);

// List [item] when item is set, else an empty List.
void StartListIfSet(CHeaderValue& result, const CHeaderValue& item);
void StartListIfSet(CHeaderValue& result, CHeaderValue&& item);
// Appends item when it is set.
void AppendIfSet(CHeaderValue& result, const CHeaderValue& item);
void AppendIfSet(CHeaderValue& result, CHeaderValue&& item);
// An empty Map with first appended.
void StartMap(CHeaderValue& result, const CHeaderValue& first);
// A new Stream with first written into it.
void StartStream(CHeaderValue& result, const CHeaderValue& first);
// Marks a body Stream as holding a uuencode begin line; copies carry the mark.
void MarkUuencodeBegin(CHeaderValue& body);

// Named(name, V(value)): a name with the VARIANT form of a value (a BSTR for texts, VT_I4 for
// numbers, VT_DATE for dates).
CHeaderValue MakeNamed(const char* name, const CHeaderValue& value);
// The same with a name taken over.
CHeaderValue MakeNamed(std::string&& name, const CHeaderValue& value);
// Named(name, BSTR "").
CHeaderValue MakeNamedEmpty(const char* name);
CHeaderValue MakeNamedEmpty(std::string&& name);
// The value's text as ToText reads it, taken over from a text value: a mailbox's address
// becomes its name without a copy.
std::string TakeText(CHeaderValue&& value);

// A number written as a time-zone text: four digits at least ("0100"), the sign counted.
CHeaderValue ZoneFromNumber(const CHeaderValue& number);

// A multipart type once its parameters are known: with a BSTR boundary the boundary is opened
// and the value is List [0, subtype, parameters]; without one the entity is text/plain.
CHeaderValue MultipartType(ParserInstance& instance, const CHeaderValue& subtype,
                           CHeaderValue parameters);

// The most expected tokens a syntax-error report names; more give the bare text.
constexpr int kMaxExpectedTokens = 4;
// Reports "parse error", naming the expected tokens when there are one to four of them.
void ReportParseError(ParserInstance& instance, const char* const expected[], int count);
