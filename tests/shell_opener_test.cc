/*
 * Checks which links may leave the app, depending on whether the opener command asked or the page
 * simply navigated. A table puts each address to may_open_outside under both uses, then
 * open_outside runs with a recording launcher to show that a refusal also stops the launch. The
 * launcher's list is the evidence: refused links must leave it untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/opener.hh"
#include "support/main_window_fixture.hh"

namespace tidemarrow::shell {
namespace {

using testing::RecordingLauncher;

// One address with the answer expected for each LinkUse.
struct LinkCase {
  const char* url;
  bool by_opener;
  bool by_navigation;
};

TEST(OpenerPolicy, WebLinksAlwaysMailAndPhoneOnlyFromTheOpenerNeverFiles) {
  const LinkCase cases[] = {
      {"https://app.asana.com/0/0/123456/f", true, true},
      {"http://example.com/a?b=c#d", true, true},
      {"HTTPS://EXAMPLE.COM", true, true},
      {"mailto:team@example.com", true, false},
      {"MAILTO:team@example.com", true, false},
      {"tel:+34600000000", true, false},
      {"mailto:", false, false},
      {"file:///etc/passwd", false, false},
      {"FILE:///etc/passwd", false, false},
      {"file://host/share/x", false, false},
      {"javascript:alert(1)", false, false},
      {"data:text/html,hi", false, false},
      {"tidemarrow://app/index.html", false, false},
      {"ftp://example.com", false, false},
      {"https://", false, false},
      {"https:///path", false, false},
      {"https://exa mple.com", false, false},
      {"https://example.com/\n", false, false},
      {" https://example.com", false, false},
      {"//example.com", false, false},
      {"example.com", false, false},
      {"", false, false},
  };
  for (const LinkCase& c : cases) {
    EXPECT_EQ(may_open_outside(c.url, LinkUse::OpenerCommand), c.by_opener) << c.url;
    EXPECT_EQ(may_open_outside(c.url, LinkUse::Navigation), c.by_navigation) << c.url;
  }
}

TEST(OpenerPolicy, RefusedLinksNeverReachTheSystem) {
  RecordingLauncher launcher;
  Status refused = open_outside(launcher, "file:///home/user/.ssh/id_rsa", LinkUse::OpenerCommand);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(), kLinkRefusedText);
  // The use decides here: this same mail address is opened below when the opener command asks.
  EXPECT_FALSE(open_outside(launcher, "mailto:a@example.com", LinkUse::Navigation).ok());
  EXPECT_TRUE(launcher.launched.empty());

  EXPECT_TRUE(open_outside(launcher, "mailto:a@example.com", LinkUse::OpenerCommand).ok());
  EXPECT_TRUE(open_outside(launcher, "https://example.com", LinkUse::Navigation).ok());
  EXPECT_EQ(launcher.launched, (std::vector<std::string>{"mailto:a@example.com", "https://example.com"}));
}

}  // namespace
}  // namespace tidemarrow::shell
