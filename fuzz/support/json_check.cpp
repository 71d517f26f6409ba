/*
 * Checks that a text is exactly one JSON document, by recursive descent, and returns an empty
 * string or the first problem with its byte offset. run starts value, which picks a parser by the
 * next byte; object and array call value again one level deeper. The parsers share the cursor at_
 * and move it past what they accept. A false result ends the walk at once, with the reason already
 * in problem_.
 */
#include "support/json_check.h"

#include <cstddef>

namespace orvex::fuzz {

namespace {

// Good for one run, since neither the cursor nor the problem is reset. It holds only a view, so
// the text must outlive it.
class Checker {
 public:
  explicit Checker(std::string_view text) : text_(text) {}

  std::string run() {
    blanks();
    if (!value(0)) return problem_;
    blanks();
    if (at_ != text_.size()) fail("text behind the document");
    return problem_;
  }

 private:
  // Bounds the recursion, so a long run of '[' cannot exhaust the stack. The outermost value has
  // depth 0: a number inside 64 arrays passes, one inside 65 fails.
  static constexpr int kDeepest = 64;

  // Keeps the first problem only, and returns false so that a parser can report and give up in one
  // statement.
  bool fail(const char* what) {
    if (problem_.empty()) problem_ = std::string(what) + " at byte " + std::to_string(at_);
    return false;
  }
  bool more() const { return at_ < text_.size(); }
  // Needs more() to hold. The cast keeps bytes from 0x80 up positive for the range checks.
  unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }
  void blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool word(std::string_view w) {
    // substr stops at the end of the text, so a cut word such as "tru" compares unequal without
    // reading past it.
    if (text_.substr(at_, w.size()) != w) return fail("unknown word");
    at_ += w.size();
    return true;
  }

  bool value(int depth) {
    if (depth > kDeepest) return fail("nested too deep");
    if (!more()) return fail("a value is missing");
    switch (peek()) {
      case '{': return object(depth);
      case '[': return array(depth);
      case '"': return string();
      case 't': return word("true");
      case 'f': return word("false");
      case 'n': return word("null");
      default: return number();
    }
  }

  bool object(int depth) {
    ++at_;
    blanks();
    // The empty object is accepted only here; after a comma the loop insists on a name, so
    // {"a":1,} is refused.
    if (more() && peek() == '}') return ++at_, true;
    for (;;) {
      blanks();
      if (!more() || peek() != '"') return fail("a member name is missing");
      if (!string()) return false;
      blanks();
      if (!more() || peek() != ':') return fail("':' is missing");
      ++at_;
      blanks();
      if (!value(depth + 1)) return false;
      blanks();
      if (more() && peek() == ',') { ++at_; continue; }
      if (more() && peek() == '}') return ++at_, true;
      return fail("',' or '}' is missing");
    }
  }

  bool array(int depth) {
    ++at_;
    blanks();
    if (more() && peek() == ']') return ++at_, true;
    for (;;) {
      blanks();
      // After a comma a value must follow: in "[1,]" the ']' reaches number, which refuses it.
      if (!value(depth + 1)) return false;
      blanks();
      if (more() && peek() == ',') { ++at_; continue; }
      if (more() && peek() == ']') return ++at_, true;
      return fail("',' or ']' is missing");
    }
  }

  bool digits() {
    std::size_t from = at_;
    while (more() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > from;
  }

  // A leading 0 ends the integer part, so "01" stops after the 0 and run reports the 1 as text
  // behind the document, at byte 1.
  bool number() {
    if (more() && peek() == '-') ++at_;
    if (more() && peek() == '0') {
      ++at_;
    } else if (!more() || peek() < '1' || peek() > '9' || !digits()) {
      return fail("not a value");
    }
    if (more() && peek() == '.') {
      ++at_;
      if (!digits()) return fail("no digit behind '.'");
    }
    if (more() && (peek() == 'e' || peek() == 'E')) {
      ++at_;
      if (more() && (peek() == '+' || peek() == '-')) ++at_;
      if (!digits()) return fail("no digit in the exponent");
    }
    return true;
  }

  bool hex4(unsigned* code) {
    *code = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      if (!more()) return fail("short \\u escape");
      unsigned char c = peek();
      unsigned d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 16;
      if (d == 16) return fail("not a hex digit in \\u");
      *code = *code * 16 + d;
    }
    return true;
  }

  // One UTF-8 sequence of at least two bytes, strictly.
  bool utf8() {
    unsigned char c = peek();
    std::size_t n;
    unsigned code;
    // Starting at 0xC2 rules out 0xC0 and 0xC1, which could only begin overlong forms, so two-byte
    // sequences need no check below.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; code = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; code = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; code = c & 0x07; }
    else return fail("not a UTF-8 lead byte");
    if (at_ + n > text_.size()) return fail("cut UTF-8 sequence");
    for (std::size_t k = 1; k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(text_[at_ + k]);
      if ((t & 0xC0) != 0x80) return fail("bad UTF-8 continuation");
      code = code << 6 | (t & 0x3F);
    }
    // The lead byte alone does not settle the range: E0 80 80 decodes to 0 and is overlong, ED A0
    // 80 gives the surrogate 0xD800, and F4 90 80 80 gives 0x110000.
    if ((n == 3 && code < 0x800) || (n == 4 && code < 0x10000)) return fail("overlong UTF-8");
    if (code >= 0xD800 && code <= 0xDFFF) return fail("UTF-8 of a surrogate");
    if (code > 0x10FFFF) return fail("UTF-8 beyond U+10FFFF");
    at_ += n;
    return true;
  }

  bool string() {
    ++at_;
    for (;;) {
      if (!more()) return fail("unended string");
      unsigned char c = peek();
      if (c == '"') return ++at_, true;
      if (c < 0x20) return fail("raw control character in a string");
      if (c == '\\') {
        ++at_;
        if (!more()) return fail("unended escape");
        unsigned char e = peek();
        ++at_;
        if (e == 'u') {
          unsigned code;
          if (!hex4(&code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return fail("lone low surrogate escape");
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low;
            if (text_.substr(at_, 2) != "\\u") return fail("high surrogate escape alone");
            at_ += 2;
            if (!hex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("high surrogate escape alone");
          }
        } else if (std::string_view("\"\\/bfnrt").find(static_cast<char>(e)) == std::string_view::npos) {
          return fail("unknown escape");
        }
        continue;
      }
      if (c < 0x80) { ++at_; continue; }
      if (!utf8()) return false;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string problem_;
};

}  // namespace

std::string json_problem(std::string_view text) { return Checker(text).run(); }

}  // namespace orvex::fuzz
