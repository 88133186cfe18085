// Task notes as the description's HTML, and the task's path in Asana.

#include <gtest/gtest.h>

#include <string>

#include "asana/task_html.hh"

namespace tidemarrow {
namespace {

// Takes text that is already HTML-escaped, because the same string is both the href value and the
// visible label. For the address `?a=1&b="2"` callers pass `?a=1&amp;b=&quot;2&quot;`.
std::string link(const std::string& escaped) {
  return "<a href=\"" + escaped + "\" target=\"_blank\" rel=\"noreferrer\">" + escaped + "</a>";
}

// LF and CRLF each become a `<br>`, a lone CR stays as it is, and notes of nothing but whitespace
// give an empty string, not an empty paragraph. An address becomes a link at the start or after a
// space, not after a tab or "(", and its scheme must be lower case. A closing dot stays inside the
// link. The last case trims a no-break and an ideographic space.
TEST(AsanaTaskTextTest, NotesBecomeOneParagraph) {
  const struct {
    std::string notes;
    std::string html;
  } cases[] = {
      {"", ""},
      {" \n \r\n\t", ""},
      {"Call back", "<p>Call back</p>"},
      {"a\r\n\r\nb", "<p>a<br><br>b</p>"},
      {"a\n   \nb", "<p>a<br>   <br>b</p>"},
      {"x  y", "<p>x  y</p>"},
      {"a\rb", "<p>a\rb</p>"},
      {"Fix & <ship>", "<p>Fix &amp; &lt;ship&gt;</p>"},
      {"it's \"so\"", "<p>it&#39;s &quot;so&quot;</p>"},
      {"see http://", "<p>see " + link("http://") + "</p>"},
      {"go https://x.io/a.", "<p>go " + link("https://x.io/a.") + "</p>"},
      {"(https://x.io) HTTPS://x.io", "<p>(https://x.io) HTTPS://x.io</p>"},
      {"https://x.io/?a=1&b=\"2\"", "<p>" + link("https://x.io/?a=1&amp;b=&quot;2&quot;") + "</p>"},
      {"tab\thttps://x", "<p>tab\thttps://x</p>"},
      {"\xC2\xA0" "caf\xC3\xA9\xE3\x80\x80", "<p>caf\xC3\xA9</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(asana::text_to_html(c.notes), c.html) << c.notes;
}

TEST(AsanaTaskTextTest, TheDescriptionLinksBackToTheTask) {
  const std::string open = "<p><a href=\"https://app.asana.com/0/1/2?a=1&amp;b\" target=\"_blank\" "
                           "rel=\"noreferrer\">Open in Asana \xE2\x86\x97</a></p>";
  EXPECT_EQ(asana::task_description_html("https://app.asana.com/0/1/2?a=1&b", "Hi"), open + "<p>Hi</p>");
  EXPECT_EQ(asana::task_description_html("https://app.asana.com/0/1/2?a=1&b", ""), open);
  // An address that is not a web link drops the whole "Open in Asana" paragraph, while the notes
  // are still rendered.
  EXPECT_EQ(asana::task_description_html("javascript:alert(1)", "Hi"), "<p>Hi</p>");
  EXPECT_EQ(asana::task_description_html("", "Hi"), "<p>Hi</p>");
  EXPECT_EQ(asana::task_description_html("", ""), "");
}

TEST(AsanaTaskTextTest, ThePathNamesTheFirstNamedProjectAndTheParent) {
  auto task = [](std::vector<std::optional<std::string>> projects, std::optional<std::optional<std::string>> parent) {
    asana::WireTask t;
    t.gid = "1";
    for (auto& p : projects) {
      asana::WireMembership m;
      if (p) m.project = WireName{*p == "<none>" ? std::nullopt : p};
      t.memberships.push_back(m);
    }
    // The outer optional says whether there is a parent at all, the inner one whether that parent
    // has a name.
    if (parent) t.parent = WireName{*parent};
    return t;
  };
  EXPECT_EQ(asana::asana_task_path(task({"P"}, std::optional<std::string>("Q"))), "P \xE2\x80\xBA Q");
  EXPECT_EQ(asana::asana_task_path(task({"P"}, std::nullopt)), "P");
  EXPECT_EQ(asana::asana_task_path(task({}, std::optional<std::string>("  Q \n"))), "Q");
  EXPECT_EQ(asana::asana_task_path(task({}, std::nullopt)), "");
  EXPECT_EQ(asana::asana_task_path(task({std::nullopt, "<none>", "P"}, std::nullopt)), "P");
  // A blank name still counts as the first named project. " " is picked and trimmed to nothing, so
  // "Other" is not tried and the parent stands alone.
  EXPECT_EQ(asana::asana_task_path(task({" ", "Other"}, std::optional<std::string>("Q"))), "Q");
  EXPECT_EQ(asana::asana_task_path(task({"P"}, std::optional<std::string>())), "P");
}

}  // namespace
}  // namespace tidemarrow
