/*
 * Builds error chains, searches them and quotes text for messages. New and Wrap each put a detail
 * behind the shared pointer of an Error. A wrapping detail owns its cause as another Error, so a
 * chain is a linked list that runs from the outermost context to the root, and Is walks it in that
 * order. Quote stands apart from the chains: it decodes its input one code point at a time and
 * writes an escape where the character cannot stand as it is.
 */
#include "platform/errors/error.h"

#include <cstdint>
#include <cstdio>

#include "platform/text/utf8.h"

namespace errors {
namespace {

class TextDetail final : public Detail {
 public:
  explicit TextDetail(std::string message) : message_(std::move(message)) {}
  std::string Message() const override { return message_; }

 private:
  std::string message_;
};

class WrapDetail final : public Detail {
 public:
  WrapDetail(std::string context, Error cause) : context_(std::move(context)), cause_(std::move(cause)) {}
  std::string Message() const override { return context_ + ": " + cause_.Message(); }
  const Error* Cause() const override { return &cause_; }

 private:
  std::string context_;
  Error cause_;
};

// Code points Go's strconv does not consider printable and escapes as \u or \U.
bool isPrintable(char32_t cp) {
  if (cp < 0x20 || cp == 0x7F) return false;
  if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
  if (cp == 0xAD) return false;               // soft hyphen
  if (cp >= 0x2028 && cp <= 0x2029) return false;
  if (cp == 0xFEFF) return false;
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;  // private use
  // The mask ignores the lowest bit and the plane, so the last two code points of each plane
  // match: 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((cp & 0xFFFE) == 0xFFFE) return false;       // non-characters
  return true;
}

}  // namespace

Error emptyResultError() { return New("internal error: empty error taken as a failure"); }

Error New(std::string message) { return Error(std::make_shared<TextDetail>(std::move(message))); }

Error Wrap(std::string context, Error cause) {
  if (!cause) return Error();
  return Error(std::make_shared<WrapDetail>(std::move(context), std::move(cause)));
}

bool Is(const Error& err, const Error& target) {
  // Decided here because the loop stops at an empty error and could not report two empty ones as
  // equal.
  if (!target) return !err;
  for (const Error* e = &err; e != nullptr && *e; e = e->Cause()) {
    // The detail in err's chain applies its own rule to the target, so a match need not hold with
    // the arguments swapped.
    if (SameIdentity(*e, target) || e->Get()->Matches(*target.Get())) return true;
  }
  return false;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  // The longest escape is \U with eight digits: ten characters and the terminator.
  char buf[16];
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = text::DecodeUTF8(text, i, cp);
    // Only one byte is consumed on a failed decode, so decoding resumes at the very next byte and
    // a cut sequence gives one escape per byte.
    if (len == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[i]));
      out += buf;
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default:
        if (isPrintable(cp)) {
          out.append(text.substr(i, len));
        } else if (cp < 0x80) {
          std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
          out += buf;
        } else if (cp < 0x10000) {
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
          out += buf;
        } else {
          std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
          out += buf;
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

}  // namespace errors
