#pragma once
// A task's notes as the slot description's HTML (one paragraph, line
// breaks, clickable web links, everything escaped), with a link back to the
// task, and the short path of where the task lives in Asana.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "asana/wire_records.hh"

namespace tidemarrow::asana {

std::string html_escape(std::string_view text);
std::string linkify_word(std::string_view word);
std::string line_to_html(std::string_view line);
std::string text_to_html(std::string_view text);
std::string task_description_html(std::string_view permalink, std::string_view notes);

std::vector<std::string> collect_nonempty_trimmed(const std::vector<std::optional<std::string>>& texts);
// The first named project and the parent's name, joined by " › ".
std::string asana_task_path(const WireTask& task);

}  // namespace tidemarrow::asana
