// gmime-mailinfo FILE: the viewer's work done with GMime, as the control of the whole-process
// comparison: parse, decode every leaf part from its transfer encoding, convert a part with a
// charset parameter to UTF-16LE, hash each with SHA-256 (OpenSSL) and print the summary as JSON.
// Built only with the benchmarks; never linked into the component.
#include <gmime/gmime.h>
#include <openssl/evp.h>

#include <cstdio>
#include <string>

namespace {

std::string Escaped(const char* text) {
  std::string out = "\"";
  for (const char* p = text ? text : ""; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Sha256Hex(const unsigned char* data, size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

std::string Addresses(InternetAddressList* list) {
  std::string out = "[";
  int count = list ? internet_address_list_length(list) : 0;
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (!INTERNET_ADDRESS_IS_MAILBOX(address)) continue;
    if (out.size() > 1) out += ",";
    out += "{\"name\":" + Escaped(internet_address_get_name(address)) + ",\"address\":" +
           Escaped(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))) + "}";
  }
  return out + "]";
}

std::string Message(GMimeMessage* message, const std::string& prefix);

std::string Leaf(GMimeObject* object, const std::string& number) {
  std::string out;
  GMimePart* part = GMIME_PART(object);
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  GByteArray* bytes = g_byte_array_new();
  if (content) {
    GMimeStream* memory = g_mime_stream_mem_new_with_byte_array(bytes);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(memory), FALSE);
    GMimeStream* sink = memory;
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    if (charset) {
      sink = g_mime_stream_filter_new(memory);
      GMimeFilter* convert = g_mime_filter_charset_new(charset, "UTF-16LE");
      if (convert) {
        g_mime_stream_filter_add(GMIME_STREAM_FILTER(sink), convert);
        g_object_unref(convert);
      }
    }
    g_mime_data_wrapper_write_to_stream(content, sink);
    g_mime_stream_flush(sink);
    if (sink != memory) g_object_unref(sink);
    g_object_unref(memory);
  }
  out += ",\"size\":" + std::to_string(bytes->len) + ",\"sha256\":\"" +
         Sha256Hex(bytes->data, bytes->len) + "\"";
  g_byte_array_unref(bytes);
  return out;
}

std::string Part(GMimeObject* object, const std::string& number) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  std::string out = "{\"part\":" + Escaped(number.c_str()) + ",\"type\":\"" +
                    std::string(g_mime_content_type_get_media_type(type)) + "/" +
                    g_mime_content_type_get_media_subtype(type) + "\"";
  const char* charset = g_mime_content_type_get_parameter(type, "charset");
  out += std::string(",\"charset\":") + (charset ? Escaped(charset) : "null");
  if (GMIME_IS_MULTIPART(object)) {
    out += ",\"parts\":[";
    int count = g_mime_multipart_get_count(GMIME_MULTIPART(object));
    for (int i = 0; i < count; ++i) {
      if (i) out += ",";
      std::string child = number.empty() ? std::to_string(i + 1) : number + "." + std::to_string(i + 1);
      out += Part(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), child);
    }
    return out + "]}";
  }
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (inner) out += ",\"message\":" + Message(inner, number);
    return out + "}";
  }
  if (GMIME_IS_PART(object)) {
    const char* file = g_mime_part_get_filename(GMIME_PART(object));
    out += std::string(",\"filename\":") + (file ? Escaped(file) : "null");
    out += Leaf(object, number);
  }
  return out + "}";
}

std::string Message(GMimeMessage* message, const std::string& prefix) {
  std::string out = "{\"subject\":" + Escaped(g_mime_message_get_subject(message));
  out += ",\"from\":" + Addresses(g_mime_message_get_from(message));
  out += ",\"to\":" + Addresses(g_mime_message_get_to(message));
  out += ",\"cc\":" + Addresses(g_mime_message_get_cc(message));
  const char* id = g_mime_message_get_message_id(message);
  out += std::string(",\"message_id\":") + (id ? Escaped(id) : "null");
  GMimeObject* body = g_mime_message_get_mime_part(message);
  std::string number = prefix.empty() ? (body && GMIME_IS_MULTIPART(body) ? "" : "1") : prefix;
  out += ",\"body\":" + (body ? Part(body, number) : std::string("null"));
  return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gmime-mailinfo FILE\n");
    return 2;
  }
  g_mime_init();
  GMimeStream* stream = g_mime_stream_file_open(argv[1], "rb", nullptr);
  if (!stream) {
    std::fprintf(stderr, "gmime-mailinfo: cannot open %s\n", argv[1]);
    return 1;
  }
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
  g_object_unref(parser);
  g_object_unref(stream);
  if (!message) {
    std::fprintf(stderr, "gmime-mailinfo: cannot parse %s\n", argv[1]);
    return 1;
  }
  std::string json = Message(message, "");
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  g_object_unref(message);
  return 0;
}
