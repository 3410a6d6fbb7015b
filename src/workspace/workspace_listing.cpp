#include "workspace/workspace_listing.hpp"

namespace quelmar {
namespace {

// A JSON string. Stored names are letters and digits; escaping quotes,
// backslashes and control characters anyway keeps the list parseable
// whatever a header holds.
std::string Quoted(const std::string& text) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\u00";
      out += kDigits[byte / 16];
      out += kDigits[byte % 16];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace

std::string WorkspaceListingJson(const Workspace& ws) {
  std::string json = "[";
  const MatrixHeader* h = ws.newest;
  if (h != nullptr) {
    do {
      if (json.size() > 1) json += ",";
      json += "{\"name\":" + Quoted(h->name.Trimmed()) + ",\"rows\":" + std::to_string(h->rows) +
              ",\"cols\":" + std::to_string(h->cols) + ",\"kind\":";
      if (h->kind == MatrixKind::Eigenvectors || h->kind == MatrixKind::Reduced) {
        json += h->kind == MatrixKind::Eigenvectors ? "\"eigenvectors\"" : "\"reduced\"";
        json += ",\"of\":" + Quoted(h->sourceName.Trimmed());
      } else {
        json += "\"matrix\"";
      }
      json += "}";
      h = h->older;
    } while (h != ws.newest);
  }
  return json + "]";
}

}  // namespace quelmar
