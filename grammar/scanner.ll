/* The message scanner: flex turns this file into a reentrant scanner compiled as C++, one per
 * parser instance, whose extra data is the instance. All start conditions are exclusive; every
 * rule below names its own. They are, in their numbering:
 *
 *   0 INITIAL          header field names, the empty line ending a header, the end line
 *   1 SC_COMMENT       a comment in parentheses, nested
 *   2 SC_BODY          body lines
 *   3 SC_ADDRESS_LIST  address lists
 *   4 SC_ROUTE_ADDR    one route address (Return-path, "for" of a Received line)
 *   5 SC_DOMAIN_LITERAL  a domain literal in brackets
 *   6 SC_DATE          a date and time
 *   7 SC_QUOTED        a quoted string
 *   8 SC_RECEIVED      the parameters of a Received line
 *   9 SC_TEXT          unstructured text
 *  10 SC_ATOM_LIST     comma-separated atoms (no rule enters it)
 *  11 SC_MSGID         a message identifier (no rule enters it)
 *  12 SC_ENCODED_WORD  the rest of an RFC 2047 encoded word
 *  13 SC_FIELD_CONTENT a field's raw text, collected in a Stream
 *  14 SC_VERSION       the MIME-Version value
 *  15 SC_CONTENT_TYPE  type, subtype and parameters
 *  16 SC_ENCODING      the Content-Transfer-Encoding value
 *  17 SC_BOUNDARY      a boundary parameter value
 *  18 SC_ACCESS_TYPE   an access-type parameter value
 *  19 SC_CHARSET       a charset parameter value
 *  20 SC_PARTIAL       the parameters of message/partial
 *  21 SC_KOMMA_LIST    a comma-separated list (nested parse fallback)
 *  22 SC_KOMMA_WORD    one word of that list
 *  23 SC_RECEIVED_ID   the value after "id" in a Received line
 *
 * Start conditions change only through the instance's stack (yy_push_state, yy_pop_state).
 * The input function, the stack, the push-back of texts and the line counter are written by
 * hand in ScannerInput.cpp; the longer actions are in ScannerActions.cpp.
 */

%top{
#include <cstdlib>
#include <cstring>

#include "grammar/Scanner.h"

#define YY_BUF_SIZE 16384
// The refill gets all the free space; it keeps each read of the stream to 8192 bytes itself.
#define YY_READ_BUF_SIZE (1 << 30)
}

%option reentrant prefix="tvscan" extra-type="ParserInstance*"
%option case-insensitive 8bit never-interactive nounistd noyywrap noinput
%option noyyalloc noyyrealloc noyyfree warn

%{
#include <string>

#include "grammar/CDecoderException.h"
#include "grammar/MessageParser.hh"
#include "grammar/ParserInstance.h"
#include "grammar/ScannerActions.h"
#include "grammar/ScannerInput.h"
#include "model/CSegmentStream.h"

using T = grammar::MessageParser::token;

#define YY_FATAL_ERROR(msg) ScannerFatalError(msg)
#define YY_INPUT(buf, result, max_size)                                    \
  (result) = yyextra->input.Fill(yyextra->Source(), (buf), (max_size),     \
                                 static_cast<int>((buf) - YY_CURRENT_BUFFER_LVALUE->yy_ch_buf), \
                                 YY_START == SC_BODY)
#define ECHO yyextra->Echo(yytext, static_cast<size_t>(yyleng))

#define INST (*yyextra)
#define VAL (yyextra->yylval)
#define COUNT yy_count_newlines(INST, yytext, static_cast<size_t>(yyleng))
/* A token of one whole line holds one LF. */
#define ONE_LINE yy_add_lines(INST, 1)
#define PUSH(sc) yy_push_state(INST, sc)
#define POP(text) yy_pop_state(INST, text)
/* Header texts lose any NUL of a part's header; body lines keep every byte. */
#define SET_TEXT() VAL.SetText(TextWithoutNuls(yytext, static_cast<size_t>(yyleng)))
#define APPEND() VAL.AppendText(TextWithoutNuls(yytext, static_cast<size_t>(yyleng)).c_str())
#define LINE_TEXT() VAL.SetText(std::string(yytext, static_cast<size_t>(yyleng)))
#define RETURN_TOKEN(expr)             \
  do {                                 \
    const int tok_ = (expr);           \
    if (tok_ != kNoToken) return tok_; \
  } while (0)

/* The common actions. */
#define COMMENT() (INST.commentDepth = 1, PUSH(SC_COMMENT))
#define QUOTED() (VAL.SetText("\""), PUSH(SC_QUOTED))
#define ENCODED() (SET_TEXT(), PUSH(SC_ENCODED_WORD))
#define LITERAL() (VAL.SetText("["), PUSH(SC_DOMAIN_LITERAL))
#define END_OF_FIELD() (COUNT, POP(nullptr))
#define END_OF_HEADER() (COUNT, POP("\r\n"))
#define RETURN_BACK() (COUNT, POP(yytext))
#define ZONE(offset) (VAL.SetText(offset), POP(nullptr), T::tok_Date_Zone)
#define NUMBER() VAL.SetNumber(DecimalValue(yytext, static_cast<size_t>(yyleng)))
static int BodyRun(yyscan_t yyscanner);
#define FIELD(tok, sc, raw) \
  FieldNameToken(INST, yytext, static_cast<size_t>(yyleng), T::tok, sc, raw)
%}

