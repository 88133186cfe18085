/*
 * Tests what stands between the page and the shell's commands. Permission checks take a command
 * name and its arguments, and for open_url the address inside them counts too. Channel messages
 * are tested in steps: finding the id an answer needs, parsing name and arguments from JSON, and
 * finally reading raw text, where both come together under a nesting limit. A message can fail and
 * still have an id, and then the error text goes with that id.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/permissions.hh"
#include "shell/window_channel.hh"

namespace tidemarrow::shell {
namespace {

using nlohmann::json;

// Pins the size of the list, so adding or removing a command fails here until the number is
// changed too.
TEST(ShellPermissions, ListsExactlyTheAllowedCommands) { EXPECT_EQ(allowed_shell_command_count(), 110u); }

TEST(ShellPermissions, AllowTheCommandsThePageUses) {
  for (const char* name : {"plugin:dialog|save", "plugin:updater|check", "plugin:updater|download_and_install",
                           "plugin:process|restart", "plugin:event|listen", "plugin:event|unlisten",
                           "plugin:window|destroy", "plugin:app|version", "plugin:fs|read_text_file"}) {
    EXPECT_TRUE(check_shell_permission(name, json::object()).ok()) << name;
  }
}

TEST(ShellPermissions, RefuseEverythingElse) {
  // Near misses are included: `plugin:dialog|save2`, `plugin:Dialog|save` and `plugin:dialog|`
  // fail though `plugin:dialog|save` is allowed, so a name must match whole and in the same case.
  for (const char* name : {"plugin:process|exit", "plugin:sql|execute", "plugin:sql|load", "plugin:fs|write_file",
                           "plugin:fs|remove", "plugin:window|close", "plugin:window|hide", "plugin:window|set_size",
                           "plugin:window|set_position", "plugin:shell|execute", "plugin:dialog|save2",
                           "plugin:Dialog|save", "plugin:dialog|", "plugin:", "plugin:opener"}) {
    Status refused = check_shell_permission(name, json::object());
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(refused.error_text(), std::string(name) + " is not allowed in the window main");
  }
}

TEST(ShellPermissions, OpenUrlOnlyForWebMailAndPhoneAddresses) {
  for (const char* url : {"https://app.asana.com/0/1/2", "http://example.com", "mailto:team@example.com",
                          "tel:+34600000000"}) {
    EXPECT_TRUE(check_shell_permission("plugin:opener|open_url", json{{"url", url}}).ok()) << url;
  }
  // An address that is a number, is missing, or is looked for in an array gets the same refusal as
  // a forbidden scheme, not an exception from the JSON library.
  for (json args : {json{{"url", "file:///etc/passwd"}}, json{{"url", "javascript:alert(1)"}},
                    json{{"url", "ftp://example.com"}}, json{{"url", "smb://host/share"}}, json{{"url", 7}},
                    json::object(), json::array()}) {
    Status refused = check_shell_permission("plugin:opener|open_url", args);
    ASSERT_FALSE(refused.ok()) << args.dump();
    EXPECT_EQ(refused.error_text(), "plugin:opener|open_url is not allowed for this address");
  }
}

// The limit is 2^53 - 1, or 9007199254740991, the largest integer JavaScript counts as exact, so
// 2^53 is refused. 7.0 passes as a whole number and 7.5 does not. The unsigned 2^64 - 1 would
// become -1 if merely cast to a signed 64-bit value.
TEST(ChannelMessages, NeedAnIdTheyCanBeAnsweredWith) {
  EXPECT_EQ(channel_message_id(json{{"id", 7}, {"name", "x"}}), 7);
  EXPECT_EQ(channel_message_id(json{{"id", 7.0}}), 7);
  EXPECT_EQ(channel_message_id(json{{"id", 9007199254740991LL}}), 9007199254740991LL);
  for (json message : {json{{"id", 7.5}}, json{{"id", "7"}}, json{{"id", nullptr}}, json{{"name", "x"}},
                       json{{"id", 9007199254740992LL}}, json{{"id", 18446744073709551615ULL}}, json::array({1}),
                       json("text")}) {
    EXPECT_EQ(channel_message_id(message), std::nullopt) << message.dump();
  }
}

TEST(ChannelMessages, CarryANameAndArguments) {
  Result<ChannelMessage> call = parse_channel_message(json{{"id", 3}, {"name", "get_timeline"}});
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->id, 3);
  EXPECT_EQ(call->name, "get_timeline");
  // Arguments left out become an empty object, so a command without any needs no `args` key.
  EXPECT_EQ(call->args, json::object());

  call = parse_channel_message(json{{"id", 4}, {"name", "set_keep_awake"}, {"args", {{"on", true}}}});
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->args, (json{{"on", true}}));

  for (json message : {json{{"id", 5}}, json{{"id", 5}, {"name", ""}}, json{{"id", 5}, {"name", 1}}}) {
    Result<ChannelMessage> bad = parse_channel_message(message);
    ASSERT_FALSE(bad.ok()) << message.dump();
    EXPECT_EQ(bad.error_text(), kBadMessageText);
  }
}

TEST(ChannelMessages, ReadFromTextWithTheirNestingLimited) {
  const auto arrays = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  struct Case {
    const char* what;
    std::string text;
    // Expected even when the arguments are too deep, since the refusal has to be sent back under
    // it.
    std::optional<std::int64_t> id;
    std::string error;  // empty: read
  };
  // The `args` object is itself one level: 126 arrays inside it make 127 and are read, while 127
  // make 128 and are refused.
  const std::vector<Case> cases = {
      {"a call", R"({"id":1,"name":"get_timeline","args":{}})", 1, ""},
      // The arguments get the room of a request body: 127 levels.
      {"arguments 127 deep", R"({"id":2,"name":"x","args":{"a":)" + arrays(126) + "}}", 2, ""},
      {"arguments 128 deep", R"({"id":3,"name":"x","args":{"a":)" + arrays(127) + "}}", 3,
       std::string(kTooDeepMessageText)},
      {"arguments 100,000 deep", R"({"id":4,"name":"x","args":{"login":)" + arrays(100'000) + "}}", 4,
       std::string(kTooDeepMessageText)},
      {"no id to answer", R"({"name":"x","args":)" + arrays(100'000) + "}", std::nullopt, ""},
      {"not JSON", "{\"id\":5,", std::nullopt, ""},
      {"no name", R"({"id":6})", 6, std::string(kBadMessageText)},
  };
  for (const Case& c : cases) {
    const ChannelText read = read_channel_text(c.text);
    EXPECT_EQ(read.id, c.id) << c.what;
    // Without an id there is no call to answer, so what `call` holds is left unchecked.
    if (!c.id) continue;
    if (c.error.empty()) {
      EXPECT_TRUE(read.call.ok()) << c.what << ": " << read.call.error_text();
    } else {
      ASSERT_FALSE(read.call.ok()) << c.what;
      EXPECT_EQ(read.call.error_text(), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace tidemarrow::shell
