#include "cli/manual_page.h"

#include <cctype>

namespace kelvo::cli {
namespace {

bool IsWordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
}

// A character as roff text: a backslash as \e, a minus of an option as \-.
std::string RoffChar(char c) {
  if (c == '\\') return "\\e";
  if (c == '-') return "\\-";
  return std::string(1, c);
}

std::string Bold(const std::string& text) {
  std::string out = "\\fB";
  for (char c : text) out += RoffChar(c);
  return out + "\\fR";
}

// Text as roff lines: each line of `text` one line of the source (roff
// fills them), a line that would read as a request made plain, a backslash
// kept, each option (-v, --resume) in bold, and a list written without
// blanks (rtc,sfm,...) free to break after its commas.
std::string RoffText(const std::string& text) {
  std::string out;
  bool lineStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    const bool optionStart = c == '-' && i + 1 < text.size() && (i == 0 || !IsWordChar(text[i - 1])) &&
                             (std::isalpha(static_cast<unsigned char>(text[i + 1])) != 0 ||
                              (text[i + 1] == '-' && i + 2 < text.size() &&
                               std::isalpha(static_cast<unsigned char>(text[i + 2])) != 0));
    if (optionStart) {
      size_t end = i + 1;
      while (end < text.size() && IsWordChar(text[end])) ++end;
      out += Bold(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    out += c == '-' ? std::string(1, c) : RoffChar(c);
    if (c == ',' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1])) != 0) out += "\\:";
  }
  return out;
}

// One word of a synopsis: an option or a word to type in bold, the
// capitals that stand for a value in italics ("PICTURE.svg": PICTURE).
std::string SynopsisWord(const std::string& word) {
  if (word.empty()) return word;
  if (word[0] == '-' || std::islower(static_cast<unsigned char>(word[0])) != 0) return Bold(word);
  std::string out;
  bool italic = false;
  for (char c : word) {
    const bool capital = std::isupper(static_cast<unsigned char>(c)) != 0;
    if (capital != italic) out += capital ? "\\fI" : "\\fR";
    italic = capital;
    out += RoffChar(c);
  }
  if (italic) out += "\\fR";
  return out;
}

// A synopsis or a row's head in roff: its words formatted, the brackets,
// bars, commas and blanks between them as they are, and never hyphenated
// ("\%" before each piece between blanks).
std::string SynopsisRoff(const std::string& text) {
  std::string out = "\\%", word;
  for (char c : text) {
    if (c == ' ' || c == '[' || c == ']' || c == '|' || c == ',') {
      out += SynopsisWord(word);
      word.clear();
      out += c;
      if (c == ' ') out += "\\%";
    } else {
      word += c;
    }
  }
  return out + SynopsisWord(word);
}

// A row's text on the page: a sentence of its own.
std::string RowSentence(std::string text) {
  if (!text.empty() && std::islower(static_cast<unsigned char>(text[0])) != 0)
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// The paragraphs of a text that has blank lines between them.
std::vector<std::string> Paragraphs(const std::string& text) {
  std::vector<std::string> paragraphs;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\n\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) paragraphs.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return paragraphs;
}

const char* JsonIntro(Document document) {
  switch (document) {
    case Document::List: return "a list with one object per item, holding:";
    case Document::Own: return "one object holding:";
    case Document::Run: break;
  }
  return "one object with command, outcome, detail (when it did not succeed) and exit, and:";
}

std::string CommandEntry(const Command& c) {
  std::string out = ".TP\n" + SynopsisRoff(c.Synopsis()) + "\n" + RoffText(c.help) + "\n";
  std::vector<std::pair<std::string, std::string>> rows;
  for (const Word& w : c.words) {
    std::string head;
    for (const std::string& n : w.names) head += (head.empty() ? "" : ", ") + n;
    rows.emplace_back(head, w.help);
  }
  for (const Option& o : c.options)
    if (!o.help.empty()) rows.emplace_back(o.Head(), o.help);
  if (!rows.empty()) {
    out += ".RS\n";
    for (const auto& [head, text] : rows) out += ".TP\n" + SynopsisRoff(head) + "\n" + RoffText(RowSentence(text)) + "\n";
    out += ".RE\n";
  }
  if (!c.more.empty()) out += ".IP\n" + RoffText(c.more) + "\n";
  for (const std::string& paragraph : Paragraphs(c.manual)) out += ".IP\n" + RoffText(paragraph) + "\n";
  if (!c.json.empty()) {
    out += ".IP\nWith\n.BR \\-\\-json :\n" + RoffText(JsonIntro(c.document)) + "\n.RS\n";
    for (const Figure& f : c.json) out += ".TP\n.B " + f.key + "\n" + RoffText(f.text) + "\n";
    out += ".RE\n";
  }
  return out;
}

}  // namespace

std::string ManualCommands(const std::vector<Command>& commands) {
  std::string out;
  for (const Command& c : commands) out += CommandEntry(c);
  return out;
}

std::string ManualPage(const std::string& page, const std::vector<Command>& commands) {
  const std::string mark = "@COMMANDS@\n";
  const size_t at = page.find(mark);
  if (at == std::string::npos || (at != 0 && page[at - 1] != '\n')) return page;
  return page.substr(0, at) + ManualCommands(commands) + page.substr(at + mark.size());
}

}  // namespace kelvo::cli
