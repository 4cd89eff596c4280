// Value builders of the grammar's actions and the text of its syntax-error report.
#include "grammar/GrammarActions.h"

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "grammar/GrammarHooks.h"

CHeaderValue MakeText(const char* text) {
  CHeaderValue value;
  value.SetText(text);
  return value;
}

CHeaderValue MakeNumber(LONG number) {
  CHeaderValue value;
  value.SetNumber(number);
  return value;
}

CHeaderValue MakeList(const CHeaderValue& first, const CHeaderValue& second) {
  CHeaderValue value;
  value.StartList(first);
  value.Append(second);
  return value;
}

// The result becomes a List either way, so an unset first item leaves no placeholder element and
// later items can still be appended.
void StartListIfSet(CHeaderValue& result, const CHeaderValue& item) {
  if (item.IsSet()) {
    result.StartList(item);
    return;
  }
  result.SetKind(HeaderValueKind::List);
}

void AppendIfSet(CHeaderValue& result, const CHeaderValue& item) {
  if (item.IsSet()) result.Append(item);
}

CHeaderValue MakeList(CHeaderValue&& first, CHeaderValue&& second) {
  CHeaderValue value;
  value.StartList(std::move(first));
  value.Append(std::move(second));
  return value;
}

// IsSet only looks at the item; its content is moved out in the set branch alone.
void StartListIfSet(CHeaderValue& result, CHeaderValue&& item) {
  if (item.IsSet()) {
    result.StartList(std::move(item));
    return;
  }
  result.SetKind(HeaderValueKind::List);
}

void AppendIfSet(CHeaderValue& result, CHeaderValue&& item) {
  if (item.IsSet()) result.Append(std::move(item));
}

void StartMap(CHeaderValue& result, const CHeaderValue& first) {
  result.SetKind(HeaderValueKind::Map);
  result.Append(first);
}

void StartStream(CHeaderValue& result, const CHeaderValue& first) {
  result.SetKind(HeaderValueKind::Stream);
  result.Append(first);
}

// The mark is kept in the number field of the body value itself, beside its stream content.
void MarkUuencodeBegin(CHeaderValue& body) { body.number = 1; }

CHeaderValue MakeNamed(const char* name, const CHeaderValue& value) {
  CHeaderValue named;
  // The name is copied into a string and the value is stored in its VARIANT form, not as a
  // CHeaderValue.
  named.SetNamed(NamedVariant{std::string(name), value.ToVariant()});
  return named;
}

CHeaderValue MakeNamed(std::string&& name, const CHeaderValue& value) {
  CHeaderValue named;
  named.SetNamed(NamedVariant{std::move(name), value.ToVariant()});
  return named;
}

CHeaderValue MakeNamedEmpty(const char* name) { return MakeNamed(name, MakeText("")); }

CHeaderValue MakeNamedEmpty(std::string&& name) { return MakeNamed(std::move(name), MakeText("")); }

std::string TakeText(CHeaderValue&& value) {
  // ToText ends a text at its first NUL.
  if (value.kind == HeaderValueKind::Text && value.text.find('\0') == std::string::npos)
    return std::move(value.text);
  const char* text = value.ToText();
  return text ? text : "";
}

CHeaderValue ZoneFromNumber(const CHeaderValue& number) {
  char text[16];
  // The width of four includes a minus sign: 100 gives "0100", -500 gives "-500" and -50 gives
  // "-050". The longest int takes 11 characters, which fits the buffer.
  std::snprintf(text, sizeof text, "%04d", static_cast<int>(number.GetNumber()));
  return MakeText(text);
}

// The type codes lead the list: 0 for multipart, 1 for the fallback without a boundary. The
// fallback drops both the subtype and the parameters.
CHeaderValue MultipartType(ParserInstance& instance, const CHeaderValue& subtype,
                           CHeaderValue parameters) {
  const VARIANT& boundary = parameters.GetParameter("boundary");
  if (boundary.vt != VT_BSTR) {
    // Without a boundary the scanner could not find the parts, so the announced multipart body
    // must be forgotten along with the type.
    ClearPendingBodyToken(instance);
    return MakeList(MakeNumber(1), MakeNumber(0));
  }
  PushBoundary(instance, boundary);
  CHeaderValue type = MakeList(MakeNumber(0), subtype);
  type.Append(parameters);
  return type;
}

// For two tokens A and B the text is "parse error, expecting `A' or `B'". A count of zero, or one
// above the limit, gives the bare text.
void ReportParseError(ParserInstance& instance, const char* const expected[], int count) {
  if (count < 1 || count > kMaxExpectedTokens) {
    yyerror(instance, "parse error");
    return;
  }
  std::string message;
  // Only the building of the text is guarded. yyerror is called outside the try, so an exception
  // from it passes on and does not cause a second report.
  try {
    message = "parse error";
    for (int i = 0; i < count; ++i) {
      message += i == 0 ? ", expecting `" : " or `";
      message += expected[i];
      message += '\'';
    }
  } catch (const std::bad_alloc&) {
    yyerror(instance, "parse error; also virtual memory exceeded");
    return;
  }
  yyerror(instance, message.c_str());
}
