// GMime's side of the message benchmarks (see GMimeRunner.h). The parser reads from a memory
// stream over the held bytes; part content stays a window on that stream until decoded.
#include "bench/GMimeRunner.h"

#include <gmime/gmime.h>

namespace bench {

namespace {

struct Library {
  Library() { g_mime_init(); }
};

GByteArray* Array(void* bytes) { return static_cast<GByteArray*>(bytes); }

GMimeMessage* ParseMessage(GByteArray* bytes) {
  static Library library;
  GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(bytes);
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  return message;
}

void CountPart(GMimeObject*, GMimeObject*, gpointer count) { ++*static_cast<size_t*>(count); }

// Decodes one leaf part as our Export does: the transfer encoding, then a text with a charset
// parameter converted to UTF-16.
void DecodePart(GMimeObject*, GMimeObject* part, gpointer total) {
  if (!GMIME_IS_PART(part)) return;
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (!content) return;
  GMimeStream* out = g_mime_stream_mem_new();
  GMimeStream* sink = out;
  const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
  GMimeFilter* convert = charset ? g_mime_filter_charset_new(charset, "UTF-16LE") : nullptr;
  if (convert) {
    sink = g_mime_stream_filter_new(out);
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(sink), convert);
    g_object_unref(convert);
  }
  g_mime_data_wrapper_write_to_stream(content, sink);
  g_mime_stream_flush(sink);
  if (sink != out) g_object_unref(sink);
  *static_cast<size_t*>(total) += static_cast<size_t>(g_mime_stream_length(out));
  g_object_unref(out);
}

}  // namespace

GMimeInput::GMimeInput(const std::string& bytes) {
  GByteArray* array = g_byte_array_sized_new(static_cast<guint>(bytes.size()));
  g_byte_array_append(array, reinterpret_cast<const guint8*>(bytes.data()),
                      static_cast<guint>(bytes.size()));
  bytes_ = array;
}

GMimeInput::~GMimeInput() {
  if (parsed_) g_object_unref(static_cast<GMimeMessage*>(parsed_));
  g_byte_array_unref(Array(bytes_));
}

size_t GMimeInput::WriteToFile(const std::string& path) {
  if (!parsed_) parsed_ = ParseMessage(Array(bytes_));
  if (!parsed_) return 0;
  auto* message = static_cast<GMimeMessage*>(parsed_);
  g_mime_message_set_subject(message, "Changed subject", "utf-8");  // written, not copied
  GMimeStream* out = g_mime_stream_file_open(path.c_str(), "wb", nullptr);
  if (!out) return 0;
  ssize_t written = g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
  g_mime_stream_flush(out);
  g_object_unref(out);
  return written > 0 ? static_cast<size_t>(written) : 0;
}

size_t GMimeInput::Parse() const {
  GMimeMessage* message = ParseMessage(Array(bytes_));
  if (!message) return 0;
  size_t parts = 0;
  g_mime_message_foreach(message, CountPart, &parts);
  g_object_unref(message);
  return parts;
}

size_t GMimeInput::ParseAndDecode() const {
  GMimeMessage* message = ParseMessage(Array(bytes_));
  if (!message) return 0;
  size_t total = 0;
  // The walk visits the message's top part as well as every part below it.
  g_mime_message_foreach(message, DecodePart, &total);
  g_object_unref(message);
  return total;
}

size_t GMimeInput::ParseChangeSubjectWrite() const {
  GMimeMessage* message = ParseMessage(Array(bytes_));
  if (!message) return 0;
  g_mime_message_set_subject(message, "Changed subject", "utf-8");
  GMimeStream* out = g_mime_stream_mem_new();
  g_mime_object_write_to_stream(GMIME_OBJECT(message), nullptr, out);
  size_t written = static_cast<size_t>(g_mime_stream_length(out));
  g_object_unref(out);
  g_object_unref(message);
  return written;
}

}  // namespace bench