%x SC_COMMENT SC_BODY SC_ADDRESS_LIST SC_ROUTE_ADDR SC_DOMAIN_LITERAL SC_DATE SC_QUOTED
%x SC_RECEIVED SC_TEXT SC_ATOM_LIST SC_MSGID SC_ENCODED_WORD SC_FIELD_CONTENT SC_VERSION
%x SC_CONTENT_TYPE SC_ENCODING SC_BOUNDARY SC_ACCESS_TYPE SC_CHARSET SC_PARTIAL
%x SC_KOMMA_LIST SC_KOMMA_WORD SC_RECEIVED_ID

BL          [ \t]
NL          \r*\n
LWSP        ([ \t]|\r*\n[ \t])
FIELD_TAIL  {LWSP}*":"{LWSP}*
PARAM_TAIL  {LWSP}*"="{LWSP}*

/* Atom characters: 0x21-0x7F without ( ) < > , ; : \ . [ ] " @ (written out in full). */
ATEXT       [!#$%&'*+\-/0-9=?A-Z^_`a-z{|}~\x7f]
ATEXT_NO_EQ [!#$%&'*+\-/0-9?A-Z^_`a-z{|}~\x7f]
ATEXT_NO_QM [!#$%&'*+\-/0-9=A-Z^_`a-z{|}~\x7f]
ATOM        ({ATEXT_NO_EQ}{ATEXT}*|"="{ATEXT_NO_QM}*)
ENCW        "=?"[^\r\n?]+"?"[bq]"?"
/* In address lists atoms also take 8-bit bytes: a display name written in 8-bit keeps its
 * letters (they read in the ANSI code page) instead of splitting into words at each one. */
ATEXT8      ({ATEXT}|[\x80-\xff])
ATOM8       (({ATEXT_NO_EQ}|[\x80-\xff]){ATEXT8}*|"="({ATEXT_NO_QM}|[\x80-\xff])*)

/* MIME token characters: 0x21-0xFF without ( ) < > , ; : \ / [ ] ? = " @. */
TTEXT       [!#$%&'*+\-.0-9A-Z^_`a-z{|}~\x7f-\xff]
TOKEN       {TTEXT}+
XTOKEN      "x-"{TTEXT}+
BCHAR       [0-9a-z'()+_,\-./:=?]

%%

<INITIAL>{
^"return-path"{FIELD_TAIL}        { return FIELD(tok_ReturnPath, SC_ROUTE_ADDR, INST.DeferFields()); }
^"received"{FIELD_TAIL}           { return FIELD(tok_Received, SC_RECEIVED, INST.DeferFields()); }
^"reply-to"{FIELD_TAIL}           { return FIELD(tok_ReplyTo, SC_ADDRESS_LIST, INST.DeferFields()); }
^"from"{FIELD_TAIL}               { return FIELD(tok_From, SC_ADDRESS_LIST, INST.DeferFields()); }
^"sender"{FIELD_TAIL}             { return FIELD(tok_Sender, SC_ADDRESS_LIST, INST.DeferFields()); }
^"resent-reply-to"{FIELD_TAIL}    { return FIELD(tok_ResentReplyTo, SC_ADDRESS_LIST, INST.DeferFields()); }
^"resent-from"{FIELD_TAIL}        { return FIELD(tok_ResentFrom, SC_ADDRESS_LIST, INST.DeferFields()); }
^"resent-sender"{FIELD_TAIL}      { return FIELD(tok_ResentSender, SC_ADDRESS_LIST, INST.DeferFields()); }
^"date"{FIELD_TAIL}               { return FIELD(tok_Date, SC_DATE, INST.DeferFields()); }
^"resent-date"{FIELD_TAIL}        { return FIELD(tok_ResentDate, SC_DATE, INST.DeferFields()); }
^"to"{FIELD_TAIL}                 { return FIELD(tok_To, SC_ADDRESS_LIST, INST.DeferFields()); }
^"resent-to"{FIELD_TAIL}          { return FIELD(tok_ResentTo, SC_ADDRESS_LIST, INST.DeferFields()); }
^"cc"{FIELD_TAIL}                 { return FIELD(tok_cc, SC_ADDRESS_LIST, INST.DeferFields()); }
^"resent-cc"{FIELD_TAIL}          { return FIELD(tok_Resentcc, SC_ADDRESS_LIST, INST.DeferFields()); }
^"bcc"{FIELD_TAIL}                { return FIELD(tok_bcc, SC_ADDRESS_LIST, INST.DeferFields()); }
^"resent-bcc"{FIELD_TAIL}         { return FIELD(tok_Resentbcc, SC_ADDRESS_LIST, INST.DeferFields()); }
^"return-receipt-to"{FIELD_TAIL}  { return FIELD(tok_ReturnReceiptTo, SC_ADDRESS_LIST, INST.DeferFields()); }
^"subject"{FIELD_TAIL}            { return FIELD(tok_Subject, SC_TEXT, false); }
^"message-id"{FIELD_TAIL}         { return FIELD(tok_MessageID, SC_TEXT, false); }
^"mime-version"{FIELD_TAIL}       { return FIELD(tok_Version, SC_VERSION, false); }
^"--".+\n                         { RETURN_TOKEN(HeaderBoundaryLine(INST, yytext, yyleng)); }
^"__$$InternalKommaSep$$__".+{FIELD_TAIL} { PUSH(SC_KOMMA_LIST); return T::tok_InternalKommaSep; }
^"__$$InternalAddress$$__"{FIELD_TAIL}    { PUSH(SC_ADDRESS_LIST); return T::tok_InternalAddress; }
^"__$$InternalCTTYPE$$__"{FIELD_TAIL}     { PUSH(SC_CONTENT_TYPE); return T::tok_InternalCTTYPE; }
^"__$$InternalDisposition$$__"{FIELD_TAIL} { PUSH(SC_CONTENT_TYPE); return T::tok_InternalDisposition; }
^"__$$InternalUUEncode$$__"{NL}           { PUSH(SC_BODY); return T::tok_InternalUUEnc; }
^"content-type"{FIELD_TAIL}/"multipart" { return FIELD(tok_ContentType, SC_CONTENT_TYPE, false); }
^"content-type"{FIELD_TAIL}  { return FIELD(tok_ContentType, SC_CONTENT_TYPE, INST.DeferContentFields()); }
^"content-description"{FIELD_TAIL} { return FIELD(tok_ContentDescription, SC_TEXT, false); }
^"content-transfer-encoding"{FIELD_TAIL} { return FIELD(tok_ContentTransferEncoding, SC_ENCODING, false); }
^"content-id"{FIELD_TAIL}    { return FIELD(tok_ContentID, SC_TEXT, false); }
^"content-disposition"{FIELD_TAIL} { return FIELD(tok_ContentDisposition, SC_CONTENT_TYPE, INST.DeferContentFields()); }
^[^ \t\r\n(.:][^\r\n(.:]*{FIELD_TAIL} { return ExtFieldToken(INST, yytext, yyleng); }
^"."{BL}*{NL}                     { return EndLine(INST, yytext, yyleng, false); }
"("                               { COMMENT(); }
^{BL}*{NL}                        { COUNT; PUSH(SC_BODY); return BodyToken(INST); }
^{BL}+[^ \t\r\n][^\r\n]*          { }
{NL}                              { COUNT; }
{BL}+                             { }
[^\t\n (]                         { COUNT; }
}

<SC_FIELD_CONTENT>{
{NL}/[^ \t]                       { EnsureStream(VAL); END_OF_FIELD(); return T::tok_FIELDCONTENT; }
{NL}{BL}+{NL}                     { EnsureStream(VAL); END_OF_HEADER(); return T::tok_FIELDCONTENT; }
[^\r\n]+                          { EnsureStream(VAL); APPEND(); }
.|\n                              { COUNT; EnsureStream(VAL); VAL.AppendChar(yytext[0]); }
}

<SC_COMMENT>{
"("                               { ++INST.commentDepth; }
[^\r()\\\x80-\xff]+               { }
\\[\x01-\x7f]                     { }
")"                               { if (--INST.commentDepth <= 0) POP(nullptr); }
{NL}{BL}{LWSP}*/[^ \t\r\n]        { COUNT; }
.|\n                              { COUNT; INST.commentDepth = 0; POP(nullptr); }
}

<SC_QUOTED>{
[^\r\n"\\]+                       { APPEND(); }
\\[\x01-\x7f]                     { APPEND(); }
\"                                { APPEND(); POP(nullptr); return T::tok_QUOTED_STRING; }
{NL}{BL}{LWSP}*/[^ \t\r\n]        { COUNT; AppendUnfolded(VAL, yytext, yyleng); }
.|\n                              { RETURN_BACK(); return T::tok_QUOTED_STRING; }
}

<SC_ENCODED_WORD>{
"?="                              { APPEND(); POP(nullptr); return T::tok_QUOTED_STRING; }
[^\r\n?]+                         { APPEND(); }
[^\r\n]                           { APPEND(); }
\r|\n                             { RETURN_BACK(); return T::tok_QUOTED_STRING; }
}

<SC_DOMAIN_LITERAL>{
[^\r\[\\\]\x80-\xff]+             { APPEND(); }
\\[\x01-\x7f]                     { APPEND(); }
"]"                               { APPEND(); POP(nullptr); return T::tok_DOMAIN_LITERAL; }
{NL}{BL}{LWSP}*/[^ \t\r\n]        { COUNT; }
.|\n                              { RETURN_BACK(); return T::tok_DOMAIN_LITERAL; }
}

<SC_ADDRESS_LIST>{
[.:;<>@]                          { return yytext[0]; }
{LWSP}+                           { COUNT; }
({BL}|{NL})*","([ \t,]|{NL})*     { COUNT; return ','; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
{ATOM8}                           { SET_TEXT(); return T::tok_ATOM; }
{ATOM8}("."{ATOM8})*"."/[ \t<]    { SET_TEXT(); return T::tok_ATOM; }
"["                               { LITERAL(); }
"("                               { COMMENT(); }
{NL}/[^ \t,]                      { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; }
}

<SC_ROUTE_ADDR>{
{LWSP}+                           { COUNT; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
{ATOM}                            { SET_TEXT(); return T::tok_ATOM; }
"["                               { LITERAL(); }
[.:<@]                            { return yytext[0]; }
"("                               { COMMENT(); }
">"                               { POP(nullptr); return '>'; }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; }
}

<SC_DATE>{
{LWSP}+                           { COUNT; }
"ut"                              { return ZONE("-0000"); }
"gmt"                             { return ZONE("-0000"); }
"mez"                             { return ZONE("+0100"); }
"mesz"                            { return ZONE("+0200"); }
"est"                             { return ZONE("-0500"); }
"edt"                             { return ZONE("-0400"); }
"cst"                             { return ZONE("-0600"); }
"cdt"                             { return ZONE("-0500"); }
"mst"                             { return ZONE("-0700"); }
"mdt"                             { return ZONE("-0600"); }
"pst"                             { return ZONE("-0800"); }
"pdt"                             { return ZONE("-0700"); }
[a-z]                             { return ZONE(yytext); }
[+-][0-9][0-9][0-9][0-9]          { return ZONE(yytext); }
"-"?[0-9]+                        { NUMBER(); return T::tok_INTEGER; }
"jan"                             { VAL.SetNumber(1); return T::tok_Date_Month; }
"feb"                             { VAL.SetNumber(2); return T::tok_Date_Month; }
"mar"                             { VAL.SetNumber(3); return T::tok_Date_Month; }
"apr"                             { VAL.SetNumber(4); return T::tok_Date_Month; }
"may"                             { VAL.SetNumber(5); return T::tok_Date_Month; }
"mai"                             { VAL.SetNumber(5); return T::tok_Date_Month; }
"jun"                             { VAL.SetNumber(6); return T::tok_Date_Month; }
"jul"                             { VAL.SetNumber(7); return T::tok_Date_Month; }
"aug"                             { VAL.SetNumber(8); return T::tok_Date_Month; }
"sep"                             { VAL.SetNumber(9); return T::tok_Date_Month; }
"oct"                             { VAL.SetNumber(10); return T::tok_Date_Month; }
"okt"                             { VAL.SetNumber(10); return T::tok_Date_Month; }
"nov"                             { VAL.SetNumber(11); return T::tok_Date_Month; }
"dec"                             { VAL.SetNumber(12); return T::tok_Date_Month; }
"dez"                             { VAL.SetNumber(12); return T::tok_Date_Month; }
"mon"                             { VAL.SetNumber(0); return T::tok_Date_WeekDay; }
"mo"                              { VAL.SetNumber(0); return T::tok_Date_WeekDay; }
"tue"                             { VAL.SetNumber(1); return T::tok_Date_WeekDay; }
"di"                              { VAL.SetNumber(1); return T::tok_Date_WeekDay; }
"wed"                             { VAL.SetNumber(2); return T::tok_Date_WeekDay; }
"mi"                              { VAL.SetNumber(2); return T::tok_Date_WeekDay; }
"thu"                             { VAL.SetNumber(3); return T::tok_Date_WeekDay; }
"do"                              { VAL.SetNumber(3); return T::tok_Date_WeekDay; }
"fri"                             { VAL.SetNumber(4); return T::tok_Date_WeekDay; }
"fr"                              { VAL.SetNumber(4); return T::tok_Date_WeekDay; }
"sat"                             { VAL.SetNumber(5); return T::tok_Date_WeekDay; }
"sa"                              { VAL.SetNumber(5); return T::tok_Date_WeekDay; }
"sun"                             { VAL.SetNumber(6); return T::tok_Date_WeekDay; }
"so"                              { VAL.SetNumber(6); return T::tok_Date_WeekDay; }
"("                               { COMMENT(); }
[,:]                              { return yytext[0]; }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; }
}

<SC_RECEIVED>{
{LWSP}+                           { COUNT; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
"from"{LWSP}+                     { COUNT; return T::tok_Received_from; }
"by"{LWSP}+                       { COUNT; return T::tok_Received_by; }
"via"{LWSP}+                      { COUNT; return T::tok_Received_via; }
"with"{LWSP}+                     { COUNT; return T::tok_Received_with; }
"id"{LWSP}+                       { COUNT; PUSH(SC_RECEIVED_ID); return T::tok_Received_id; }
"for"{LWSP}+                      { COUNT; PUSH(SC_ROUTE_ADDR); return T::tok_Received_for; }
";"({LWSP}*"at")*                 { COUNT; POP(nullptr); PUSH(SC_DATE); return ';'; }
"at"                              { POP(nullptr); PUSH(SC_DATE); return ';'; }
{ATOM}("."{ATOM})*                { SET_TEXT(); return T::tok_ATOM; }
"["                               { LITERAL(); }
[:<>]                             { return yytext[0]; }
"("                               { COMMENT(); }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; }
}

<SC_RECEIVED_ID>{
"<"[^>]*">"                       { COUNT; SET_TEXT(); return T::tok_MSGID; }
[^ \t\r\n(,;]+                    { SET_TEXT(); return T::tok_MSGID; }
[ \t\r(,;]                        { RETURN_BACK(); }
}

<SC_TEXT>{
[^\r\n]+                          { SET_TEXT(); return T::tok_TEXT; }
{NL}{BL}{LWSP}*/[^ \t\r\n]        { COUNT; VAL.SetText(""); AppendUnfolded(VAL, yytext, yyleng); return T::tok_TEXT; }
"\r"/.                            { VAL.SetText("\r"); return T::tok_TEXT; }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; SET_TEXT(); return T::tok_TEXT; }
}

<SC_VERSION>{
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
"-"?[0-9]+                        { NUMBER(); return T::tok_INTEGER; }
"."                               { return '.'; }
"("                               { COMMENT(); }
.|\n                              { COUNT; }
}

<SC_ATOM_LIST>{
{LWSP}+                           { COUNT; }
({BL}|{NL})*","([ \t,]|{NL})*     { COUNT; return ','; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
{ATOM}                            { SET_TEXT(); return T::tok_ATOM; }
"("                               { COMMENT(); }
.|\n                              { RETURN_BACK(); }
}

<SC_MSGID>{
"<"[^>]*">"                       { COUNT; SET_TEXT(); return T::tok_MSGID; }
[^ \t\r\n(,;]+                    { SET_TEXT(); return T::tok_MSGID; }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
"("                               { COMMENT(); }
.|\n                              { COUNT; }
}

<SC_CONTENT_TYPE>{
"("                               { COMMENT(); }
{LWSP}+                           { COUNT; return ';'; }
"application"                     { return T::tok_Application; }
"audio"                           { return T::tok_Audio; }
"image"                           { return T::tok_Image; }
"message"                         { return T::tok_Message; }
"multipart"                       { MultipartSeen(INST); return T::tok_Multipart; }
"text"                            { return T::tok_Text; }
"video"                           { return T::tok_Video; }
"mixed"                           { return T::tok_mixed; }
"parallel"                        { return T::tok_parallel; }
"digest"                          { return T::tok_digest; }
"alternative"                     { return T::tok_alternative; }
"plain"                           { return T::tok_Plain; }
"gif"                             { return T::tok_Gif; }
"jpeg"                            { return T::tok_Jpeg; }
"mpeg"                            { return T::tok_mpeg; }
"read"                            { VAL.SetNumber(0); return T::tok_Read; }
"read-write"                      { VAL.SetNumber(1); return T::tok_ReadWrite; }
"octet-stream"                    { return T::tok_OctetStream; }
"postscript"                      { return T::tok_Postscript; }
"basic"                           { return T::tok_Basic; }
"rfc822"                          { return T::tok_rfc822; }
"html"                            { return T::tok_Html; }
"partial"                         { PUSH(SC_PARTIAL); return T::tok_partial; }
"external-body"                   { return T::tok_external_body; }
"boundary"{PARAM_TAIL}            { INST.boundaryParamSeen = true; PUSH(SC_BOUNDARY); return T::tok_Boundary; }
"charset"{PARAM_TAIL}             { PUSH(SC_CHARSET); return T::tok_Charset; }
"access-type"{PARAM_TAIL}         { PUSH(SC_ACCESS_TYPE); return T::tok_AccessType; }
"expiration"{PARAM_TAIL}\"[^\"\r\n]*\" { return ExpirationToken(INST, yytext, yyleng); }
"expiration"{PARAM_TAIL}[^;\"\r\n]+ { return ExpirationToken(INST, yytext, yyleng); }
"expiration"{PARAM_TAIL}          { return T::tok_Expiration; }
"size"{PARAM_TAIL}                { return T::tok_Size; }
"permission"{PARAM_TAIL}          { return T::tok_Permission; }
"name"{PARAM_TAIL}                { return T::tok_Name; }
"site"{PARAM_TAIL}                { return T::tok_Site; }
"dir"{PARAM_TAIL}                 { return T::tok_Dir; }
"mode"{PARAM_TAIL}                { return T::tok_Mode; }
"server"{PARAM_TAIL}              { return T::tok_Server; }
"subject"{PARAM_TAIL}             { return T::tok_SubjectParam; }
"type"{PARAM_TAIL}                { return T::tok_Type; }
"padding"{PARAM_TAIL}             { return T::tok_Padding; }
"/"[ \t/]*                        { return '/'; }
";"[ \t;]*                        { return ';'; }
"="[ \t=]*                        { return '='; }
"="[ \t=]*/"=?"                   { return '='; }
":"[ \t:]*                        { return '='; }
{XTOKEN}                          { SET_TEXT(); return T::tok_XTOKEN; }
{TOKEN}                           { SET_TEXT(); return T::tok_TOKEN; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
{NL}/[^ \t]                       { END_OF_FIELD(); RETURN_TOKEN(MultipartWithoutBoundaryEnds(INST)); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); RETURN_TOKEN(MultipartWithoutBoundaryEnds(INST)); }
[^\r\n]                           { SET_TEXT(); return T::tok_Invalid; }
\r|\n                             { COUNT; return ';'; }
}

<SC_BOUNDARY>{
\"                                { QUOTED(); }
" "*({BCHAR}|" ")*{BCHAR}         { SET_TEXT(); return T::tok_BoundValue; }
.|\n                              { RETURN_BACK(); }
}

<SC_CHARSET>{
{XTOKEN}                          { SET_TEXT(); return T::tok_XTOKEN; }
{TOKEN}                           { SET_TEXT(); return T::tok_TOKEN; }
\"                                { QUOTED(); }
.|\n                              { RETURN_BACK(); }
}

<SC_ACCESS_TYPE>{
\"?"ftp"\"?                       { return T::tok_ftp; }
\"?"anon-ftp"\"?                  { return T::tok_anon_ftp; }
\"?"tftp"\"?                      { return T::tok_tftp; }
\"?"local-file"\"?                { return T::tok_local_file; }
\"?"afs"\"?                       { return T::tok_afs; }
\"?"mail-server"\"?               { return T::tok_mail_server; }
{XTOKEN}                          { SET_TEXT(); return T::tok_XTOKEN; }
{TOKEN}                           { SET_TEXT(); return T::tok_TOKEN; }
\"                                { QUOTED(); }
.|\n                              { RETURN_BACK(); }
}

<SC_PARTIAL>{
"("                               { COMMENT(); }
{LWSP}+                           { COUNT; }
"id"{PARAM_TAIL}                  { return T::tok_Id; }
"number"{PARAM_TAIL}              { return T::tok_Number; }
"total"{PARAM_TAIL}               { return T::tok_Total; }
"name"{PARAM_TAIL}                { return T::tok_Name; }
";"[ \t;]*                        { return ';'; }
"="[ \t=]*                        { return '='; }
{XTOKEN}                          { SET_TEXT(); return T::tok_XTOKEN; }
{TOKEN}                           { SET_TEXT(); return T::tok_TOKEN; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
.|\n                              { RETURN_BACK(); }
}

<SC_ENCODING>{
"("                               { COMMENT(); }
{LWSP}+                           { COUNT; }
"7bit"                            { return T::tok_7bit; }
"quoted-printable"                { return T::tok_quoted_printable; }
"base64"                          { return T::tok_base64; }
"8bit"                            { return T::tok_8bit; }
"binary"                          { return T::tok_binary; }
{TOKEN}                           { SET_TEXT(); return T::tok_TOKEN; }
\"                                { QUOTED(); }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; }
}

<SC_KOMMA_LIST>{
{LWSP}+","{LWSP}+                 { return ','; }
","{LWSP}+                        { return ','; }
{LWSP}+","                        { return ','; }
","                               { return ','; }
\"                                { QUOTED(); }
{ENCW}                            { ENCODED(); }
[^ \t\r\n,"]                      { SET_TEXT(); PUSH(SC_KOMMA_WORD); }
{NL}/[^ \t]                       { END_OF_FIELD(); }
{NL}{BL}+{NL}                     { END_OF_HEADER(); }
.|\n                              { COUNT; }
}

<SC_KOMMA_WORD>{
[^ \t\r\n,]+                      { APPEND(); POP(nullptr); return T::tok_KommaSepWord; }
.|\n                              { RETURN_BACK(); return T::tok_KommaSepWord; }
}

<SC_BODY>{
^"--".+\n                         { return BodyBoundaryLine(INST, yytext, yyleng); }
^"."{BL}*{NL}                     { return EndLine(INST, yytext, yyleng, true); }
^"begin"{BL}+[0-8]+{BL}.+\n       { ONE_LINE; LINE_TEXT(); return T::tok_UUENCODE_BEGIN; }
^"begin"{BL}{BL}.*\n              { ONE_LINE; LINE_TEXT(); return T::tok_UUENCODE_BEGIN; }
^"end".*\n                        { ONE_LINE; LINE_TEXT(); return T::tok_UUENCODE_END; }
^.+\n                             { return BodyRun(yyscanner); }
^\n                               { return BodyRun(yyscanner); }
.|\n                              { COUNT; LINE_TEXT(); return T::tok_TEXT; }
}

%%

// An ordinary body line just matched: the ordinary lines after it that are already whole in the
// buffer join it as one text token, without the automaton, which would match each of them
// alone with the same rule. When they reach the buffer's last, unfinished line, the input goes
// on taking lines straight from its staged blocks, which the token shares instead of copying
// them into the buffer. The token then ends where the run ends.
static int BodyRun(yyscan_t yyscanner) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(yyscanner);
  char* runEnd = yyg->yy_c_buf_p;
  *runEnd = yyg->yy_hold_char;
  char* bufferEnd = YY_CURRENT_BUFFER->yy_ch_buf + yyg->yy_n_chars;
  size_t more = TakeOrdinaryLines(runEnd, bufferEnd);
  ParserInstance& instance = *yyextra;
  CSegmentStream* run = SetBodyRun(instance.yylval, yytext, static_cast<size_t>(runEnd - yytext));
  size_t staged = 0;
  const bool continued = !std::memchr(runEnd, '\n', static_cast<size_t>(bufferEnd - runEnd)) &&
                         instance.input.CanContinueRun(instance.Source());
  if (continued) {
    staged = instance.input.ContinueRun(instance.Source(), runEnd,
                                        static_cast<size_t>(bufferEnd - runEnd),
                                        RunEndsEmptyLine(yytext, runEnd), *run);
  }
  yyleng = static_cast<int>(runEnd - yytext);
  // The unfinished line has gone back to the input: the buffer is used up.
  if (continued) runEnd = bufferEnd;
  yyg->yy_c_buf_p = runEnd;
  yyg->yy_hold_char = *runEnd;
  *runEnd = '\0';
  more += staged;
  yy_add_lines(instance, 1 + more);
  instance.runLines = more > 0 ? static_cast<LONG>(1 + more) : 0;
  if (more > 0) instance.runLastLine = run->LastLine();
  return T::tok_TEXT;
}

static_assert(SC_BODY == static_cast<int>(StartCondition::Body));
static_assert(SC_DATE == static_cast<int>(StartCondition::Date));
static_assert(SC_FIELD_CONTENT == static_cast<int>(StartCondition::FieldContent));
static_assert(SC_RECEIVED_ID == static_cast<int>(StartCondition::ReceivedId));

// Whole cache lines: each parser's scanner state and buffer are written on every byte, and
// those of the pool's instances, made one after the other, would otherwise share lines.
void* yyalloc(yy_size_t size, yyscan_t) {
  constexpr size_t kLine = 64;
  return std::aligned_alloc(kLine, (size + kLine - 1) / kLine * kLine);
}

// Growth past the instance's limit fails like an allocation failure; the old block is freed
// either way, since flex forgets it and raises its fatal error.
void* yyrealloc(void* ptr, yy_size_t size, yyscan_t yyscanner) {
  ParserInstance* instance = yyget_extra(yyscanner);
  if (instance && size > instance->maxBufferBytes) {
    std::free(ptr);
    return nullptr;
  }
  void* grown = std::realloc(ptr, size);
  if (!grown) std::free(ptr);
  return grown;
}

void yyfree(void* ptr, yyscan_t) { std::free(ptr); }

void ScannerFatalError(const char* message) { throw CDecoderException(message); }

ScannerHandle ScannerCreate(ParserInstance* instance) {
  yyscan_t scanner = nullptr;
  if (yylex_init_extra(instance, &scanner) != 0) throw std::bad_alloc();
  return scanner;
}

void ScannerDestroy(ScannerHandle scanner) {
  if (scanner) yylex_destroy(scanner);
}

int ScannerLex(ScannerHandle scanner) { return yylex(scanner); }

void ScannerRestart(ScannerHandle scanner) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  if (YY_CURRENT_BUFFER && !YY_CURRENT_BUFFER->yy_ch_buf) yy_delete_buffer(YY_CURRENT_BUFFER, scanner);
  BEGIN(INITIAL);
  yyrestart(nullptr, scanner);
  // The restart has done what the scanner's first call would do; marking it done keeps that
  // call from reloading the buffer state over anything pushed back before it.
  yyg->yy_init = 1;
}

void ScannerUnput(ScannerHandle scanner, char c) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  yyunput(static_cast<unsigned char>(c), yyg->yytext_ptr, scanner);
}

int ScannerStartCondition(ScannerHandle scanner) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  return yyg->yy_start > 0 ? YY_START : INITIAL;
}

void ScannerBegin(ScannerHandle scanner, int startCondition) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  BEGIN(startCondition);
}

bool ScannerAtLineStart(ScannerHandle scanner) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  return YY_CURRENT_BUFFER && YY_CURRENT_BUFFER->yy_at_bol;
}

int ScannerBufferSize(ScannerHandle scanner) {
  struct yyguts_t* yyg = static_cast<struct yyguts_t*>(scanner);
  return YY_CURRENT_BUFFER ? YY_CURRENT_BUFFER->yy_buf_size : 0;
}
