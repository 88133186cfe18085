#pragma once
// Handing links to the system: the page's opener command may open web,
// mail and phone links; a navigation away from the app origin opens only
// web links; nothing ever opens a local file ("file:") or runs a script
// address.

#include <string>
#include <string_view>

#include "base/result.hh"

namespace tidemarrow::shell {

enum class LinkUse {
  OpenerCommand,  // "http:", "https:", "mailto:", "tel:"
  Navigation,     // "http:", "https:"
};

inline constexpr std::string_view kLinkRefusedText = "This link cannot be opened outside the app";

// Whether the link may go to the system for this use. Web links need a host;
// no link may hold blanks or control characters.
bool may_open_outside(std::string_view url, LinkUse use);

// What actually opens a link: the system's default handler, a fake in tests.
class UriLauncher {
 public:
  virtual ~UriLauncher() = default;
  virtual Status launch(const std::string& uri) = 0;
};

// The desktop's default application for the link's scheme.
class SystemUriLauncher final : public UriLauncher {
 public:
  Status launch(const std::string& uri) override;
};

// Refuses a link outside the policy with kLinkRefusedText; otherwise the
// launcher's answer.
Status open_outside(UriLauncher& launcher, std::string_view url, LinkUse use);

}  // namespace tidemarrow::shell
