/*
 * Reads the line-based text sources and evaluates small arithmetic expressions. ReadSource loads
 * the whole file into memory and splits it into lines numbered from 1. From each line it drops a
 * trailing carriage return and a '#' comment, and it keeps only lines that still have tokens.
 * EvalExpr drives a recursive-descent Parser: Sum calls Product, and Product calls Primary, so * /
 * % bind tighter than + and -.
 */
#include "text_source.h"

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace ag {

// Opening in binary mode means no newline translation, so a "\r" before each "\n" survives here
// and ReadSource strips it. A file that cannot be opened throws std::runtime_error.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
// "#rrggbb" as a whole token is a colour, not a comment.
bool IsHexColour(const std::string& line, size_t i) {
  // The '#' needs six more characters after it; a short token such as "#12ab" at the end of a line
  // is treated as a comment.
  if (i + 7 > line.size()) return false;
  for (size_t k = i + 1; k < i + 7; ++k)
    if (!std::isxdigit(static_cast<unsigned char>(line[k]))) return false;
  // The six digits must end the token, so "#1234567" or "#123456x" still starts a comment.
  return i + 7 == line.size() || std::isspace(static_cast<unsigned char>(line[i + 7]));
}
}  // namespace

std::vector<SourceLine> ReadSource(const std::string& path) {
  std::istringstream in(ReadWholeFile(path));
  std::vector<SourceLine> out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (size_t i = 0; i < line.size(); ++i) {
      // A '#' in the middle of a token, as in "a#b", is not a comment; only one at the start of
      // the line or after whitespace cuts the line.
      if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))) &&
          !IsHexColour(line, i)) {
        line.resize(i);
        break;
      }
    }
    SourceLine sl;
    sl.number = n;
    sl.text = line;
    std::istringstream ts(line);
    std::string tok;
    while (ts >> tok) sl.tokens.push_back(tok);
    // Dropped lines still advanced n, so the numbers kept for error messages match the file.
    if (!sl.tokens.empty()) out.push_back(std::move(sl));
  }
  return out;
}

namespace {
// Holds references to the caller's expression and variables, so it must not outlive them. p is the
// read cursor, and it only moves forward.
struct Parser {
  const std::string& s;
  const std::map<std::string, double>& vars;
  size_t p = 0;
  [[noreturn]] void Fail(const std::string& why) { throw std::runtime_error("bad expression '" + s + "': " + why); }
  void Skip() {
    while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
  }
  double Primary() {
    Skip();
    if (p >= s.size()) Fail("unexpected end");
    char c = s[p];
    if (c == '(') {
      ++p;
      double v = Sum();
      Skip();
      if (p >= s.size() || s[p] != ')') Fail("missing )");
      ++p;
      return v;
    }
    // Unary signs bind tighter than *, so "-2*3" is (-2)*3, and "--1" is 1.
    if (c == '-') {
      ++p;
      return -Primary();
    }
    if (c == '+') {
      ++p;
      return Primary();
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
      size_t start = p;
      while (p < s.size() && (std::isdigit(static_cast<unsigned char>(s[p])) || s[p] == '.')) ++p;
      return std::stod(s.substr(start, p - start));
    }
    // Names may start with '$' and are looked up exactly as written; an absent name fails rather
    // than counting as zero.
    if (c == '$' || std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t start = p;
      ++p;
      while (p < s.size() && (std::isalnum(static_cast<unsigned char>(s[p])) || s[p] == '_')) ++p;
      std::string name = s.substr(start, p - start);
      auto it = vars.find(name);
      if (it == vars.end()) Fail("unknown name " + name);
      return it->second;
    }
    Fail(std::string("unexpected '") + c + "'");
  }
  double Product() {
    double v = Primary();
    for (;;) {
      Skip();
      // The loop makes these operators left-associative, so "8/2/2" is 2. '%' uses fmod, which
      // keeps the dividend's sign: "-7%3" is -1.
      if (p < s.size() && (s[p] == '*' || s[p] == '/' || s[p] == '%')) {
        char op = s[p++];
        double r = Primary();
        if (op == '*') v *= r;
        else if (op == '/') v /= r;
        else v = std::fmod(v, r);
      } else {
        return v;
      }
    }
  }
  double Sum() {
    double v = Product();
    for (;;) {
      Skip();
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        char op = s[p++];
        double r = Product();
        v = op == '+' ? v + r : v - r;
      } else {
        return v;
      }
    }
  }
};
}  // namespace

// Sum stops at the first character it cannot use, so leftovers are caught here: "2 3" fails with
// trailing text.
double EvalExpr(const std::string& expr, const std::map<std::string, double>& vars) {
  Parser ps{expr, vars};
  double v = ps.Sum();
  ps.Skip();
  if (ps.p != expr.size()) ps.Fail("trailing text");
  return v;
}

}  // namespace ag
