// Reading the line-based text sources under assets/: comments, tokens, numbers.
#pragma once
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace ag {

struct SourceLine {
  int number = 0;    // 1-based line number in its file
  std::string text;  // without the comment
  std::vector<std::string> tokens;
};

// Reads a file, strips '#' comments (a '#' that starts a token; a token #rrggbb is a colour), splits on whitespace.
// Blank lines are dropped. Throws if the file cannot be read.
std::vector<SourceLine> ReadSource(const std::string& path);

std::string ReadWholeFile(const std::string& path);

// Evaluates a small arithmetic expression: numbers, + - * / %, parentheses, unary minus,
// and names looked up in vars. Throws std::runtime_error on bad input.
double EvalExpr(const std::string& expr, const std::map<std::string, double>& vars = {});

// An error that knows where in the sources it came from.
struct SourceError : std::runtime_error {
  SourceError(const std::string& file, int line, const std::string& what)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + what) {}
};

}  // namespace ag
