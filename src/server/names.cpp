/*
 * Judges display names and reduces them to a skeleton for comparing looks. Both public functions
 * first decode the UTF-8 into code points, so lengths and character tests count characters, not
 * bytes. The skeleton is built in two passes: each character is mapped to a plain letter, then
 * pairs of mapped letters are joined. nameProblem checks length and characters first and asks for
 * the skeleton last, to refuse a name that leaves nothing of itself.
 */
#include "server/names.h"

#include <cstdint>
#include <vector>

namespace rl::server {

namespace {

// Decodes UTF-8; false on a malformed, overlong or surrogate sequence.
bool decode(const std::string& text, std::vector<char32_t>* out) {
  // On false, *out keeps the characters decoded before the bad sequence, so callers must not use
  // it then.
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      c = b & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence is at i + extra and must lie inside the text. A lone 0xC3 at
    // the end gives 0 + 1 >= 1 and is refused before the loop reads past the text.
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      c = (c << 6) | (n & 0x3F);
    }
    // The least value that needs each number of extra bytes. C0 AF decodes to 0x2F, below 0x80,
    // and is refused; otherwise one character could be written in several ways.
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    out->push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

bool inRange(char32_t c, char32_t lo, char32_t hi) {
  return c >= lo && c <= hi;
}

// Controls, invisible and format characters, private use and unassigned planes.
bool hidden(char32_t c) {
  return c < 0x20 || inRange(c, 0x7F, 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C ||
         inRange(c, 0x115F, 0x1160) || inRange(c, 0x17B4, 0x17B5) || inRange(c, 0x180B, 0x180F) ||
         inRange(c, 0x200B, 0x200F) || inRange(c, 0x2028, 0x202E) || inRange(c, 0x2060, 0x206F) ||
         c == 0x3164 || inRange(c, 0xFE00, 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
         inRange(c, 0xFFF0, 0xFFFF) || inRange(c, 0xE000, 0xF8FF) ||
         inRange(c, 0xE0000, 0x10FFFF) || inRange(c, 0x1D173, 0x1D17A);
}

// With these marks refused, an accented letter has to come as one code point, which lookAlike can
// map: U+00E9 becomes e, while e followed by U+0301 is turned away.
bool combining(char32_t c) {
  return inRange(c, 0x300, 0x36F) || inRange(c, 0x483, 0x489) || inRange(c, 0x591, 0x5BD) ||
         inRange(c, 0x610, 0x61A) || inRange(c, 0x64B, 0x65F) || inRange(c, 0x1AB0, 0x1AFF) ||
         inRange(c, 0x1DC0, 0x1DFF) || inRange(c, 0x20D0, 0x20FF) || inRange(c, 0xFE20, 0xFE2F);
}

// Spaces other than the plain one.
bool otherSpace(char32_t c) {
  return c == 0xA0 || c == 0x1680 || inRange(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Letters of other scripts, and Latin ones, that pass for a plain Latin letter: the
// letter they pass for (lower case).
struct LookAlike {
  char32_t from;
  char to;
};
// Capitals of other scripts need entries of their own, because nameSkeleton lowers A to Z only.
// Letters that look like i are given as l, where asLetter also sends i.
constexpr LookAlike kLookAlikes[] = {
    // Cyrillic
    {0x430, 'a'},
    {0x410, 'a'},
    {0x432, 'b'},
    {0x412, 'b'},
    {0x435, 'e'},
    {0x415, 'e'},
    {0x451, 'e'},
    {0x401, 'e'},
    {0x43A, 'k'},
    {0x41A, 'k'},
    {0x43C, 'm'},
    {0x41C, 'm'},
    {0x43D, 'h'},
    {0x41D, 'h'},
    {0x43E, 'o'},
    {0x41E, 'o'},
    {0x440, 'p'},
    {0x420, 'p'},
    {0x441, 'c'},
    {0x421, 'c'},
    {0x442, 't'},
    {0x422, 't'},
    {0x443, 'y'},
    {0x423, 'y'},
    {0x445, 'x'},
    {0x425, 'x'},
    {0x456, 'l'},
    {0x406, 'l'},
    {0x458, 'j'},
    {0x408, 'j'},
    {0x455, 's'},
    {0x405, 's'},
    {0x501, 'd'},
    {0x51B, 'q'},
    {0x51D, 'w'},
    {0x4BB, 'h'},
    {0x433, 'r'},
    {0x44C, 'b'},
    // Greek
    {0x3B1, 'a'},
    {0x391, 'a'},
    {0x392, 'b'},
    {0x3B2, 'b'},
    {0x395, 'e'},
    {0x3B5, 'e'},
    {0x396, 'z'},
    {0x397, 'h'},
    {0x399, 'l'},
    {0x3B9, 'l'},
    {0x39A, 'k'},
    {0x3BA, 'k'},
    {0x39C, 'm'},
    {0x39D, 'n'},
    {0x39F, 'o'},
    {0x3BF, 'o'},
    {0x3A1, 'p'},
    {0x3C1, 'p'},
    {0x3A4, 't'},
    {0x3C4, 't'},
    {0x3A5, 'y'},
    {0x3C5, 'u'},
    {0x3A7, 'x'},
    {0x3C7, 'x'},
    {0x3BD, 'v'},
    {0x3C9, 'w'},
    // Latin letters that look like others
    {0x131, 'l'},
    {0x142, 'l'},
    {0x141, 'l'},
    {0x138, 'k'},
    {0x269, 'l'},
    {0x251, 'a'},
    {0x261, 'g'},
    {0x1D00, 'a'},
    {0x299, 'b'},
    {0x1D04, 'c'},
    {0x1D05, 'd'},
    {0x1D07, 'e'},
    {0x262, 'g'},
    {0x29C, 'h'},
    {0x26A, 'l'},
    {0x1D0A, 'j'},
    {0x1D0B, 'k'},
    {0x29F, 'l'},
    {0x1D0D, 'm'},
    {0x274, 'n'},
    {0x1D0F, 'o'},
    {0x1D18, 'p'},
    {0x280, 'r'},
    {0xA731, 's'},
    {0x1D1B, 't'},
    {0x1D1C, 'u'},
    {0x1D20, 'v'},
    {0x1D21, 'w'},
    {0x28F, 'y'},
    {0x1D22, 'z'},
    {0xDF, 'b'},
    {0xF8, 'o'},
    {0xD8, 'o'},
    {0xF0, 'd'},
    {0xD0, 'd'},
    {0xC6, 'a'},
    {0xE6, 'a'},
    {0x153, 'o'},
    {0x152, 'o'},
    {0xFE, 'p'},
    {0xDE, 'p'},
};

// Letters of other scripts and accented Latin ones that pass for a plain Latin
// letter or digit, mapped to it (lower case).
char32_t lookAlike(char32_t c) {
  // This table is searched before the two strings below, whose dots mean no letter. A character
  // found in none of them comes back unchanged.
  for (const LookAlike& p : kLookAlikes) {
    if (p.from == c) return static_cast<char32_t>(p.to);
  }
  // Accented Latin letters (Latin-1 and Latin Extended-A): the plain letter; '.'
  // where there is none (the signs and the letters taken above).
  static constexpr char kLatin1[] =  // U+00C0 .. U+00FF
      "aaaaaa.ceeeeiiii.nooooo..uuuuy..aaaaaa.ceeeeiiii.nooooo..uuuuy.y";
  // The string is indexed by the distance from U+00C0: U+00E9 is at 41, which holds e.
  if (c >= 0xC0 && c <= 0xFF && kLatin1[c - 0xC0] != '.')
    return static_cast<char32_t>(kLatin1[c - 0xC0]);
  static constexpr char kExtendedA[] =  // U+0100 .. U+017F
      "aaaaaaccccccccdd..eeeeeeeeeegggggggghh..iiiiiiiii.iijjkk.llllllll..nnnnnn...oooooo.."
      "rrrrrrsss"
      "ssssstttt..uuuuuuuuuuuuwwyyyzzzzzzs";
  if (c >= 0x100 && c <= 0x17F && kExtendedA[c - 0x100] != '.')
    return static_cast<char32_t>(kExtendedA[c - 0x100]);
  // Full-width forms of ASCII.
  if (c >= 0xFF01 && c <= 0xFF5E) return c - 0xFEE0;
  return c;
}

// Digits and signs that pass for letters.
char32_t asLetter(char32_t c) {
  // Expects lower case. The characters that look like an upright stroke all meet at l, so "Ill"
  // and "1ll" both end as "lll". No result is itself a case here, so one call is enough.
  switch (c) {
    case '0':
      return 'o';
    case '1':
    case 'i':
    case '|':
    case '!':
      return 'l';
    case '3':
      return 'e';
    case '4':
    case '@':
      return 'a';
    case '5':
    case '$':
      return 's';
    case '6':
    case '9':
      return 'g';
    case '7':
      return 't';
    case '8':
      return 'b';
    case '2':
      return 'z';
    default:
      return c;
  }
}

bool separator(char32_t c) {
  return c == ' ' || c == '_' || c == '-' || c == '.' || c == '\'' || c == '`' || c == 0xB7 ||
         c == 0x2019 || c == 0x2010 || c == 0x2011 || c == 0x2012 || c == 0x2013 || c == 0x2014 ||
         c == 0x2022;
}

// The reverse of decode, with the same length limits. It checks nothing and relies on decode
// having refused surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string nameProblem(const std::string& name) {
  std::vector<char32_t> cs;
  // A character takes at most 4 bytes, so a name over 24 * 4 = 96 bytes is too long whatever it
  // holds, and is refused without being decoded.
  if (name.size() > static_cast<size_t>(kMaxNameLength) * 4 || !decode(name, &cs))
    return "the name must be UTF-8 text of " + std::to_string(kMinNameLength) + " to " +
           std::to_string(kMaxNameLength) + " characters";
  if (cs.size() < static_cast<size_t>(kMinNameLength) ||
      cs.size() > static_cast<size_t>(kMaxNameLength))
    return "the name must have " + std::to_string(kMinNameLength) + " to " +
           std::to_string(kMaxNameLength) + " characters, got " + std::to_string(cs.size());
  for (size_t i = 0; i < cs.size(); ++i) {
    const char32_t c = cs[i];
    if (hidden(c)) return "the name holds a control or invisible character";
    if (combining(c)) return "the name holds a combining mark";
    if (otherSpace(c)) return "the name holds a space other than the plain one";
    // The test for i == 0 must come before cs[i - 1] is read. Of two spaces in a row, the second
    // is the one caught.
    if (c == ' ' && (i == 0 || i + 1 == cs.size() || cs[i - 1] == ' '))
      return "spaces go between words, one at a time";
  }
  // A name made only of separators, such as "-_-", passes the checks above but has an empty
  // skeleton.
  std::string skeleton = nameSkeleton(name);
  if (skeleton.empty()) return "the name needs a letter or a digit";
  return {};
}

std::string nameSkeleton(const std::string& name) {
  std::vector<char32_t> cs;
  // Malformed text gives the same empty result as a name of separators only.
  if (!decode(name, &cs)) return {};
  std::vector<char32_t> plain;
  for (char32_t c : cs) {
    if (separator(c)) continue;
    c = lookAlike(c);
    // After lookAlike, which turns a full-width A into a plain capital, and before asLetter, which
    // knows i but not I.
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    plain.push_back(asLetter(c));
  }
  std::string out;
  // Pairs are sought in the mapped letters, with separators already gone, so disguised pairs are
  // found too: "C1ara" becomes c l a r a, then "dara", the same as "Dara". The scan goes once from
  // left to right and does not pair a joined letter again: "vvv" gives "wv".
  for (size_t i = 0; i < plain.size(); ++i) {
    const char32_t c = plain[i];
    // 0 after the last letter, which completes no pair.
    const char32_t next = i + 1 < plain.size() ? plain[i + 1] : 0;
    if (c == 'r' && next == 'n') {
      out += 'm';
      ++i;
    } else if (c == 'v' && next == 'v') {
      out += 'w';
      ++i;
    } else if (c == 'c' && next == 'l') {
      out += 'd';
      ++i;
    } else {
      appendUtf8(out, c);
    }
  }
  return out;
}

}  // namespace rl::server
