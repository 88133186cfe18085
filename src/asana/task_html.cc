/*
 * Turns plain task text into escaped HTML and builds the short path shown for a task. Notes are
 * trimmed, cut into lines and then into words, and each word is escaped or made a link on its own
 * before the pieces are joined again. Escaping happens at word level, so the tags added afterwards
 * stay intact.
 */
#include "asana/task_html.hh"

#include "base/unicode_text.hh"

namespace tidemarrow::asana {
namespace {

bool is_link_word(std::string_view word) { return word.starts_with("https://") || word.starts_with("http://"); }

// The target is escaped here, but the text goes in as it is, so a caller must pass text that is
// already HTML.
std::string anchor(std::string_view target, std::string_view text) {
  return "<a href=\"" + html_escape(target) + "\" target=\"_blank\" rel=\"noreferrer\">" + std::string(text) + "</a>";
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string linkify_word(std::string_view word) {
  if (!is_link_word(word)) return html_escape(word);
  return anchor(word, html_escape(word));
}

std::string line_to_html(std::string_view line) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    // Only the space character divides words; a tab stays inside its word. Two spaces in a row
    // give an empty word between them, so both are kept.
    const std::size_t blank = line.find(' ', start);
    out += linkify_word(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return out;
    out += ' ';
    start = blank + 1;
  }
}

std::string text_to_html(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < trimmed.size()) {
    const std::size_t feed = trimmed.find('\n', start);
    if (feed == std::string_view::npos) {
      lines.push_back(line_to_html(trimmed.substr(start)));
      break;
    }
    std::size_t end = feed;
    // Drops the carriage return of a CRLF ending: in "a\r\nb" the feed is at 2 and the line ends
    // at 1. The check against start keeps an empty line from looking at the character before it.
    if (end > start && trimmed[end - 1] == '\r') --end;
    lines.push_back(line_to_html(trimmed.substr(start, end - start)));
    start = feed + 1;
  }
  // Notes of nothing but white space give no paragraph at all. Empty lines inside other notes are
  // kept: "a\n\nb" becomes "<p>a<br><br>b</p>".
  bool any = false;
  for (const std::string& l : lines) any = any || !l.empty();
  if (!any) return {};
  std::string out = "<p>";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "<br>";
    out += lines[i];
  }
  out += "</p>";
  return out;
}

std::string task_description_html(std::string_view permalink, std::string_view notes) {
  std::string out;
  // A permalink that is not a web address gives no link, and the notes stand alone.
  if (is_link_word(permalink)) out += "<p>" + anchor(permalink, "Open in Asana \xE2\x86\x97") + "</p>";
  out += text_to_html(notes);
  return out;
}

std::vector<std::string> collect_nonempty_trimmed(const std::vector<std::optional<std::string>>& texts) {
  std::vector<std::string> out;
  for (const std::optional<std::string>& t : texts) {
    if (!t) continue;
    const std::string_view trimmed = trim_unicode_white_space(*t);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

std::string asana_task_path(const WireTask& task) {
  std::optional<std::string> project;
  for (const WireMembership& m : task.memberships) {
    if (m.project && m.project->name) {
      project = m.project->name;
      break;
    }
  }
  std::optional<std::string> parent = task.parent ? task.parent->name : std::nullopt;
  std::string path;
  // Blank or missing names drop out before joining, so no separator is left dangling: " Web " and
  // "Launch" give "Web › Launch", a lone parent just "Launch".
  for (const std::string& part : collect_nonempty_trimmed({project, parent})) {
    if (!path.empty()) path += " \xE2\x80\xBA ";
    path += part;
  }
  return path;
}

}  // namespace tidemarrow::asana
